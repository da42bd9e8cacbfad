#pragma once
// Thumbnails scaled to the size of their tiles. Scaling a 256-pixel picture down with a good
// filter costs far more than copying it, and every frame of a scrolled grid would pay it for
// every tile: each picture is scaled once, on the first frame that shows it at a size, and
// then copied pixel for pixel. Entries are keyed by the thumbnail and the size; a new size
// (the zoom or the view changed, which changes every tile alike) drops the others at once.
// Past the bound the half used longest ago is dropped. Copies share one cache (UI thread).
#include <thumbnail/key.hpp>

#include <morv_ui/image.hpp>
#include <morv_ui/image_scale.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace file_explorer::thumbnails {

class ScaledPictures {
public:
    explicit ScaledPictures(size_t limit = 384);

    // The picture scaled to cover width x height pixels, made on the first ask at that size;
    // none when it cannot be scaled.
    morv_ui::ImageRef cover(const thumbnail::ThumbKey& key, const morv_ui::ImageRef& picture,
                            uint32_t width, uint32_t height) const;
    size_t size() const { return inner_->map.size(); }
    // How many pictures were scaled so far.
    size_t scaled_count() const { return inner_->scaled; }
    bool shares_with(const ScaledPictures& other) const { return inner_ == other.inner_; }

private:
    struct Entry {
        morv_ui::ImageRef image;
        uint64_t used = 0;
    };
    struct Inner {
        std::unordered_map<thumbnail::ThumbKey, Entry> map; // at `width` x `height`
        uint32_t width = 0;
        uint32_t height = 0;
        uint64_t clock = 0;
        size_t limit = 0;
        size_t scaled = 0;
    };
    void trim() const;

    std::shared_ptr<Inner> inner_;
};

} // namespace file_explorer::thumbnails
