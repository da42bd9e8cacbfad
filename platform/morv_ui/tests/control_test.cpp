// Controls: a button or a segmented group published as a "morv.control:" resource, the
// payloads their actions encode, a second build replacing the first, and presses reaching
// controls inside containers.
#include <morv_ui/button.hpp>
#include <morv_ui/column.hpp>
#include <morv_ui/toggle_group.hpp>

#include <gtest/gtest.h>

using namespace morv_ui;

namespace {

// Runs what the window loop would run after an event.
void run_all(Widget& w) {
    // Each call hands over at most one pending invocation, so the loop keeps taking until none is
    // left and runs them in the order handed out; this is the same take-until-empty pattern the
    // event loop tests show after each event.
    while (auto inv = w.take_control_invocation()) {
        inv->run();
    }
}

} // namespace

TEST(Control, ButtonPublishesItsInvokeAction) {
    // The control id "files.up" becomes the resource address "morv.control:files.up", and the
    // label "Up" becomes both the resource title and the invoke action's title.
    auto button = Button::create("files.up", "Up");
    std::vector<std::string> pressed;
    // The callback records each control id it receives, so the later checks can tell which of two
    // callbacks a press reached.
    button->with_control([&](const ControlInvocation& inv) { pressed.push_back(inv.control_id); });
    ASSERT_TRUE(button->resource());
    const morv_actions::Resource& r = *button->resource();
    EXPECT_EQ(r.address, "morv.control:files.up");
    EXPECT_EQ(r.kind, "morv.control");
    EXPECT_EQ(r.title, "Up");
    ASSERT_EQ(r.actions.size(), 1u);
    const morv_actions::ActionSpec& invoke = r.actions[0];
    EXPECT_EQ(invoke.name, "invoke");
    EXPECT_EQ(invoke.title, "Up");
    EXPECT_EQ(invoke.operation_type, morv_actions::OperationType::Effect);
    EXPECT_EQ(invoke.action_id, "morv.ui.control.invoke");
    // The encoder disregards the arguments it is given: an unrelated integer still encodes to the
    // control id as a JSON string.
    auto encoded = (*invoke.encoder)(morv_actions::ActionArgs{}.set("ignored", int64_t{3}));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->payload, "\"files.up\"");
    EXPECT_EQ(encoded->action_id, "morv.ui.control.invoke");
    ASSERT_TRUE(button->binding());
    const morv_actions::ActionBinding& binding = *button->binding();
    EXPECT_EQ(binding.resource_address, "morv.control:files.up");
    EXPECT_EQ(binding.action_name, "invoke");
    EXPECT_EQ(binding.operation_type, morv_actions::OperationType::Effect);
    EXPECT_EQ(binding.action_id, "morv.ui.control.invoke");
    // The binding carries the action it binds, so it encodes the same payload.
    ASSERT_TRUE(binding.spec);
    // Encoding through the binding with no arguments yields the same payload as the action's own
    // encoder, because the binding holds the spec itself.
    auto bound = binding.encode();
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->payload, "\"files.up\"");
    EXPECT_EQ(binding.arguments, nullptr);

    // The published action reaches the callback through the pending invocation.
    const ResourceInvocation inv{1, "morv.ui.control.invoke", encoded->payload, {}};
    // A handled invocation only queues the press; the callback has not run yet, which is why the
    // check on pressed comes after run_all.
    EXPECT_EQ(button->invoke_resource_operation_v2(false, inv).kind, InvokeOutcome::Kind::Handled);
    run_all(*button);
    EXPECT_EQ(pressed, std::vector<std::string>{"files.up"});

    // Built twice: only the second callback and resource remain.
    std::vector<std::string> second;
    // Relabelling and binding again replace the resource, not add to it: the title follows the new
    // label and there is still exactly one action.
    button->set_label("Parent");
    button->with_control([&](const ControlInvocation& inv) { second.push_back(inv.control_id); });
    EXPECT_EQ(button->resource()->title, "Parent");
    EXPECT_EQ(button->resource()->actions.size(), 1u);
    // press() goes through the same pending invocation, and only the second callback records it;
    // pressed keeps its single entry from the earlier invocation.
    button->press();
    run_all(*button);
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_EQ(second, std::vector<std::string>{"files.up"});

    // A disabled control is refused, not pressed.
    button->with_enabled(false);
    // Once disabled, the outcome carries a result marked refused, and nothing is queued, so no
    // invocation can be taken afterwards.
    const auto refused = button->invoke_resource_operation_v2(false, inv);
    ASSERT_TRUE(refused.result);
    EXPECT_TRUE(refused.result->refused);
    EXPECT_FALSE(button->take_control_invocation());
}

TEST(Control, SegmentedPayloadsAndSelection) {
    auto group = ToggleGroup::create({"List", "Grid"}, 0);
    std::vector<int64_t> chosen;
    // Made unavailable before binding; the check below shows that with_segmented_control makes the
    // group enabled again.
    group->set_available(false);
    group->with_segmented_control("files.view-mode", [&](const ControlInvocation& inv) {
        // A missing segment would be recorded as -99, so only real segment indexes should ever
        // show up in chosen.
        chosen.push_back(inv.segment.value_or(-99));
    });
    EXPECT_TRUE(group->is_enabled()); // the availability is reset with the binding
    // The control id is also used as the widget key.
    EXPECT_EQ(group->widget_key(), std::optional<std::string>("files.view-mode"));
    ASSERT_TRUE(group->accessibility()->action);
    EXPECT_EQ(group->accessibility()->action->action_name, "select");

    // The segmented resource's title is the control id, not a segment label, and its kind differs
    // from the button's.
    const auto resources = group->resources({});
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].address, "morv.control:files.view-mode");
    EXPECT_EQ(resources[0].kind, "morv.control.segmented");
    EXPECT_EQ(resources[0].title, "files.view-mode");
    const morv_actions::ActionSpec* select = resources[0].find_action("select");
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->title, "Select");
    EXPECT_EQ(select->operation_type, morv_actions::OperationType::ViewOrNavigation);

    struct Case {
        morv_actions::ActionArgs args;
        std::string payload;
    };
    // The encoder does no range check: empty arguments give index 0, integers pass through as they
    // are (even -3), and a non-integer "index" such as the string "1" falls back to 0. Range
    // checks happen only when the payload is invoked.
    const std::vector<Case> cases = {
        {{}, R"({"control":"files.view-mode","index":0})"},
        {morv_actions::ActionArgs{}.set("index", int64_t{1}),
         R"({"control":"files.view-mode","index":1})"},
        {morv_actions::ActionArgs{}.set("index", int64_t{-3}),
         R"({"control":"files.view-mode","index":-3})"},
        {morv_actions::ActionArgs{}.set("index", std::string("1")),
         R"({"control":"files.view-mode","index":0})"},
    };
    for (const auto& c : cases) {
        auto encoded = (*select->encoder)(c.args);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->payload, c.payload);
        EXPECT_EQ(encoded->operation_type, morv_actions::OperationType::ViewOrNavigation);
        EXPECT_EQ(encoded->action_id, "morv.ui.segmented.select");
    }

    // Invoked: a segment inside the group is chosen, one outside it is refused.
    auto invoke = [&](const std::string& payload) {
        const ResourceInvocation inv{2, "morv.ui.segmented.select", payload, {}};
        // Runs the queued callbacks right away, so each check sees the selection and chosen after
        // the invocation has fully taken effect.
        auto outcome = group->invoke_resource_operation_v2(false, inv);
        run_all(*group);
        return outcome;
    };
    // Index 1 of two segments is accepted: the selection moves to 1 and the callback receives 1.
    EXPECT_FALSE(invoke(cases[1].payload).result->refused);
    EXPECT_EQ(group->selected(), 1u);
    // Both -3 and 2 lie outside 0..1, so both are refused; neither reaches the callback nor
    // changes the selection.
    EXPECT_TRUE(invoke(cases[2].payload).result->refused);
    EXPECT_TRUE(invoke(R"({"control":"files.view-mode","index":2})").result->refused);
    EXPECT_EQ(chosen, std::vector<int64_t>{1});
    EXPECT_EQ(group->selected(), 1u);
    // Made unavailable after binding, even the in-range index 0 is refused and the selection stays
    // at 1.
    group->set_available(false);
    EXPECT_TRUE(invoke(R"({"control":"files.view-mode","index":0})").result->refused);
    EXPECT_EQ(group->selected(), 1u);
}

TEST(Control, SegmentedSelectDescribesItsInputAndItsBindingEncodesTheSegment) {
    auto group = ToggleGroup::create({"List", "Grid"}, 0);
    group->with_segmented_control("files.view-mode", [](const ControlInvocation&) {});
    const auto resources = group->resources({});
    ASSERT_EQ(resources.size(), 1u);
    const morv_actions::ActionSpec* select = resources[0].find_action("select");
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(select->input);
    EXPECT_EQ(select->input->description, "Choose a segment");
    // The select action takes a single integer parameter named "index".
    const std::vector<morv_actions::ActionParameter> parameters{
        {"index", morv_actions::ParameterKind::Integer, "Zero-based segment index", std::nullopt}};
    EXPECT_EQ(select->input->parameters, parameters);
    // The schema sets additionalProperties to false, so only "index" is a permitted key.
    EXPECT_EQ(select->input->schema,
              R"({"type":"object","description":"Choose a segment","properties":{"index":)"
              R"({"type":"integer","description":"Zero-based segment index"}},)"
              R"("additionalProperties":false})");

    // The binding the control carries hands the segment it is given to the action.
    const std::optional<AccessNode> node = group->accessibility();
    // The accessibility node exposes the same select binding that the resource publishes.
    ASSERT_TRUE(node && node->action);
    const morv_actions::ActionBinding& binding = *node->action;
    EXPECT_EQ(binding.resource_address, "morv.control:files.view-mode");
    for (const int64_t segment : {0, 1}) {
        SCOPED_TRACE(segment);
        // The segment passed to encode becomes the payload index; for segment 1 this gives
        // {"control":"files.view-mode","index":1}.
        auto encoded = binding.encode(segment);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->payload,
                  R"({"control":"files.view-mode","index":)" + std::to_string(segment) + "}");
        EXPECT_EQ(encoded->action_id, "morv.ui.segmented.select");
        EXPECT_EQ(encoded->operation_type, morv_actions::OperationType::ViewOrNavigation);
    }
}

// Controls inside containers: the walk that a container provides asks each child through the
// same entry point the controls answer on, so a press reaches a control at any depth.
TEST(Control, ContainerWalkReachesEveryControl) {
    std::vector<std::string> pressed;
    std::vector<int64_t> chosen;
    auto up = Button::create("files.up", "Up");
    up->with_control([&](const ControlInvocation& inv) { pressed.push_back(inv.control_id); });
    auto back = Button::create("files.back", "Back");
    back->with_control([&](const ControlInvocation& inv) { pressed.push_back(inv.control_id); });
    // "back" is disabled, so its case is refused even though it is found.
    back->with_enabled(false);
    auto group = ToggleGroup::create({"List", "Grid"}, 0);
    group->with_segmented_control("files.view-mode", [&](const ControlInvocation& inv) {
        chosen.push_back(inv.segment.value_or(-1));
    });
    auto inner = std::make_unique<Column>();
    inner->push(std::move(up)).push(std::move(group));
    Column outer;
    // The tree is outer{back, inner{up, group}}, so "up" and the group are two levels deep.
    outer.push(std::move(back)).push(std::move(inner));

    struct Case {
        std::string action_id;
        std::string payload;
        InvokeOutcome::Kind kind;
        std::optional<std::string> refusal;
    };
    // Found but refused counts as Handled with a refusal message; an id that no control owns is
    // NotHandled and has no result; index 5 of two segments is found, then refused.
    const Case cases[] = {
        {"morv.ui.control.invoke", R"("files.up")", InvokeOutcome::Kind::Handled, std::nullopt},
        {"morv.ui.control.invoke", R"("files.back")", InvokeOutcome::Kind::Handled,
         "the control is disabled"},
        {"morv.ui.control.invoke", R"("files.nothing")", InvokeOutcome::Kind::NotHandled,
         std::nullopt},
        {"morv.ui.segmented.select", R"({"control":"files.view-mode","index":1})",
         InvokeOutcome::Kind::Handled, std::nullopt},
        {"morv.ui.segmented.select", R"({"control":"files.view-mode","index":5})",
         InvokeOutcome::Kind::Handled, "the segment index is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const ResourceInvocation inv{1, c.action_id, c.payload, {}};
        // A single call on the outer column reaches whichever nested control owns the payload.
        const InvokeOutcome outcome = outer.invoke_resource_operation_v2(true, inv);
        EXPECT_EQ(outcome.kind, c.kind);
        if (outcome.kind == InvokeOutcome::Kind::Handled) {
            ASSERT_TRUE(outcome.result);
            EXPECT_EQ(outcome.result->refused, c.refusal.has_value());
            // When the invocation is not refused, the refusal text is expected to be empty.
            EXPECT_EQ(outcome.result->refusal, c.refusal.value_or(""));
        }
        // Taking invocations from the outer column also drains ones queued by nested controls;
        // otherwise "files.up" and segment 1 would never be recorded.
        run_all(outer);
    }
    EXPECT_EQ(pressed, std::vector<std::string>{"files.up"});
    EXPECT_EQ(chosen, std::vector<int64_t>{1});
}
