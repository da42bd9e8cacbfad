#pragma once
// Pictures: decoded pixels (premultiplied ARGB32, native endian, as cairo stores them),
// shared between frames by reference, and their painting to cover a box.
#include <morv_ui/geometry.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace morv_ui {

class Scene;

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // width * height premultiplied ARGB32 values, row by row

    // From straight-alpha RGBA bytes (4 per pixel); none when the sizes do not match.
    static std::shared_ptr<Image> from_rgba(uint32_t width, uint32_t height,
                                            const std::vector<uint8_t>& rgba);
};

using ImageRef = std::shared_ptr<const Image>;

namespace image_store {

// Paints the picture scaled to cover the box (aspect ratio kept, overflow cropped, centred),
// clipped to the box rounded with the radius.
void paint_image_cover(Scene& scene, const ImageRef& image, const Rect& box, double radius);

} // namespace image_store

} // namespace morv_ui
