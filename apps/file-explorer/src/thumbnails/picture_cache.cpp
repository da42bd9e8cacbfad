// The bounded picture cache.
#include "thumbnails/picture_cache.hpp"

#include "thumbnails/least_used.hpp"

#include <algorithm>

namespace file_explorer::thumbnails {

ThumbnailPictures::ThumbnailPictures(size_t limit) : inner_(std::make_shared<Inner>()) {
    // With distinct stamps, trimming n entries drops n / 2 of them. With a limit of 1 that is
    // none, and the cache would grow without end; a limit of 2 drops one.
    inner_->limit = std::max<size_t>(limit, 2);
}

std::optional<morv_ui::ImageRef> ThumbnailPictures::find(const thumbnail::ThumbKey& key) const {
    auto it = inner_->map.find(key);
    if (it == inner_->map.end()) {
        return std::nullopt;
    }
    // The clock only rises, so every stamp is distinct and the latest use is highest.
    it->second.used = ++inner_->clock;
    return it->second.image;
}

std::optional<morv_ui::ImageRef>
ThumbnailPictures::insert(const thumbnail::ThumbKey& key,
                          const thumbnail::RgbaThumb& picture) const {
    std::shared_ptr<const morv_ui::Image> image =
        morv_ui::Image::from_rgba(picture.width, picture.height, picture.rgba);
    // Unusable pixels add nothing and trigger no trim.
    if (!image) {
        return std::nullopt;
    }
    // Trimming happens before the store, so at 384 entries 192 are dropped and the new one is
    // added. Re-storing a key already present also trims when full.
    if (inner_->map.size() >= inner_->limit) {
        trim();
    }
    inner_->map[key] = Entry{image, ++inner_->clock};
    return image;
}

void ThumbnailPictures::trim() const {
    drop_less_used_half(inner_->map);
}

} // namespace file_explorer::thumbnails
