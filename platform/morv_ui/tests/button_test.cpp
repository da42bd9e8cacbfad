// Buttons and segmented controls: presses by pointer, keyboard, accessibility action and
// published action become control invocations; disabled controls ignore them.
#include <morv_ui/button.hpp>
#include <morv_ui/desktop.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/toggle_group.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace morv_ui;

namespace {

// Collects what on_action callbacks see: each control id and, for toggle groups, the segment
// chosen.
struct Pressed {
    std::vector<std::string> ids;
    std::vector<std::optional<int64_t>> segments;
};

// An icon-only button keyed "files.up" covering x 10 to 46 and y 10 to 42; the callback holds
// `log` by reference, so `log` must outlive any invocation that is run.
std::unique_ptr<Button> make_button(Pressed& log) {
    auto b = Button::create("files.up", "");
    b->with_icon(icons::Icon{icons::kUp})
        .with_size(36, 32)
        .with_accessible_name("Up")
        .with_hint_text("Go up")
        .on_action([&log](const ControlInvocation& inv) { log.ids.push_back(inv.control_id); });
    b->set_bounds(Rect::from_xywh(10, 10, 36, 32));
    return b;
}

// Runs every pending invocation as the window loop does.
void run_pending(Widget& w) {
    // Each call hands over one queued invocation and returns nothing once the queue is empty;
    // run() calls the on_action callback.
    while (auto inv = w.take_control_invocation()) {
        inv->run();
    }
}

} // namespace

TEST(Button, PointerPressAndReleaseInsideActivates) {
    Pressed log;
    auto b = make_button(log);
    EventContext press;
    b->handle_event(Event::pointer_press(20, 20), press);
    EXPECT_TRUE(press.handled);
    EXPECT_TRUE(b->is_pressed());
    EXPECT_EQ(b->take_control_invocation(), std::nullopt); // not before the release
    EventContext release;
    // (21, 21) is still inside, so the press completes; the invocation is only queued, and the
    // callback runs when run() is called.
    b->handle_event(Event::pointer_release(21, 21), release);
    EXPECT_TRUE(release.handled);
    auto inv = b->take_control_invocation();
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->control_id, "files.up");
    inv->run();
    EXPECT_EQ(log.ids, std::vector<std::string>{"files.up"});
    EXPECT_EQ(b->take_control_invocation(), std::nullopt);
}

TEST(Button, ReleaseOutsideOrPressOutsideDoesNothing) {
    Pressed log;
    auto b = make_button(log);
    EventContext ctx;
    b->handle_event(Event::pointer_press(20, 20), ctx);
    // Releasing outside after a press inside drops the press without queuing an invocation.
    b->handle_event(Event::pointer_release(200, 200), ctx);
    EventContext outside;
    b->handle_event(Event::pointer_press(200, 200), outside);
    EXPECT_FALSE(outside.handled);
    b->handle_event(Event::pointer_release(20, 20), outside); // no press began inside
    run_pending(*b);
    EXPECT_TRUE(log.ids.empty());
    // The secondary button does not press.
    b->handle_event(Event::pointer_press(20, 20, PointerButton::Secondary), ctx);
    // The secondary button's press and release queue nothing.
    b->handle_event(Event::pointer_release(20, 20, PointerButton::Secondary), ctx);
    run_pending(*b);
    EXPECT_TRUE(log.ids.empty());
}

TEST(Button, KeyboardActivationNeedsFocus) {
    Pressed log;
    auto b = make_button(log);
    EventContext ctx;
    // Without focus Enter is not handled; with focus Enter and Space each queue one invocation,
    // giving two ids in total.
    b->handle_event(Event::key_press(Key::Enter), ctx);
    EXPECT_FALSE(ctx.handled);
    b->set_focus(true);
    for (Key k : {Key::Enter, Key::Space}) {
        EventContext c;
        b->handle_event(Event::key_press(k), c);
        EXPECT_TRUE(c.handled);
        run_pending(*b);
    }
    EXPECT_EQ(log.ids.size(), 2u);
    EventContext mod;
    // Enter with Control held is left unhandled even while focused.
    b->handle_event(Event::key_press(Key::Enter, Modifiers{.control = true}), mod);
    EXPECT_FALSE(mod.handled);
}

TEST(Button, DisabledButtonIgnoresEveryPress) {
    Pressed log;
    auto b = make_button(log);
    b->with_enabled(false);
    EXPECT_FALSE(b->is_enabled());
    b->set_focus(true);
    EventContext ctx;
    b->handle_event(Event::pointer_press(20, 20), ctx);
    b->handle_event(Event::pointer_release(20, 20), ctx);
    b->handle_event(Event::key_press(Key::Enter), ctx);
    // The accessibility Default action also refuses and returns false, and the node reports the
    // button as disabled.
    EXPECT_FALSE(b->perform_action(SemanticAction::of(SemanticActionKind::Default)));
    run_pending(*b);
    EXPECT_TRUE(log.ids.empty());
    ASSERT_TRUE(b->accessibility());
    EXPECT_TRUE(b->accessibility()->disabled);
}

TEST(Button, EnabledFollowsTheBoundControlsAvailability) {
    Pressed log;
    auto b = make_button(log);
    EXPECT_TRUE(b->is_enabled()); // no binding
    // With a binding attached, is_enabled follows the predicate passed to
    // refresh_control_action_availability: false disables the button and true enables it again.
    morv_actions::ActionBinding binding{
        "morv.control:files.up", "invoke", morv_actions::OperationType::Effect,
        Button::kInvokeActionId, nullptr,  nullptr};
    b->on_action(binding);
    b->refresh_control_action_availability(
        [](const morv_actions::ActionBinding&) { return false; });
    EXPECT_FALSE(b->is_enabled());
    b->refresh_control_action_availability([](const morv_actions::ActionBinding&) { return true; });
    EXPECT_TRUE(b->is_enabled());
    // An explicit with_enabled(false) disables the button even though the bound action is
    // available.
    b->with_enabled(false);
    EXPECT_FALSE(b->is_enabled());
    // The one binding is reported back together with the button's key as its node id.
    const auto bindings = b->control_action_bindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].binding, binding);
    EXPECT_EQ(bindings[0].node_id, "files.up");
}

TEST(Button, AnswersKeyCursorHintAndAccessibleName) {
    Pressed log;
    auto b = make_button(log);
    EXPECT_EQ(b->widget_key(), std::optional<std::string>("files.up"));
    EXPECT_EQ(b->widget_type_name(), "Button");
    // The cursor shape is answered inside the bounds with the left and top edges included: (10,
    // 10) and (45.9, 41.9) are inside, x 46 is not.
    EXPECT_EQ(b->cursor_shape({10, 10}), std::optional<uint32_t>(3));
    EXPECT_EQ(b->cursor_shape({45.9, 41.9}), std::optional<uint32_t>(3));
    EXPECT_EQ(b->cursor_shape({46, 20}), std::nullopt); // right edge is outside
    EXPECT_EQ(b->hint_at({20, 20}),
              (std::optional<std::pair<Rect, std::string>>{{b->widget_bounds(), "Go up"}}));
    EXPECT_EQ(b->hint_at({0, 0}), std::nullopt);
    ASSERT_TRUE(b->accessibility());
    EXPECT_EQ(b->accessibility()->label, std::optional<std::string>("Up"));
    EXPECT_EQ(b->accessibility()->role, Role::Button);
    EXPECT_TRUE(b->is_focusable());
    // mark_drawn clears the redraw flag so the pointer move below can be seen setting it again.
    b->mark_drawn();
    EXPECT_FALSE(b->needs_redraw());
    EventContext ctx;
    b->handle_event(Event::pointer_move(20, 20), ctx); // hover changes the look
    EXPECT_TRUE(b->needs_redraw());
}

TEST(Button, PublishedInvokeActionPressesOnlyThisButton) {
    Pressed log;
    auto b = make_button(log);
    // Publishing the resource registers exactly one operation handler, kInvokeActionId.
    b->with_resource(morv_actions::Resource{"morv.control:files.up", "morv.control", "Up", {}, {}});
    EXPECT_EQ(b->resource_operation_handlers(), std::vector<std::string>{Button::kInvokeActionId});
    // The argument is a JSON string naming a control: "files.back" is not this button, so the call
    // is NotHandled and queues nothing, while "files.up" is Handled and queues one press.
    ResourceInvocation other{1, Button::kInvokeActionId, "\"files.back\"", {}};
    EXPECT_EQ(b->invoke_resource_operation_v2(true, other).kind, InvokeOutcome::Kind::NotHandled);
    ResourceInvocation mine{1, Button::kInvokeActionId, "\"files.up\"", {}};
    EXPECT_EQ(b->invoke_resource_operation_v2(true, mine).kind, InvokeOutcome::Kind::Handled);
    run_pending(*b);
    EXPECT_EQ(log.ids, std::vector<std::string>{"files.up"});
}

TEST(Button, DrawsLabelAndIcon) {
    auto text = TextRenderer::fixed_advance(0.5);
    const Theme theme = Theme::dark();
    Button b("files.sort_menu", "Sort by");
    b.with_icon(icons::Icon{icons::kSort});
    b.set_bounds(Rect::from_xywh(0, 0, 104, 32));
    Scene scene;
    DrawContext dc{scene, *text, theme};
    b.draw(dc);
    ASSERT_NE(scene.find_text("Sort by"), nullptr);
    // The label is a text run; the icon is found by scanning every command for a DrawIcon carrying
    // kSort.
    bool icon = false;
    for (const auto& c : scene.commands()) {
        if (auto* i = std::get_if<DrawIcon>(&c)) {
            icon = icon || i->icon.code == icons::kSort;
        }
    }
    EXPECT_TRUE(icon);
}

TEST(ToggleGroup, PressKeysAndPublishedSelectChooseSegments) {
    Pressed log;
    // Two segments, "List" and "Grid", with segment 0 selected at the start.
    ToggleGroup g({"List", "Grid"}, 0);
    g.with_key("files.view-mode").on_action([&log](const ControlInvocation& inv) {
        log.ids.push_back(inv.control_id);
        log.segments.push_back(inv.segment);
    });
    // Two 50-pixel segments make the group 100 wide when laid out in 500 by 100; x 75 falls in the
    // second segment, which spans 50 to 100.
    g.with_segment_width(50);
    LayoutTree tree;
    const NodeId node = g.build_layout(tree, LayoutContext{});
    ASSERT_TRUE(
        tree.compute_layout(node, {AvailableSpace::definite(500), AvailableSpace::definite(100)}));
    g.apply_layout(tree, node, Point{0, 0});
    ASSERT_EQ(g.widget_bounds().width(), 100);

    EventContext ctx;
    g.handle_event(Event::pointer_press(75, 10), ctx);
    EXPECT_TRUE(ctx.handled);
    EXPECT_EQ(g.selected(), 1u);
    // Runs the press's invocation now, so log.segments gets 1 before the next step.
    run_pending(g);

    g.set_focus(true);
    // With focus, Left moves back from segment 1 to segment 0.
    g.handle_event(Event::key_press(Key::Left), ctx);
    run_pending(g);
    EXPECT_EQ(g.selected(), 0u);

    // The select operation takes the control key and a segment index as JSON: index 1 is Handled,
    // while index 7, past the two segments, comes back refused and queues nothing, so the log
    // holds 1, 0, 1.
    ResourceInvocation sel{
        2, ToggleGroup::kSelectActionId, R"({"control":"files.view-mode","index":1})", {}};
    EXPECT_EQ(g.invoke_resource_operation_v2(true, sel).kind, InvokeOutcome::Kind::Handled);
    ResourceInvocation bad{
        2, ToggleGroup::kSelectActionId, R"({"control":"files.view-mode","index":7})", {}};
    auto refused = g.invoke_resource_operation_v2(true, bad);
    ASSERT_TRUE(refused.result);
    EXPECT_TRUE(refused.result->refused);
    run_pending(g);
    EXPECT_EQ(log.segments, (std::vector<std::optional<int64_t>>{1, 0, 1}));
    EXPECT_EQ(log.ids.front(), "files.view-mode");
    // The segments are not child widgets.
    EXPECT_TRUE(g.children().empty());
}

// Enter and Space on the focused group go on to the next segment, round from the last to the
// first; with a modifier held, or without focus, they are not the group's.
TEST(ToggleGroup, EnterAndSpaceGoOnToTheNextSegmentWhileFocused) {
    Pressed log;
    ToggleGroup g({"List", "Grid", "Columns"}, 1);
    g.with_key("files.view-mode").on_action([&log](const ControlInvocation& inv) {
        log.segments.push_back(inv.segment);
    });
    // Each step sets focus, sends a key and checks the handled flag and the selection. Starting at
    // 1: unfocused Enter leaves 1, Space gives 2, Enter wraps from 2 to 0, Control+Space leaves 0,
    // so only 2 and 0 are logged.
    const struct {
        Event key;
        bool focused;
        bool handled;
        size_t selected;
    } steps[] = {
        {Event::key_press(Key::Enter), false, false, 1},
        {Event::key_press(Key::Space), true, true, 2},
        {Event::key_press(Key::Enter), true, true, 0},
        {Event::key_press(Key::Space, Modifiers{.control = true}), true, false, 0},
    };
    for (const auto& step : steps) {
        g.set_focus(step.focused);
        EventContext ctx;
        g.handle_event(step.key, ctx);
        EXPECT_EQ(ctx.handled, step.handled);
        EXPECT_EQ(g.selected(), step.selected);
        run_pending(g);
    }
    EXPECT_EQ(log.segments, (std::vector<std::optional<int64_t>>{2, 0}));
}

TEST(ToggleGroup, RedrawFollowsSelectionAndFocusAndUnavailableIgnoresPresses) {
    ToggleGroup g({"A", "B"}, 0);
    // Changing the selection and gaining focus each set the redraw flag that mark_drawn cleared.
    g.mark_drawn();
    EXPECT_FALSE(g.needs_redraw());
    g.set_selected(1);
    EXPECT_TRUE(g.needs_redraw());
    g.mark_drawn();
    g.set_focus(true);
    EXPECT_TRUE(g.needs_redraw());
    EXPECT_TRUE(g.is_layout_dirty()); // never laid out
    // An unavailable group reports itself disabled, and choose(0) then queues nothing and leaves
    // segment 1 selected.
    g.set_available(false);
    EXPECT_FALSE(g.is_enabled());
    g.choose(0);
    EXPECT_EQ(g.take_control_invocation(), std::nullopt);
    EXPECT_EQ(g.selected(), 1u);
}
