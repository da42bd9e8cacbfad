#pragma once
// Requests to the synchronisation layer about a file's history: restore a version, or resolve
// a conflict with a strategy. Each is a small JSON document written to the file's own
// `user.morv.history-control` attribute (never through a symbolic link); the layer carries it
// out and publishes the new history. A successful write only means the request was handed
// over; nothing is read back.
#include "folder/records.hpp"

#include <collab_types/collab_types.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace file_explorer::history {

// Requests longer than this are refused before anything is written.
inline constexpr size_t kHistoryControlLimit = 1024;

// The message ids a request reports its failures with.
struct HistoryControlTexts {
    const char* too_large;
    const char* write_failed; // takes $error
};
inline constexpr HistoryControlTexts kRestoreTexts{"files-history-request-too-large",
                                                   "files-history-restore-failed"};
inline constexpr HistoryControlTexts kResolveTexts{"files-conflict-request-too-large",
                                                   "files-conflict-resolve-failed"};

// Writes `json` as the attribute's whole value (created or replaced) on the item itself.
// Failure: the localised text of `texts`.
std::expected<void, std::string> write_history_control(const std::filesystem::path& file,
                                                       std::string_view json,
                                                       const HistoryControlTexts& texts);

std::expected<void, std::string> request_restore_version(const std::filesystem::path& file,
                                                         const folder::Uuid& version_id);
std::expected<void, std::string> request_resolve_conflict(const std::filesystem::path& file,
                                                          const folder::Uuid& conflict_id,
                                                          const folder::Uuid& version_id,
                                                          collab_types::ConflictStrategy strategy);

} // namespace file_explorer::history
