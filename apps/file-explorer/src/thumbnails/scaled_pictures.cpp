// The cache of thumbnails scaled to their tiles.
#include "thumbnails/scaled_pictures.hpp"

#include "thumbnails/least_used.hpp"

#include <algorithm>

namespace file_explorer::thumbnails {

ScaledPictures::ScaledPictures(size_t limit) : inner_(std::make_shared<Inner>()) {
    // The minimum of 2 ensures a trim drops at least one entry, as in the picture cache.
    inner_->limit = std::max<size_t>(limit, 2);
}

morv_ui::ImageRef ScaledPictures::cover(const thumbnail::ThumbKey& key,
                                        const morv_ui::ImageRef& picture, uint32_t width,
                                        uint32_t height) const {
    Inner& in = *inner_;
    // A new tile size empties the cache and skips the lookup, since no entry at the old size fits.
    if (width != in.width || height != in.height) {
        in.map.clear();
        in.width = width;
        in.height = height;
    } else if (auto it = in.map.find(key); it != in.map.end()) {
        it->second.used = ++in.clock;
        return it->second.image;
    }
    morv_ui::ImageRef scaled = morv_ui::image_store::scale_to_cover(picture, width, height);
    // A failed scale is neither stored nor counted.
    if (!scaled) {
        return nullptr;
    }
    // Scaled counts each scale done, including scales repeated after a size change or a trim.
    ++in.scaled;
    // The trim comes before the store, so the new picture is never the one dropped.
    if (in.map.size() >= in.limit) {
        trim();
    }
    in.map[key] = Entry{scaled, ++in.clock};
    return scaled;
}

void ScaledPictures::trim() const {
    drop_less_used_half(inner_->map);
}

} // namespace file_explorer::thumbnails
