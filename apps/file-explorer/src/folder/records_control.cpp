// Merge preflight, version preview, the share service's socket path, and the history-control
// request the program writes.
#include "folder/listing.hpp"
#include "folder/records.hpp"
#include "folder/xattr.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <sys/un.h>

#include <algorithm>

namespace file_explorer::folder {

namespace json = morv_base::json;

namespace {

bool is_nil(const Uuid& id) {
    return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}

// A pathname socket address holds the path and its terminating NUL.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Writes `"key":` with no escaping, so every key must be plain text; each caller passes a fixed
// ASCII key.
void append_key(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}
// The value goes between quotes unescaped. The callers give only UUID text, fixed words and
// strategy_word output.
void append_text(std::string& out, std::string_view key, std::string_view value) {
    append_key(out, key);
    out += '"';
    out += value;
    out += '"';
}

} // namespace

// The record is parsed first and must belong to the conflict asked for before its content is
// judged. The content checks are version 1, a non-nil id, an explanation of 1 to 512 bytes and a
// diff summary of at most 1,024 bytes.
std::optional<collab_types::MergePreflightProjectionV1>
read_merge_preflight_projection(std::string_view bytes, const Uuid& conflict_id) {
    if (bytes.size() > kMergePreflightBound) {
        return std::nullopt;
    }
    auto m = json::parse_record(bytes, collab_types::read_merge_preflight);
    // A record written for another conflict answers absent, so it is never shown for this one.
    if (!m || m->conflict_id != conflict_id) {
        return std::nullopt;
    }
    if (m->schema_version != 1 || is_nil(m->conflict_id) || m->explanation.empty() ||
        m->explanation.size() > 512 || m->diff_summary.size() > 1024) {
        return std::nullopt;
    }
    return std::move(*m);
}

// The text is returned byte for byte: the checks refuse text, they never trim or repair it.
std::optional<std::string> read_history_preview(std::string_view bytes) {
    if (bytes.size() > kHistoryPreviewBound || !morv_base::is_valid_utf8(bytes) ||
        morv_base::has_nul(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

// On Linux sun_path holds 108 bytes, so kMaxSocketPath is 107. That is below kShareControlBound,
// so the socket limit is the one that binds.
std::optional<std::string> read_share_control(std::string_view bytes) {
    // Whoever writes the root's attributes chooses where share requests go: take only a plain
    // absolute path that fits a socket address (the peer is checked when connecting).
    if (bytes.empty() || bytes.size() > kShareControlBound || bytes.size() > kMaxSocketPath ||
        !morv_base::is_valid_utf8(bytes) || morv_base::has_nul(bytes) || bytes.front() != '/') {
        return std::nullopt;
    }
    return std::string(bytes);
}

std::optional<collab_types::MergePreflightProjectionV1>
load_merge_preflight(const std::filesystem::path& item, const Uuid& conflict_id) {
    // The attribute name is the prefix followed by the conflict's UUID text, so each conflict has
    // its own attribute on the item.
    const std::string name = std::string(kMergePreflightPrefix) + morv_base::uuid_text(conflict_id);
    auto value = read_attribute(item, name.c_str(), kMergePreflightBound);
    return value ? read_merge_preflight_projection(*value, conflict_id) : std::nullopt;
}

std::optional<std::string> load_history_preview(const std::filesystem::path& item,
                                                const Uuid& version_id) {
    const std::string name = std::string(kHistoryPreviewPrefix) + morv_base::uuid_text(version_id);
    auto value = read_attribute(item, name.c_str(), kHistoryPreviewBound);
    return value ? read_history_preview(*value) : std::nullopt;
}

std::optional<std::filesystem::path> load_share_control(const std::filesystem::path& item,
                                                        const Roots& roots) {
    // The control path is read from the workspace root, not the item, so an item outside every
    // root gets no share service.
    const auto root = root_containing(item, roots);
    if (!root) {
        return std::nullopt;
    }
    auto value = read_attribute(*root, kShareControlAttribute, kShareControlBound);
    if (!value) {
        return std::nullopt;
    }
    auto path = read_share_control(*value);
    if (!path) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(*path));
}

// Builds the JSON by hand in a fixed key order. The variant holds one of two alternatives, so the
// else branch always has a ResolveConflict.
std::string HistoryControlOperation::serialize() const {
    std::string out = "{";
    if (const auto* restore = std::get_if<Restore>(&operation)) {
        append_text(out, "operation", "restore");
        out += ',';
        append_text(out, "version_id", morv_base::uuid_text(restore->version_id));
    } else {
        const auto& resolve = std::get<ResolveConflict>(operation);
        append_text(out, "operation", "resolve_conflict");
        out += ',';
        append_text(out, "conflict_id", morv_base::uuid_text(resolve.conflict_id));
        out += ',';
        append_text(out, "strategy", collab_types::strategy_word(resolve.strategy));
        out += ',';
        append_text(out, "version_id", morv_base::uuid_text(resolve.version_id));
    }
    out += '}';
    return out;
}

// The operation object is nested as is, e.g.
// {"schema_version":1,"operation":{"operation":"restore","version_id":"…"}}.
std::string HistoryControlRequest::serialize() const {
    std::string out = "{";
    append_key(out, "schema_version");
    out += std::to_string(schema_version);
    out += ',';
    append_key(out, "operation");
    out += operation.serialize();
    out += '}';
    return out;
}

} // namespace file_explorer::folder
