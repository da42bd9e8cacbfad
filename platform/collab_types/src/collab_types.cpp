/*
 * Implements the validation and JSON readers of the conflict, properties and merge-preflight
 * records. The readers only map fields through the strict record reader and leave every content
 * rule to validate, so a record that reads may still fail validation. Callers read first and
 * validate after. Each validate method stops at the first broken rule and returns a short English
 * text naming it.
 */
#include <collab_types/collab_types.hpp>

#include <morv_base/utf8.hpp>

#include <algorithm>

namespace collab_types {

namespace json = morv_base::json;

namespace {

// True only when every byte of the id is zero.
bool is_nil(const Uuid& id) {
    return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}

// The size limit counts bytes, not characters. The rejected range is C0 controls (below 0x20, so
// tab and newline too) and DEL; multi-byte sequences are judged only by the UTF-8 check.
bool is_label(const std::string& text) {
    if (text.empty() || text.size() > 64 || !morv_base::is_valid_utf8(text)) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

} // namespace

// Uses the same table the conflict reader uses, so the word given back matches the word accepted.
std::string_view strategy_word(ConflictStrategy strategy) {
    return json::word_of(kConflictStrategyWords, strategy);
}

std::expected<void, std::string> FileConflictV1::validate() const {
    if (is_nil(id) || is_nil(record_id)) {
        return std::unexpected("conflict or record id is nil");
    }
    if (versions.size() < 2 || versions.size() > 64) {
        return std::unexpected("a conflict names 2 to 64 versions");
    }
    // The pairwise scan is quadratic, but the size check above bounds it at 64*63/2 = 2016
    // comparisons.
    for (size_t i = 0; i < versions.size(); ++i) {
        if (is_nil(versions[i])) {
            return std::unexpected("nil version id");
        }
        for (size_t j = i + 1; j < versions.size(); ++j) {
            if (versions[i] == versions[j]) {
                return std::unexpected("version listed twice");
            }
        }
    }
    // An open conflict ends validation here, so none of the resolution rules below apply to it.
    if (status == ConflictStatus::Open) {
        if (resolution) {
            return std::unexpected("an open conflict has no resolution");
        }
        return {};
    }
    if (!resolution) {
        return std::unexpected("a resolved conflict needs its resolution");
    }
    if (is_nil(resolution->result)) {
        return std::unexpected("nil resolution result");
    }
    // KeepBoth and Merge may produce a new version, so only the two picking strategies must name a
    // listed one. With versions {A, B} and result C, KeepCurrent fails here while Merge passes.
    const bool picks_existing = resolution->strategy == ConflictStrategy::KeepCurrent ||
                                resolution->strategy == ConflictStrategy::UseOther;
    if (picks_existing &&
        std::find(versions.begin(), versions.end(), resolution->result) == versions.end()) {
        return std::unexpected("the kept version is not one of the conflict's versions");
    }
    return {};
}

std::expected<void, std::string> FilePropertiesV1::validate() const {
    if (schema_version != 1) {
        return std::unexpected("unsupported properties schema");
    }
    // Either both sizes or neither: width 100 with no height fails here, before the zero check.
    if (image_width.has_value() != image_height.has_value()) {
        return std::unexpected("image width and height come together");
    }
    if ((image_width && *image_width == 0) || (image_height && *image_height == 0)) {
        return std::unexpected("empty image size");
    }
    // Absent is allowed, and only an explicit 0 is refused.
    if (page_count && *page_count == 0) {
        return std::unexpected("zero page count");
    }
    // An empty string fails is_label, so a present but empty codec or container is refused.
    if ((codec && !is_label(*codec)) || (container && !is_label(*container))) {
        return std::unexpected("codec or container name is not a short label");
    }
    return {};
}

// Both keys are required; read_bytes<32> decides their encoding and length.
json::Result<FileActor> read_file_actor(const json::Value& v) {
    FileActor a;
    if (auto r =
            json::read_record(v, {json::required_field("person", a.person, json::read_bytes<32>),
                                  json::required_field("device", a.device, json::read_bytes<32>)});
        !r) {
        return std::unexpected(r.error());
    }
    return a;
}

json::Result<ConflictResolution> read_conflict_resolution(const json::Value& v) {
    ConflictResolution c;
    if (auto r = json::read_record(
            v, {json::required_field("strategy", c.strategy, json::words(kConflictStrategyWords)),
                json::required_field("result", c.result, json::read_uuid),
                json::required_field("actor", c.actor, read_file_actor),
                json::required_field("timestamp_ms", c.timestamp_ms, json::read_u64)});
        !r) {
        return std::unexpected(r.error());
    }
    return c;
}

// resolution is optional at the shape level; whether it must be present depends on status, which
// only validate checks.
json::Result<FileConflictV1> read_file_conflict(const json::Value& v) {
    FileConflictV1 c;
    if (auto r = json::read_record(
            v, {json::required_field("id", c.id, json::read_uuid),
                json::required_field("record_id", c.record_id, json::read_uuid),
                json::required_field("versions", c.versions, json::list_of(json::read_uuid)),
                json::required_field("status", c.status, json::words(kConflictStatusWords)),
                json::optional_field("resolution", c.resolution, read_conflict_resolution)});
        !r) {
        return std::unexpected(r.error());
    }
    return c;
}

// schema_version is accepted as any u16 here; only validate refuses values other than 1.
json::Result<FilePropertiesV1> read_file_properties(const json::Value& v) {
    FilePropertiesV1 p;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", p.schema_version, json::read_u16),
                json::optional_field("image_width", p.image_width, json::read_u32),
                json::optional_field("image_height", p.image_height, json::read_u32),
                json::optional_field("duration_ms", p.duration_ms, json::read_u64),
                json::optional_field("page_count", p.page_count, json::read_u32),
                json::optional_field("codec", p.codec, json::read_text),
                json::optional_field("container", p.container, json::read_text)});
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}

// This record has no validate, so a nil conflict_id or any u16 schema_version is returned as read.
json::Result<MergePreflightProjectionV1> read_merge_preflight(const json::Value& v) {
    MergePreflightProjectionV1 m;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", m.schema_version, json::read_u16),
                json::required_field("conflict_id", m.conflict_id, json::read_uuid),
                json::required_field("safe", m.safe, json::read_bool),
                json::required_field("explanation", m.explanation, json::read_text),
                json::required_field("diff_summary", m.diff_summary, json::read_text)});
        !r) {
        return std::unexpected(r.error());
    }
    return m;
}

} // namespace collab_types
