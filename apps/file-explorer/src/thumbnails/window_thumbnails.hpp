#pragma once
// The window's thumbnails: the service (none when it could not be opened: the window then
// draws icons) with the cells every view of the window shares — the pictures wrapped as
// images, the same scaled to the tiles, the keys the last frame drew without their picture,
// and the keys of the listing's entries — and whether a frame is due because one of those has
// arrived.
#include "thumbnails/awaited_pictures.hpp"
#include "thumbnails/entry_keys.hpp"
#include "thumbnails/picture_cache.hpp"
#include "thumbnails/scaled_pictures.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <optional>

namespace file_explorer::thumbnails {

class WindowThumbnails {
public:
    WindowThumbnails() = default;
    explicit WindowThumbnails(std::optional<ThumbnailServiceHandle> service)
        : service_(std::move(service)) {}

    const std::optional<ThumbnailServiceHandle>& service() const { return service_; }
    // The shared cells (copies share their contents with these).
    const ThumbnailPictures& table() const { return table_; }
    const ScaledPictures& scaled() const { return scaled_; }
    const AwaitedPictures& awaited() const { return awaited_; }
    const EntryKeys& keys() const { return keys_; }

    // Takes the service's news of finished pictures: a frame is due when one of them is on a
    // tile that the last frame showed without it.
    void take_arrivals();
    bool frame_due() const { return frame_due_; }
    // A frame is being drawn: it shows what has arrived.
    void frame_drawn() { frame_due_ = false; }

private:
    std::optional<ThumbnailServiceHandle> service_;
    ThumbnailPictures table_;
    ScaledPictures scaled_;
    AwaitedPictures awaited_;
    EntryKeys keys_;
    bool frame_due_ = false;
};

} // namespace file_explorer::thumbnails
