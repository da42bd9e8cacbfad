// Menu placement: a submenu beside its item, on the side with room, never over its menu, and
// moved there without losing its highlight or scroll.
#include "menus/menu_fit.hpp"

#include <gtest/gtest.h>

namespace {

using namespace file_explorer;
using morv_ui::Point;
using morv_ui::Rect;

// place_beside puts the submenu right of its menu with kSubmenuGap between, or else left of it.
// When neither side holds 180, it goes against the window edge on the roomier side.
TEST(MenuFit, ASubmenuOpensBesideItsItemAndNeverOverItsMenu) {
    // A menu 200 wide with its item at 130..160; a submenu 180 x 102 (three items).
    const morv_ui::Size sub{180, 102};
    // The expected y is the item top, 130, less the menu's vertical padding, which lines the
    // submenu's first row up with the item.
    const double gap = menus::kSubmenuGap;
    const double pad = morv_ui::ContextMenu::kPadY;
    // Traced: with the window ending at 720 and the parent at 400..600, the right side has only
    // 120, so x = 400 - gap - 180. A window 200 high moves the 102-high submenu up to 98, and a
    // window 60 high gives 0.
    const struct {
        const char* what;
        Rect parent;
        Rect window;
        Point want;
    } cases[] = {
        {"room on the right", {500, 100, 700, 400}, {0, 0, 1200, 720}, {700 + gap, 130 - pad}},
        {"the window ends on the right",
         {400, 100, 600, 400},
         {0, 0, 720, 720},
         {400 - gap - 180, 130 - pad}},
        {"no room either side: against the roomier right edge",
         {100, 100, 300, 400},
         {0, 0, 460, 720},
         {460 - 180, 130 - pad}},
        {"no room either side: against the roomier left edge",
         {150, 100, 350, 400},
         {0, 0, 400, 720},
         {0, 130 - pad}},
        {"the window ends below: moved up",
         {500, 100, 700, 400},
         {0, 0, 1200, 200},
         {700 + gap, 200 - 102}},
        {"a window lower than the submenu: its top stays in",
         {500, 100, 700, 400},
         {0, 0, 1200, 60},
         {700 + gap, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The item spans the parent's full width, from 130 to 160.
        const Rect item{c.parent.left, 130, c.parent.right, 160};
        const Point at = menus::place_beside(c.parent, item, sub, c.window);
        EXPECT_DOUBLE_EQ(at.x, c.want.x);
        EXPECT_DOUBLE_EQ(at.y, c.want.y);
    }
}

// place_submenu lines sub up with item 1 of menu while keeping its highlight and its scroll
// offset, and it leaves a closed submenu closed.
TEST(MenuFit, PlacingASubmenuKeepsItsHighlightAndScroll) {
    morv_ui::ContextMenu menu, sub;
    for (const char* label : {"New Folder", "New File", "Paste"}) {
        menu.push(morv_ui::menu_item(label, [] {}));
    }
    sub.push(morv_ui::menu_item("Letter", [] {})).push(morv_ui::menu_item("Notes", [] {}));
    const Rect window{0, 0, 800, 600};
    menu.set_viewport(window);
    sub.set_viewport(window);
    menu.open_at({100, 100});
    sub.open_at({0, 0});
    sub.set_highlighted(1);
    menus::place_submenu(menu, 1, sub, window);
    EXPECT_DOUBLE_EQ(sub.rect().left, menu.rect().right + menus::kSubmenuGap);
    EXPECT_DOUBLE_EQ(sub.item_rect(0).top, menu.item_rect(1).top);
    EXPECT_EQ(sub.highlighted(), std::optional<size_t>(1));
    // A submenu taller than the window keeps how far it was scrolled.
    for (int i = 0; i < 20; ++i) {
        sub.push(morv_ui::menu_item("Extra " + std::to_string(i), [] {}));
    }
    const Rect low{0, 0, 800, 300};
    sub.set_viewport(low);
    // Twenty-two items in a 300-high window let sub scroll, so an offset of 90 is reachable and
    // must survive the move.
    sub.scroll_by(90);
    ASSERT_DOUBLE_EQ(sub.scroll_offset(), 90);
    menus::place_submenu(menu, 1, sub, low);
    EXPECT_DOUBLE_EQ(sub.scroll_offset(), 90);
    EXPECT_EQ(sub.highlighted(), std::optional<size_t>(1));
    // A closed submenu stays closed.
    sub.close();
    menus::place_submenu(menu, 1, sub, window);
    EXPECT_FALSE(sub.is_open());
}

} // namespace
