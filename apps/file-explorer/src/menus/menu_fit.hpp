#pragma once
// Where a menu opened at a point is placed so that it stays inside the window: moved left to
// end at the window's right edge (never past its left edge), and when it would run past the
// bottom, moved up to end at a flip reference (the top of the button it belongs to), never
// past the window's top.
#include <morv_ui/geometry.hpp>

namespace file_explorer::menus {

morv_ui::Point fit_menu(morv_ui::Point at, morv_ui::Size menu, const morv_ui::Rect& window,
                        double flip_reference);

} // namespace file_explorer::menus
