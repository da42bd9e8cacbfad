#pragma once
// The root's picture cache: thumbnails already wrapped as toolkit images, keyed by their
// thumbnail key, shared by the root and every file view it builds (single-threaded). Wrapping
// converts the pixels once per key instead of once per frame. It keeps a bounded number of
// pictures: past the bound, the half used longest ago is dropped (and wrapped again from the
// service when it shows once more).
#include <thumbnail/key.hpp>
#include <thumbnail/picture.hpp>

#include <morv_ui/image.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace file_explorer::thumbnails {

class ThumbnailPictures {
public:
    explicit ThumbnailPictures(size_t limit = 384);

    // The wrapped picture of a key, marked as just used.
    std::optional<morv_ui::ImageRef> find(const thumbnail::ThumbKey& key) const;
    // Wraps a ready thumbnail and keeps it under the key; none when its pixels are unusable.
    std::optional<morv_ui::ImageRef> insert(const thumbnail::ThumbKey& key,
                                            const thumbnail::RgbaThumb& picture) const;
    size_t size() const { return inner_->map.size(); }
    bool shares_with(const ThumbnailPictures& other) const { return inner_ == other.inner_; }

private:
    struct Entry {
        morv_ui::ImageRef image;
        uint64_t used = 0;
    };
    struct Inner {
        std::unordered_map<thumbnail::ThumbKey, Entry> map;
        uint64_t clock = 0;
        size_t limit = 0;
    };
    void trim() const;

    std::shared_ptr<Inner> inner_;
};

} // namespace file_explorer::thumbnails
