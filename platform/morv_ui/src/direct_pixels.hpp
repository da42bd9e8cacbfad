#pragma once
// Writing a frame's pixels directly, for two steps that cairo does slowly: a translucent colour
// laid over whole pixels (a modal panel's scrim covers most of the window with one), and
// copying a retained layer's kept pixels, most of which are one plain colour. Both give exactly
// the bytes cairo would.
#include "pixel_box.hpp"

#include <morv_ui/color.hpp>
#include <morv_ui/geometry.hpp>

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace morv_ui::detail {

// The pixels a context draws into, when it draws straight into an ARGB32 image (no group) with
// user coordinates moved by whole pixels at most: device pixel = user pixel + (dx, dy).
struct DirectPixels {
    cairo_surface_t* surface = nullptr;
    unsigned char* data = nullptr;
    int stride = 0, width = 0, height = 0;
    int dx = 0, dy = 0;
    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride); }
};
// Flushes cairo's pending drawing first; the caller marks what it changed with `changed`.
std::optional<DirectPixels> direct_pixels(cairo_t* cr);
void changed(const DirectPixels& pixels, int x, int y, int width, int height);

// The premultiplied pixel cairo makes of a colour (components clamped to 0..1).
uint32_t cairo_pixel(Color colour);

// Lays `colour` (translucent) over the rectangle `rect` (user coordinates on whole pixels), as
// filling it with cairo would. Answers false, having drawn nothing, when it can't: the processor
// lacks AVX2, the colour is not translucent, the rectangle is not on whole pixels, or the
// context does not draw straight into an image. The context must have no clip inside `rect`.
bool blend_solid_rect(cairo_t* cr, const Rect& rect, Color colour);

// An ARGB32 image copied into many frames (a retained layer's kept pixels), with its runs of one
// plain colour found once: copying writes them as that colour without reading them, so a panel
// that is mostly its own background costs little more than filling it.
class PlainRuns {
public:
    // Finds the runs of the image (flushed, not changed afterwards).
    explicit PlainRuns(cairo_surface_t* image);
    // Copies the whole image into the context's pixels with its top left corner at the user
    // pixel (x, y), as painting it there with CAIRO_OPERATOR_SOURCE would; with `within` (user
    // pixels), only the part inside that box, as a context clipped to it would. Answers false,
    // having drawn nothing, when the context does not draw straight into an image, the image
    // lies partly outside it, or the image is not the one the runs were found in (by its size).
    bool copy_into(cairo_t* cr, cairo_surface_t* image, int x, int y,
                   const PixelBox* within = nullptr) const;

private:
    struct Run {
        int x0 = 0, x1 = 0;
        uint32_t pixel = 0;
    };
    int width_ = 0, height_ = 0;
    // The runs of every row, row after row; row y's are [row_start_[y], row_start_[y + 1]).
    std::vector<Run> runs_;
    std::vector<size_t> row_start_;
};

} // namespace morv_ui::detail
