// Readers and checks of the availability record (`user.morv.availability`) and the metadata
// record (`user.morv.metadata`).
#include "folder/records.hpp"

#include <algorithm>

namespace file_explorer::folder {

namespace json = morv_base::json;

namespace {

// Each JSON string the record may carry for `transfer.phase` maps to one TransferPhase. The policy
// table below does the same for `policy`.
constexpr std::array<json::Word<TransferPhase>, 5> kPhaseWords{{
    {"idle", TransferPhase::Idle},
    {"queued", TransferPhase::Queued},
    {"downloading", TransferPhase::Downloading},
    {"uploading", TransferPhase::Uploading},
    {"verifying", TransferPhase::Verifying},
}};
constexpr std::array<json::Word<OfflinePolicy>, 2> kPolicyWords{{
    {"automatic", OfflinePolicy::Automatic},
    {"pinned", OfflinePolicy::Pinned},
}};

// The not_resident state carries nothing beyond its tag, so its object is not read.
json::Result<Residency> read_not_resident(const json::Value&) {
    return ResidencyNotResident{};
}
// Partial residency needs `resident_bytes` as an unsigned 64-bit number, and keys beyond it are
// ignored.
json::Result<Residency> read_partial(const json::Value& v) {
    ResidencyPartial p;
    if (auto r = json::read_record(
            v, {json::required_field("resident_bytes", p.resident_bytes, json::read_u64)},
            json::UnknownKeys::Ignore);
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}
json::Result<Residency> read_resident(const json::Value& v) {
    ResidencyResident p;
    if (auto r = json::read_record(v, {json::required_field("bytes", p.bytes, json::read_u64)},
                                   json::UnknownKeys::Ignore);
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}
// read_residency picks one of these three readers by the object's `state` string.
constexpr std::array<json::Variant<Residency>, 3> kResidencyVariants{{
    {"not_resident", read_not_resident},
    {"partial", read_partial},
    {"resident", read_resident},
}};
json::Result<Residency> read_residency(const json::Value& v) {
    return json::read_tagged(v, "state", kResidencyVariants);
}

json::Result<ReplicaEvidence> read_replicas_unknown(const json::Value&) {
    return ReplicasUnknown{};
}
// Both counts are required unsigned 32-bit numbers. Nothing here relates reachable to durable, so
// any pair is taken.
json::Result<ReplicaEvidence> read_replicas_known(const json::Value& v) {
    ReplicasKnown k;
    if (auto r = json::read_record(v,
                                   {json::required_field("reachable", k.reachable, json::read_u32),
                                    json::required_field("durable", k.durable, json::read_u32)},
                                   json::UnknownKeys::Ignore);
        !r) {
        return std::unexpected(r.error());
    }
    return k;
}
constexpr std::array<json::Variant<ReplicaEvidence>, 2> kReplicaVariants{{
    {"unknown", read_replicas_unknown},
    {"known", read_replicas_known},
}};
json::Result<ReplicaEvidence> read_replicas(const json::Value& v) {
    return json::read_tagged(v, "state", kReplicaVariants);
}

// total_bytes may be missing. When it is present, read_availability_projection later refuses a
// completed_bytes above it.
json::Result<TransferProgress> read_progress(const json::Value& v) {
    TransferProgress p;
    // The synchronisation layer may add progress details; unknown keys are ignored here only.
    if (auto r = json::read_record(
            v,
            {json::required_field("completed_bytes", p.completed_bytes, json::read_u64),
             json::optional_field("total_bytes", p.total_bytes, json::read_u64)},
            json::UnknownKeys::Ignore);
        !r) {
        return std::unexpected(r.error());
    }
    return p;
}

// phase and error_truncated are required. The error text and its time are each optional here;
// their pairing is checked only after parsing, in read_availability_projection.
json::Result<ProjectedTransfer> read_transfer(const json::Value& v) {
    ProjectedTransfer t;
    if (auto r = json::read_record(
            v, {json::required_field("phase", t.phase, json::words(kPhaseWords)),
                json::optional_field("progress", t.progress, read_progress),
                json::optional_field("last_error", t.last_error, json::read_text),
                json::optional_field("last_error_at_ms", t.last_error_at_ms, json::read_u64),
                json::required_field("error_truncated", t.error_truncated, json::read_bool)});
        !r) {
        return std::unexpected(r.error());
    }
    return t;
}

// Every time in the object is optional, so an empty object gives a freshness with no times. The
// `freshness` key itself is still required by the record.
json::Result<AvailabilityFreshness> read_freshness(const json::Value& v) {
    AvailabilityFreshness f;
    if (auto r = json::read_record(
            v,
            {json::optional_field("metadata_observed_at_ms", f.metadata_observed_at_ms,
                                  json::read_u64),
             json::optional_field("local_verified_at_ms", f.local_verified_at_ms, json::read_u64),
             json::optional_field("replicas_observed_at_ms", f.replicas_observed_at_ms,
                                  json::read_u64)});
        !r) {
        return std::unexpected(r.error());
    }
    return f;
}

// A UUID whose bytes are all zero counts as nil, and decode_file_properties refuses such a record
// id.
bool is_nil(const Uuid& id) {
    return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}

} // namespace

// Shape only: no bound, version or cross-field check, which read_availability_projection adds.
// `policy_inherited` may be left out, while a missing required field fails the whole read.
json::Result<AvailabilityProjection> read_availability_record(const json::Value& v) {
    AvailabilityProjection a;
    if (auto r = json::read_record(
            v, {json::required_field("schema_version", a.schema_version, json::read_u16),
                json::required_field("record_id", a.record_id, json::read_text),
                json::optional_field("current_version", a.current_version, json::read_text),
                json::required_field("residency", a.residency, read_residency),
                json::required_field("transfer", a.transfer, read_transfer),
                json::required_field("policy", a.policy, json::words(kPolicyWords)),
                json::default_field("policy_inherited", a.policy_inherited, json::read_bool),
                json::required_field("replicas", a.replicas, read_replicas),
                json::required_field("freshness", a.freshness, read_freshness)});
        !r) {
        return std::unexpected(r.error());
    }
    return a;
}

// Shape-only reader: the record id must parse as a UUID and the properties are read by
// collab_types. The version, nil-id and properties checks come in decode_file_properties.
json::Result<MetadataProjection> read_metadata_record(const json::Value& v) {
    MetadataProjection m;
    if (auto r = json::read_record(
            v,
            {json::required_field("schema_version", m.schema_version, json::read_u16),
             json::required_field("record_id", m.record_id, json::read_uuid),
             json::required_field("properties", m.properties, collab_types::read_file_properties)});
        !r) {
        return std::unexpected(r.error());
    }
    return m;
}

// The bound comes first, so a value over 2,048 bytes is never parsed.
std::optional<AvailabilityProjection> read_availability_projection(std::string_view bytes) {
    if (bytes.size() > kAvailabilityBound) {
        return std::nullopt;
    }
    auto a = json::parse_record(bytes, read_availability_record);
    // Only schema version 1 is accepted; a record of any other version answers absent even when
    // its shape reads.
    if (!a || a->schema_version != 1) {
        return std::nullopt;
    }
    const ProjectedTransfer& t = a->transfer;
    // An error text needs its time, and a time needs its text.
    if (t.last_error.has_value() != t.last_error_at_ms.has_value()) {
        return std::nullopt;
    }
    // Progress past the total is refused. Completed 600 of a total of 500 answers absent, while
    // 500 of 500, or any completed count with no total, passes.
    if (t.progress && t.progress->total_bytes &&
        t.progress->completed_bytes > *t.progress->total_bytes) {
        return std::nullopt;
    }
    // Every check has passed, so the parsed record is moved out whole.
    return std::move(*a);
}

std::optional<MetadataProjection> decode_file_properties(std::string_view bytes) {
    if (bytes.size() > kMetadataBound) {
        return std::nullopt;
    }
    auto m = json::parse_record(bytes, read_metadata_record);
    // A record must pass all of these to be shown: version 1, a non-nil record id and
    // properties.validate().
    if (!m || m->schema_version != 1 || is_nil(m->record_id) || !m->properties.validate()) {
        return std::nullopt;
    }
    return std::move(*m);
}

} // namespace file_explorer::folder
