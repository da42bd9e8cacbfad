#pragma once
// Where menus are placed so that they stay inside the window. A menu opened at a point is moved
// left to end at the window's right edge (never past its left edge), and when it would run past
// the bottom, moved up to end at a flip reference (the top of the button it belongs to), never
// past the window's top; one taller than the window starts at its top, and the toolkit's menu
// cuts it to the window's height and scrolls it. A submenu opens beside the item that opened it.
#include "commands/command.hpp"

#include <morv_ui/context_menu.hpp>
#include <morv_ui/geometry.hpp>

#include <optional>
#include <vector>

namespace file_explorer::menus {

morv_ui::Point fit_menu(morv_ui::Point at, morv_ui::Size menu, const morv_ui::Rect& window,
                        double flip_reference);

// The space between a menu and its submenu.
inline constexpr double kSubmenuGap = 4;

// Where a submenu of `size` opens beside the item `item` of its menu `parent` (both as drawn):
// right of the menu, kSubmenuGap apart, with its first item level with `item`; on the left
// when the window ends first on the right. Where neither side has room, on the side with more
// room, against the window's edge there: it then covers the least of the menu it can and stays
// level with the item. Moved up where the window ends below it, never past the window's top.
morv_ui::Point place_beside(const morv_ui::Rect& parent, const morv_ui::Rect& item,
                            morv_ui::Size size, const morv_ui::Rect& window);

// Moves the open `submenu` beside item `item` of `menu` where that item is drawn now (the
// menu may be scrolled), for the submenu's current size (its labels as last measured), keeping
// its highlighted item and scroll.
void place_submenu(const morv_ui::ContextMenu& menu, size_t item, morv_ui::ContextMenu& submenu,
                   const morv_ui::Rect& window);

// The index of the item that opens the templates submenu among a menu's item commands.
std::optional<size_t>
new_file_item(const std::vector<std::optional<commands::AppCommand>>& commands);

} // namespace file_explorer::menus
