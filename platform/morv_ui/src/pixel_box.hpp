#pragma once
// A box of whole frame pixels, for the renderer's inner parts: what a command can change, what
// a frame draws again, what a retained layer keeps.
#include <morv_ui/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morv_ui::detail {

// The pixels [x0, x1) x [y0, y1); empty when either side is not positive.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t area() const { return empty() ? 0 : int64_t{width()} * height(); }
    Rect rect() const {
        return {static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                static_cast<double>(y1)};
    }
    // Whether the two share a pixel.
    bool meets(const PixelBox& o) const {
        return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    // Whether every pixel of `o` is one of these (an empty `o` always is).
    bool holds(const PixelBox& o) const {
        return o.empty() || (x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1);
    }
    PixelBox moved(int dx, int dy) const {
        return empty() ? PixelBox{} : PixelBox{x0 + dx, y0 + dy, x1 + dx, y1 + dy};
    }
    PixelBox grown(int by) const {
        return empty() ? PixelBox{} : PixelBox{x0 - by, y0 - by, x1 + by, y1 + by};
    }
    bool operator==(const PixelBox&) const = default;
};

// The pixels both hold (empty when they share none).
inline PixelBox meet(const PixelBox& a, const PixelBox& b) {
    const PixelBox m{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                     std::min(a.y1, b.y1)};
    return m.empty() ? PixelBox{} : m;
}

// The smallest box holding both (an empty one adds nothing).
inline PixelBox hull(const PixelBox& a, const PixelBox& b) {
    if (a.empty()) {
        return b.empty() ? PixelBox{} : b;
    }
    if (b.empty()) {
        return a;
    }
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Coordinates are held within this distance of the origin: far beyond any frame, and well
// inside an int.
inline constexpr double kPixelBoxLimit = 1 << 24;

inline int pixel_floor(double v) {
    return static_cast<int>(std::floor(std::clamp(v, -kPixelBoxLimit, kPixelBoxLimit)));
}
inline int pixel_ceil(double v) {
    return static_cast<int>(std::ceil(std::clamp(v, -kPixelBoxLimit, kPixelBoxLimit)));
}

// Every pixel that the rectangle covers at least in part; empty for a rectangle that is
// empty or not finite.
inline PixelBox outer_pixels(const Rect& r) {
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) ||
        !std::isfinite(r.bottom) || !(r.right > r.left) || !(r.bottom > r.top)) {
        return {};
    }
    const PixelBox b{pixel_floor(r.left), pixel_floor(r.top), pixel_ceil(r.right),
                     pixel_ceil(r.bottom)};
    return b.empty() ? PixelBox{} : b;
}

// Every pixel that the rectangle covers whole.
inline PixelBox inner_pixels(const Rect& r) {
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) ||
        !std::isfinite(r.bottom)) {
        return {};
    }
    const PixelBox b{pixel_ceil(r.left), pixel_ceil(r.top), pixel_floor(r.right),
                     pixel_floor(r.bottom)};
    return b.empty() ? PixelBox{} : b;
}

} // namespace morv_ui::detail
