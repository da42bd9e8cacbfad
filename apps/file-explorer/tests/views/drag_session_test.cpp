// The drag session on its own: arming and beginning, the paths a drag carries, the process-wide
// payload kept in step, the ways a drag ends without a drop, where a drop lands, and the items
// a drop takes.
#include "desktop/drag.hpp"
#include "views/drag_session.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::views::DragSession;
using file_explorer::views::UpDropTarget;
using morv_ui::Event;
using morv_ui::dnd::FileDragResult;
using Step = DragSession::Step;
namespace fs = std::filesystem;

namespace {

const fs::path kA = "/data/a.txt", kB = "/data/b.txt", kBox = "/data/box";
const morv_ui::Rect kBoxRow{0, 300, 400, 330};
const UpDropTarget kUp{morv_ui::Rect{10, 10, 40, 40}, "/"};

// Every session here ends its drag: the payload is the process's.
struct SessionFixture {
    DragSession session;
    ~SessionFixture() { session.end(); }
};

} // namespace

TEST(DragSession, APressArmsAndAMoveFarEnoughBeginsWithTheCandidates) {
    SessionFixture f;
    auto& s = f.session;
    s.arm({kA, {100, 100}, false});
    EXPECT_FALSE(s.follow_armed(Event::pointer_move(103, 104), {103, 104})); // 5: a shaky click
    EXPECT_TRUE(s.armed());
    EXPECT_FALSE(s.follow_armed(Event::pointer_release(103, 104), {103, 104}));
    EXPECT_FALSE(s.armed()); // released: a later move carries nothing
    EXPECT_FALSE(s.follow_armed(Event::pointer_move(200, 200), {200, 200}));

    s.arm({kA, {100, 100}, false});
    const auto armed = s.follow_armed(Event::pointer_move(107, 100), {107, 100});
    ASSERT_TRUE(armed);
    EXPECT_EQ(armed->path, kA);
    EXPECT_FALSE(s.armed());

    // The dragged item is one of the candidates a click left: all of them go.
    s.set_candidates({kA, kB});
    s.begin(kA, false);
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.paths(), (std::vector<fs::path>{kA, kB}));
    EXPECT_EQ(drag::take_active(), std::optional(std::vector<fs::path>{kA, kB}));
    drag::set_active({kA, kB});
    s.begin(kBox, true); // a drag runs already: nothing changes
    EXPECT_EQ(s.pressed_item(), std::optional<fs::path>(kA));
    s.end();
    EXPECT_FALSE(drag::is_active());

    // Not one of them: only the pressed item goes.
    s.set_candidates({kA, kB});
    s.begin(kBox, true);
    EXPECT_EQ(s.paths(), (std::vector<fs::path>{kBox}));
    EXPECT_TRUE(s.dragging_folder());
}

TEST(DragSession, EndsWithoutADropWhenTheButtonIsLostOrTheDesktopTakesIt) {
    struct Case {
        const char* what;
        Event event;
        bool ends;
    };
    Event held = Event::pointer_move(150, 150);
    held.primary_held = true;
    Event not_held = Event::pointer_move(150, 150);
    not_held.primary_held = false;
    const Case cases[] = {
        {"focus lost", Event::focus_lost(), true},
        {"a move without the button", not_held, true},
        {"the button pressed anew", Event::pointer_press(150, 150), true},
        {"a move with the button", held, false},
        {"a move the system says nothing of", Event::pointer_move(150, 150), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionFixture f;
        f.session.begin(kA, false);
        EXPECT_EQ(f.session.end_without_button(c.event), c.ends);
        EXPECT_EQ(f.session.running(), !c.ends);
        EXPECT_EQ(drag::is_active(), !c.ends);
    }

    // The desktop is offered the drag as it begins and when it leaves the window.
    int offered = 0;
    FileDragResult answer = FileDragResult::StaysInWindow;
    SessionFixture f;
    f.session.set_desktop_drag_starter([&](const std::vector<fs::path>& paths) {
        EXPECT_EQ(paths, std::vector<fs::path>{kA});
        ++offered;
        return answer;
    });
    f.session.begin(kA, false);
    EXPECT_EQ(offered, 1);
    EXPECT_TRUE(f.session.running());
    EXPECT_EQ(f.session.handle_event(Event::pointer_move(900, 100), {900, 100}, false, kUp),
              Step::Hovered); // declined again: still the window's
    answer = FileDragResult::Taken;
    EXPECT_EQ(f.session.handle_event(Event::pointer_move(900, 100), {900, 100}, false, kUp),
              Step::LeftForDesktop);
    EXPECT_EQ(offered, 3);
    EXPECT_FALSE(f.session.running());
    EXPECT_FALSE(drag::is_active());
}

TEST(DragSession, HoversFolderRowsAndTheUpButtonAndADropTakesItsItems) {
    SessionFixture f;
    auto& s = f.session;
    s.rows().replace({{kA, {0, 270, 400, 300}}, {kBox, kBoxRow}});
    s.begin(kA, false);
    auto hover = [&](double x, double y) {
        EXPECT_EQ(s.handle_event(Event::pointer_move(x, y), {x, y}, true, kUp), Step::Hovered);
        return s.hovered();
    };
    EXPECT_EQ(hover(100, 310), std::optional<fs::path>(kBox));
    EXPECT_EQ(hover(100, 280), std::nullopt); // the dragged item's own row
    EXPECT_EQ(hover(20, 20), std::optional<fs::path>("/"));
    EXPECT_EQ(s.drop_target_at({20, 20}, UpDropTarget{kUp.bounds, ""}), std::nullopt);
    EXPECT_EQ(s.drop_target_at({700, 500}, kUp), std::nullopt);

    // Released outside the window: dropped nowhere.
    EXPECT_EQ(s.handle_event(Event::pointer_release(900, 100), {900, 100}, false, kUp),
              Step::EndedOutside);
    EXPECT_FALSE(s.running());

    s.begin(kBox, true);
    hover(20, 20);
    EXPECT_EQ(s.handle_event(Event::pointer_release(20, 20), {20, 20}, true, kUp), Step::Drop);
    const DragSession::Drop drop = s.take_drop();
    EXPECT_EQ(drop.paths, std::vector<fs::path>{kBox});
    EXPECT_EQ(drop.pressed, std::optional<fs::path>(kBox));
    EXPECT_TRUE(drop.folder);
    EXPECT_FALSE(s.running());
    EXPECT_FALSE(s.hovered());
    EXPECT_FALSE(s.dragging_folder());
    EXPECT_TRUE(s.paths().empty());
    EXPECT_FALSE(drag::is_active());
    EXPECT_EQ(s.handle_event(Event::key_press(morv_ui::Key::Escape), {20, 20}, true, kUp),
              Step::Ignored);
}
