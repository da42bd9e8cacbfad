// The pop-up menu: keyboard navigation over choosable items, pointer hits, fitting, drawing.
#include <morv_ui/context_menu.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <memory>

using namespace morv_ui;

namespace {

// Items: 0 "Open", 1 separator, 2 "Disabled" (disabled), 3 "Rename", 4 separator, 5 "Hidden"
// (check item, marked), 6 "Last disabled" (disabled).
std::unique_ptr<ContextMenu> sample_menu(int* runs = nullptr) {
    auto menu = std::make_unique<ContextMenu>();
    auto count = [runs] {
        if (runs != nullptr) {
            ++*runs;
        }
    };
    menu->push(menu_item("Open", count))
        .push(MenuItem::separator_item())
        .push(menu_item("Disabled", count).disabled())
        .push(menu_item("Rename", count))
        .push(MenuItem::separator_item())
        .push(menu_item("Hidden", count, 1))
        .push(menu_item("Last disabled", count).disabled());
    return menu;
}

void key(ContextMenu& m, Key k, Modifiers mods = {}) {
    EventContext ctx;
    m.handle_event(Event::key_press(k, mods), ctx);
    EXPECT_TRUE(ctx.handled);
}

} // namespace

TEST(ContextMenu, ItemStyleBytesAndCheckState) {
    const MenuItem plain = menu_item("a", [] {});
    EXPECT_EQ(plain.style, (std::array<uint8_t, 4>{0, 1, 2, 0xFF}));
    EXPECT_EQ(plain.checked(), std::nullopt);
    const MenuItem on = menu_item(
        "b", [] {}, 1);
    EXPECT_EQ(on.style, (std::array<uint8_t, 4>{0, 1, 1, 0xFF}));
    EXPECT_EQ(on.checked(), std::optional<bool>(true));
    EXPECT_EQ(menu_item(
                  "c", [] {}, 0)
                  .checked(),
              std::optional<bool>(false));
    EXPECT_FALSE(MenuItem::separator_item().selectable());
}

TEST(ContextMenu, KeyboardSkipsSeparatorsAndDisabledItemsAndWraps) {
    auto menu = sample_menu();
    menu->open_at({10, 10});
    EXPECT_EQ(menu->highlighted(), std::nullopt);
    const std::vector<std::pair<Key, size_t>> steps = {
        {Key::Down, 0}, {Key::Down, 3}, {Key::Down, 5}, {Key::Down, 0}, // wraps past the end
        {Key::Up, 5},   {Key::Up, 3},   {Key::Up, 0},   {Key::End, 5},
        {Key::Home, 0}, {Key::Tab, 3},
    };
    for (const auto& [k, want] : steps) {
        key(*menu, k);
        EXPECT_EQ(menu->highlighted(), std::optional<size_t>(want));
    }
    // Up with nothing highlighted starts from the end.
    menu->set_highlighted(std::nullopt);
    key(*menu, Key::Up);
    EXPECT_EQ(menu->highlighted(), std::optional<size_t>(5));
}

TEST(ContextMenu, EnterChoosesTheHighlightedItemByIndex) {
    int runs = 0;
    auto menu = sample_menu(&runs);
    menu->open_at({10, 10});
    key(*menu, Key::Down);
    key(*menu, Key::Down);
    key(*menu, Key::Enter);
    EXPECT_FALSE(menu->is_open());
    EXPECT_EQ(menu->take_activated(), std::optional<size_t>(3));
    EXPECT_EQ(menu->take_activated(), std::nullopt);
    EXPECT_EQ(runs, 1);
}

TEST(ContextMenu, EnterWithoutHighlightAndEscape) {
    auto menu = sample_menu();
    menu->open_at({10, 10});
    key(*menu, Key::Enter);
    EXPECT_TRUE(menu->is_open());
    EXPECT_EQ(menu->take_activated(), std::nullopt);
    key(*menu, Key::Escape);
    EXPECT_FALSE(menu->is_open());
    EXPECT_EQ(menu->take_activated(), std::nullopt);
    // A closed menu ignores keys.
    EventContext ctx;
    menu->handle_event(Event::key_press(Key::Down), ctx);
    EXPECT_FALSE(ctx.handled);
}

TEST(ContextMenu, OnlyDisabledItemsLeaveNothingToHighlight) {
    ContextMenu menu;
    menu.push(MenuItem::separator_item()).push(menu_item("x", [] {}).disabled());
    menu.open_at({0, 0});
    key(menu, Key::Down);
    EXPECT_EQ(menu.highlighted(), std::nullopt);
}

TEST(ContextMenu, ItemAtFindsChoosableRowsOnly) {
    auto menu = sample_menu();
    menu->open_at({100, 50});
    const Rect r = menu->rect();
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    const double x = r.left + 20;
    const double first = r.top + ContextMenu::kPadY;
    EXPECT_EQ(menu->item_at({x, first + 1}), std::optional<size_t>(0));
    // The separator below the first row, then the disabled row.
    EXPECT_EQ(menu->item_at({x, first + ContextMenu::kItemHeight + 2}), std::nullopt);
    const double disabled_top = first + ContextMenu::kItemHeight + ContextMenu::kSeparatorHeight;
    EXPECT_EQ(menu->item_at({x, disabled_top + 5}), std::nullopt);
    EXPECT_EQ(menu->item_at({x, disabled_top + ContextMenu::kItemHeight + 5}),
              std::optional<size_t>(3));
    EXPECT_EQ(menu->item_at({r.left - 1, first + 1}), std::nullopt);
    menu->close();
    EXPECT_EQ(menu->item_at({x, first + 1}), std::nullopt);
}

TEST(ContextMenu, FitsInsideItsViewport) {
    auto menu = sample_menu();
    menu->set_viewport(Rect{0, 0, 400, 300});
    const Size s = menu->menu_size();
    menu->open_at({390, 290});
    const Rect r = menu->rect();
    EXPECT_DOUBLE_EQ(r.right, 400);
    EXPECT_DOUBLE_EQ(r.bottom, 300);
    EXPECT_DOUBLE_EQ(r.width(), s.width);
    // Inside the viewport the menu opens exactly at the point.
    menu->open_at({20, 30});
    EXPECT_EQ(menu->rect().origin(), (Point{20, 30}));
    // A viewport smaller than the menu pins it to the top-left corner.
    menu->set_viewport(Rect{5, 5, 50, 50});
    menu->open_at({40, 40});
    EXPECT_EQ(menu->rect().origin(), (Point{5, 5}));
}

TEST(ContextMenu, PointerPressChoosesOrClosesAndOverlayAnswers) {
    auto menu = sample_menu();
    EXPECT_FALSE(menu->has_open_overlay());
    EXPECT_EQ(menu->open_overlay_rect(), std::nullopt);
    menu->open_at({0, 0});
    EXPECT_TRUE(menu->has_open_overlay());
    EXPECT_EQ(menu->open_overlay_rect(), std::optional<Rect>(menu->rect()));
    const Rect row = menu->item_rect(3);
    EventContext ctx;
    menu->handle_event(Event::pointer_press(row.left + 10, row.top + 5), ctx);
    EXPECT_TRUE(ctx.handled);
    EXPECT_EQ(menu->take_activated(), std::optional<size_t>(3));
    EXPECT_FALSE(menu->is_open());

    menu->open_at({0, 0});
    EventContext outside;
    menu->handle_event(Event::pointer_press(900, 900), outside);
    EXPECT_FALSE(menu->is_open());
    EXPECT_EQ(menu->take_activated(), std::nullopt);
}

TEST(ContextMenu, DrawsLabelsDisabledInSecondaryColourAndNothingWhenClosed) {
    auto text = TextRenderer::fixed_advance(0.5);
    const Theme theme = Theme::dark();
    auto menu = sample_menu();
    Scene closed;
    DrawContext dc{closed, *text, theme};
    menu->draw(dc);
    EXPECT_TRUE(closed.empty());

    menu->open_at({0, 0});
    Scene scene;
    DrawContext dc2{scene, *text, theme};
    menu->draw(dc2);
    ASSERT_NE(scene.find_text("Open"), nullptr);
    ASSERT_NE(scene.find_text("Disabled"), nullptr);
    EXPECT_EQ(scene.find_text("Open")->color, theme.colors.text_primary);
    EXPECT_NE(scene.find_text("Disabled")->color, theme.colors.text_primary);
    // Rows are drawn in item order, top to bottom.
    EXPECT_LT(scene.find_text("Open")->origin.y, scene.find_text("Rename")->origin.y);
}
