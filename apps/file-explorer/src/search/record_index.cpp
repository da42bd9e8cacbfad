// Readers and checks of the record-index attributes of a workspace root, and the joining of
// record paths under the root. Every failure is an absent value: an index that cannot be read
// or trusted contributes nothing, and the scanner reports its root as incomplete.
#include "search/record_index.hpp"

#include "folder/xattr.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/strict_json.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>

namespace file_explorer::search {
using folder::read_attribute;

namespace json = morv_base::json;

namespace {

// Fills an entry from a JSON object in which record_id (a UUID), path (text) and is_dir (a
// boolean) must all be present. The reader's first error is returned as is, and the partly filled
// entry is dropped.
json::Result<RecordIndexEntry> read_entry(const json::Value& v) {
    RecordIndexEntry e;
    if (auto r =
            json::read_record(v, {json::required_field("record_id", e.record_id, json::read_uuid),
                                  json::required_field("path", e.path, json::read_text),
                                  json::required_field("is_dir", e.is_dir, json::read_bool)});
        !r) {
        return std::unexpected(r.error());
    }
    return e;
}

// One list reader built from read_entry and shared by the legacy projection and both page readers,
// so every generation reads its records the same way.
const auto read_entries = json::list_of(read_entry);

// Reads schema_version but does not compare it; check_record_index later demands version 1 and
// caps the record count.
json::Result<RecordIndexProjection> read_projection(const json::Value& v) {
    RecordIndexProjection p;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", p.schema_version, json::read_u16),
                json::required_field("truncated", p.truncated, json::read_bool),
                json::required_field("records", p.records, read_entries)});
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}

// Here records is the total count for the whole revision, not a list. step_v2 uses it to bound
// every page offset, and is_valid_manifest checks the version, the revision text and page_entries.
json::Result<RecordIndexManifestV2> read_manifest_v2(const json::Value& v) {
    RecordIndexManifestV2 m;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", m.schema_version, json::read_u16),
                json::required_field("revision", m.revision, json::read_text),
                json::required_field("records", m.records, json::read_u64),
                json::required_field("page_entries", m.page_entries, json::read_u64)});
        !r) {
        return std::unexpected(r.error());
    }
    return m;
}

// An absent next_offset marks the last page of the chain. step_v2 also requires offset to equal
// the offset it asked for.
json::Result<RecordIndexPageV2> read_page_v2(const json::Value& v) {
    RecordIndexPageV2 p;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", p.schema_version, json::read_u16),
                json::required_field("revision", p.revision, json::read_text),
                json::required_field("offset", p.offset, json::read_u64),
                json::optional_field("next_offset", p.next_offset, json::read_u64),
                json::required_field("records", p.records, read_entries)});
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}

// initial_cursor stays as raw text because it is put verbatim into the first page's attribute
// name; is_valid_manifest only checks that it parses as a UUID.
json::Result<RecordIndexManifestV3> read_manifest_v3(const json::Value& v) {
    RecordIndexManifestV3 m;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", m.schema_version, json::read_u16),
                json::required_field("revision", m.revision, json::read_text),
                json::required_field("initial_cursor", m.initial_cursor, json::read_text),
                json::required_field("page_entries", m.page_entries, json::read_u64)});
        !r) {
        return std::unexpected(r.error());
    }
    return m;
}

// An absent next_cursor marks the last page. A present one must parse as a UUID, which step_v3
// checks, not this reader.
json::Result<RecordIndexPageV3> read_page_v3(const json::Value& v) {
    RecordIndexPageV3 p;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", p.schema_version, json::read_u16),
                json::required_field("revision", p.revision, json::read_text),
                json::optional_field("next_cursor", p.next_cursor, json::read_text),
                json::required_field("records", p.records, read_entries)});
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}

// Turns the library's result into an optional and drops the error, so a caller cannot tell
// malformed JSON from a missing or mistyped field.
template <class T, class R> std::optional<T> parse_as(std::string_view value, R read) {
    auto parsed = json::parse_record(value, read);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

// The last name of a joined path (trailing slashes aside); empty for "/".
std::string_view last_name(std::string_view path) {
    // Strips trailing slashes but keeps at least one character. "/a/b//" becomes "/a/b" and yields
    // "b", while "/" stays "/" and yields the empty text after its only slash.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const size_t slash = path.find_last_of('/');
    // Text with no slash at all is returned whole.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Only syntax and field types are checked here; version and bound checks belong to
// check_record_index and is_valid_manifest.
std::optional<RecordIndexProjection> parse_record_index(std::string_view value) {
    return parse_as<RecordIndexProjection>(value, read_projection);
}
std::optional<RecordIndexManifestV2> parse_record_index_manifest_v2(std::string_view value) {
    return parse_as<RecordIndexManifestV2>(value, read_manifest_v2);
}
std::optional<RecordIndexPageV2> parse_record_index_page_v2(std::string_view value) {
    return parse_as<RecordIndexPageV2>(value, read_page_v2);
}
std::optional<RecordIndexManifestV3> parse_record_index_manifest_v3(std::string_view value) {
    return parse_as<RecordIndexManifestV3>(value, read_manifest_v3);
}
std::optional<RecordIndexPageV3> parse_record_index_page_v3(std::string_view value) {
    return parse_as<RecordIndexPageV3>(value, read_page_v3);
}

bool is_digest_hex(std::string_view text) {
    // The length is tested first, so the digit scan runs only on 64-character text; empty text
    // gives false.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), is_hex_digit);
}

bool ids_strictly_increasing(const std::vector<RecordIndexEntry>& records) {
    for (size_t i = 1; i < records.size(); ++i) {
        // The test is strict, so equal neighbours fail as well as descending ones and duplicate
        // ids are rejected. A list of zero or one record passes.
        if (!(records[i - 1].record_id < records[i].record_id)) {
            return false;
        }
    }
    return true;
}

std::optional<RecordIndexProjection>
check_record_index(const std::filesystem::path& root, std::optional<RecordIndexProjection> index) {
    // The checks short-circuit in order: a missing index, then a version other than 1, then more
    // than kRecordIndexLegacyLimit records (exactly 256 passes), and only then the linear id-order
    // scan.
    if (!index || index->schema_version != 1 || index->records.size() > kRecordIndexLegacyLimit ||
        !ids_strictly_increasing(index->records)) {
        return std::nullopt;
    }
    // A single path that does not join rejects the whole legacy index. index_entries_under_root
    // instead skips such records one by one.
    for (const auto& record : index->records) {
        if (!join_record_path(root, record.path)) {
            return std::nullopt;
        }
    }
    return index;
}

bool is_valid_manifest(const RecordIndexManifestV2& manifest) {
    // page_entries must equal kRecordIndexPageEntries exactly, so a manifest announcing any other
    // page size is refused, even a smaller one.
    return manifest.schema_version == 2 && is_digest_hex(manifest.revision) &&
           manifest.page_entries == kRecordIndexPageEntries;
}

bool is_valid_manifest(const RecordIndexManifestV3& manifest) {
    // Same checks as version 2, plus an initial cursor that parses as a UUID.
    return manifest.schema_version == 3 && is_digest_hex(manifest.revision) &&
           manifest.page_entries == kRecordIndexPageEntries &&
           morv_base::parse_uuid(manifest.initial_cursor).has_value();
}

std::optional<RecordIndexProjection> load_record_index(const std::filesystem::path& root) {
    // Read with kRecordIndexBound. A missing attribute gives none at once; a parse failure reaches
    // check_record_index as none, and that yields none too.
    auto value = read_attribute(root, kRecordIndexAttribute, kRecordIndexBound);
    if (!value) {
        return std::nullopt;
    }
    return check_record_index(root, parse_record_index(*value));
}

std::optional<RecordIndexManifestV2> load_record_index_v2(const std::filesystem::path& root) {
    auto value = read_attribute(root, kRecordIndexV2Attribute, kRecordIndexPagedBound);
    if (!value) {
        return std::nullopt;
    }
    auto manifest = parse_record_index_manifest_v2(*value);
    if (!manifest || !is_valid_manifest(*manifest)) {
        return std::nullopt;
    }
    return manifest;
}

std::optional<RecordIndexManifestV3> load_record_index_v3(const std::filesystem::path& root) {
    auto value = read_attribute(root, kRecordIndexV3Attribute, kRecordIndexPagedBound);
    if (!value) {
        return std::nullopt;
    }
    auto manifest = parse_record_index_manifest_v3(*value);
    if (!manifest || !is_valid_manifest(*manifest)) {
        return std::nullopt;
    }
    return manifest;
}

// For example, kRecordIndexV2Attribute with revision R and position "64" gives
// "user.morv.record-index.v2.R.64". Version 3 passes a cursor text as the position instead.
std::string record_index_page_name(const char* manifest_attribute, std::string_view revision,
                                   std::string_view position) {
    std::string name(manifest_attribute);
    name += '.';
    name += revision;
    name += '.';
    name += position;
    return name;
}

std::optional<std::filesystem::path> join_record_path(const std::filesystem::path& root,
                                                      std::string_view relative) {
    // The path must start with "/" and contain no NUL byte. Empty text is refused before front()
    // is read.
    if (relative.empty() || relative.front() != '/' || morv_base::has_nul(relative)) {
        return std::nullopt;
    }
    const std::string_view rest = relative.substr(1);
    // Refuses "//x", whose rest would begin at a second root.
    if (!rest.empty() && rest.front() == '/') {
        return std::nullopt; // a second root
    }
    // Built as text and made a path once: each append to a path would split it again.
    std::string joined = root.native();
    bool first = true;
    size_t start = 0;
    // The test uses <= so a final empty piece is still visited. The relative path "/" has an empty
    // rest, runs the loop once, and joins to the root itself.
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        const std::string_view piece = rest.substr(start, end - start);
        // ".." is refused anywhere, even as "/a/.." whose result would stay under the root.
        if (piece == "..") {
            return std::nullopt;
        }
        if (piece == ".") {
            // "." is refused only as the first non-empty piece: "/." and "/./a" give none, but
            // "/a/./b" joins as root + "/a/b".
            if (first) {
                return std::nullopt;
            }
        } else if (!piece.empty()) {
            // A slash is added only when joined does not already end in one. Root "/" with "/a"
            // gives "/a"; root "/w" with "/a//b/" gives "/w/a/b", the empty pieces falling away.
            if (joined.empty() || joined.back() != '/') {
                joined += '/';
            }
            joined += piece;
        }
        // Empty pieces from doubled slashes do not count as the first piece.
        if (!piece.empty()) {
            first = false;
        }
        // After the last piece, end is rest.size(), so start moves past it and the loop ends.
        start = end + 1;
    }
    return std::filesystem::path(std::move(joined));
}

std::vector<IndexEntry> index_entries_under_root(const std::filesystem::path& root,
                                                 const std::vector<RecordIndexEntry>& records) {
    std::vector<IndexEntry> out;
    out.reserve(records.size());
    for (const auto& record : records) {
        // Records whose paths do not join are dropped silently, and the rest of the page is still
        // used.
        auto path = join_record_path(root, record.path);
        if (!path) {
            continue;
        }
        const std::string_view last = last_name(path->native());
        // last is empty only when the joined path is "/" (root "/" with record "/"); the whole
        // path "/" then becomes the name.
        std::string name = morv_base::lossy_utf8(last.empty() ? path->native() : last);
        out.push_back(
            IndexEntry{std::move(*path), std::move(name), record.record_id, record.is_dir});
    }
    // The sort is stable, so records with the same id keep their input order, and unique keeps the
    // first one. Ids [b, a, b'] sort to [a, b, b'] and reduce to [a, b].
    std::stable_sort(out.begin(), out.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.record_id < b.record_id;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const IndexEntry& a, const IndexEntry& b) {
                              return a.record_id == b.record_id;
                          }),
              out.end());
    return out;
}

} // namespace file_explorer::search
