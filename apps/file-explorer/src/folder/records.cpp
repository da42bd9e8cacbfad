#include "folder/records.hpp"

#include "folder/xattr.hpp"

#include <morv_base/utf8.hpp>

#include <algorithm>

namespace file_explorer {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence that starts with this byte (input is already valid UTF-8).
size_t sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

char32_t decode_at(std::string_view s, size_t i, size_t len) {
    const auto b = [&](size_t k) {
        return static_cast<unsigned char>(s[i + k]);
    };
    switch (len) {
    case 1:
        return b(0);
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// Trims Unicode white space from both ends of valid UTF-8.
std::string_view trim_unicode(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        const size_t len = sequence_length(static_cast<unsigned char>(s[begin]));
        if (!is_white_space(decode_at(s, begin, len))) {
            break;
        }
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (!is_white_space(decode_at(s, start, end - start))) {
            break;
        }
        end = start;
    }
    return s.substr(begin, end - begin);
}

template <size_t N> std::optional<std::array<uint8_t, N>> exact_bytes(std::string_view value) {
    if (value.size() != N) {
        return std::nullopt;
    }
    std::array<uint8_t, N> out{};
    std::copy(value.begin(), value.end(), out.begin());
    return out;
}

} // namespace

std::optional<SyncState> parse_sync_state(std::string_view bytes) {
    if (!morv_base::is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    const std::string_view word = trim_unicode(bytes);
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
    if (names.empty()) {
        return r;
    }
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

} // namespace file_explorer
