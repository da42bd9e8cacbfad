// The window's open menus on their own: a chosen item pushes its command on the queue and a
// disabled one nothing; the new-file item opens the templates submenu beside the menu (by
// pointer or keyboard), noting where it was asked for; a press beside an open submenu closes
// both menus.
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
    void send(const Event& e) {
        morv_ui::EventContext ctx;
        open.handle_event(e, ctx, kWindow);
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

} // namespace
