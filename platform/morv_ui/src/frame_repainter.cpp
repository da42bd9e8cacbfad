// The window's frames drawn over the frame before: the scrolled viewport's pixels moved, then
// each box that changed drawn again, clipped to it.
#include <morv_ui/renderer.hpp>

#include "frame_changes.hpp"
#include "render_play.hpp"

#include <cairo.h>

#include <cstring>
#include <optional>

namespace morv_ui {

using detail::FrameSketch;
using detail::PixelBox;

struct FrameRepainter::Last {
    // The commands of the frame drawn last; the sketch looks at them.
    std::vector<SceneCommand> commands;
    std::optional<FrameSketch> sketch;
    uint8_t* data = nullptr;
    int width = 0, height = 0, stride = 0;
    Color background;
};

namespace {

PixelRect rect_of(const PixelBox& b) {
    return {b.x0, b.y0, b.width(), b.height()};
}

// A frame that changed in most of its pixels is drawn whole: one pass over the commands.
bool mostly_changed(const std::vector<PixelBox>& boxes, int width, int height) {
    int64_t changed = 0;
    for (const PixelBox& b : boxes) {
        changed += b.area();
    }
    return changed * 10 > int64_t{width} * height * 7;
}

// Moves the pixels of the buffer as the shift says (overlapping rows in the safe order). Rows
// that a box drawn afterwards covers across the whole area are left.
void move_pixels(uint8_t* data, int stride, const detail::FrameShift& shift,
                 const std::vector<PixelBox>& drawn) {
    const PixelBox& to = shift.area;
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(to.width());
    const auto row = [&](int y, int x) {
        return data + ptrdiff_t(y) * stride + ptrdiff_t(x) * 4;
    };
    const auto move_row = [&](int y) {
        for (const PixelBox& b : drawn) {
            if (b.x0 <= to.x0 && b.x1 >= to.x1 && b.y0 <= y && y < b.y1) {
                return;
            }
        }
        std::memmove(row(y, to.x0), row(y - shift.dy, to.x0 - shift.dx), bytes);
    };
    if (shift.dy > 0) {
        for (int y = to.y1 - 1; y >= to.y0; --y) {
            move_row(y);
        }
    } else {
        for (int y = to.y0; y < to.y1; ++y) {
            move_row(y);
        }
    }
}

// The rectangles to show: those that changed, merged where showing one rectangle costs less
// than showing several (each is a request to the window system).
std::vector<PixelRect> shown_rects(std::vector<PixelBox> boxes) {
    constexpr int64_t kRectCost = 16384;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                if (detail::hull(boxes[i], boxes[j]).area() <=
                    boxes[i].area() + boxes[j].area() + kRectCost) {
                    boxes[i] = detail::hull(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    std::vector<PixelRect> out;
    for (const PixelBox& b : boxes) {
        out.push_back(rect_of(b));
    }
    return out;
}

} // namespace

FrameRepainter::FrameRepainter() = default;
FrameRepainter::~FrameRepainter() = default;

void FrameRepainter::forget() {
    last_.reset();
}

FrameRepainter::Repaint FrameRepainter::draw(const Scene& scene, uint8_t* data, int width,
                                             int height, int stride, Color background) {
    if (data == nullptr || width <= 0 || height <= 0 || width > static_cast<int>(kMaxFrameSide) ||
        height > static_cast<int>(kMaxFrameSide) ||
        stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) {
        last_.reset();
        return {};
    }
    const bool over_last = last_ && last_->data == data && last_->width == width &&
                           last_->height == height && last_->stride == stride &&
                           last_->background == background;
    if (over_last && last_->commands == scene.commands()) {
        return {};
    }
    const detail::FrameBox fr{static_cast<double>(width), static_cast<double>(height)};
    auto next = std::make_unique<Last>();
    next->commands = scene.commands();
    next->sketch.emplace(next->commands, fr);
    next->data = data;
    next->width = width;
    next->height = height;
    next->stride = stride;
    next->background = background;

    std::vector<PixelBox> boxes;
    std::optional<detail::FrameShift> shift;
    bool whole = !over_last;
    if (!whole) {
        detail::FrameChanges changes = detail::compare_frames(*last_->sketch, *next->sketch);
        boxes = detail::repaint_boxes(*next->sketch, std::move(changes.damage));
        shift = changes.shift;
        whole = mostly_changed(boxes, width, height);
    }
    last_.reset(); // whatever happens now, the buffer holds the new frame only when drawn
    if (!whole && shift) {
        move_pixels(data, stride, *shift, boxes);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    cairo_t* cr = cairo_create(surface);
    Repaint shown;
    if (whole) {
        detail::play_scene(cr, next->commands, fr, background);
        shown.changed.push_back({0, 0, width, height});
        shown.drawn = int64_t{width} * height;
    } else {
        const std::vector<detail::RetainedLayer> retained =
            detail::find_retained_layers(next->commands, fr);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const PixelBox& box = boxes[i];
            cairo_save(cr);
            cairo_rectangle(cr, box.x0, box.y0, box.width(), box.height());
            cairo_clip(cr);
            // What a box drawn later draws again is left out of this one.
            const detail::PartialFrame part{next->sketch->reach(), box,
                                            std::span<const PixelBox>(boxes).subspan(i + 1)};
            detail::play_scene(cr, next->commands, fr, background, &part, &retained);
            cairo_restore(cr);
            shown.drawn += box.area();
        }
        std::vector<PixelBox> changed = boxes;
        if (shift) {
            changed.push_back(shift->area);
        }
        shown.changed = shown_rects(std::move(changed));
    }
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (drawn) {
        last_ = std::move(next);
    }
    return shown;
}

} // namespace morv_ui
