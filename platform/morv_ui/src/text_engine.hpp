#pragma once
// The process's one pango engine: a private font map pinned to DejaVu Sans, hinting off so a
// width measured here is the width drawn, and a bounded cache of shaped layouts keyed by
// (text, size, weight) so text that does not change is shaped once.
#include <morv_ui/scene.hpp>

#include <cairo.h>

#include <string_view>

namespace morv_ui::detail {

// Width of one line of valid UTF-8 text in logical pixels.
double engine_measure(std::string_view utf8, float size, FontWeight weight);
// The box that one line's glyphs paint (their ink), relative to the line's top-left corner.
Rect engine_ink_box(std::string_view utf8, float size, FontWeight weight);
// Height of one line at a size.
double engine_line_height(float size);
// Draws one line of valid UTF-8 text with its top-left corner at (x, y) in the current
// source colour.
void engine_draw(cairo_t* cr, std::string_view utf8, double x, double y, float size,
                 FontWeight weight);

} // namespace morv_ui::detail
