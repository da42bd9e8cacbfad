#pragma once
// The per-item records that the synchronisation layer publishes in extended attributes of the
// `user.morv.` namespace, their readers and checks, and the per-item loaders.
//
// Every reader and loader answers absent on any failure (missing or unreadable attribute, value
// over its bound, malformed JSON, failed check) and never a partial record. JSON records follow
// the strict rules of base/strict_json.hpp. Loaders read the item itself, never a symbolic
// link's target.
#include "folder/share_options.hpp"

#include <collab_types/collab_types.hpp>
#include <morv_base/strict_json.hpp>
#include <morv_base/uuid.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace file_explorer::folder {

using Uuid = morv_base::Uuid;
using Bytes32 = std::array<uint8_t, 32>;
using Roots = std::vector<std::filesystem::path>;

// ---- Attribute names and bounds (inclusive) -------------------------------------------------

inline constexpr const char* kSyncAttribute = "user.morv.sync";
inline constexpr const char* kRecordIdAttribute = "user.morv.record-id";
inline constexpr const char* kContentHashAttribute = "user.morv.content-hash";
inline constexpr const char* kShareAttribute = "user.morv.share";
inline constexpr const char* kHistoryAttribute = "user.morv.history";
inline constexpr const char* kAvailabilityAttribute = "user.morv.availability";
inline constexpr const char* kMetadataAttribute = "user.morv.metadata";
inline constexpr const char* kShareControlAttribute = "user.morv.share-control";
inline constexpr std::string_view kMergePreflightPrefix = "user.morv.merge-preflight.";
inline constexpr std::string_view kHistoryPreviewPrefix = "user.morv.history-preview.";
inline constexpr const char* kHistoryControlAttribute = "user.morv.history-control";

inline constexpr size_t kShareBound = 16384;
inline constexpr size_t kHistoryBound = 16384;
inline constexpr size_t kAvailabilityBound = 2048;
inline constexpr size_t kMetadataBound = 2048;
inline constexpr size_t kMergePreflightBound = 4096;
inline constexpr size_t kHistoryPreviewBound = 49152;
inline constexpr size_t kShareControlBound = 4096;

// ---- Sync word ------------------------------------------------------------------------------

enum class SyncState : uint8_t { Local = 0, Projected = 1, Downloading = 2 };

// Valid UTF-8, trimmed of Unicode white space, then exactly "local", "projected" or
// "downloading".
std::optional<SyncState> parse_sync_state(std::string_view bytes);

// ---- Sharing --------------------------------------------------------------------------------

// SharePermission (View, Edit) is the one of share_options.hpp.
enum class GrantStatus : uint8_t { Active, Expired, Revoked, Exhausted };

struct SubjectPerson {
    Bytes32 person{}; // the person's key in the trusted-identity directory
    bool operator==(const SubjectPerson&) const = default;
};
struct SubjectBearerLink {
    bool operator==(const SubjectBearerLink&) const = default;
};
using ShareSubject = std::variant<SubjectPerson, SubjectBearerLink>;

struct ShareGrantProjection {
    std::string grant_id;
    ShareSubject subject;
    SharePermission permission = SharePermission::View;
    std::optional<uint64_t> expires_at_ms;
    bool revoked = false;
    bool expired = false;
    bool used = false;
    bool exhausted = false;
    GrantStatus status = GrantStatus::Active;
    uint32_t redemptions = 0;
    std::optional<uint32_t> max_redemptions;
    bool operator==(const ShareGrantProjection&) const = default;
};

struct ShareProjection {
    uint16_t schema_version = 0;
    std::string record_id;
    uint64_t observed_at_ms = 0;
    std::vector<ShareGrantProjection> grants; // at most 32
    bool operator==(const ShareProjection&) const = default;
};

// ---- History --------------------------------------------------------------------------------

struct HistoryActor {
    Bytes32 person{};
    Bytes32 device{};
    bool operator==(const HistoryActor&) const = default;
};

struct HistoryVersion {
    std::string id;
    std::string record_id;
    std::vector<std::string> parents; // at most 8, never `id`
    HistoryActor actor;
    uint64_t timestamp_ms = 0;
    std::optional<Bytes32> content_hash;
    Bytes32 metadata_hash{};
    morv_base::json::Value provenance; // any JSON value, read by the history views
    bool operator==(const HistoryVersion&) const = default;
};

struct HistoryProjection {
    uint16_t schema_version = 0;
    std::string record_id;
    Uuid record_uuid{}; // `record_id` parsed: the record's identity
    uint64_t total_versions = 0;
    bool versions_truncated = false;
    std::vector<std::string> heads;       // at most 8
    std::vector<HistoryVersion> versions; // at most 12
    bool conflicts_truncated = false;
    std::vector<collab_types::FileConflictV1> conflicts; // at most 8
    bool operator==(const HistoryProjection&) const = default;
};

// ---- Availability ---------------------------------------------------------------------------

struct ResidencyNotResident {
    bool operator==(const ResidencyNotResident&) const = default;
};
struct ResidencyPartial {
    uint64_t resident_bytes = 0;
    bool operator==(const ResidencyPartial&) const = default;
};
struct ResidencyResident {
    uint64_t bytes = 0;
    bool operator==(const ResidencyResident&) const = default;
};
using Residency = std::variant<ResidencyNotResident, ResidencyPartial, ResidencyResident>;

enum class TransferPhase : uint8_t { Idle, Queued, Downloading, Uploading, Verifying };
enum class OfflinePolicy : uint8_t { Automatic, Pinned };

struct TransferProgress {
    uint64_t completed_bytes = 0;
    std::optional<uint64_t> total_bytes;
    bool operator==(const TransferProgress&) const = default;
};

struct ProjectedTransfer {
    TransferPhase phase = TransferPhase::Idle;
    std::optional<TransferProgress> progress;
    std::optional<std::string> last_error;
    std::optional<uint64_t> last_error_at_ms;
    bool error_truncated = false;
    bool operator==(const ProjectedTransfer&) const = default;
};

struct ReplicasUnknown {
    bool operator==(const ReplicasUnknown&) const = default;
};
struct ReplicasKnown {
    uint32_t reachable = 0;
    uint32_t durable = 0;
    bool operator==(const ReplicasKnown&) const = default;
};
using ReplicaEvidence = std::variant<ReplicasUnknown, ReplicasKnown>;

struct AvailabilityFreshness {
    std::optional<uint64_t> metadata_observed_at_ms;
    std::optional<uint64_t> local_verified_at_ms;
    std::optional<uint64_t> replicas_observed_at_ms;
    bool operator==(const AvailabilityFreshness&) const = default;
};

struct AvailabilityProjection {
    uint16_t schema_version = 0;
    std::string record_id;
    std::optional<std::string> current_version;
    Residency residency;
    ProjectedTransfer transfer;
    OfflinePolicy policy = OfflinePolicy::Automatic;
    bool policy_inherited = false;
    ReplicaEvidence replicas;
    AvailabilityFreshness freshness;
    bool operator==(const AvailabilityProjection&) const = default;
};

// ---- Metadata -------------------------------------------------------------------------------

struct MetadataProjection {
    uint16_t schema_version = 0;
    Uuid record_id{};
    collab_types::FilePropertiesV1 properties;
    bool operator==(const MetadataProjection&) const = default;
};

// ---- History control (written by the system) ------------------------------------------------

struct HistoryControlOperation {
    struct Restore {
        Uuid version_id{};
        bool operator==(const Restore&) const = default;
    };
    struct ResolveConflict {
        collab_types::ConflictStrategy strategy = collab_types::ConflictStrategy::KeepCurrent;
        Uuid conflict_id{};
        Uuid version_id{};
        bool operator==(const ResolveConflict&) const = default;
    };
    std::variant<Restore, ResolveConflict> operation;

    // Compact JSON: {"operation":"restore","version_id":"…"} or
    // {"operation":"resolve_conflict","conflict_id":"…","strategy":"…","version_id":"…"}.
    std::string serialize() const;
    bool operator==(const HistoryControlOperation&) const = default;
};

struct HistoryControlRequest {
    uint16_t schema_version = 1;
    HistoryControlOperation operation;

    // Compact JSON: {"schema_version":1,"operation":{…}}.
    std::string serialize() const;
    bool operator==(const HistoryControlRequest&) const = default;
};

// ---- Record readers: pure functions of an attribute's value ---------------------------------

std::optional<ShareProjection> read_share_projection(std::string_view bytes);
std::optional<HistoryProjection> read_history_projection(std::string_view bytes);
std::optional<AvailabilityProjection> read_availability_projection(std::string_view bytes);
std::optional<MetadataProjection> decode_file_properties(std::string_view bytes);
// The preflight record checked against the conflict asked for.
std::optional<collab_types::MergePreflightProjectionV1>
read_merge_preflight_projection(std::string_view bytes, const Uuid& conflict_id);
// The preview text: valid UTF-8 without U+0000, at most 49,152 bytes, unchanged.
std::optional<std::string> read_history_preview(std::string_view bytes);
// The share service's socket path: 1 to 4,096 bytes of UTF-8, absolute, no NUL, and short
// enough for a Unix socket address.
std::optional<std::string> read_share_control(std::string_view bytes);

// Shape-only readers over a parsed document (no bound, no check), for callers that hold a tree.
morv_base::json::Result<ShareProjection> read_share_record(const morv_base::json::Value& v);
morv_base::json::Result<HistoryProjection> read_history_record(const morv_base::json::Value& v);
morv_base::json::Result<AvailabilityProjection>
read_availability_record(const morv_base::json::Value& v);
morv_base::json::Result<MetadataProjection> read_metadata_record(const morv_base::json::Value& v);

// ---- Per-item loaders -----------------------------------------------------------------------

std::optional<SyncState> load_sync_attribute(const std::filesystem::path& path);
std::optional<std::array<uint8_t, 16>> load_record_id_attribute(const std::filesystem::path& path);
std::optional<std::array<uint8_t, 32>>
load_content_hash_attribute(const std::filesystem::path& path);
std::optional<AvailabilityProjection>
load_availability_attribute(const std::filesystem::path& path);
std::optional<ShareProjection> load_share_attribute(const std::filesystem::path& path);
std::optional<HistoryProjection> load_history_attribute(const std::filesystem::path& path);
std::optional<MetadataProjection> load_metadata_attribute(const std::filesystem::path& path);

std::optional<collab_types::MergePreflightProjectionV1>
load_merge_preflight(const std::filesystem::path& item, const Uuid& conflict_id);
std::optional<std::string> load_history_preview(const std::filesystem::path& item,
                                                const Uuid& version_id);
// Read from the workspace root that contains the item (the longest matching root).
std::optional<std::filesystem::path> load_share_control(const std::filesystem::path& item,
                                                        const Roots& roots);

// The records a listing shows for one item, read in the listing's order (sync word and content
// hash for non-folders, then record id, availability, share and history, then metadata for
// non-folders) with one name-list call first, so that absent attributes cost nothing.
struct ItemRecords {
    std::optional<SyncState> sync;
    std::optional<std::array<uint8_t, 32>> content_hash;
    std::optional<std::array<uint8_t, 16>> record_id;
    std::optional<AvailabilityProjection> availability;
    std::optional<ShareProjection> share;
    std::optional<HistoryProjection> history;
    std::optional<MetadataProjection> metadata;
};
ItemRecords load_item_records(const std::filesystem::path& path, bool is_dir);

} // namespace file_explorer::folder
