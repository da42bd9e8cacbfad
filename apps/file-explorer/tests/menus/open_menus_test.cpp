// The window's open menus on their own: a chosen item pushes its command on the queue and a
// disabled one nothing; the new-file item opens the templates submenu beside the menu (by
// pointer or keyboard), noting where it was asked for; a press beside an open submenu closes
// both menus. In a window lower than a menu, the menu under the pointer scrolls and a submenu
// opens beside its item where that is drawn.
#include "menus/menu_fit.hpp"
#include "menus/open_menus.hpp"

#include <gtest/gtest.h>

namespace {

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::commands::CommandQueue;
using morv_ui::Event;
using morv_ui::Key;
using morv_ui::Point;

const morv_ui::Rect kWindow{0, 0, 1000, 600};
const morv_ui::Rect kLowWindow{0, 0, 1000, 300};

struct Menus {
    CommandQueue queue;
    std::vector<std::filesystem::path> templates = {"/t/Letter.odt", "/t/Notes.txt"};
    size_t listed = 0;
    menus::OpenMenus open{queue, [this] {
                              ++listed;
                              return templates;
                          }};

    void open_items() {
        open.open({{"Refresh", cmd::Refresh{}, std::nullopt},
                   {"Disabled", std::nullopt, std::nullopt},
                   CommandMenuItem::separator_line(),
                   {"New File", cmd::ShowNewFileMenu{}, std::nullopt}},
                  {100, 100}, 100, kWindow);
    }
    morv_ui::Rect window = kWindow;

    // "Refresh 0" to "Refresh 13" (each refreshes), New File, then "Refresh 14" to "Refresh 16":
    // 21 rows, taller than the low window.
    void open_tall() {
        std::vector<CommandMenuItem> items;
        for (int i = 0; i < 17; ++i) {
            if (i == 14) {
                items.push_back({"New File", cmd::ShowNewFileMenu{}, std::nullopt});
            }
            items.push_back({"Refresh " + std::to_string(i), cmd::Refresh{}, std::nullopt});
        }
        open.open(std::move(items), {100, 100}, 100, window);
    }
    void send(const Event& e) {
        morv_ui::EventContext ctx;
        open.handle_event(e, ctx, window);
    }
    void wheel(const morv_ui::ContextMenu& menu, double dy) {
        const morv_ui::Rect r = menu.rect();
        send(Event::scroll(r.left + 20, (r.top + r.bottom) / 2, 0, dy));
    }
    void click(const morv_ui::ContextMenu& menu, size_t item) {
        const morv_ui::Rect r = menu.item_rect(item);
        send(Event::pointer_press((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
};

TEST(OpenMenus, AChosenItemPushesItsCommandAndADisabledOneNothing) {
    const struct {
        const char* what;
        size_t item;
        std::vector<AppCommand> pushed;
    } cases[] = {
        {"an enabled item", 0, {cmd::Refresh{}}},
        {"a disabled item", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Menus m;
        m.open_items();
        ASSERT_TRUE(m.open.is_open());
        m.click(m.open.menu(), c.item);
        EXPECT_EQ(m.queue.take_all(), c.pushed);
        EXPECT_FALSE(m.open.is_open());
        EXPECT_EQ(m.listed, 0u); // the templates are read only when their submenu opens
    }
}

TEST(OpenMenus, TheNewFileItemOpensTheTemplatesBesideTheMenu) {
    Menus m;
    m.open_items();
    ASSERT_EQ(m.open.templates_item(), std::optional<size_t>(3));
    m.click(m.open.menu(), 3);
    EXPECT_TRUE(m.queue.empty());
    ASSERT_TRUE(m.open.submenu().is_open());
    EXPECT_TRUE(m.open.menu().is_open());
    EXPECT_EQ(m.listed, 1u);
    EXPECT_TRUE(m.open.last_request());
    EXPECT_GE(m.open.submenu().rect().left, m.open.menu().rect().right);
    // The second template: its command, and both menus close.
    m.click(m.open.submenu(), 1);
    EXPECT_EQ(m.queue.take_all(),
              (std::vector<AppCommand>{cmd::NewFileFromTemplate{"/t/Notes.txt"}}));
    EXPECT_FALSE(m.open.is_open());

    // By keyboard: Enter on the highlighted new-file item, asked for at the menu's top right.
    m.open_items();
    m.open.menu().set_highlighted(3);
    m.send(Event::key_press(Key::Enter));
    ASSERT_TRUE(m.open.submenu().is_open());
    const morv_ui::Rect menu = m.open.menu().rect();
    EXPECT_EQ(m.open.last_request(), (std::optional<Point>(Point{menu.right, menu.top})));
    // A press beside both menus closes them and chooses nothing.
    m.send(Event::pointer_press(990, 590));
    EXPECT_FALSE(m.open.is_open());
    EXPECT_TRUE(m.queue.empty());
}

TEST(OpenMenus, WithoutTemplatesTheNewFileItemOpensNothing) {
    Menus m;
    m.templates.clear();
    m.open_items();
    m.click(m.open.menu(), 3);
    EXPECT_EQ(m.listed, 1u);
    EXPECT_FALSE(m.open.submenu().is_open());
    EXPECT_TRUE(m.open.menu().is_open());
    EXPECT_TRUE(m.open.last_request()); // asked for all the same
    EXPECT_TRUE(m.queue.empty());
}

bool inside(const morv_ui::Rect& inner, const morv_ui::Rect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The templates submenu sits right of the menu, its first row level with the new-file row
// where that row is drawn.
void expect_beside_new_file(const Menus& m) {
    const morv_ui::ContextMenu& menu = m.open.menu();
    const morv_ui::ContextMenu& sub = m.open.submenu();
    ASSERT_TRUE(sub.is_open());
    const morv_ui::Rect row = menu.item_rect(14);
    EXPECT_TRUE(inside(row, menu.items_clip()));
    EXPECT_DOUBLE_EQ(sub.rect().left, menu.rect().right + menus::kSubmenuGap);
    EXPECT_DOUBLE_EQ(sub.item_rect(0).top, row.top);
}

TEST(OpenMenus, ASubmenuOfAScrolledItemOpensBesideIt) {
    // By the wheel, then a press on the new-file row where it now shows.
    Menus m;
    m.window = kLowWindow;
    m.open_tall();
    ASSERT_TRUE(m.open.menu().scrolls());
    EXPECT_FALSE(inside(m.open.menu().item_rect(14), m.open.menu().items_clip()));
    for (int i = 0; i < 6; ++i) {
        m.wheel(m.open.menu(), 40);
    }
    ASSERT_TRUE(inside(m.open.menu().item_rect(14), m.open.menu().items_clip()));
    m.click(m.open.menu(), 14);
    expect_beside_new_file(m);
    // Its second template is chosen where it is drawn.
    m.click(m.open.submenu(), 1);
    EXPECT_EQ(m.queue.take_all(),
              (std::vector<AppCommand>{cmd::NewFileFromTemplate{"/t/Notes.txt"}}));

    // By keys: End, then Up to the new-file row, and Enter.
    m.open_tall();
    m.send(Event::key_press(Key::End));
    for (int i = 0; i < 3; ++i) {
        m.send(Event::key_press(Key::Up));
    }
    ASSERT_EQ(m.open.menu().highlighted(), std::optional<size_t>(14));
    m.send(Event::key_press(Key::Enter));
    expect_beside_new_file(m);
    // Laid out again (its labels measured), it stays beside the row, its scroll kept.
    m.open.fit_to(m.window);
    expect_beside_new_file(m);
}

TEST(OpenMenus, TheWheelAndTheArrowsScrollTheMenuUnderThePointer) {
    Menus m;
    m.window = kLowWindow;
    for (int i = 0; i < 20; ++i) {
        m.templates.push_back("/t/Extra " + std::to_string(i) + ".txt");
    }
    m.open_tall();
    const morv_ui::ContextMenu& menu = m.open.menu();
    const morv_ui::ContextMenu& sub = m.open.submenu();
    // A press on a scroll arrow scrolls and chooses nothing; the menu stays open.
    const morv_ui::Rect r = menu.rect();
    m.send(Event::pointer_press((r.left + r.right) / 2, r.bottom - 4));
    EXPECT_TRUE(menu.is_open());
    EXPECT_TRUE(m.queue.empty());
    EXPECT_DOUBLE_EQ(menu.scroll_offset(), morv_ui::ContextMenu::kItemHeight);

    // The templates, too many for the window, scroll on their own; the menu stays put.
    m.open.menu().set_highlighted(14);
    m.send(Event::key_press(Key::Enter));
    ASSERT_TRUE(sub.is_open());
    ASSERT_TRUE(sub.scrolls());
    const double menu_offset = menu.scroll_offset();
    m.wheel(sub, 200);
    EXPECT_GT(sub.scroll_offset(), 0);
    EXPECT_DOUBLE_EQ(menu.scroll_offset(), menu_offset);
    const morv_ui::Rect sub_arrow = sub.rect();
    m.send(Event::pointer_press((sub_arrow.left + sub_arrow.right) / 2, sub_arrow.bottom - 4));
    EXPECT_TRUE(sub.is_open());
    EXPECT_TRUE(m.queue.empty());
    // The template shown at the middle of the submenu is the one a press there chooses.
    const morv_ui::Rect shown = sub.items_clip();
    const auto middle = sub.item_at({shown.left + 20, (shown.top + shown.bottom) / 2});
    ASSERT_TRUE(middle);
    m.click(sub, *middle);
    EXPECT_EQ(m.queue.take_all(),
              (std::vector<AppCommand>{cmd::NewFileFromTemplate{m.templates[*middle]}}));

    // Scrolling the menu under an open submenu closes the submenu, whose row moved.
    m.open_tall();
    m.open.menu().set_highlighted(14);
    m.send(Event::key_press(Key::Enter));
    ASSERT_TRUE(sub.is_open());
    m.wheel(menu, -40);
    EXPECT_FALSE(sub.is_open());
    EXPECT_TRUE(menu.is_open());
    EXPECT_LT(menu.scroll_offset(), menu_offset + 1);
}

TEST(OpenMenus, AMenuThatFitsIsNotMovedByTheWheel) {
    Menus m;
    m.open_items();
    const morv_ui::Rect before = m.open.menu().item_rect(3);
    EXPECT_FALSE(m.open.menu().scrolls());
    m.wheel(m.open.menu(), 120);
    EXPECT_EQ(m.open.menu().item_rect(3), before);
    EXPECT_TRUE(m.open.is_open());
}

} // namespace
