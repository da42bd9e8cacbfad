/*
 * parse_sync_state maps exactly the three words "local", "projected" and "downloading" to
 * SyncState and answers nullopt for any other byte string, including an empty one or a difference
 * in case. Each load_*_attribute function ignores its path and returns nullopt, which reads the
 * same as an item carrying no such record.
 */
#include "model_records.hpp"

namespace file_explorer {

// The comparison is exact and byte-wise; no trimming is done, so a trailing NUL or newline yields
// nullopt.
std::optional<SyncState> parse_sync_state(std::string_view bytes) {
    if (bytes == "local")
        return SyncState::Local;
    if (bytes == "projected")
        return SyncState::Projected;
    if (bytes == "downloading")
        return SyncState::Downloading;
    return std::nullopt;
}

std::optional<SyncState> load_sync_attribute(const std::filesystem::path&) {
    return std::nullopt;
}
std::optional<std::array<uint8_t, 16>> load_record_id_attribute(const std::filesystem::path&) {
    return std::nullopt;
}
std::optional<std::array<uint8_t, 32>> load_content_hash_attribute(const std::filesystem::path&) {
    return std::nullopt;
}
std::optional<AvailabilityProjection> load_availability_attribute(const std::filesystem::path&) {
    return std::nullopt;
}
std::optional<ShareProjection> load_share_attribute(const std::filesystem::path&) {
    return std::nullopt;
}
std::optional<HistoryProjection> load_history_attribute(const std::filesystem::path&) {
    return std::nullopt;
}
std::optional<MetadataProjection> load_metadata_attribute(const std::filesystem::path&) {
    return std::nullopt;
}

} // namespace file_explorer
