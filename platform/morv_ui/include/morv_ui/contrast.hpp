#pragma once
// Legibility of text: the WCAG 2 relative luminance and contrast ratio of colours, compositing
// a translucent colour over what lies below it, shifting a coloured label until it reads, and
// the fill of selected items on which white text reads in every theme.
#include <morv_ui/color.hpp>

namespace morv_ui {

// The least contrast of body and small text with what it is drawn on (WCAG AA).
inline constexpr double kTextContrast = 4.5;

// The relative luminance of a colour (its alpha ignored), 0 for black to 1 for white.
double relative_luminance(const Color& c);
// The contrast ratio of two colours (alpha ignored), from 1 (none) to 21 (black on white).
double contrast_ratio(const Color& a, const Color& b);
// `top` painted over `below` (source over, in sRGB space as the renderer blends).
Color composite(const Color& top, const Color& below);
// `ink` when it reaches `ratio` against the opaque `background`; otherwise ink mixed towards
// `toward` just far enough to reach it (or `toward` itself when nothing less does), so a
// coloured label keeps as much of its hue as its legibility allows.
Color readable_on(const Color& ink, const Color& background, double ratio, const Color& toward);

// The fill of selected items (rows, cells, the current place, the chosen segment): a deep blue
// in every theme, on which white text reads at 6.7:1, white at the alpha of secondary texts
// (208) at 5.0:1, and white over a white wash of 46/255 (a selected file-type tile) at 4.6:1.
// The accent stays as it is for everything drawn on the window's own background.
Color selection_fill(const Colors& colors);

} // namespace morv_ui
