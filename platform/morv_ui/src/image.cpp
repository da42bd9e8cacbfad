// Pictures and their cover painting.
#include "morv_ui/image.hpp"

#include "morv_ui/scene.hpp"

#include <cmath>

namespace morv_ui {

std::shared_ptr<Image> Image::from_rgba(uint32_t width, uint32_t height,
                                        const std::vector<uint8_t>& rgba) {
    const uint64_t count = static_cast<uint64_t>(width) * height;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || rgba.size() != count * 4) {
        return nullptr;
    }
    auto img = std::make_shared<Image>();
    img->width = width;
    img->height = height;
    img->pixels.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2],
                       a = rgba[i * 4 + 3];
        auto pm = [a](uint32_t c) {
            return (c * a + 127) / 255;
        };
        img->pixels[i] = (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
    }
    return img;
}

namespace image_store {

void paint_image_cover(Scene& scene, const ImageRef& image, const Rect& box, double radius) {
    if (!image || image->width == 0 || image->height == 0 || box.is_empty() ||
        !std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.right) ||
        !std::isfinite(box.bottom)) {
        return;
    }
    const double sx = box.width() / image->width;
    const double sy = box.height() / image->height;
    const double s = std::max(sx, sy);
    const double w = image->width * s, h = image->height * s;
    const Point c = box.center();
    const Rect dest{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
    scene.image(
        DrawImage{image, dest, box, std::isfinite(radius) ? std::max(0.0, radius) : 0.0, 1.0f});
}

} // namespace image_store

} // namespace morv_ui
