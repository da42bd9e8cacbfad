// Pictures and their cover painting.
#include <morv_ui/image.hpp>
#include <morv_ui/image_scale.hpp>

#include <morv_ui/scene.hpp>

#include <cairo.h>

#include <cmath>

namespace morv_ui {

// Converts straight RGBA bytes into premultiplied 32-bit ARGB values. A zero side, a side over
// 16384 or a byte count other than width x height x 4 gives null. The count is computed in 64 bits
// so the size check cannot overflow.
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
            // Premultiplies with rounding. For example, c 200 and a 128 give (25600 + 127) / 255 =
            // 100.
            return (c * a + 127) / 255;
        };
        // Alpha goes in the top byte and blue in the bottom, the word layout cairo's ARGB32 format
        // uses.
        img->pixels[i] = (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
    }
    return img;
}

namespace image_store {

// Scales the image by the larger of the two ratios so it covers the box, centred, with the excess
// overflowing the box. For example, a 100 x 50 image in a 40 x 40 box uses 0.8, which gives 80 x
// 40 reaching 20 past each side. The box is passed with the destination, and the radius becomes 0
// when negative or not finite.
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

ImageRef scale_to_cover(const ImageRef& image, uint32_t width, uint32_t height) {
    // The pixel count is checked as well, because the buffer is wrapped in place with a stride of
    // width x 4.
    if (!image || image->width == 0 || image->height == 0 ||
        image->pixels.size() != static_cast<size_t>(image->width) * image->height ||
        image->width > 16384 || image->height > 16384 || width == 0 || height == 0 ||
        width > kMaxScaledSide || height > kMaxScaledSide) {
        return nullptr;
    }
    auto out = std::make_shared<Image>();
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    cairo_surface_t* src = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image->pixels.data())),
        CAIRO_FORMAT_ARGB32, static_cast<int>(image->width), static_cast<int>(image->height),
        static_cast<int>(image->width * 4));
    cairo_surface_t* dst = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(out->pixels.data()), CAIRO_FORMAT_ARGB32,
        static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4));
    bool ok = cairo_surface_status(src) == CAIRO_STATUS_SUCCESS &&
              cairo_surface_status(dst) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_t* cr = cairo_create(dst);
        const double s = std::max(static_cast<double>(width) / image->width,
                                  static_cast<double>(height) / image->height);
        cairo_translate(cr, (width - image->width * s) / 2, (height - image->height * s) / 2);
        cairo_scale(cr, s, s);
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // The edges repeat outwards, so the filter does not fade them into transparency.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        // SOURCE replaces the zeroed output pixels instead of blending onto them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(dst);
    }
    cairo_surface_destroy(dst);
    cairo_surface_destroy(src);
    // Any failure, whether in either surface or in the drawing, gives null rather than a partly
    // scaled image.
    if (!ok) {
        return nullptr;
    }
    return out;
}

// Rounds the origin and the size separately, so the rounded width and height are kept. For
// example, left 0.4 and width 10.2 give 0 to 10, where rounding both edges would give 0 to 11.
Rect pixel_aligned(const Rect& box) {
    const double left = std::round(box.left);
    const double top = std::round(box.top);
    return Rect{left, top, left + std::round(box.width()), top + std::round(box.height())};
}

} // namespace image_store

} // namespace morv_ui
