#pragma once
// Collaboration records shared with the synchronisation layer: conflicts, content properties,
// merge preflights and the conflict strategies, with their JSON readers (strict rules of
// base/strict_json.hpp) and their own validation.
//
// What validate() checks (our rules; readers of these records only need success or failure):
//
// FileConflictV1::validate
//   - `id` and `record_id` are not the nil UUID;
//   - `versions` holds 2 to 64 ids (a conflict is between at least two versions), none nil,
//     none twice;
//   - status Open has no resolution; status Resolved has one;
//   - a resolution's `result` is not nil; for KeepCurrent and UseOther it is one of `versions`
//     (those strategies pick an existing version); KeepBoth and Merge may name a new version.
//
// FilePropertiesV1::validate
//   - `schema_version` is 1;
//   - `image_width` and `image_height` come together, and neither is 0;
//   - `page_count`, when given, is not 0;
//   - `codec` and `container`, when given, are 1 to 64 bytes of valid UTF-8 without control
//     characters.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <morv_base/strict_json.hpp>
#include <morv_base/uuid.hpp>

namespace collab_types {

using morv_base::Uuid;
using Key32 = std::array<uint8_t, 32>;

// Numbered in this order; the JSON words are the names, case-sensitive.
enum class ConflictStrategy : uint8_t { KeepCurrent = 0, UseOther = 1, KeepBoth = 2, Merge = 3 };
enum class ConflictStatus : uint8_t { Open, Resolved };

inline constexpr std::array<morv_base::json::Word<ConflictStrategy>, 4> kConflictStrategyWords{{
    {"KeepCurrent", ConflictStrategy::KeepCurrent},
    {"UseOther", ConflictStrategy::UseOther},
    {"KeepBoth", ConflictStrategy::KeepBoth},
    {"Merge", ConflictStrategy::Merge},
}};
inline constexpr std::array<morv_base::json::Word<ConflictStatus>, 2> kConflictStatusWords{{
    {"Open", ConflictStatus::Open},
    {"Resolved", ConflictStatus::Resolved},
}};

// The JSON word of a strategy ("KeepCurrent", "UseOther", "KeepBoth", "Merge").
std::string_view strategy_word(ConflictStrategy strategy);

struct FileActor {
    Key32 person{};
    Key32 device{};
    bool operator==(const FileActor&) const = default;
};

struct ConflictResolution {
    ConflictStrategy strategy = ConflictStrategy::KeepCurrent;
    Uuid result{};
    FileActor actor;
    uint64_t timestamp_ms = 0;
    bool operator==(const ConflictResolution&) const = default;
};

struct FileConflictV1 {
    Uuid id{};
    Uuid record_id{};
    std::vector<Uuid> versions;
    ConflictStatus status = ConflictStatus::Open;
    std::optional<ConflictResolution> resolution;

    std::expected<void, std::string> validate() const;
    bool operator==(const FileConflictV1&) const = default;
};

struct FilePropertiesV1 {
    uint16_t schema_version = 0;
    std::optional<uint32_t> image_width;
    std::optional<uint32_t> image_height;
    std::optional<uint64_t> duration_ms;
    std::optional<uint32_t> page_count;
    std::optional<std::string> codec;
    std::optional<std::string> container;

    std::expected<void, std::string> validate() const;
    bool operator==(const FilePropertiesV1&) const = default;
};

// The synchronisation layer's judgement on merging one conflict automatically.
struct MergePreflightProjectionV1 {
    uint16_t schema_version = 0;
    Uuid conflict_id{};
    bool safe = false;
    std::string explanation;
    std::string diff_summary;
    bool operator==(const MergePreflightProjectionV1&) const = default;
};

// Readers (strict JSON rules; no validation beyond the shape).
morv_base::json::Result<FileActor> read_file_actor(const morv_base::json::Value& v);
morv_base::json::Result<ConflictResolution>
read_conflict_resolution(const morv_base::json::Value& v);
morv_base::json::Result<FileConflictV1> read_file_conflict(const morv_base::json::Value& v);
morv_base::json::Result<FilePropertiesV1> read_file_properties(const morv_base::json::Value& v);
morv_base::json::Result<MergePreflightProjectionV1>
read_merge_preflight(const morv_base::json::Value& v);

} // namespace collab_types
