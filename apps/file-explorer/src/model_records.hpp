#pragma once
// The per-item records that the synchronisation layer publishes in extended attributes, and
// their loaders. Until the record readers land, the record types are empty and every loader
// answers absent, which is what an item without records reads as.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace file_explorer {

enum class SyncState : uint8_t { Local = 0, Projected = 1, Downloading = 2 };

std::optional<SyncState> parse_sync_state(std::string_view bytes);

struct AvailabilityProjection {
    bool operator==(const AvailabilityProjection&) const = default;
};
struct ShareProjection {
    bool operator==(const ShareProjection&) const = default;
};
struct HistoryProjection {
    bool operator==(const HistoryProjection&) const = default;
};
struct MetadataProjection {
    bool operator==(const MetadataProjection&) const = default;
};

std::optional<SyncState> load_sync_attribute(const std::filesystem::path& path);
std::optional<std::array<uint8_t, 16>> load_record_id_attribute(const std::filesystem::path& path);
std::optional<std::array<uint8_t, 32>>
load_content_hash_attribute(const std::filesystem::path& path);
std::optional<AvailabilityProjection>
load_availability_attribute(const std::filesystem::path& path);
std::optional<ShareProjection> load_share_attribute(const std::filesystem::path& path);
std::optional<HistoryProjection> load_history_attribute(const std::filesystem::path& path);
std::optional<MetadataProjection> load_metadata_attribute(const std::filesystem::path& path);

} // namespace file_explorer
