// Menu placement; see menu_fit.hpp.
#include "menus/menu_fit.hpp"

#include <algorithm>

namespace file_explorer::menus {
using commands::AppCommand;

// Clamps the menu into the window from a point. Horizontally it is pulled left until its right
// edge meets the window's right edge, but never further left than the window's left edge: with a
// window from 0 to 800 and a menu 200 wide opened at x 700, x becomes min(700, max(600, 0)) = 600.
// A menu 900 wide gets max(-100, 0) = 0.
morv_ui::Point fit_menu(morv_ui::Point at, morv_ui::Size menu, const morv_ui::Rect& window,
                        double flip_reference) {
    const double x = std::min(at.x, std::max(window.right - menu.width, window.left));
    double y = at.y;
    // The menu is flipped only when it overflows the bottom. With bottom 600, height 200, y 500
    // and a flip reference of 480, y becomes max(280, top).
    if (y + menu.height > window.bottom) {
        y = std::max(flip_reference - menu.height, window.top);
    }
    return {x, y};
}

morv_ui::Point place_beside(const morv_ui::Rect& parent, const morv_ui::Rect& item,
                            morv_ui::Size size, const morv_ui::Rect& window) {
    // Both sides are worked out first; the right side wins unless the submenu would pass the
    // window's right edge.
    const double right = parent.right + kSubmenuGap;
    const double left = parent.left - kSubmenuGap - size.width;
    double x = right;
    if (right + size.width > window.right) {
        if (left >= window.left) {
            x = left;
        } else {
            const double room_right = window.right - parent.right;
            const double room_left = parent.left - window.left;
            // Example: a window from 0 to 1000 with the parent menu spanning 300 to 900 gives 100
            // of room on the right and 300 on the left, so the submenu sits against the left edge.
            x = room_right >= room_left ? window.right - size.width : window.left;
        }
    }
    // This covers a right-side placement left of the window, or a submenu wider than the window,
    // where window.right - width goes below window.left.
    x = std::max(x, window.left);
    double y = item.top - morv_ui::ContextMenu::kPadY;
    // The min is applied before the max, so when the submenu is taller than the window, the top
    // edge wins.
    y = std::max(std::min(y, window.bottom - size.height), window.top);
    return {x, y};
}

void place_submenu(const morv_ui::ContextMenu& menu, size_t item, morv_ui::ContextMenu& submenu,
                   const morv_ui::Rect& window) {
    // A closed submenu is left where it is.
    if (!submenu.is_open()) {
        return;
    }
    submenu.move_to(place_beside(menu.rect(), menu.item_rect(item), submenu.menu_size(), window));
}

// The first item whose command is ShowNewFileMenu; entries with no command are skipped, and
// nullopt means no such item.
std::optional<size_t> new_file_item(const std::vector<std::optional<AppCommand>>& commands) {
    for (size_t i = 0; i < commands.size(); ++i) {
        if (commands[i] && std::holds_alternative<cmd::ShowNewFileMenu>(*commands[i])) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace file_explorer::menus
