// Opening the thumbnail service and the workspace request forms.
#include "thumbnails/thumbnail_service.hpp"

#include "folder/listing.hpp"

#include <unistd.h>

#include <string>

namespace file_explorer::thumbnails {
using folder::load_thumbnail_attribute;

namespace {

using Result = std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError>;

// Reads the thumbnail attribute stored on the item and decodes it with the request's context; when
// there is no attribute the request fails with an error, and the file's content is never read
// here.
Result from_stored(const std::filesystem::path& item, const thumbnail::GenerateContext& ctx) {
    const auto stored = load_thumbnail_attribute(item);
    if (!stored) {
        return std::unexpected(thumbnail::ThumbError{"no stored thumbnail"});
    }
    // The stored bytes are viewed as unsigned bytes of the same length for the decoder, without
    // being copied.
    return thumbnail::thumbnail_from_bytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(stored->data()), stored->size()),
        ctx);
}

} // namespace

std::expected<ThumbnailServiceHandle, std::error_code>
open_thumbnail_service(const std::filesystem::path& folder, size_t workers,
                       ThumbnailArrival on_arrival) {
    // The cache keeps up to 512 entries in memory and 4096 on disk under `folder`.
    thumbnail::ThumbnailCache cache{folder, kThumbnailMemoryEntries, kThumbnailDiskEntries};
    thumbnail::ServiceOptions options;
    // An empty `on_arrival` (the default) is moved in as it is.
    options.on_arrival = std::move(on_arrival);
    return thumbnail::ThumbnailService::create(std::move(cache), workers, kThumbnailPictureSize,
                                               std::move(options));
}

std::filesystem::path temporary_thumbnail_folder() {
    std::error_code ec;
    // The error_code overload reports failure through `ec` instead of throwing; an error or an
    // empty result falls back to "/tmp".
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) {
        base = "/tmp";
    }
    // The effective user id ends the name, so user 1000 gets
    // "<temp>/morv-file-explorer-thumbnails-1000".
    return base / ("morv-file-explorer-thumbnails-" + std::to_string(::geteuid()));
}

std::optional<ThumbnailServiceHandle>
open_root_thumbnails(const std::optional<std::filesystem::path>& config_folder,
                     const ThumbnailArrival& on_arrival) {
    const auto fallback = temporary_thumbnail_folder();
    // Without a configuration folder `first` is the fallback itself, so a failure there is tried
    // once more on the same folder.
    const auto first = config_folder ? *config_folder / "thumbnails" : fallback;
    if (auto service = open_thumbnail_service(first, kThumbnailWorkers, on_arrival)) {
        return *service;
    }
    if (auto service = open_thumbnail_service(fallback, kThumbnailWorkers, on_arrival)) {
        return *service;
    }
    return std::nullopt;
}

thumbnail::SlotState request_thumbnail(thumbnail::ThumbnailService& service,
                                       const thumbnail::ThumbKey& key, uint8_t category,
                                       const std::filesystem::path& path) {
    // `path` is captured by value because the generator runs later on a worker, after this call
    // has returned.
    return service.request(key, category, thumbnail::ThumbRequest{path, [path](const auto& ctx) {
                                                                      return from_stored(path, ctx);
                                                                  }});
}

thumbnail::SlotState request_thumbnail_with_source(thumbnail::ThumbnailService& service,
                                                   const thumbnail::ThumbKey& key, uint8_t category,
                                                   const std::filesystem::path& path,
                                                   const std::filesystem::path& source_item) {
    return service.request(
        key, category,
        thumbnail::ThumbRequest{path, [path, source_item](const auto& ctx) -> Result {
                                    // Any failure of the stored thumbnail on `source_item` falls
                                    // through to decoding the content at `path`.
                                    if (auto stored = from_stored(source_item, ctx)) {
                                        return stored;
                                    }
                                    return thumbnail::thumbnail_from_file(path, ctx);
                                }});
}

bool wait_for_thumbnails(const std::optional<ThumbnailServiceHandle>& service,
                         std::chrono::milliseconds limit) {
    // Both a missing handle and an empty pointer count as idle.
    if (!service || !*service) {
        return true;
    }
    return (*service)->block_until_idle(limit);
}

} // namespace file_explorer::thumbnails
