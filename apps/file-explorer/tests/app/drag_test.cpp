// Dragging entries and dropping them, on a real folder: what is dragged, where a drop lands
// (folder rows, the Up button, the places sidebar), what moves and what the status says, the
// debug events, and the hand-over of a drag to other applications.
#include "app/files_app.hpp"
#include "desktop/drag.hpp"
#include "i18n/i18n.hpp"
#include "layout_test_support.hpp"
#include "nearby/nearby_fixture.hpp"
#include "test_support.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <morv_ui/desktop.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace {

namespace fs = std::filesystem;
using namespace file_explorer;
using morv_ui::Event;
using test_support::ScopedEnv;
using test_support::TempDir;

const morv_ui::Rect kRowA{0, 300, 400, 330};
const morv_ui::Rect kRowB{0, 330, 400, 360};

std::string msg(std::string_view id, const i18n::MessageArgs& args = {}) {
    return i18n::message_with_args(id, args);
}

std::string moved(size_t count, const std::string& destination) {
    return msg("files-moved-to-folder", {{"count", count}, {"destination", destination}});
}

// A root over start/ holding a.txt b.txt c.txt and the folders a/sub, ab and box, laid out at
// 800 x 600 (wide enough for the sidebar).
struct Fixture {
    TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    // The nearby host's socket is there, so the window asks the host (the tests answer).
    ScopedEnv runtime{"XDG_RUNTIME_DIR", (tmp / "run").c_str()};
    bool runtime_made = fs::create_directories(tmp / "run");
    nearby_test::HostSocket host{tmp / "run" / "morv-nearby"};
    std::unique_ptr<ScopedEnv> roots;
    std::unique_ptr<FileExplorerWidget> widget;
    // Widgets keep the measurer of their last layout, so it lives as long as the window.
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();

    Fixture() {
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) {
            test_support::write_file(tmp / "start" / f, f);
        }
        for (const char* d : {"a/sub", "ab", "box"}) {
            fs::create_directories(tmp / "start" / d);
        }
        roots = std::make_unique<ScopedEnv>("MORV_WORKSPACE_ROOTS", (tmp / "none").c_str());
        widget = std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home",
                                                      morv_ui::UserDirs(), clock);
        widget->navigate_to(start());
        layout();
    }
    FileExplorerWidget& w() { return *widget; }
    fs::path start() const { return tmp / "start"; }
    // Laid out again until the structure settles: the sidebar joins the layout only once the
    // window knows it is wide enough for it.
    void layout() { ASSERT_TRUE(chrome_test::lay_out_root(*widget, 800, 600, text.get())); }
    void send(const Event& e) {
        morv_ui::EventContext ctx;
        widget->handle_event(e, ctx);
    }
    size_t index_of(const std::string& name) const {
        const auto& entries = widget->entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    // Selects these entries, then plain-clicks `clicked` as a press on an entry does.
    void select_then_click(std::vector<std::string> selected, const std::string& clicked) {
        widget->run_command(cmd::ContextSelect{std::nullopt});
        for (const auto& name : selected) {
            widget->run_command(cmd::Click{index_of(name), true, false});
        }
        widget->run_command(cmd::Click{index_of(clicked), false, false});
    }
    // Arms a drag of `name` at (10, 10) and moves far enough to begin it.
    void begin_drag(const std::string& name) {
        const fs::path path = start() / name;
        widget->run_command(cmd::ArmDrag{path, 10, 10, fs::is_directory(path)});
        send(Event::pointer_move(50, 50));
        ASSERT_TRUE(widget->pressed_drag_item()) << name;
    }
};

TEST(Drop, WhatMovesWhereAndWhatTheStatusSays) {
    enum class At { RowA, Nowhere };
    const struct {
        const char* what;
        std::vector<std::string> selected; // selected before the plain click on the dragged entry
        std::string dragged;
        fs::path row_a; // the folder drawn at row A, relative to start/ ("" for start/ itself)
        At at;
        std::vector<std::string> moved;   // relative to start/, gone after the drop
        std::vector<std::string> arrived; // relative to tmp/, there after the drop
        // The status after the drop, from the name of the folder that received the items.
        std::function<std::string(const std::string& destination)> status;
    } cases[] = {
        {"one of three selected files drags all three",
         {"a.txt", "b.txt", "c.txt"},
         "b.txt",
         "box",
         At::RowA,
         {"a.txt", "b.txt", "c.txt"},
         {"start/box/a.txt", "start/box/b.txt", "start/box/c.txt"},
         [](const std::string& d) {
             return moved(3, d);
         }},
        {"an unselected file drags only itself",
         {"a.txt", "b.txt"},
         "c.txt",
         "box",
         At::RowA,
         {"c.txt"},
         {"start/box/c.txt", "start/a.txt", "start/b.txt"},
         [](const std::string& d) {
             return moved(1, d);
         }},
        {"a file dropped on its own folder stays",
         {},
         "a.txt",
         "",
         At::RowA,
         {},
         {"start/a.txt"},
         [](const std::string&) {
             return msg("files-nothing-to-move");
         }},
        {"a folder dropped into its own subfolder stays",
         {},
         "a",
         "a/sub",
         At::RowA,
         {},
         {"start/a/sub"},
         [](const std::string&) {
             return msg("files-nothing-to-move");
         }},
        {"a folder is not inside a sibling that shares its name's start",
         {},
         "a",
         "ab",
         At::RowA,
         {"a"},
         {"start/ab/a/sub"},
         [](const std::string& d) {
             return moved(1, d);
         }},
        {"a drop on nothing only ends the drag",
         {},
         "a.txt",
         "box",
         At::Nowhere,
         {},
         {"start/a.txt"},
         [](const std::string&) {
             return std::string("<none>");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const fs::path row = c.row_a.empty() ? f.start() : f.start() / c.row_a;
        if (!c.selected.empty()) {
            f.select_then_click(c.selected, c.dragged);
        }
        f.begin_drag(c.dragged);
        f.w().drag_session().rows().replace({{row, kRowA}});
        const morv_ui::Point at =
            c.at == At::RowA ? morv_ui::Point{100, 310} : morv_ui::Point{700, 590};
        f.send(Event::pointer_move(at.x, at.y));
        f.send(Event::pointer_release(at.x, at.y));
        EXPECT_FALSE(f.w().pressed_drag_item());
        EXPECT_TRUE(f.w().dragged_paths().empty());
        EXPECT_FALSE(drag::is_active());
        for (const auto& name : c.moved) {
            EXPECT_FALSE(fs::exists(f.start() / name)) << name;
        }
        for (const auto& name : c.arrived) {
            EXPECT_TRUE(fs::exists(f.tmp / name)) << name;
        }
        EXPECT_EQ(f.w().status_message().value_or("<none>"), c.status(row.filename().string()));
    }
}

TEST(Drop, OnTheUpButtonMovesIntoTheParentFolder) {
    Fixture f;
    const auto up = f.w().toolbar().up_button_bounds();
    if (!up) {
        GTEST_SKIP() << "the toolbar of this build has no Up button";
    }
    f.begin_drag("a.txt");
    const double x = (up->left + up->right) / 2, y = (up->top + up->bottom) / 2;
    f.send(Event::pointer_move(x, y));
    EXPECT_EQ(f.w().hovered_drop_target(), std::optional<fs::path>(f.tmp.path()));
    f.send(Event::pointer_release(x, y));
    EXPECT_TRUE(fs::exists(f.tmp / "a.txt"));
    EXPECT_EQ(f.w().status_message(),
              std::optional<std::string>(moved(1, f.tmp.path().filename().string())));
}

TEST(Drop, FailuresAreCountedAndTheRestStillMoves) {
    Fixture f;
    f.select_then_click({"a.txt", "b.txt"}, "a.txt");
    f.begin_drag("a.txt");
    fs::remove(f.start() / "b.txt"); // gone before the drop
    f.w().drag_session().rows().replace({{f.start() / "box", kRowA}});
    f.send(Event::pointer_move(100, 310));
    f.send(Event::pointer_release(100, 310));
    EXPECT_TRUE(fs::exists(f.start() / "box" / "a.txt"));
    EXPECT_EQ(f.w().status_message(),
              std::optional<std::string>(
                  msg("files-moved-with-failures",
                      {{"moved", 1}, {"destination", std::string("box")}, {"failed", 1}})));
}

TEST(Drop, OnlyOneDraggedFolderOnTheSidebarAsksForAFavourite) {
    const struct {
        const char* what;
        std::vector<std::string> selected;
        std::string dragged;
        bool asks;
    } cases[] = {
        {"one folder", {}, "box", true},
        {"a file", {}, "a.txt", false},
        {"two folders", {"ab", "box"}, "box", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (!c.selected.empty()) {
            f.select_then_click(c.selected, c.dragged);
        }
        f.begin_drag(c.dragged);
        const morv_ui::Rect sidebar = f.w().sidebar_rect();
        ASSERT_GT(sidebar.width(), 1) << "a window this wide shows the places sidebar";
        const double x = sidebar.left + 5, y = sidebar.top + 5;
        f.send(Event::pointer_move(x, y));
        f.send(Event::pointer_release(x, y));
        // The favourite itself is the favourites command's; here: whether it was asked for
        // (it answers with a status), and that nothing moved.
        EXPECT_EQ(f.w().status_message().has_value(), c.asks);
        EXPECT_TRUE(fs::exists(f.start() / c.dragged));
        EXPECT_FALSE(f.w().pressed_drag_item());
    }
}

TEST(DragOut, ADragTakenByAnotherApplicationLeavesNothingBehind) {
    Fixture f;
    std::vector<std::vector<fs::path>> offered;
    f.w().set_desktop_drag_starter([&](const std::vector<fs::path>& paths) {
        offered.push_back(paths);
        return morv_ui::dnd::FileDragResult::Taken;
    });
    f.select_then_click({"a.txt", "b.txt"}, "b.txt");
    f.w().run_command(cmd::ArmDrag{f.start() / "b.txt", 10, 10, false});
    f.send(Event::pointer_move(50, 50));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], (std::vector<fs::path>{f.start() / "a.txt", f.start() / "b.txt"}));
    EXPECT_FALSE(f.w().pressed_drag_item());
    EXPECT_TRUE(f.w().dragged_paths().empty());
    EXPECT_FALSE(f.w().hovered_drop_target());
    EXPECT_FALSE(f.w().armed_drag());
    EXPECT_FALSE(drag::is_active());
    // The release that follows drops nothing.
    f.send(Event::pointer_release(50, 50));
    EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
}

TEST(DragOut, LeavingTheWindowOffersTheDragAgain) {
    Fixture f;
    int asked = 0;
    std::vector<fs::path> last;
    f.w().set_desktop_drag_starter([&](const std::vector<fs::path>& paths) {
        last = paths;
        // Declined inside the window, taken out there.
        return ++asked >= 2 ? morv_ui::dnd::FileDragResult::Taken
                            : morv_ui::dnd::FileDragResult::StaysInWindow;
    });
    f.begin_drag("a.txt");
    f.send(Event::pointer_move(400, 300)); // still inside: no new offer
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f.w().pressed_drag_item());
    f.send(Event::pointer_move(900, 300));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(last, std::vector<fs::path>{f.start() / "a.txt"});
    EXPECT_FALSE(f.w().pressed_drag_item());
    EXPECT_FALSE(drag::is_active());
}

// Where a drag by its real events begins: a press on the entry's row, then a move of 40 units.
morv_ui::Point press_and_move(Fixture& f, const std::string& name) {
    const auto row = morv_ui::find_anchor_by_id(f.w(), "file_row:" + name);
    EXPECT_TRUE(row) << name;
    if (!row) {
        return {};
    }
    const morv_ui::Point at{row->left + 20, (row->top + row->bottom) / 2};
    f.send(Event::pointer_press(at.x, at.y));
    EXPECT_TRUE(f.w().armed_drag()) << "the press on the row arms a drag";
    f.send(Event::pointer_move(at.x + 40, at.y));
    EXPECT_TRUE(f.w().pressed_drag_item()) << "the move begins it";
    return {at.x + 40, at.y};
}

bool no_drag_left(FileExplorerWidget& w) {
    return !w.pressed_drag_item() && !w.armed_drag() && w.dragged_paths().empty() &&
           !w.hovered_drop_target() && !drag::is_active();
}

// Answers every request of a nearby tick with this snapshot.
void nearby_snapshot(Fixture& f, runtime_collab::NearbyTransferStatus snapshot) {
    f.clock->advance(std::chrono::seconds(2));
    for (const auto& request : nearby_test::requests_in(f.w().nearby_tick())) {
        f.w().handle_nearby_message(nearby_test::status_reply(request.request_id, snapshot));
    }
}

TEST(DragEnds, APanelOpenedDuringADragEndsItAndTheNextClickMovesNothing) {
    enum class Opener { F1, NearbyOffer, FailedTransfer };
    for (const Opener opener : {Opener::F1, Opener::NearbyOffer, Opener::FailedTransfer}) {
        SCOPED_TRACE(static_cast<int>(opener));
        Fixture f;
        const auto up = f.w().toolbar().up_button_bounds();
        ASSERT_TRUE(up) << "the toolbar shows its Up button";
        const morv_ui::Point at = press_and_move(f, "a.txt");
        switch (opener) {
        case Opener::F1:
            f.send(Event::key_press(morv_ui::Key::F1));
            break;
        case Opener::NearbyOffer: {
            runtime_collab::NearbyTransferStatus offer;
            offer.destinations = {{nearby_test::nid(9), "Downloads"}};
            offer.transfers = {nearby_test::transfer(1, 0)};
            nearby_snapshot(f, offer);
            break;
        }
        case Opener::FailedTransfer: {
            runtime_collab::NearbyTransferStatus failed;
            failed.transfers = {nearby_test::transfer(2, 5)};
            nearby_snapshot(f, failed);
            break;
        }
        }
        ASSERT_TRUE(f.w().modal_panel());
        EXPECT_TRUE(no_drag_left(f.w()));
        f.send(Event::pointer_release(at.x, at.y));
        f.send(Event::key_press(morv_ui::Key::Escape));
        EXPECT_FALSE(f.w().modal_panel());
        EXPECT_TRUE(no_drag_left(f.w())) << "no badge is left";
        // A click on the Up button only goes up.
        const double x = (up->left + up->right) / 2, y = (up->top + up->bottom) / 2;
        f.send(Event::pointer_move(x, y));
        f.send(Event::pointer_press(x, y));
        f.send(Event::pointer_release(x, y));
        EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
        EXPECT_FALSE(fs::exists(f.tmp / "a.txt"));
        EXPECT_TRUE(no_drag_left(f.w()));
    }
}

TEST(DragEnds, LosingTheButtonEndsTheDragWithoutADrop) {
    const struct {
        const char* what;
        std::vector<Event> events; // after the drag began over the folder row
        bool handled_as_drop;      // what the last event is taken for
    } cases[] = {
        {"the window loses the focus", {Event::focus_lost()}, false},
        {"a move without the button",
         {[] {
             Event e = Event::pointer_move(100, 312);
             e.primary_held = false;
             return e;
         }()},
         false},
        {"a release outside the window", {Event::pointer_release(900, 310)}, false},
        {"a new press, then its release",
         {Event::pointer_press(100, 310), Event::pointer_release(100, 310)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.begin_drag("a.txt");
        f.w().drag_session().rows().replace({{f.start() / "box", kRowA}});
        f.send(Event::pointer_move(100, 310));
        ASSERT_EQ(f.w().hovered_drop_target(), std::optional<fs::path>(f.start() / "box"));
        for (const Event& e : c.events) {
            f.send(e);
        }
        EXPECT_TRUE(no_drag_left(f.w()));
        EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
        EXPECT_FALSE(fs::exists(f.start() / "box" / "a.txt"));
        // Nothing left to drop later either.
        f.send(Event::pointer_release(100, 310));
        EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
    }
    // A move that says the button is still held keeps the drag going.
    Fixture f;
    f.begin_drag("a.txt");
    Event held = Event::pointer_move(120, 320);
    held.primary_held = true;
    f.send(held);
    EXPECT_TRUE(f.w().pressed_drag_item());
}

TEST(DragOut, ADragReleasedOverAnApplicationThatRefusesItEnds) {
    Fixture f;
    int asked = 0;
    f.w().set_desktop_drag_starter([&](const std::vector<fs::path>&) {
        // Declined inside the window; out there the button was released over a refusal.
        return ++asked >= 2 ? morv_ui::dnd::FileDragResult::Ended
                            : morv_ui::dnd::FileDragResult::StaysInWindow;
    });
    f.begin_drag("a.txt");
    f.send(Event::pointer_move(900, 300)); // out of the window
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(no_drag_left(f.w())) << "no badge stays at the window's edge";
    // Coming back and releasing over a folder drops nothing.
    f.w().drag_session().rows().replace({{f.start() / "box", kRowA}});
    f.send(Event::pointer_move(100, 310));
    f.send(Event::pointer_release(100, 310));
    EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
}

TEST(DragLog, ArmBeginAndHandOverAreDebugEvents) {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    auto logger = std::make_shared<spdlog::logger>("file_explorer::drag", sink);
    logger->set_level(spdlog::level::debug);
    logger->set_pattern("%l %v");
    spdlog::drop("file_explorer::drag");
    spdlog::register_logger(logger);

    Fixture f;
    f.w().set_desktop_drag_starter(
        [](const std::vector<fs::path>&) { return morv_ui::dnd::FileDragResult::Taken; });
    f.w().run_command(cmd::ArmDrag{f.start() / "box", 10, 10, true});
    f.send(Event::pointer_move(50, 50));
    const std::vector<std::string> lines = sink->last_formatted();
    spdlog::drop("file_explorer::drag");
    const std::string box = (f.start() / "box").string();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("debug drag armed path=" + box + " at=(10", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "debug drag begins path=" + box + "\n");
    EXPECT_EQ(lines[2],
              "debug carrying the drag out of this app as a client drag paths=" + box + "\n");
}

} // namespace
