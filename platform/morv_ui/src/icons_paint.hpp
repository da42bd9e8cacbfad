#pragma once
// Cairo drawing of the icon set (used by the scene renderer).
#include <morv_ui/color.hpp>
#include <morv_ui/geometry.hpp>

#include <cairo.h>

#include <array>
#include <cstdint>
#include <optional>

namespace morv_ui::detail {

// How paint_icon draws an icon of up to 256 pixels where user space is device space moved by
// whole pixels: from pixels kept for the icon at an offset inside a pixel (which pixels: all but
// the corner), copied with their icon's square at a whole pixel (the corner). The pixels
// depend on nothing else, so two icons with the same placement but for the corner look the
// same but for where they are.
struct IconPlacement {
    uint8_t code = 0;
    uint8_t fx = 0, fy = 0; // the offset inside the first pixel, in eighths
    uint32_t side = 0;      // in 64ths of a pixel
    uint32_t stroke = 0;
    std::array<uint8_t, 4> rgba{};
    int64_t x = 0, y = 0; // the whole pixel where the icon's square begins
    bool operator==(const IconPlacement&) const = default;
};

// The placement of an icon drawn into the box; none when paint_icon strokes it where it
// stands, or draws nothing.
std::optional<IconPlacement> icon_placement(uint8_t code, const Rect& box, Color color,
                                            double stroke_width);

// The most that an icon drawn from kept pixels with this placement can paint: the box of those
// pixels (whatever side within the placement's 64th they were drawn at).
Rect icon_pixels_box(const IconPlacement& at);

// Draws icon `code` into the box with the colour and stroke width (logical pixels).
void paint_icon(cairo_t* cr, uint8_t code, const Rect& box, Color color, double stroke_width);

} // namespace morv_ui::detail
