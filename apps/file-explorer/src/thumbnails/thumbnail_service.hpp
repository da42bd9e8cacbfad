#pragma once
// The program's side of the thumbnail service: opening it with its cache folder when the
// root widget is built, the two request forms the file view uses for items inside workspace
// roots, and the wait the screenshot mode uses. The service itself (keys, decoders, cache and
// workers) is the thumbnail library's.
#include <thumbnail/service.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

namespace file_explorer::thumbnails {

using ThumbnailServiceHandle = std::shared_ptr<thumbnail::ThumbnailService>;

inline constexpr size_t kThumbnailWorkers = 4;
inline constexpr size_t kThumbnailMemoryEntries = 512;
inline constexpr size_t kThumbnailDiskEntries = 4096;
inline constexpr uint32_t kThumbnailPictureSize = 256;

// Called on a worker thread when finished pictures wait to be shown (once for a burst of
// them); the window passes its loop's wake-up.
using ThumbnailArrival = std::function<void()>;

// Opens the service over `folder` (created with its parents; the folder itself private) with
// that many workers. A folder that cannot be made, or is a link or someone else's, fails.
std::expected<ThumbnailServiceHandle, std::error_code>
open_thumbnail_service(const std::filesystem::path& folder, size_t workers,
                       ThumbnailArrival on_arrival = {});

// The cache folder in the temporary folder: per user (the user id is part of its name), so
// that users never share or plant each other's thumbnails.
std::filesystem::path temporary_thumbnail_folder();

// The root's service: `thumbnails` in the configuration folder, else the temporary folder;
// when that fails, the temporary folder once more; none when both fail.
std::optional<ThumbnailServiceHandle>
open_root_thumbnails(const std::optional<std::filesystem::path>& config_folder,
                     const ThumbnailArrival& on_arrival = {});

// An item inside a workspace root whose content is not on this device: only the thumbnail
// stored on the item is used, since reading the content would fetch it.
thumbnail::SlotState request_thumbnail(thumbnail::ThumbnailService& service,
                                       const thumbnail::ThumbKey& key, uint8_t category,
                                       const std::filesystem::path& path);

// An item inside a workspace root whose content is local: the thumbnail stored on
// `source_item` first, else one made from the content.
thumbnail::SlotState request_thumbnail_with_source(thumbnail::ThumbnailService& service,
                                                   const thumbnail::ThumbKey& key, uint8_t category,
                                                   const std::filesystem::path& path,
                                                   const std::filesystem::path& source_item);

// Waits until the service has no job in flight or the limit passes; at once without a
// service. True when idle.
bool wait_for_thumbnails(const std::optional<ThumbnailServiceHandle>& service,
                         std::chrono::milliseconds limit);

} // namespace file_explorer::thumbnails
