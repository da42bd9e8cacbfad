#pragma once
// The record index that the synchronisation layer publishes on each workspace root: every
// record's id, path relative to the root and folder flag, in one of three generations (one
// legacy record; pages by offset, version 2; pages by cursor, version 3). This file holds the
// records, their strict readers and bounds, and the joining of record paths under a root; the
// incremental walk over them is record_index_scanner.hpp.
#include <morv_base/uuid.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::search {

inline constexpr const char* kRecordIndexAttribute = "user.morv.record-index";
inline constexpr const char* kRecordIndexV2Attribute = "user.morv.record-index.v2";
inline constexpr const char* kRecordIndexV3Attribute = "user.morv.record-index.v3";
inline constexpr size_t kRecordIndexBound = 61440;
inline constexpr size_t kRecordIndexPagedBound = 49152; // manifests and pages, both versions
inline constexpr size_t kRecordIndexLegacyLimit = 256;
inline constexpr uint64_t kRecordIndexPageEntries = 32;

struct RecordIndexEntry {
    morv_base::Uuid record_id{};
    std::string path; // relative to the root, beginning with "/"
    bool is_dir = false;
    bool operator==(const RecordIndexEntry&) const = default;
};

struct RecordIndexProjection {
    uint16_t schema_version = 0;
    bool truncated = false;
    std::vector<RecordIndexEntry> records;
};

struct RecordIndexManifestV2 {
    uint16_t schema_version = 0;
    std::string revision;
    uint64_t records = 0;
    uint64_t page_entries = 0;
};

struct RecordIndexPageV2 {
    uint16_t schema_version = 0;
    std::string revision;
    uint64_t offset = 0;
    std::optional<uint64_t> next_offset;
    std::vector<RecordIndexEntry> records;
};

struct RecordIndexManifestV3 {
    uint16_t schema_version = 0;
    std::string revision;
    std::string initial_cursor; // UUID text, kept exactly as written
    uint64_t page_entries = 0;
};

struct RecordIndexPageV3 {
    uint16_t schema_version = 0;
    std::string revision;
    std::optional<std::string> next_cursor;
    std::vector<RecordIndexEntry> records;
};

// One record as the scan hands it out.
struct IndexEntry {
    std::filesystem::path path;
    std::string name; // the last component, lossy UTF-8 (the whole path without one)
    morv_base::Uuid record_id{};
    bool is_dir = false;
    bool operator==(const IndexEntry&) const = default;
};

// Parsing only (strict JSON rules); the checks of each generation come after.
std::optional<RecordIndexProjection> parse_record_index(std::string_view value);
std::optional<RecordIndexManifestV2> parse_record_index_manifest_v2(std::string_view value);
std::optional<RecordIndexPageV2> parse_record_index_page_v2(std::string_view value);
std::optional<RecordIndexManifestV3> parse_record_index_manifest_v3(std::string_view value);
std::optional<RecordIndexPageV3> parse_record_index_page_v3(std::string_view value);

// A legacy index that passes every check, or none.
std::optional<RecordIndexProjection> check_record_index(const std::filesystem::path& root,
                                                        std::optional<RecordIndexProjection> index);
// Manifests: schema version, a 64-digit revision, 32 entries a page, a UUID initial cursor.
bool is_valid_manifest(const RecordIndexManifestV2& manifest);
bool is_valid_manifest(const RecordIndexManifestV3& manifest);

// The validated records read from a root's attributes, or none.
std::optional<RecordIndexProjection> load_record_index(const std::filesystem::path& root);
std::optional<RecordIndexManifestV2> load_record_index_v2(const std::filesystem::path& root);
std::optional<RecordIndexManifestV3> load_record_index_v3(const std::filesystem::path& root);

// The attribute name of a page: the manifest's name, ".", the revision, ".", the position.
std::string record_index_page_name(const char* manifest_attribute, std::string_view revision,
                                   std::string_view position);

// The absolute path of a record path under the root: "/" followed by plain name components
// (doubled "/" ignored); "..", a leading ".", a further root or a NUL byte make it none.
std::optional<std::filesystem::path> join_record_path(const std::filesystem::path& root,
                                                      std::string_view relative);
// The records whose paths join, sorted by record id with repeated ids reduced to the first.
std::vector<IndexEntry> index_entries_under_root(const std::filesystem::path& root,
                                                 const std::vector<RecordIndexEntry>& records);
// Exactly 64 hexadecimal digits, either case.
bool is_digest_hex(std::string_view text);
// Record ids strictly increasing by their bytes.
bool ids_strictly_increasing(const std::vector<RecordIndexEntry>& records);

} // namespace file_explorer::search
