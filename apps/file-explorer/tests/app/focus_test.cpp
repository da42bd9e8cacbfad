// The keyboard across the window's parts, through the window loop as the window runs it: Tab and
// Shift+Tab in reading order, the toolbar's controls pressed from the keyboard, F6 from region to
// region, Escape back to the list, the keyboard kept inside an open panel, menu, typed path or
// name being edited, and the round of a user without a pointer: a place, Enter, back to the
// list, an entry, Delete.
#include "root_fixture.hpp"
#include "sidebar/places_sidebar.hpp"
#include "toolbar/toolbar.hpp"

#include <morv_ui/context_menu.hpp>
#include <morv_ui/event_loop.hpp>
#include <morv_ui/focus.hpp>

using namespace root_test;
using namespace file_explorer;
using file_explorer::sidebar::PlacesSidebar;
using morv_ui::Event;
using morv_ui::Key;
using morv_ui::Modifiers;

namespace {

using Keys = std::vector<std::string>;

const Modifiers kShift{.shift = true};

struct Window : RootFixture {
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();
    std::unique_ptr<morv_ui::EventLoop> loop;

    explicit Window(std::initializer_list<const char*> files = {}, float width = 1000)
        : RootFixture(files) {
        loop = std::make_unique<morv_ui::EventLoop>(*widget, clock, *text, theme);
        // What the window's main hands the loop: the commands of control presses are run.
        loop->set_after_event([](morv_ui::Widget& root) {
            auto& files = static_cast<FileExplorerWidget&>(root);
            if (files.drain_commands()) {
                files.mark_structure_dirty();
            }
        });
        loop->set_viewport({width, 600}, 1.0);
        turn();
    }
    // The rest of the window's turns: layouts (again while one reports a new structure) and
    // frames.
    void turn() {
        for (int i = 0; i < 4; ++i) {
            loop->idle_turn();
            if (!loop->needs_frame()) {
                return;
            }
            morv_ui::Scene scene;
            loop->draw_frame(scene);
            loop->relayout_after_frame();
        }
    }
    void send(const Event& e) {
        loop->dispatch(e);
        turn();
    }
    void key(Key k, Modifiers m = {}) { send(Event::key_press(k, m)); }
    Keys chain() {
        Keys out;
        for (morv_ui::Widget* w : morv_ui::focus_chain(*widget)) {
            out.push_back(w->widget_key().value_or("?"));
        }
        return out;
    }
    std::string focused() {
        const morv_ui::Widget* w = morv_ui::focused_widget(*widget);
        return w == nullptr ? "<none>" : w->widget_key().value_or("?");
    }
    PlacesSidebar* sidebar() {
        for (auto* child : widget->children_mut()) {
            for (auto* part : child->children_mut()) {
                if (auto* found = dynamic_cast<PlacesSidebar*>(part)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    // Tab until the part with the key has the keyboard (at most once round).
    void tab_to(std::string_view target) {
        for (size_t i = 0; i <= chain().size() && focused() != target; ++i) {
            key(Key::Tab);
        }
        ASSERT_EQ(focused(), target);
    }
};

} // namespace

TEST(WindowFocus, TabAndShiftTabGoThroughThePartsInReadingOrder) {
    Window f({"a.txt", "b.txt"});
    // The toolbar across the top from left to right (Back and Forward are disabled without a
    // history), then the places and the list below it.
    const Keys order = {"files.up",        "path_bar",       "files.view-mode",
                        "files.view_menu", "places_sidebar", "file_view"};
    ASSERT_EQ(f.chain(), order);
    EXPECT_EQ(f.focused(), "<none>");
    for (const auto& key : order) {
        f.key(Key::Tab);
        EXPECT_EQ(f.focused(), key);
    }
    f.key(Key::Tab);
    EXPECT_EQ(f.focused(), "files.up");
    f.key(Key::Tab, kShift);
    EXPECT_EQ(f.focused(), "file_view");
    f.key(Key::Tab, kShift);
    EXPECT_EQ(f.focused(), "places_sidebar");

    // In a narrow window the places are not shown, and Tab passes them by.
    Window narrow({"a.txt"}, 600);
    EXPECT_EQ(narrow.chain(), (Keys{"files.up", "path_bar", "files.view_menu", "file_view"}));
}

TEST(WindowFocus, TheFocusedToolbarControlIsPressedWithEnterOrSpace) {
    Window f({"a.txt"});
    const fs::path parent = f.start().parent_path();
    f.tab_to("files.up");
    f.key(Key::Enter);
    EXPECT_EQ(f.w().current_folder(), parent);
    // The toolbar's buttons are made anew at each layout; the keyboard stays on Up.
    EXPECT_EQ(f.focused(), "files.up");
    // Back is enabled now and comes first: Shift+Tab reaches it, Space presses it.
    f.key(Key::Tab, kShift);
    EXPECT_EQ(f.focused(), "files.back");
    f.key(Key::Space);
    EXPECT_EQ(f.w().current_folder(), f.start());

    f.tab_to("files.view-mode");
    f.key(Key::Space);
    EXPECT_TRUE(f.w().grid());
    EXPECT_EQ(f.focused(), "files.view-mode");
    f.key(Key::Enter);
    EXPECT_FALSE(f.w().grid());

    // The options button opens its menu; Tab then moves through the menu's items and the
    // keyboard stays with the menu, not with the parts beneath it.
    f.tab_to("files.view_menu");
    f.key(Key::Enter);
    ASSERT_TRUE(f.w().context_menu().is_open());
    const auto highlighted = f.w().context_menu().highlighted();
    f.key(Key::Tab);
    EXPECT_TRUE(f.w().context_menu().is_open());
    EXPECT_NE(f.w().context_menu().highlighted(), highlighted);
    EXPECT_EQ(f.focused(), "files.view_menu");
    f.key(Key::Escape);
    EXPECT_FALSE(f.w().context_menu().is_open());
    EXPECT_EQ(f.focused(), "files.view_menu");
}

// Over the card of a folder that failed to list, Enter and Space retry only while no part has
// the keyboard: the button or the place that has it takes them.
TEST(WindowFocus, TheFocusedControlTakesEnterOverAFolderThatFailedToList) {
    Window f;
    const fs::path missing = f.start() / "missing";
    f.w().run_command(cmd::Navigate{missing});
    f.turn();
    ASSERT_TRUE(f.w().load_error());
    EXPECT_FALSE(f.chain().empty());
    f.tab_to("files.up");
    f.key(Key::Enter);
    EXPECT_EQ(f.w().current_folder(), f.start());
    EXPECT_FALSE(f.w().load_error());
}

// The user clicks a place, opens another with the arrows and Enter, and goes back to the list
// without the pointer (each way in turn), selects an entry and moves it to the Trash.
TEST(WindowFocus, APlaceOpenedFromTheSidebarThenBackToTheListAndDelete) {
    const struct {
        const char* what;
        Key key;
        Modifiers modifiers;
    } ways_back[] = {
        {"Tab", Key::Tab, {}},
        {"F6", Key::F6, {}},
        {"Escape", Key::Escape, {}},
    };
    for (const auto& way : ways_back) {
        SCOPED_TRACE(way.what);
        Window f({"a.txt", "b.txt"});
        write_file(f.tmp / "home" / "notes.txt", "n");
        PlacesSidebar* sidebar = f.sidebar();
        ASSERT_NE(sidebar, nullptr);
        // The Home favourite, then the workspace root below it.
        const morv_ui::Rect home = sidebar->geometry().favourite_row(0);
        f.send(Event::pointer_press(home.left + 20, home.top + 10));
        f.send(Event::pointer_release(home.left + 20, home.top + 10));
        ASSERT_EQ(f.w().current_folder(), f.tmp / "home");
        ASSERT_EQ(f.focused(), "places_sidebar");

        f.key(Key::Down); // the workspace root, the first system row
        f.key(Key::Enter);
        ASSERT_EQ(f.w().current_folder(), f.start());
        EXPECT_EQ(f.focused(), "places_sidebar");
        EXPECT_TRUE(f.w().selection().empty()); // the arrows went to the places

        f.key(way.key, way.modifiers);
        EXPECT_EQ(f.focused(), "file_view");
        f.key(Key::Down);
        ASSERT_EQ(f.w().selection().cursor(), std::optional<size_t>(f.index_of("a.txt")));
        EXPECT_EQ(f.sidebar()->current_row(), std::optional<size_t>(1)); // left where it was
        f.key(Key::Delete);
        EXPECT_FALSE(fs::exists(f.start() / "a.txt"));
        EXPECT_TRUE(fs::exists(f.trash() / "a.txt"));
        EXPECT_TRUE(fs::exists(f.start() / "b.txt"));
    }
}

TEST(WindowFocus, F6GoesFromRegionToRegionAndEscapeBackToTheList) {
    Window f({"a.txt"});
    const Keys forward = {"path_bar", "places_sidebar", "file_view", "path_bar"};
    for (const auto& key : forward) {
        f.key(Key::F6);
        EXPECT_EQ(f.focused(), key);
    }
    f.key(Key::F6, kShift);
    EXPECT_EQ(f.focused(), "file_view");
    // From any toolbar control F6 goes on to the places.
    f.tab_to("files.view-mode");
    f.key(Key::F6);
    EXPECT_EQ(f.focused(), "places_sidebar");
    // Escape from the breadcrumbs and from a toolbar button: back to the list.
    for (const char* from : {"path_bar", "files.up"}) {
        f.tab_to(from);
        f.key(Key::Escape);
        EXPECT_EQ(f.focused(), "file_view") << from;
    }
    // In the list Escape keeps its meaning: it clears the selection, and the list keeps the
    // keyboard.
    f.key(Key::Down);
    ASSERT_FALSE(f.w().selection().empty());
    f.key(Key::Escape);
    EXPECT_TRUE(f.w().selection().empty());
    EXPECT_EQ(f.focused(), "file_view");
}

TEST(WindowFocus, PanelsTypedPathsAndRenamesKeepTheKeyboard) {
    Window f({"a.txt", "b.txt"});
    fs::create_directories(f.start() / "docs");
    f.tab_to("file_view");

    // A panel: Tab goes nowhere beneath it; closed, the list has the keyboard again.
    f.key(Key::F1);
    ASSERT_TRUE(f.w().modal_panel());
    f.key(Key::Tab);
    EXPECT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.loop->focus_key(), std::optional<std::string>("file_view"));
    f.key(Key::Escape);
    EXPECT_FALSE(f.w().modal_panel());
    EXPECT_EQ(f.focused(), "file_view");

    // A typed path: Tab is the field's (it completes there) and the field keeps the keyboard;
    // Enter opens the path and the list has the keyboard again, so the next Enter opens an
    // entry, not the field.
    f.send(Event::text_press("l", Modifiers{.control = true}));
    ASSERT_TRUE(f.w().toolbar().path_bar().is_editing());
    EXPECT_EQ(f.focused(), "path_bar");
    f.key(Key::End); // after the location shown, all of it selected at first
    f.send(Event::text_press("/docs"));
    f.key(Key::Tab);
    EXPECT_TRUE(f.w().toolbar().path_bar().is_editing());
    EXPECT_EQ(f.focused(), "path_bar");
    f.key(Key::Enter);
    ASSERT_FALSE(f.w().toolbar().path_bar().is_editing());
    EXPECT_TRUE(fs::equivalent(f.w().current_folder(), f.start() / "docs"));
    EXPECT_EQ(f.focused(), "file_view");
    f.key(Key::Backspace);
    ASSERT_EQ(f.w().current_folder(), f.start());
    f.key(Key::Down);
    f.key(Key::Enter);
    EXPECT_EQ(f.w().current_folder(), f.start() / "docs");
    f.key(Key::Backspace);

    // A name being edited keeps Tab.
    f.key(Key::End);
    f.key(Key::F2);
    ASSERT_TRUE(f.w().rename_target());
    f.key(Key::Tab);
    EXPECT_TRUE(f.w().rename_target());
    EXPECT_EQ(f.focused(), "file_view");
    f.key(Key::Escape);
    EXPECT_FALSE(f.w().rename_target());
}
