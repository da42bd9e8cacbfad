// Readers and checks of the share record (`user.morv.share`) and the history record
// (`user.morv.history`).
#include "folder/records.hpp"

#include <algorithm>

namespace file_explorer::folder {

namespace json = morv_base::json;

namespace {

// These two spellings are the only texts the permission field maps from. The list is handed to
// json::words in read_grant, so the enum values come from this table and not from the JSON.
constexpr std::array<json::Word<SharePermission>, 2> kPermissionWords{{
    {"View", SharePermission::View},
    {"Edit", SharePermission::Edit},
}};
// Status words for a grant. The status is read on its own, and nothing here checks it against the
// separate revoked, expired and exhausted flags of the same grant.
constexpr std::array<json::Word<GrantStatus>, 4> kGrantStatusWords{{
    {"active", GrantStatus::Active},
    {"expired", GrantStatus::Expired},
    {"revoked", GrantStatus::Revoked},
    {"exhausted", GrantStatus::Exhausted},
}};

// A person subject carries only a 32-byte person key. Keys other than "person" are tolerated here
// because UnknownKeys::Ignore is passed, unlike the other record readers in this file.
json::Result<ShareSubject> read_subject_person(const json::Value& v) {
    SubjectPerson p;
    if (auto r =
            json::read_record(v, {json::required_field("person", p.person, json::read_bytes<32>)},
                              json::UnknownKeys::Ignore);
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}
// A bearer link has no fields of its own, so its value is not examined at all.
json::Result<ShareSubject> read_subject_bearer_link(const json::Value&) {
    return SubjectBearerLink{};
}
// Maps each value of the "kind" tag to its reader. A subject whose kind is neither "person" nor
// "bearer_link" goes to json::read_tagged with no matching entry.
constexpr std::array<json::Variant<ShareSubject>, 2> kSubjectVariants{{
    {"person", read_subject_person},
    {"bearer_link", read_subject_bearer_link},
}};

json::Result<ShareSubject> read_subject(const json::Value& v) {
    return json::read_tagged(v, "kind", kSubjectVariants);
}

// Reads one grant. expires_at_ms and max_redemptions may be missing, and every other field is
// required. A grant without an expiry and without a redemption cap is still read.
json::Result<ShareGrantProjection> read_grant(const json::Value& v) {
    ShareGrantProjection g;
    if (auto r = json::read_record(
            v, {json::required_field("grant_id", g.grant_id, json::read_text),
                json::required_field("subject", g.subject, read_subject),
                json::required_field("permission", g.permission, json::words(kPermissionWords)),
                json::optional_field("expires_at_ms", g.expires_at_ms, json::read_u64),
                json::required_field("revoked", g.revoked, json::read_bool),
                json::required_field("expired", g.expired, json::read_bool),
                json::required_field("used", g.used, json::read_bool),
                json::required_field("exhausted", g.exhausted, json::read_bool),
                json::required_field("status", g.status, json::words(kGrantStatusWords)),
                json::required_field("redemptions", g.redemptions, json::read_u32),
                json::optional_field("max_redemptions", g.max_redemptions, json::read_u32)});
        !r) {
        return std::unexpected(r.error());
    }
    return g;
}

// Both keys are 32 bytes and both must be present.
json::Result<HistoryActor> read_history_actor(const json::Value& v) {
    HistoryActor a;
    if (auto r =
            json::read_record(v, {json::required_field("person", a.person, json::read_bytes<32>),
                                  json::required_field("device", a.device, json::read_bytes<32>)});
        !r) {
        return std::unexpected(r.error());
    }
    return a;
}

// content_hash is optional, while metadata_hash is required. provenance is read with read_any, so
// its contents are kept without checking their shape.
json::Result<HistoryVersion> read_history_version(const json::Value& v) {
    HistoryVersion h;
    if (auto r = json::read_record(
            v, {json::required_field("id", h.id, json::read_text),
                json::required_field("record_id", h.record_id, json::read_text),
                json::required_field("parents", h.parents, json::list_of(json::read_text)),
                json::required_field("actor", h.actor, read_history_actor),
                json::required_field("timestamp_ms", h.timestamp_ms, json::read_u64),
                json::optional_field("content_hash", h.content_hash, json::read_bytes<32>),
                json::required_field("metadata_hash", h.metadata_hash, json::read_bytes<32>),
                json::required_field("provenance", h.provenance, json::read_any)});
        !r) {
        return std::unexpected(r.error());
    }
    return h;
}

} // namespace

// A structural read only: it checks the shape and not the limits. The schema version and the grant
// count are checked in read_share_projection.
json::Result<ShareProjection> read_share_record(const json::Value& v) {
    ShareProjection p;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", p.schema_version, json::read_u16),
                json::required_field("record_id", p.record_id, json::read_text),
                json::required_field("observed_at_ms", p.observed_at_ms, json::read_u64),
                json::required_field("grants", p.grants, json::list_of(read_grant))});
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}

json::Result<HistoryProjection> read_history_record(const json::Value& v) {
    HistoryProjection p;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", p.schema_version, json::read_u16),
                json::required_field("record_id", p.record_id, json::read_text),
                json::required_field("total_versions", p.total_versions, json::read_u64),
                json::required_field("versions_truncated", p.versions_truncated, json::read_bool),
                json::required_field("heads", p.heads, json::list_of(json::read_text)),
                json::required_field("versions", p.versions, json::list_of(read_history_version)),
                json::required_field("conflicts_truncated", p.conflicts_truncated, json::read_bool),
                json::required_field("conflicts", p.conflicts,
                                     json::list_of(collab_types::read_file_conflict))});
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}

// The byte length is checked before parsing, so oversized input is never parsed. Any failure
// returns nothing, with no reason given.
std::optional<ShareProjection> read_share_projection(std::string_view bytes) {
    if (bytes.size() > kShareBound) {
        return std::nullopt;
    }
    auto p = json::parse_record(bytes, read_share_record);
    // Only schema version 1 is accepted. A record with 33 grants is refused even when it parses.
    if (!p || p->schema_version != 1 || p->grants.size() > 32) {
        return std::nullopt;
    }
    return std::move(*p);
}

// Checks run in this order: size, parse, record id, counts, each version, each conflict. The first
// one that fails returns nothing.
std::optional<HistoryProjection> read_history_projection(std::string_view bytes) {
    if (bytes.size() > kHistoryBound) {
        return std::nullopt;
    }
    auto p = json::parse_record(bytes, read_history_record);
    if (!p) {
        return std::nullopt;
    }
    // record_id must be text that parses as a UUID. The parsed value is stored in record_uuid,
    // which the conflict loop below compares against, so this step must run before that loop.
    auto identity = morv_base::parse_uuid(p->record_id);
    if (!identity) {
        return std::nullopt;
    }
    p->record_uuid = *identity;
    // The lists are capped at 12 versions, 8 heads and 8 conflicts. total_versions counts versions
    // that may have been truncated from the list, so it may exceed the list but never fall short
    // of it. For example, total_versions 5 with 6 listed versions is refused.
    if (p->schema_version != 1 || p->versions.size() > 12 || p->heads.size() > 8 ||
        p->conflicts.size() > 8 || p->total_versions < p->versions.size()) {
        return std::nullopt;
    }
    // Every version must belong to this record, have at most 8 parents, and not list its own id
    // among them.
    for (const HistoryVersion& version : p->versions) {
        if (version.record_id != p->record_id || version.parents.size() > 8 ||
            std::find(version.parents.begin(), version.parents.end(), version.id) !=
                version.parents.end()) {
            return std::nullopt;
        }
    }
    // Each conflict must name the same record, compared as UUIDs, and pass its own validate().
    for (const collab_types::FileConflictV1& conflict : p->conflicts) {
        if (conflict.record_id != p->record_uuid || !conflict.validate()) {
            return std::nullopt;
        }
    }
    return std::move(*p);
}

} // namespace file_explorer::folder
