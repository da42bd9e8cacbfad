// The window loop's turn, driven with a fake root that records what the loop asks of it.
#include <morv_ui/event_loop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace morv_ui;
using namespace std::chrono_literals;

namespace {

// A fixed 100 by 50 focusable leaf that logs each focus change to the log it shares with the root
// and reports a cursor shape only inside its bounds.
class Child final : public Widget {
public:
    // The log is held by reference; FakeRoot declares its log before a and b, so the log outlives
    // both children.
    explicit Child(std::string key, std::vector<std::string>& log)
        : key_(std::move(key)), log_(log) {}
    NodeId build_layout(LayoutTree& tree, const LayoutContext&) override {
        NodeStyle s;
        s.size = {Dimension::points(100), Dimension::points(50)};
        return tree.new_leaf(s);
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override {
        // Inside the 800-wide row the root builds, a sits at x 0..100 and b at x 100..200, both at
        // y 0..50; so (150,10) hits b and (150,300) hits nothing.
        bounds_ = tree.layout(node).rect_at(origin);
    }
    void draw(DrawContext&) override {}
    void handle_event(const Event&, EventContext&) override {}
    std::string_view widget_type_name() const override { return "Child"; }
    std::optional<std::string> widget_key() const override { return key_; }
    Rect widget_bounds() const override { return bounds_; }
    bool is_focusable() const override { return true; }
    void set_focus(bool f) override {
        focused = f;
        log_.push_back(key_ + ".set_focus(" + (f ? "true" : "false") + ")");
    }
    bool has_focus() const override { return focused; }
    std::optional<uint32_t> cursor_shape(Point p) const override {
        return bounds_.contains(p) ? std::optional<uint32_t>(3) : std::nullopt;
    }
    bool focused = false;

private:
    std::string key_;
    std::vector<std::string>& log_;
    Rect bounds_;
};

// A root that records every call the loop makes, pushes "commands" from control callbacks and
// drains them when the loop's after-event hook says so.
class FakeRoot final : public Widget {
public:
    std::vector<std::string> log;
    bool structure_dirty = false;
    bool idle_sync = false;
    bool animating = false;
    std::optional<Deadline> deadline;
    // Counts down with each invocation handed out, which lets a test ask for exactly N presses.
    int invocations_to_make = 0;
    // While set, this is copied into the event context on every event the root handles.
    std::optional<std::string> focus_request;
    // Collects "commands" pushed by callbacks until drain() clears them.
    std::vector<std::string> queue;
    std::vector<std::string> routing_seen;
    Size laid_out;
    std::unique_ptr<Child> a, b;

    FakeRoot() {
        a = std::make_unique<Child>("a", log);
        b = std::make_unique<Child>("b", log);
    }

    // Logs the queue size before clearing, so drain(2) shows that both callbacks ran before the
    // drain.
    void drain() {
        log.push_back("drain(" + std::to_string(queue.size()) + ")");
        queue.clear();
    }

    void sync(State&) override { log.push_back("sync"); }
    NodeId build_layout(LayoutTree& tree, const LayoutContext&) override {
        log.push_back("build_layout");
        NodeStyle s;
        s.direction = FlexDirection::Row;
        s.size = {Dimension::percent(1), Dimension::percent(1)};
        // The two 100 by 50 leaves are placed in a row inside a box sized at 100 percent of the
        // viewport.
        return tree.new_with_children(s, {a->build_layout(tree, {}), b->build_layout(tree, {})});
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override {
        log.push_back("apply_layout");
        bounds_ = tree.layout(node).rect_at(origin);
        // Records the size it was given, so the viewport tests can check it.
        laid_out = bounds_.size();
        a->apply_layout(tree, tree.children(node)[0], bounds_.origin());
        b->apply_layout(tree, tree.children(node)[1], bounds_.origin());
    }
    void draw(DrawContext&) override { log.push_back("draw"); }
    void draw_with_presence(DrawContext&) override { log.push_back("draw_with_presence"); }
    void draw_overlay(DrawContext&) override { log.push_back("draw_overlay"); }
    void handle_event(const Event& e, EventContext& ctx) override {
        log.push_back("handle_event");
        // Copies the routing and scale factor so tests can check what the loop supplied with each
        // event.
        routing_seen = ctx.routing;
        scale_seen = e.scale_factor;
        if (focus_request) {
            ctx.focus_request = focus_request;
        }
    }
    // Logs every call, including the last one that returns nothing, so the log shows where the
    // loop stops taking.
    std::optional<ControlInvocation> take_control_invocation() override {
        log.push_back("take_control_invocation");
        if (invocations_to_make == 0) {
            return std::nullopt;
        }
        --invocations_to_make;
        ControlInvocation inv;
        inv.control_id = "files.up";
        // The callback captures this, so the root must outlive any invocation it hands out;
        // running it logs the id and queues "GoUp".
        inv.callback = std::make_shared<const std::function<void(const ControlInvocation&)>>(
            [this](const ControlInvocation& i) {
                log.push_back("run " + i.control_id);
                queue.push_back("GoUp");
            });
        return inv;
    }
    std::vector<const Widget*> children() const override { return {a.get(), b.get()}; }
    std::vector<Widget*> children_mut() override { return {a.get(), b.get()}; }
    std::string_view widget_type_name() const override { return "FakeRoot"; }
    Rect widget_bounds() const override { return bounds_; }
    bool needs_idle_sync() const override { return idle_sync; }
    bool needs_animation_frame() const override { return animating; }
    std::optional<Deadline> next_wake_deadline() const override { return deadline; }
    std::optional<std::string> window_title() const override { return title; }
    // Reports and clears the flag in one step, so a single true causes exactly one layout.
    bool take_structure_dirty() override {
        log.push_back("take_structure_dirty");
        return std::exchange(structure_dirty, false);
    }

    double scale_seen = 0;
    std::optional<std::string> title;

private:
    Rect bounds_;
};

struct LoopFixture {
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    std::shared_ptr<TextRenderer> text = TextRenderer::fixed_advance(0.5);
    Theme theme = Theme::dark();
    FakeRoot root;
    // Declared last because the loop keeps references to the root, clock, text renderer and theme,
    // which are constructed before it.
    EventLoop loop{root, clock, *text, theme};

    LoopFixture() {
        // The hook drains the queue after each event; the cast holds only because the loop here is
        // built over a FakeRoot.
        loop.set_after_event([](Widget& w) { static_cast<FakeRoot&>(w).drain(); });
        loop.set_viewport({800, 600}, 1.0);
    }
    // One turn as the window runs it: idle part, then a frame when one is due.
    void turn() {
        loop.idle_turn();
        if (loop.needs_frame()) {
            Scene scene;
            loop.draw_frame(scene);
            // Comes after drawing so a structure change made while drawing can trigger a new
            // layout within the same turn.
            loop.relayout_after_frame();
        }
    }
    size_t count(const std::string& what) const {
        return std::count(root.log.begin(), root.log.end(), what);
    }
};

} // namespace

TEST(EventLoop, FirstTurnLaysOutAtTheViewportThenDraws) {
    LoopFixture f;
    f.turn();
    // The second take_structure_dirty comes from relayout_after_frame; plain draw is never called,
    // only the presence and overlay passes.
    const std::vector<std::string> want = {"sync",
                                           "take_structure_dirty",
                                           "build_layout",
                                           "apply_layout",
                                           "draw_with_presence",
                                           "draw_overlay",
                                           "take_structure_dirty"};
    EXPECT_EQ(f.root.log, want);
    EXPECT_EQ(f.root.laid_out, (Size{800, 600}));
}

TEST(EventLoop, NoLayoutWithoutStructureDirty) {
    LoopFixture f;
    f.turn();
    f.root.log.clear();
    for (int i = 0; i < 3; ++i) {
        // Each pointer move makes a frame due, giving three draws, but without a dirty structure
        // nothing is laid out.
        f.loop.dispatch(Event::pointer_move(5, 5));
        f.turn();
    }
    EXPECT_EQ(f.count("build_layout"), 0u);
    EXPECT_EQ(f.count("draw_with_presence"), 3u);

    f.root.structure_dirty = true;
    f.turn();
    EXPECT_EQ(f.count("build_layout"), 1u);
    // Two layouts in total: the first turn and this dirty one.
    EXPECT_EQ(f.loop.layout_count(), 2u);
}

TEST(EventLoop, ANewViewportLaysOutAgain) {
    LoopFixture f;
    f.turn();
    // A new size and scale force a layout; later events then carry scale 2.
    f.loop.set_viewport({1000, 700}, 2.0);
    f.turn();
    EXPECT_EQ(f.loop.layout_count(), 2u);
    EXPECT_EQ(f.root.laid_out, (Size{1000, 700}));
    f.loop.dispatch(Event::pointer_move(20, 20));
    EXPECT_EQ(f.root.scale_seen, 2.0);
}

TEST(EventLoop, ControlInvocationsRunAfterTheEventAndBeforeTheDrain) {
    LoopFixture f;
    f.turn();
    f.root.log.clear();
    f.root.invocations_to_make = 2;
    // Two invocations run one by one, a third take returns none, and only then does the drain see
    // both queued commands.
    f.loop.dispatch(Event::pointer_release(10, 10));
    const std::vector<std::string> want = {
        "handle_event", "take_control_invocation", "run files.up", "take_control_invocation",
        "run files.up", "take_control_invocation", "drain(2)"};
    EXPECT_EQ(f.root.log, want);
}

TEST(EventLoop, DrainRunsAfterEveryEventEvenWithoutInvocations) {
    LoopFixture f;
    // The drain runs even when no turn has happened yet and nothing was queued.
    f.loop.dispatch(Event::key_press(Key::F5));
    EXPECT_EQ(f.root.log.back(), "drain(0)");
}

TEST(EventLoop, SleepsUntilTheWakeDeadlineAndSyncsThen) {
    LoopFixture f;
    f.turn();
    // Nothing asks for more: sleep until input.
    EXPECT_EQ(f.loop.wait_timeout(), std::nullopt);
    // A deadline 750 ms ahead is the sleep.
    f.root.deadline = Deadline::from_instant(f.clock->now() + 750ms);
    EXPECT_EQ(f.loop.wait_timeout(), std::optional<std::chrono::milliseconds>(750ms));
    // A deadline in the past: no sleep; the turn syncs, and draws only what the sync changed.
    f.clock->advance(800ms);
    EXPECT_EQ(f.loop.wait_timeout(), std::optional<std::chrono::milliseconds>(0ms));
    f.root.log.clear();
    f.turn();
    EXPECT_EQ(f.count("sync"), 1u);
    // A sync alone makes no frame due when it leaves the structure clean.
    EXPECT_EQ(f.count("draw_with_presence"), 0u);
    f.root.structure_dirty = true; // as a sync that re-listed a changed folder leaves it
    f.turn();
    EXPECT_EQ(f.count("build_layout"), 1u);
    EXPECT_EQ(f.count("draw_with_presence"), 1u);
}

TEST(EventLoop, IdleSyncAndAnimationKeepTheLoopAwake) {
    LoopFixture f;
    f.turn();
    f.root.idle_sync = true;
    // A pending idle sync means no wait at all.
    EXPECT_EQ(f.loop.wait_timeout(), std::optional<std::chrono::milliseconds>(0ms));
    f.root.idle_sync = false;
    f.root.animating = true;
    // Animation alone waits one 16 ms frame interval.
    EXPECT_EQ(f.loop.wait_timeout(), std::optional<std::chrono::milliseconds>(16ms));
    // An earlier deadline still wins over the frame interval.
    f.root.deadline = Deadline::from_instant(f.clock->now() + 5ms);
    // The earlier of the deadline and the frame interval is used: 5 ms beats 16 ms.
    EXPECT_EQ(f.loop.wait_timeout(), std::optional<std::chrono::milliseconds>(5ms));
}

TEST(EventLoop, RedrawsOnlyWhenSomethingHappened) {
    LoopFixture f;
    f.turn();
    EXPECT_FALSE(f.loop.needs_frame());
    f.loop.idle_turn(); // a turn with no input, wake, deadline or animation
    // An idle turn with nothing pending does not make a frame due.
    EXPECT_FALSE(f.loop.needs_frame());
    f.loop.wake();
    EXPECT_TRUE(f.loop.needs_frame());
    f.turn();
    f.root.animating = true;
    f.loop.idle_turn();
    EXPECT_TRUE(f.loop.needs_frame());
}

TEST(EventLoop, DrawingThatMarksTheStructureDirtyLaysOutAgain) {
    LoopFixture f;
    f.turn();
    f.loop.wake();
    f.loop.idle_turn();
    Scene scene;
    f.loop.draw_frame(scene);
    f.root.structure_dirty = true; // as the root does when it drew before its first layout
    // Returns true when the structure is dirty after drawing; it lays out again and makes another
    // frame due.
    EXPECT_TRUE(f.loop.relayout_after_frame());
    EXPECT_EQ(f.loop.layout_count(), 2u);
    EXPECT_TRUE(f.loop.needs_frame());
}

TEST(EventLoop, FocusRequestFocusesTheWidgetWithThatKeyOnly) {
    LoopFixture f;
    f.turn();
    f.root.a->focused = true;
    f.root.focus_request = "b";
    // The press lands in b, which matches the requested key; only that widget gains focus, and a,
    // focused before, loses it.
    f.loop.dispatch(Event::pointer_press(150, 10));
    EXPECT_FALSE(f.root.a->focused);
    EXPECT_TRUE(f.root.b->focused);
}

TEST(EventLoop, PointerEventsCarryTheRoutingPathAndCursor) {
    LoopFixture f;
    f.turn();
    f.loop.dispatch(Event::pointer_move(150, 10));
    // A pointer event's routing lists the root's type name and then the key of the child under the
    // point; a key event carries no routing.
    EXPECT_EQ(f.root.routing_seen, (std::vector<std::string>{"FakeRoot", "b"}));
    f.loop.dispatch(Event::key_press(Key::Enter));
    EXPECT_TRUE(f.root.routing_seen.empty());
    // (150,10) lies within b and yields its shape; (150,300) lies below both children and yields
    // none.
    EXPECT_EQ(f.loop.cursor_at({150, 10}), std::optional<uint32_t>(3));
    EXPECT_EQ(f.loop.cursor_at({150, 300}), std::nullopt);
}

TEST(EventLoop, TheWindowTitleIsHandedOnOnlyWhenItChanges) {
    LoopFixture f;
    EXPECT_EQ(f.loop.take_window_title(), std::nullopt); // the root names none
    f.root.title = "Documents — Files";
    EXPECT_EQ(f.loop.take_window_title(), std::optional<std::string>("Documents — Files"));
    // A title that has already been handed on is not handed on again.
    EXPECT_EQ(f.loop.take_window_title(), std::nullopt);
    f.root.title = "Music — Files";
    EXPECT_EQ(f.loop.take_window_title(), std::optional<std::string>("Music — Files"));
    f.root.title.reset(); // none keeps the title the window has
    // Without a title, none is handed on, and the previous title is still treated as current, so
    // setting it again yields nothing.
    EXPECT_EQ(f.loop.take_window_title(), std::nullopt);
    f.root.title = "Music — Files";
    EXPECT_EQ(f.loop.take_window_title(), std::nullopt);
}
