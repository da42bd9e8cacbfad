// The pop-up menu: keyboard navigation over choosable items, pointer hits, fitting, drawing,
// and a menu taller than its viewport, which is cut to it and scrolls.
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

// Items "Item 0" to "Item <n-1>"; with `mixed`, a separator after every fifth item and every
// seventh item disabled.
std::unique_ptr<ContextMenu> long_menu(size_t n, bool mixed = true) {
    auto menu = std::make_unique<ContextMenu>();
    for (size_t i = 0; i < n; ++i) {
        if (mixed && i > 0 && i % 5 == 0) {
            menu->push(MenuItem::separator_item());
        }
        MenuItem item = menu_item("Item " + std::to_string(i), [] {});
        menu->push(mixed && i % 7 == 3 ? std::move(item).disabled() : std::move(item));
    }
    return menu;
}

// A window 600 x 300 and a point inside it where menus open.
const Rect kLowWindow{0, 0, 600, 300};
const Point kOpenAt{50, 120};

Scene drawn(ContextMenu& menu) {
    static const auto text = TextRenderer::fixed_advance(0.5);
    static const Theme theme = Theme::dark();
    Scene scene;
    DrawContext dc{scene, *text, theme};
    menu.draw(dc);
    return scene;
}

bool wheel(ContextMenu& menu, Point at, double dy) {
    EventContext ctx;
    menu.handle_event(Event::scroll(at.x, at.y, 0, dy), ctx);
    return ctx.handled;
}

void press(ContextMenu& menu, Point at) {
    EventContext ctx;
    menu.handle_event(Event::pointer_press(at.x, at.y), ctx);
    EXPECT_TRUE(ctx.handled);
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

std::vector<std::string> drawn_labels(const Scene& scene) {
    std::vector<std::string> out;
    for (const TextRun* run : scene.text_runs()) {
        out.push_back(run->text);
    }
    return out;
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

TEST(ContextMenu, AMenuThatFitsIsPlacedHitAndDrawnAsWithoutALimit) {
    // The same menu with no viewport (it can never scroll) is the reference: with a viewport
    // exactly as tall as the menu, or taller, nothing changes.
    auto unlimited = sample_menu();
    unlimited->open_at({0, 40});
    const Size size = unlimited->menu_size();
    for (const double height : {size.height + 40, size.height}) {
        SCOPED_TRACE(height);
        auto menu = sample_menu();
        menu->set_viewport(Rect{0, 0, 500, height + 40});
        menu->open_at({0, 40});
        EXPECT_FALSE(menu->scrolls());
        EXPECT_EQ(menu->rect(), unlimited->rect());
        EXPECT_EQ(menu->items_clip(), menu->rect());
        for (size_t i = 0; i < menu->items().size(); ++i) {
            EXPECT_EQ(menu->item_rect(i), unlimited->item_rect(i));
        }
        // The fourth row (after a separator and a disabled row) as before: 6 + 30 + 9 + 30.
        EXPECT_EQ(menu->item_rect(3), (Rect{0, 40 + 75, size.width, 40 + 105}));
        EXPECT_EQ(drawn(*menu).commands(), drawn(*unlimited).commands());
        EXPECT_TRUE(drawn(*menu).all<PushLayer>().empty());
        // The wheel over it is left to others and moves nothing.
        EXPECT_FALSE(wheel(*menu, {20, 60}, 40));
        EXPECT_EQ(menu->item_rect(0), unlimited->item_rect(0));
    }
}

TEST(ContextMenu, ATallMenuIsCutToItsViewportAndEveryItemIsReachedByWheelThenClick) {
    auto menu = long_menu(40);
    menu->set_viewport(kLowWindow);
    menu->open_at(kOpenAt);
    ASSERT_GT(menu->menu_size().height, kLowWindow.height());
    EXPECT_TRUE(menu->scrolls());
    const Rect r = menu->rect();
    EXPECT_EQ(r.top, kLowWindow.top);
    EXPECT_EQ(r.bottom, kLowWindow.bottom);
    EXPECT_EQ(r.left, kOpenAt.x);
    const Rect clip = menu->items_clip();
    EXPECT_EQ(clip.top, r.top + ContextMenu::kScrollArrowHeight);
    EXPECT_EQ(clip.bottom, r.bottom - ContextMenu::kScrollArrowHeight);

    const Point over_menu{r.left + 30, (r.top + r.bottom) / 2};
    for (size_t i = 0; i < menu->items().size(); ++i) {
        if (!menu->items()[i].selectable()) {
            continue;
        }
        SCOPED_TRACE(menu->items()[i].label);
        menu->open_at(kOpenAt);
        for (int turn = 0; turn < 60 && !inside(menu->item_rect(i), clip); ++turn) {
            EXPECT_TRUE(wheel(*menu, over_menu, 40));
        }
        ASSERT_TRUE(inside(menu->item_rect(i), clip));
        // Where the recorded frame shows the label, a press chooses that item.
        const Scene scene = drawn(*menu);
        const TextRun* label = scene.find_text(menu->items()[i].label);
        ASSERT_NE(label, nullptr);
        press(*menu, {label->origin.x + 2, label->origin.y + 2});
        EXPECT_EQ(menu->take_activated(), std::optional<size_t>(i));
    }
}

TEST(ContextMenu, TheRowDrawnAtTheBottomEdgeIsTheOneAPressThereChooses) {
    auto menu = long_menu(30, false);
    menu->set_viewport(kLowWindow);
    // Steps of 37 pixels leave a row cut at the bottom edge each time, up to the end.
    for (int turns = 0;; ++turns) {
        SCOPED_TRACE(turns);
        menu->open_at(kOpenAt);
        const Rect clip = menu->items_clip();
        for (int t = 0; t < turns; ++t) {
            wheel(*menu, {clip.left + 30, clip.top + 30}, 37);
        }
        if (menu->scroll_offset() == menu->max_scroll()) {
            EXPECT_GT(turns, 10);
            break;
        }
        // Only rows that show are drawn, in order: the last label drawn is the bottom row.
        const auto labels = drawn_labels(drawn(*menu));
        ASSERT_FALSE(labels.empty());
        EXPECT_LT(labels.size(), menu->items().size());
        press(*menu, {clip.left + 30, clip.bottom - 1});
        const auto chosen = menu->take_activated();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(menu->items()[*chosen].label, labels.back());
    }
    // At the end the last item sits above the bottom arrow, with the menu's padding between.
    menu->open_at(kOpenAt);
    for (int t = 0; t < 40; ++t) {
        wheel(*menu, {kOpenAt.x + 30, 150}, 40);
    }
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), menu->max_scroll());
    EXPECT_DOUBLE_EQ(menu->item_rect(29).bottom + ContextMenu::kPadY, menu->items_clip().bottom);
}

TEST(ContextMenu, TheKeyboardKeepsTheHighlightedItemInView) {
    auto menu = long_menu(40);
    menu->set_viewport(kLowWindow);
    menu->open_at(kOpenAt);
    const Rect clip = menu->items_clip();
    std::vector<size_t> choosable;
    for (size_t i = 0; i < menu->items().size(); ++i) {
        if (menu->items()[i].selectable()) {
            choosable.push_back(i);
        }
    }
    auto highlighted_shows = [&] {
        return menu->highlighted() && inside(menu->item_rect(*menu->highlighted()), clip);
    };
    // Down through every item, then once more back to the first.
    for (size_t want : choosable) {
        key(*menu, Key::Down);
        EXPECT_EQ(menu->highlighted(), std::optional<size_t>(want));
        EXPECT_TRUE(highlighted_shows());
    }
    key(*menu, Key::Down);
    EXPECT_EQ(menu->highlighted(), std::optional<size_t>(choosable.front()));
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), 0);
    // Up wraps to the last, End and Home jump to the ends.
    key(*menu, Key::Up);
    EXPECT_EQ(menu->highlighted(), std::optional<size_t>(choosable.back()));
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), menu->max_scroll());
    key(*menu, Key::Home);
    EXPECT_TRUE(highlighted_shows());
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), 0);
    key(*menu, Key::End);
    EXPECT_EQ(menu->highlighted(), std::optional<size_t>(choosable.back()));
    EXPECT_TRUE(highlighted_shows());

    // Page Up and Page Down move by most of a page of rows, never past the ends.
    const double page = clip.height();
    for (const auto& [k, end] :
         {std::pair{Key::PageUp, choosable.front()}, std::pair{Key::PageDown, choosable.back()}}) {
        for (int step = 0; step < 20 && menu->highlighted() != end; ++step) {
            const size_t before = *menu->highlighted();
            key(*menu, k);
            const size_t after = *menu->highlighted();
            EXPECT_NE(after, before);
            EXPECT_LE(std::abs(menu->item_rect(after).top - menu->item_rect(before).top), page);
            EXPECT_TRUE(highlighted_shows());
        }
        EXPECT_EQ(menu->highlighted(), std::optional<size_t>(end));
        key(*menu, k);
        EXPECT_EQ(menu->highlighted(), std::optional<size_t>(end));
    }
    // Enter chooses the item the keys scrolled to.
    key(*menu, Key::Enter);
    EXPECT_EQ(menu->take_activated(), std::optional<size_t>(choosable.back()));
}

TEST(ContextMenu, ScrollArrowsShowWhereThereIsMoreAndScrollOnAPress) {
    const Theme theme = Theme::dark();
    auto menu = long_menu(20, false);
    menu->set_viewport(kLowWindow);
    menu->open_at(kOpenAt);
    const Rect r = menu->rect();
    // The colours of the up and down arrows as drawn.
    auto arrows = [&] {
        const Scene scene = drawn(*menu);
        std::optional<Color> up, down;
        for (const DrawIcon* icon : scene.all<DrawIcon>()) {
            if (icon->icon.code == icons::kChevronUp) {
                up = icon->color;
                EXPECT_TRUE(
                    inside(icon->box, Rect{r.left, r.top, r.right, menu->items_clip().top}));
            } else if (icon->icon.code == icons::kChevronDown) {
                down = icon->color;
                EXPECT_TRUE(
                    inside(icon->box, Rect{r.left, menu->items_clip().bottom, r.right, r.bottom}));
            }
        }
        EXPECT_TRUE(up && down);
        return std::pair{up.value_or(Color{}), down.value_or(Color{})};
    };
    const Color more = theme.colors.text_secondary;
    const Color end = theme.colors.text_secondary.scale_alpha(0.3f);
    EXPECT_EQ(arrows(), std::pair(end, more));

    // A press on the bottom arrow scrolls one row and chooses nothing; on the top one, back.
    const Point down_arrow{(r.left + r.right) / 2, r.bottom - 5};
    const Point up_arrow{(r.left + r.right) / 2, r.top + 5};
    press(*menu, down_arrow);
    EXPECT_TRUE(menu->is_open());
    EXPECT_EQ(menu->take_activated(), std::nullopt);
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), ContextMenu::kItemHeight);
    EXPECT_EQ(arrows(), std::pair(more, more));
    EXPECT_EQ(menu->item_at(down_arrow), std::nullopt);
    press(*menu, up_arrow);
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), 0);
    for (int i = 0; i < 30; ++i) {
        press(*menu, down_arrow);
    }
    EXPECT_TRUE(menu->is_open());
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), menu->max_scroll());
    EXPECT_EQ(arrows(), std::pair(more, end));
}

TEST(ContextMenu, AViewportTooLowForTheArrowsStillReachesEveryItem) {
    // Down to a viewport lower than one row: the arrows give way, and keys and the wheel still
    // bring each item under the pointer.
    for (const double height : {80.0, 50.0, 30.0, 12.0}) {
        SCOPED_TRACE(height);
        auto menu = long_menu(12);
        menu->set_viewport(Rect{0, 0, 400, height});
        menu->open_at({10, 0});
        const Rect clip = menu->items_clip();
        EXPECT_GT(clip.height(), 0);
        EXPECT_LE(menu->rect().height(), height);
        const Point centre{clip.left + 30, (clip.top + clip.bottom) / 2};
        for (size_t i = 0; i < menu->items().size(); ++i) {
            if (!menu->items()[i].selectable()) {
                continue;
            }
            SCOPED_TRACE(i);
            // By keys: the highlighted row lies under the middle of what shows.
            menu->open_at({10, 0});
            while (menu->highlighted() != i) {
                key(*menu, Key::Down);
            }
            EXPECT_EQ(menu->item_at(centre), std::optional<size_t>(i));
            // By wheel: small steps until the row is under the middle, then a press there.
            menu->open_at({10, 0});
            for (int turn = 0; turn < 400 && menu->item_at(centre) != i; ++turn) {
                wheel(*menu, centre, 5);
            }
            press(*menu, centre);
            EXPECT_EQ(menu->take_activated(), std::optional<size_t>(i));
        }
    }
}

TEST(ContextMenu, AMenuFollowsItsViewportWhenTheWindowChangesSize) {
    auto menu = long_menu(20, false);
    menu->set_viewport(Rect{0, 0, 600, 900});
    menu->open_at({40, 200});
    ASSERT_FALSE(menu->scrolls());
    const Rect tall = menu->rect();
    // The window shrinks below the menu: cut to it, and it scrolls to its last item.
    menu->set_viewport(kLowWindow);
    EXPECT_TRUE(menu->scrolls());
    EXPECT_EQ(menu->rect(), (Rect{40, 0, 40 + tall.width(), 300}));
    key(*menu, Key::End);
    EXPECT_TRUE(inside(menu->item_rect(19), menu->items_clip()));
    // It grows again: the whole menu shows, unscrolled, and the highlight stays.
    menu->set_viewport(Rect{0, 0, 600, 900});
    EXPECT_FALSE(menu->scrolls());
    EXPECT_DOUBLE_EQ(menu->scroll_offset(), 0);
    EXPECT_EQ(menu->rect(), tall);
    EXPECT_EQ(menu->highlighted(), std::optional<size_t>(19));
}
