// Menu placement; see menu_fit.hpp.
#include "menus/menu_fit.hpp"

#include <algorithm>

namespace file_explorer::menus {

morv_ui::Point fit_menu(morv_ui::Point at, morv_ui::Size menu, const morv_ui::Rect& window,
                        double flip_reference) {
    const double x = std::min(at.x, std::max(window.right - menu.width, window.left));
    double y = at.y;
    if (y + menu.height > window.bottom) {
        y = std::max(flip_reference - menu.height, window.top);
    }
    return {x, y};
}

} // namespace file_explorer::menus
