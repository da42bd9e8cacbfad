// The root widget's input handling: shortcut matching, the keys of the file list, Control with
// the scroll wheel, the modal panel's keys and clicks, the start and the drop of a drag.
#include "app/files_app.hpp"
#include "archive_fixtures.hpp"
#include "i18n/i18n.hpp"
#include "panels/panel_geometry.hpp"
#include "panels/status_line.hpp"
#include "search/search_session.hpp"
#include "test_support.hpp"
#include "views/drag_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <morv_ui/context_menu.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/nav_shell.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

using namespace file_explorer;
using file_explorer::folder::SortKey;
using file_explorer::panels::modal_panel_rect;
using file_explorer::panels::ModalPanel;
using morv_ui::Event;
using morv_ui::Key;
using morv_ui::Modifiers;
using test_support::ScopedEnv;
using test_support::TempDir;

namespace {

const Modifiers kNone{};
const Modifiers kCtrl{.control = true};
const Modifiers kSuper{.super = true};
const Modifiers kShift{.shift = true};
const Modifiers kCtrlShift{.control = true, .shift = true};

// A printable key as the window delivers it: with the primary modifier held the key comes
// with its bare text; without it, as typed text.
Event text_key(std::string_view key, Modifiers m = kNone) {
    Event e = Event::text_press(std::string(key), m);
    if (m.primary()) {
        e.unmodified = std::string(key);
        for (char& c : e.unmodified)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        e.text = m.shift && e.unmodified.size() == 1 && std::isalpha(e.unmodified[0])
                     ? std::string(1, static_cast<char>(std::toupper(e.unmodified[0])))
                     : e.unmodified;
    }
    return e;
}

// A root widget over a fresh start folder, laid out at 800 x 600.
struct Fixture {
    TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    std::unique_ptr<ScopedEnv> roots;
    std::unique_ptr<FileExplorerWidget> widget;

    explicit Fixture(std::initializer_list<const char*> files = {},
                     std::initializer_list<const char*> folders = {}) {
        std::filesystem::create_directories(tmp / "start");
        for (const char* f : files)
            test_support::write_file(tmp / "start" / f, "x");
        for (const char* d : folders)
            std::filesystem::create_directories(tmp / "start" / d);
        roots = std::make_unique<ScopedEnv>("MORV_WORKSPACE_ROOTS", (tmp / "start").c_str());
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), clock);
        layout();
    }
    FileExplorerWidget& w() { return *widget; }
    std::filesystem::path start() const { return tmp / "start"; }
    void layout(float width = 800) {
        morv_ui::LayoutTree tree;
        auto text = morv_ui::TextRenderer::fixed_advance();
        morv_ui::Theme theme = morv_ui::Theme::dark();
        morv_ui::LayoutContext ctx{1.0f, text.get(), &theme};
        auto root = widget->build_layout(tree, ctx);
        ASSERT_TRUE(tree.compute_layout(root, {morv_ui::AvailableSpace::definite(width),
                                               morv_ui::AvailableSpace::definite(600)}));
        widget->apply_layout(tree, root, {0, 0});
        widget->take_structure_dirty();
    }
    // Sends the event; the result is the handled flag.
    bool send(const Event& e) {
        morv_ui::EventContext ctx;
        widget->handle_event(e, ctx);
        return ctx.handled;
    }
    size_t index_of(std::string_view name) const {
        const auto& entries = widget->entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return i;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
};

TEST(Shortcuts, TableOfKeysAndWhatTheyDo) {
    struct Case {
        const char* what;
        Event event;
        bool handled;
        // Checked after the event; an empty check only asserts the handled flag.
        std::function<bool(FileExplorerWidget&)> check;
    };
    const Case cases[] = {
        {"? shows the shortcuts", text_key("?", kShift), true,
         [](auto& w) {
             return w.modal_panel().has_value();
         }},
        {"F1 shows the shortcuts", Event::key_press(Key::F1), true,
         [](auto& w) {
             return w.modal_panel().has_value();
         }},
        {"Control+A selects all", text_key("a", kCtrl), true,
         [](auto& w) {
             return w.selection().count() == w.entries().size();
         }},
        {"Super+A selects all too", text_key("a", kSuper), true,
         [](auto& w) {
             return w.selection().count() == w.entries().size();
         }},
        {"plain a starts a search for it", text_key("a"), true,
         [](auto& w) {
             return w.selection().empty() && w.search_open() && w.search_popup().query() == "a";
         }},
        {"Control+F opens the search", text_key("f", kCtrl), true,
         [](auto& w) {
             return w.search_open() && w.search_popup().query().empty();
         }},
        {"Control+H shows hidden items", text_key("h", kCtrl), true,
         [](auto& w) {
             return w.show_hidden() && w.entries().size() == 4;
         }},
        {"Control+Shift+H too (either case)", text_key("h", kCtrlShift), true,
         [](auto& w) {
             return w.show_hidden();
         }},
        {"Control+= zooms in", text_key("=", kCtrl), true,
         [](auto& w) {
             return w.zoom_step() == 1;
         }},
        {"Control++ zooms in", text_key("+", kCtrl), true,
         [](auto& w) {
             return w.zoom_step() == 1;
         }},
        {"Control+- zooms out", text_key("-", kCtrl), true,
         [](auto& w) {
             return w.zoom_step() == -1;
         }},
        {"Control+_ zooms out", text_key("_", kCtrl), true,
         [](auto& w) {
             return w.zoom_step() == -1;
         }},
        {"Control+Shift+N makes a folder", text_key("n", kCtrlShift), true, {}},
        {"Control+N does nothing", text_key("n", kCtrl), false, {}},
        {"Control+C copies", text_key("c", kCtrl), true, {}},
        {"Control+X cuts", text_key("x", kCtrl), true, {}},
        {"Control+V pastes", text_key("v", kCtrl), true, {}},
        {"Control+Z undoes", text_key("z", kCtrl), true, {}},
        {"Control+Q is nothing", text_key("q", kCtrl), false, {}},
        {"Delete trashes", Event::key_press(Key::Delete), true, {}},
        {"F2 renames", Event::key_press(Key::F2), true, {}},
        {"Backspace goes up", Event::key_press(Key::Backspace), true,
         [](auto& w) {
             return w.current_folder() == w.back_history().back().parent_path();
         }},
        {"Down focuses the first entry", Event::key_press(Key::Down), true,
         [](auto& w) {
             return w.selection().cursor() == std::optional<size_t>(0);
         }},
        {"Up focuses the first entry", Event::key_press(Key::Up), true,
         [](auto& w) {
             return w.selection().cursor() == std::optional<size_t>(0);
         }},
        {"End focuses the last entry", Event::key_press(Key::End), true,
         [](auto& w) {
             return w.selection().cursor() == std::optional<size_t>(2);
         }},
        {"Escape without a selection passes on", Event::key_press(Key::Escape), false, {}},
        {"the menu key without a selection passes on", Event::key_press(Key::Menu), false,
         [](auto& w) {
             return !w.last_menu_request().has_value();
         }},
        // The root leaves Tab to the toolkit, which moves the keyboard on (tests/app/focus_test).
        {"Tab is left to the toolkit's focus steps", Event::key_press(Key::Tab), false, {}},
        {"a key release is no shortcut", Event::key_release(Key::F5), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f({"a.txt", "b.txt", ".hidden"}, {"dir"});
        EXPECT_EQ(f.send(c.event), c.handled);
        if (c.check) {
            EXPECT_TRUE(c.check(f.w()));
        }
    }
}

// Inside a browsed archive the file commands are refused with a message: the message shows
// that the shortcut reached the executor with the kind the guard refuses.
TEST(Shortcuts, FileCommandShortcutsReachTheExecutor) {
    Fixture f;
    const auto zip = f.start() / "Report.zip";
    {
        std::ofstream out(zip, std::ios::binary);
        out << archive_test::raw_zip({{"docs/a.txt", "hello"}});
    }
    f.w().navigate_to(zip);
    ASSERT_EQ(f.w().entries().size(), 1u);
    f.w().run_command(cmd::MoveSelection{0, false});
    const std::string refused = i18n::message("files-archive-read-only");
    const Event keys[] = {text_key("n", kCtrlShift),     text_key("c", kCtrl),
                          text_key("x", kCtrl),          text_key("v", kCtrl),
                          Event::key_press(Key::Delete), Event::key_press(Key::F2)};
    for (const auto& e : keys) {
        f.w().status_line().clear();
        EXPECT_TRUE(f.send(e));
        EXPECT_EQ(f.w().status_message(), std::optional<std::string>(refused));
    }
    // Control+N is no command at all: nothing reaches the executor.
    f.w().status_line().clear();
    EXPECT_FALSE(f.send(text_key("n", kCtrl)));
    EXPECT_FALSE(f.w().status_message());
}

// A file inside a browsed archive is not opened: a double click on it and Enter both say to
// extract the archive first. The press that arms a drag writes nothing, so it says nothing.
TEST(Shortcuts, AFileInsideABrowsedArchiveAsksForExtractionByDoubleClickAndByEnter) {
    const std::string extract_first = i18n::message("files-archive-open-after-extract");
    for (const bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "Enter" : "double click");
        Fixture f;
        test_support::write_file(f.start() / "Report.zip",
                                 archive_test::raw_zip({{"notes.txt", "hello"}}));
        f.w().navigate_to(f.start() / "Report.zip");
        f.w().set_multi_click_interval(std::chrono::milliseconds(400));
        f.layout();
        ASSERT_EQ(f.w().entries().size(), 1u);
        f.w().status_line().clear();
        if (by_key) {
            f.send(Event::key_press(Key::Down));
            EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
        } else {
            const auto row = morv_ui::find_anchor_by_id(f.w(), "file_row:notes.txt");
            ASSERT_TRUE(row);
            const double x = row->left + 30;
            const double y = row->top + 10;
            for (int click = 0; click < 2; ++click) {
                f.send(Event::pointer_press(x, y));
                f.send(Event::pointer_release(x, y));
            }
        }
        EXPECT_EQ(f.w().status_message(), std::optional<std::string>(extract_first));
        EXPECT_EQ(f.w().current_folder(), f.start() / "Report.zip");
    }
}

TEST(Shortcuts, ListKeysMoveTheFocusAndShiftExtends) {
    Fixture f({"a", "b", "c"});
    f.send(Event::key_press(Key::Down));
    f.send(Event::key_press(Key::Down));
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(1));
    f.send(Event::key_press(Key::Down, kShift));
    EXPECT_EQ(f.w().selection().selected(), (std::vector<size_t>{1, 2}));
    // On the last entry Down keeps it.
    f.send(Event::key_press(Key::Down));
    EXPECT_EQ(f.w().selection().selected(), (std::vector<size_t>{2}));
    f.send(Event::key_press(Key::Home));
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(0));
    // On the first entry Up keeps it.
    f.send(Event::key_press(Key::Up));
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(0));
    f.send(Event::key_press(Key::End, kShift));
    EXPECT_EQ(f.w().selection().selected(), (std::vector<size_t>{0, 1, 2}));
    // Escape clears a selection and is consumed.
    EXPECT_TRUE(f.send(Event::key_press(Key::Escape)));
    EXPECT_TRUE(f.w().selection().empty());
}

TEST(Shortcuts, GridKeysMoveAcrossAndByVisualRow) {
    // Eight items in three columns: rows 0 1 2 / 3 4 5 / 6 7 (a short last row).
    Fixture f({"a", "b", "c", "d", "e", "f", "g", "h"});
    f.w().run_command(cmd::SetViewMode{true});
    float width = 300;
    for (; width < 2000; width += 10) {
        f.layout(width);
        if (f.w().view_columns() == 3) {
            break;
        }
    }
    ASSERT_EQ(f.w().view_columns(), 3u) << "no width gives three columns";
    struct Case {
        std::optional<size_t> focus;
        Key key;
        size_t want;
    };
    const Case cases[] = {
        {std::nullopt, Key::Down, 0}, // none focused: the first item, as in the list
        {std::nullopt, Key::Right, 0},
        {0, Key::Left, 0},
        {0, Key::Up, 0},
        {1, Key::Up, 0}, // the top row: Up goes to the first item
        {4, Key::Up, 1},
        {4, Key::Down, 7},
        {4, Key::Left, 3},
        {4, Key::Right, 5},
        {3, Key::Left, 2}, // across the end of a row
        {2, Key::Right, 3},
        {5, Key::Down, 7}, // nothing below in the short last row: its last item
        {6, Key::Up, 3},
        {6, Key::Down, 7}, // the bottom row: Down goes to the last item
        {7, Key::Down, 7},
        {7, Key::Right, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} key {}", c.focus ? static_cast<int>(*c.focus) : -1,
                                 static_cast<int>(c.key)));
        f.w().run_command(cmd::ContextSelect{std::nullopt});
        if (c.focus) {
            f.w().run_command(cmd::MoveSelection{*c.focus, false});
        }
        EXPECT_TRUE(f.send(Event::key_press(c.key)));
        EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(c.want));
        EXPECT_EQ(f.w().selection().selected(), std::vector<size_t>{c.want});
    }
    // Shift extends by a whole row.
    f.w().run_command(cmd::MoveSelection{1, false});
    f.send(Event::key_press(Key::Down, kShift));
    EXPECT_EQ(f.w().selection().selected(), (std::vector<size_t>{1, 2, 3, 4}));

    // The list keeps its keys: Up and Down by one entry, Left and Right left to others.
    f.w().run_command(cmd::SetViewMode{false});
    f.layout();
    f.w().run_command(cmd::MoveSelection{4, false});
    EXPECT_TRUE(f.send(Event::key_press(Key::Down)));
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(5));
    EXPECT_FALSE(f.send(Event::key_press(Key::Right)));
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(5));
}

TEST(Shortcuts, TheKeyboardCursorStaysInView) {
    // 60 rows of 34 are far taller than the 600-high window: keys move the cursor past the
    // visible rows, and the view scrolls after it, in the list (below its header) and the grid.
    Fixture f;
    for (int i = 0; i < 60; ++i) {
        test_support::write_file(f.start() / fmt::format("f{:02}", i), "x");
    }
    f.w().reload();
    f.layout();
    struct Step {
        Key key;
        int presses;
        const char* expected;
    };
    const Step steps[] = {
        {Key::Down, 22, "f21"}, {Key::End, 1, "f59"},  {Key::Up, 40, "f19"},
        {Key::Down, 3, "f22"},  {Key::Home, 1, "f00"}, {Key::End, 1, "f59"},
    };
    for (bool grid : {false, true}) {
        f.w().run_command(cmd::SetViewMode{grid});
        f.send(Event::key_press(Key::Escape)); // no cursor: the first Down takes the first entry
        for (const Step& step : steps) {
            // The grid moves one item on with Right and back with Left (Down and Up move a
            // row there).
            Key key = step.key;
            if (grid && key == Key::Down) {
                key = Key::Right;
            } else if (grid && key == Key::Up) {
                key = Key::Left;
            }
            for (int i = 0; i < step.presses; ++i) {
                f.send(Event::key_press(key));
            }
            f.layout();
            const std::string what =
                fmt::format("{} after {}", grid ? "grid" : "list", step.expected);
            const auto cursor = f.w().selection().cursor();
            ASSERT_TRUE(cursor) << what;
            EXPECT_EQ(f.w().entries()[*cursor].name, step.expected) << what;
            const auto item =
                morv_ui::find_anchor_by_id(f.w(), std::string("file_row:") + step.expected);
            ASSERT_TRUE(item) << what;
            const morv_ui::Rect area = f.w().content_rect();
            const double header = grid ? 0 : 30;
            EXPECT_GE(item->top, area.top + header - 0.5) << what;
            EXPECT_LE(item->bottom, area.bottom + 0.5) << what;
        }
    }
}

TEST(Shortcuts, EmptyFolderConsumesEnterButNotTheArrows) {
    Fixture f;
    ASSERT_TRUE(f.w().entries().empty());
    for (Key k : {Key::Down, Key::Up, Key::Home, Key::End}) {
        EXPECT_FALSE(f.send(Event::key_press(k))) << static_cast<int>(k);
    }
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_EQ(f.w().current_folder(), f.start());
    EXPECT_TRUE(f.w().back_history().empty());
}

TEST(Shortcuts, EnterOpensTheFocusedFolderAndBackspaceGoesUp) {
    Fixture f({"file.txt"}, {"inner"});
    // Without a focus Enter does nothing (but is consumed).
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_EQ(f.w().current_folder(), f.start());
    f.send(Event::key_press(Key::Down)); // folders sort first
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_EQ(f.w().current_folder(), f.start() / "inner");
    EXPECT_TRUE(f.send(Event::key_press(Key::Backspace)));
    EXPECT_EQ(f.w().current_folder(), f.start());
    // F5 lists again: a file made meanwhile shows up.
    test_support::write_file(f.start() / "new.txt", "n");
    EXPECT_TRUE(f.send(Event::key_press(Key::F5)));
    EXPECT_EQ(f.w().entries().size(), 3u);
}

TEST(Shortcuts, BackspaceAtTheRootStays) {
    Fixture f;
    f.w().navigate_to("/");
    EXPECT_TRUE(f.send(Event::key_press(Key::Backspace)));
    EXPECT_EQ(f.w().current_folder(), std::filesystem::path("/"));
}

TEST(Shortcuts, ZoomStaysWithinItsLimits) {
    Fixture f;
    struct Step {
        Event event;
        int32_t zoom;
    } steps[] = {
        {Event::scroll(10, 10, 0, -40, kCtrl), 1}, // wheel away from the user: in
        {Event::scroll(10, 10, 0, 40, kCtrl), 0},
        {Event::scroll(10, 10, 0, 0, kCtrl), 0},
        {text_key("=", kCtrl), 1},
        {text_key("0", kCtrl), 0},
    };
    for (const auto& s : steps) {
        f.send(s.event);
        EXPECT_EQ(f.w().zoom_step(), s.zoom);
    }
    for (int i = 0; i < 10; ++i)
        f.send(Event::scroll(10, 10, 0, -40, kCtrl));
    EXPECT_EQ(f.w().zoom_step(), 6);
    EXPECT_EQ(test_support::read_file(f.tmp / "config" / "zoom"), "6");
    f.send(text_key("+", kCtrl));
    EXPECT_EQ(f.w().zoom_step(), 6);
    for (int i = 0; i < 12; ++i)
        f.send(text_key("-", kCtrl));
    EXPECT_EQ(f.w().zoom_step(), -2);
    f.send(Event::scroll(10, 10, 0, 40, kSuper));
    EXPECT_EQ(f.w().zoom_step(), -2);
    // Without the primary modifier the wheel scrolls and never zooms.
    f.send(Event::scroll(10, 10, 0, -40));
    EXPECT_EQ(f.w().zoom_step(), -2);
}

TEST(Shortcuts, MenuKeyAndSecondaryPressAskForTheEntryMenu) {
    Fixture f({"a.txt", "b.txt"});
    f.send(Event::key_press(Key::Down));
    f.send(Event::key_press(Key::Down));
    f.layout();
    const auto row = morv_ui::find_anchor_by_id(f.w(), "file_row:b.txt");
    ASSERT_TRUE(row);
    EXPECT_TRUE(f.send(Event::key_press(Key::Menu)));
    EXPECT_EQ(f.w().last_menu_request(), (morv_ui::Point{row->left + 24, row->top + 24}));
    // The open menu takes the next key or press: Escape closes it first.
    EXPECT_TRUE(f.send(Event::key_press(Key::Escape)));
    EXPECT_FALSE(f.w().context_menu().is_open());

    EXPECT_TRUE(f.send(Event::pointer_press(600, 500, morv_ui::PointerButton::Secondary)));
    EXPECT_EQ(f.w().last_menu_request(), (morv_ui::Point{600, 500}));
    // The press on the empty area cleared the selection (ContextSelect without an index).
    EXPECT_TRUE(f.w().selection().empty());
}

TEST(Shortcuts, TheMenuKeyOpensTheEntryMenuAgainAfterEscapeClosedIt) {
    Fixture f({"a.txt", "b.txt"});
    f.send(Event::key_press(Key::Down));
    // Opened by the key or by a secondary press on the row, closed with Escape, and the key
    // opens it again each time; Escape closes the menu only, the selection stays.
    f.layout();
    const auto row = morv_ui::find_anchor_by_id(f.w(), "file_row:a.txt");
    ASSERT_TRUE(row);
    for (const Event& open :
         {Event::key_press(Key::Menu),
          Event::pointer_press(row->left + 30, row->top + 10, morv_ui::PointerButton::Secondary),
          Event::key_press(Key::Menu)}) {
        EXPECT_TRUE(f.send(open));
        ASSERT_TRUE(f.w().context_menu().is_open());
        EXPECT_TRUE(f.send(Event::key_press(Key::Escape)));
        EXPECT_FALSE(f.w().context_menu().is_open());
        EXPECT_EQ(f.w().selection().selected(), std::vector<size_t>{0});
        EXPECT_TRUE(f.send(Event::key_press(Key::Menu)));
        EXPECT_TRUE(f.w().context_menu().is_open());
        EXPECT_TRUE(f.send(Event::key_press(Key::Escape)));
    }
}

TEST(Shortcuts, EnterOrSpaceRetriesAFolderThatFailedToList) {
    Fixture f;
    const auto later = f.start() / "later";
    f.w().navigate_to(later);
    ASSERT_TRUE(f.w().load_error());
    // A modified Space is no retry.
    EXPECT_FALSE(f.send(Event::key_press(Key::Space, kCtrl)));
    std::filesystem::create_directories(later);
    test_support::write_file(later / "x.txt", "x");
    EXPECT_TRUE(f.send(Event::key_press(Key::Space)));
    EXPECT_FALSE(f.w().load_error());
    EXPECT_EQ(f.w().entries().size(), 1u);
    std::filesystem::remove_all(later);
    f.w().reload();
    ASSERT_TRUE(f.w().load_error());
    std::filesystem::create_directories(later);
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_FALSE(f.w().load_error());
}

// Over the card of a folder that failed to list, the path typed after Primary+L gets its keys
// first: Space types a space and Enter opens what was typed (they retry only while no field
// is being edited).
TEST(Shortcuts, APathTypedOverTheErrorCardGetsItsKeys) {
    Fixture f;
    const auto wanted = f.start() / "Tax 2024";
    std::filesystem::create_directories(wanted);
    f.w().navigate_to(f.start() / "missing");
    ASSERT_TRUE(f.w().load_error());
    f.layout();
    EXPECT_TRUE(f.send(text_key("l", kCtrl)));
    f.send(Event::text_press(f.start().string() + "/Tax"));
    EXPECT_TRUE(f.send(Event::key_press(Key::Space)));
    f.send(Event::text_press("2024"));
    EXPECT_TRUE(f.w().load_error()); // nothing retried meanwhile
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_EQ(f.w().current_folder(), wanted);
    EXPECT_FALSE(f.w().load_error());
}

// A ZIP's path typed in the path bar lists the archive without a word of refusal: nothing was
// attempted. A write tried inside it is refused as before.
TEST(Shortcuts, AnArchivesTypedPathListsItWithoutARefusal) {
    Fixture f;
    const auto zip = f.start() / "Report.zip";
    test_support::write_file(zip, archive_test::raw_zip({{"docs/a.txt", "hello"}, {"b.txt", "b"}}));
    EXPECT_TRUE(f.send(text_key("l", kCtrl)));
    f.send(Event::text_press(zip.string()));
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_EQ(f.w().current_folder(), zip);
    ASSERT_EQ(f.w().entries().size(), 2u);
    EXPECT_FALSE(f.w().status_message());
    const std::string refused = i18n::message("files-archive-read-only");
    auto bubble_has = [&](const std::string& text) {
        morv_ui::Scene scene;
        const auto renderer = morv_ui::TextRenderer::fixed_advance();
        const morv_ui::Theme theme = morv_ui::Theme::dark().with_reduced_motion(true);
        morv_ui::DrawContext ctx{scene, *renderer, theme};
        f.w().draw_overlay(ctx);
        return scene.find_text(text) != nullptr;
    };
    EXPECT_FALSE(bubble_has(refused));
    EXPECT_TRUE(bubble_has(i18n::message_with_args("files-item-count", {{"count", 2}})));

    EXPECT_TRUE(f.send(text_key("v", kCtrl)));
    EXPECT_EQ(f.w().status_message(), std::optional<std::string>(refused));
    EXPECT_TRUE(bubble_has(refused));
}

TEST(Menus, AnOpenMenuTakesKeysAndPressesAndRunsTheChosenItem) {
    Fixture f({"a.txt", "b.txt"});
    f.send(Event::pointer_move(500, 200));
    f.w().run_command(cmd::ShowSortMenu{});
    ASSERT_TRUE(f.w().context_menu().is_open());
    // Keys go to the menu, not to the shortcuts.
    EXPECT_TRUE(f.send(text_key("a", kCtrl)));
    EXPECT_TRUE(f.w().selection().empty());
    f.send(Event::key_press(Key::Down));
    f.send(Event::key_press(Key::Down));
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_FALSE(f.w().context_menu().is_open());
    EXPECT_EQ(f.w().sort_column(), static_cast<uint8_t>(SortKey::Size));

    // A press on an item chooses it: the last item sorts descending.
    f.w().run_command(cmd::ShowSortMenu{});
    const auto& menu = f.w().context_menu();
    const morv_ui::Rect last = menu.item_rect(menu.items().size() - 1);
    EXPECT_TRUE(
        f.send(Event::pointer_press((last.left + last.right) / 2, (last.top + last.bottom) / 2)));
    EXPECT_FALSE(menu.is_open());
    EXPECT_TRUE(f.w().descending());

    // A press beside the menu only closes it.
    f.w().run_command(cmd::ShowSortMenu{});
    const morv_ui::Rect r = menu.rect();
    EXPECT_TRUE(f.send(Event::pointer_press(r.right + 40, r.top + 5)));
    EXPECT_FALSE(menu.is_open());
    EXPECT_TRUE(f.w().descending());
    EXPECT_TRUE(f.w().selection().empty());
}

TEST(OverlaySidebar, TakesRoutedPointerEventsAndClosesWhenTheFolderChanges) {
    Fixture f({"a.txt"}, {"dir"});
    f.layout(500); // narrower than the compact threshold
    // F9 is the way to the places in a narrow window: the sidebar lies over the list.
    EXPECT_TRUE(f.send(Event::key_press(Key::F9)));
    ASSERT_TRUE(f.w().shell_overlay_rect());
    // A press beside the overlay, routed into the window's parts, closes it and nothing else
    // sees it: the file view's selection stays as it was.
    f.send(Event::key_press(Key::Down));
    morv_ui::EventContext ctx;
    ctx.routing = {"FileExplorerWidget", "NavShell"};
    f.w().handle_event(Event::pointer_press(450, 300, morv_ui::PointerButton::Secondary), ctx);
    EXPECT_TRUE(ctx.handled);
    EXPECT_FALSE(f.w().shell_overlay_rect());
    EXPECT_EQ(f.w().selection().selected(), (std::vector<size_t>{0}));
    EXPECT_FALSE(f.w().last_menu_request());

    // Keys carry no routing: they reach the shortcuts, and a new folder closes the overlay.
    EXPECT_TRUE(f.send(Event::key_press(Key::F9)));
    ASSERT_TRUE(f.w().shell_overlay_rect());
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_EQ(f.w().current_folder(), f.start() / "dir");
    EXPECT_FALSE(f.w().shell_overlay_rect());
}

TEST(Rename, ControlShiftNMakesAFolderWhoseNameIsTypedAndEntered) {
    Fixture f({"a.txt"});
    morv_ui::State state(f.clock);
    EXPECT_FALSE(f.send(text_key("n", kCtrl)));
    EXPECT_FALSE(f.w().rename_target());
    EXPECT_TRUE(f.send(text_key("n", kCtrlShift)));
    EXPECT_TRUE(std::filesystem::is_directory(f.start() / "New Folder"));
    ASSERT_TRUE(f.w().rename_target());
    f.w().sync(state); // the name goes into the editor, selected whole
    // While renaming, keys edit the name: typing replaces the selection, Backspace deletes a
    // character instead of going up, Control+A selects the name instead of every entry.
    EXPECT_TRUE(f.send(Event::text_press("Reportsx")));
    EXPECT_TRUE(f.send(Event::key_press(Key::Backspace)));
    EXPECT_EQ(f.w().current_folder(), f.start());
    EXPECT_EQ(f.w().rename_text(), "Reports");
    EXPECT_TRUE(f.send(text_key("a", kCtrl)));
    EXPECT_EQ(f.w().selection().count(), 1u);
    EXPECT_TRUE(f.send(Event::text_press("Plans")));
    EXPECT_TRUE(f.send(Event::key_press(Key::Enter)));
    EXPECT_FALSE(f.w().rename_target());
    EXPECT_TRUE(std::filesystem::is_directory(f.start() / "Plans"));
    EXPECT_FALSE(std::filesystem::exists(f.start() / "New Folder"));
}

TEST(Rename, EscapeCancelsAndAPressElsewhereCommitsFirst) {
    Fixture f({"a.txt", "b.txt"});
    morv_ui::State state(f.clock);
    f.send(Event::key_press(Key::Down));
    EXPECT_TRUE(f.send(Event::key_press(Key::F2)));
    ASSERT_EQ(f.w().rename_target(), std::optional<size_t>(0));
    f.w().sync(state);
    f.send(Event::text_press("zzz.txt"));
    EXPECT_TRUE(f.send(Event::key_press(Key::Escape)));
    EXPECT_FALSE(f.w().rename_target());
    EXPECT_TRUE(std::filesystem::exists(f.start() / "a.txt"));
    // Escape ended the rename only: the selection is still there for the next Escape.
    EXPECT_EQ(f.w().selection().count(), 1u);

    f.send(Event::key_press(Key::F2));
    f.w().sync(state);
    f.send(Event::text_press("c.txt"));
    // The editor has no drawn slot here, so any press lies outside it: the rename is
    // committed and the press goes on to the window below.
    f.send(Event::pointer_press(600, 500));
    EXPECT_FALSE(f.w().rename_target());
    EXPECT_TRUE(std::filesystem::exists(f.start() / "c.txt"));
    EXPECT_FALSE(std::filesystem::exists(f.start() / "a.txt"));
}

TEST(ModalPanel, TakesEveryEventAndClosesOnEscapeOrOutside) {
    Fixture f({"a.txt"});
    f.send(Event::key_press(Key::F1));
    ASSERT_TRUE(f.w().modal_panel());
    // Keys that would be shortcuts are swallowed by the panel.
    EXPECT_TRUE(f.send(text_key("a", kCtrl)));
    EXPECT_TRUE(f.w().selection().empty());
    EXPECT_TRUE(f.send(Event::pointer_move(400, 300)));
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_TRUE(f.send(Event::key_press(Key::Escape)));
    EXPECT_FALSE(f.w().modal_panel());

    const morv_ui::Rect bounds{0, 0, 800, 600};
    f.send(Event::key_press(Key::F1));
    const morv_ui::Rect panel = modal_panel_rect(bounds, *f.w().modal_panel());
    // Inside the panel, away from the close box: stays.
    f.send(Event::pointer_press(panel.left + 30, panel.top + 100));
    EXPECT_TRUE(f.w().modal_panel());
    // The close box, 48 to 8 left of the right edge, 6 to 46 below the top.
    f.send(Event::pointer_press(panel.right - 20, panel.top + 20));
    EXPECT_FALSE(f.w().modal_panel());

    f.send(Event::key_press(Key::F1));
    f.send(Event::pointer_press(panel.left - 5, panel.top + 100));
    EXPECT_FALSE(f.w().modal_panel());
    // Enter on a panel without a confirmation just closes it.
    f.send(Event::key_press(Key::F1));
    f.send(Event::key_press(Key::Enter));
    EXPECT_FALSE(f.w().modal_panel());
}

TEST(Drag, BeginsOnlyBeyondSixUnits) {
    Fixture f({"a.txt"});
    const auto path = f.start() / "a.txt";
    f.w().run_command(cmd::ArmDrag{path, 100, 100, false});
    f.send(Event::pointer_move(106.0, 100));
    EXPECT_FALSE(f.w().pressed_drag_item());
    EXPECT_TRUE(f.w().armed_drag());
    f.send(Event::pointer_move(106.1, 100));
    // The desktop does not take drags from this window, so the drag stays inside it.
    EXPECT_EQ(f.w().pressed_drag_item(), std::optional<std::filesystem::path>(path));
    EXPECT_FALSE(f.w().armed_drag());
    EXPECT_EQ(f.w().dragged_paths(), (std::vector<std::filesystem::path>{path}));
}

TEST(Drag, DropOnAFolderRowMovesTheItems) {
    Fixture f({"a.txt", "b.txt"}, {"box"});
    const auto a = f.start() / "a.txt";
    const auto box = f.start() / "box";
    f.w().drag_session().rows().replace({{box, {0, 300, 400, 330}}});
    f.w().run_command(cmd::ArmDrag{a, 10, 10, false});
    f.send(Event::pointer_move(50, 50));
    ASSERT_TRUE(f.w().pressed_drag_item());
    EXPECT_TRUE(f.send(Event::pointer_move(100, 310)));
    EXPECT_EQ(f.w().hovered_drop_target(), std::optional<std::filesystem::path>(box));
    EXPECT_TRUE(f.send(Event::pointer_release(100, 310)));
    EXPECT_FALSE(f.w().pressed_drag_item());
    EXPECT_TRUE(std::filesystem::exists(box / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(f.w().status_message(),
              std::optional<std::string>(i18n::message_with_args(
                  "files-moved-to-folder", {{"count", 1}, {"destination", std::string("box")}})));

    // A folder dropped onto itself moves nothing.
    f.w().drag_session().rows().replace({{box, {0, 300, 400, 330}}});
    f.w().run_command(cmd::ArmDrag{box, 10, 10, true});
    f.send(Event::pointer_move(50, 50));
    f.send(Event::pointer_release(100, 310));
    EXPECT_TRUE(std::filesystem::is_directory(box));
    // The row of the dragged folder itself is no target: nothing is hovered, nothing moves.
    EXPECT_FALSE(f.w().pressed_drag_item());
}

} // namespace

TEST(Drag, AReleaseDisarmsSoALaterMoveCarriesNothing) {
    Fixture f({"a.txt"});
    const auto path = f.start() / "a.txt";
    f.w().run_command(cmd::ArmDrag{path, 100, 100, false});
    f.send(Event::pointer_release(100, 100, morv_ui::PointerButton::Primary));
    EXPECT_FALSE(f.w().armed_drag());
    f.send(Event::pointer_move(300, 300));
    EXPECT_FALSE(f.w().pressed_drag_item());
    EXPECT_TRUE(f.w().dragged_paths().empty());
}
