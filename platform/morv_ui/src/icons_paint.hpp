#pragma once
// Cairo drawing of the icon set (used by the scene renderer).
#include <morv_ui/color.hpp>
#include <morv_ui/geometry.hpp>

#include <cairo.h>

#include <cstdint>

namespace morv_ui::detail {

// Draws icon `code` into the box with the colour and stroke width (logical pixels).
void paint_icon(cairo_t* cr, uint8_t code, const Rect& box, Color color, double stroke_width);

} // namespace morv_ui::detail
