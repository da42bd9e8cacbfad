/*
 * Turns an item's `user.morv.` extended attributes into typed records. Each loader reads one
 * attribute through read_attribute with its record's byte bound, then hands the raw value to the
 * matching pure reader: the sync word parser, an exact-length byte copy or a JSON projection
 * reader. It answers absent when either step fails. load_item_records ties them together for a
 * listing: it fetches the attribute names once, calls only the loaders whose names may be present,
 * and skips the file-only records for folders.
 */
#include "folder/records.hpp"

#include "folder/xattr.hpp"

#include <morv_base/utf8.hpp>

#include <algorithm>

namespace file_explorer::folder {

namespace {

// Only a value of exactly N bytes is taken, so a 15-byte value for N = 16 answers absent rather
// than a zero-padded array. With the size checked, the copy fills the array exactly.
template <size_t N> std::optional<std::array<uint8_t, N>> exact_bytes(std::string_view value) {
    if (value.size() != N) {
        return std::nullopt;
    }
    std::array<uint8_t, N> out{};
    std::copy(value.begin(), value.end(), out.begin());
    return out;
}

} // namespace

// Invalid UTF-8 is refused before trimming. After the trim, "  local\n" yields Local, while any
// other word, including a differently cased "Local", answers absent.
std::optional<SyncState> parse_sync_state(std::string_view bytes) {
    if (!morv_base::is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    const std::string_view word = morv_base::trim_unicode_white_space(bytes);
    if (word == "local") {
        return SyncState::Local;
    }
    if (word == "projected") {
        return SyncState::Projected;
    }
    if (word == "downloading") {
        return SyncState::Downloading;
    }
    return std::nullopt;
}

std::optional<SyncState> load_sync_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, kSyncAttribute);
    return value ? parse_sync_state(*value) : std::nullopt;
}

std::optional<std::array<uint8_t, 16>> load_record_id_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, kRecordIdAttribute, 16);
    return value ? exact_bytes<16>(*value) : std::nullopt;
}

std::optional<std::array<uint8_t, 32>>
load_content_hash_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, kContentHashAttribute, 32);
    return value ? exact_bytes<32>(*value) : std::nullopt;
}

std::optional<AvailabilityProjection>
load_availability_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, kAvailabilityAttribute, kAvailabilityBound);
    return value ? read_availability_projection(*value) : std::nullopt;
}

std::optional<ShareProjection> load_share_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, kShareAttribute, kShareBound);
    return value ? read_share_projection(*value) : std::nullopt;
}

std::optional<HistoryProjection> load_history_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, kHistoryAttribute, kHistoryBound);
    return value ? read_history_projection(*value) : std::nullopt;
}

std::optional<MetadataProjection> load_metadata_attribute(const std::filesystem::path& path) {
    auto value = read_attribute(path, kMetadataAttribute, kMetadataBound);
    return value ? decode_file_properties(*value) : std::nullopt;
}

ItemRecords load_item_records(const std::filesystem::path& path, bool is_dir) {
    ItemRecords r;
    const AttributeNames names = AttributeNames::of(path);
    // An item with no listed attribute names gets every record absent without a single value read.
    if (names.empty()) {
        return r;
    }
    // Folders never get a sync word, content hash or metadata record, even when those attributes
    // are present.
    if (!is_dir) {
        if (names.may_have(kSyncAttribute)) {
            r.sync = load_sync_attribute(path);
        }
        if (names.may_have(kContentHashAttribute)) {
            r.content_hash = load_content_hash_attribute(path);
        }
    }
    if (names.may_have(kRecordIdAttribute)) {
        r.record_id = load_record_id_attribute(path);
    }
    if (names.may_have(kAvailabilityAttribute)) {
        r.availability = load_availability_attribute(path);
    }
    if (names.may_have(kShareAttribute)) {
        r.share = load_share_attribute(path);
    }
    if (names.may_have(kHistoryAttribute)) {
        r.history = load_history_attribute(path);
    }
    if (!is_dir && names.may_have(kMetadataAttribute)) {
        r.metadata = load_metadata_attribute(path);
    }
    return r;
}

} // namespace file_explorer::folder
