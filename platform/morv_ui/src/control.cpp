// Controls: buttons and segmented groups published as action resources, so that other parts
// of the desktop can press a button or choose a segment by invoking an action. The invocation
// comes back through the widget's resource operations and waits in the control like a press.
#include "morv_ui/button.hpp"
#include "morv_ui/toggle_group.hpp"

#include <nlohmann/json.hpp>

namespace morv_ui {

namespace {

constexpr const char* kAddressPrefix = "morv.control:";

// Control ids are the program's own texts; an invalid byte is replaced rather than allowed
// to end the process inside the JSON writer.
std::string json_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

Button& Button::with_control(ControlCallback callback) {
    const std::string address = kAddressPrefix + id_;
    const std::string payload = json_text(nlohmann::ordered_json(id_));
    const std::string action_id = kInvokeActionId;
    auto encoder = std::make_shared<
        const morv_actions::ActionEncoder>([payload, action_id](const morv_actions::ActionArgs&)
                                               -> std::expected<morv_actions::EncodedAction,
                                                                std::string> {
        return morv_actions::EncodedAction{morv_actions::OperationType::Effect, action_id, payload};
    });
    morv_actions::ActionSpec invoke;
    invoke.name = "invoke";
    invoke.title = label_;
    invoke.operation_type = morv_actions::OperationType::Effect;
    invoke.action_id = action_id;
    invoke.encoder = std::move(encoder);
    morv_actions::Resource resource =
        morv_actions::Resource{address, "morv.control", label_, {}, {}}.with_action(
            std::move(invoke));
    // The resource was just given its "invoke" action, so binding it cannot fail.
    auto binding = morv_actions::ActionBinding::unit_for(resource, "invoke");
    on_action(std::move(*binding));
    with_resource(std::move(resource));
    on_action(std::move(callback));
    return *this;
}

std::string ToggleGroup::segmented_payload(const std::string& control_id,
                                           const morv_actions::ActionArgs& args) {
    const int64_t index = args.integer("index").value_or(0);
    nlohmann::ordered_json payload;
    payload["control"] = control_id;
    payload["index"] = index;
    return json_text(payload);
}

ToggleGroup& ToggleGroup::with_segmented_control(std::string control_id, ControlCallback callback) {
    with_key(control_id);
    const std::string action_id = kSelectActionId;
    auto encoder = std::make_shared<const morv_actions::ActionEncoder>(
        [control_id, action_id](const morv_actions::ActionArgs& args)
            -> std::expected<morv_actions::EncodedAction, std::string> {
            return morv_actions::EncodedAction{morv_actions::OperationType::ViewOrNavigation,
                                               action_id, segmented_payload(control_id, args)};
        });
    morv_actions::ActionSpec select;
    select.name = "select";
    select.title = "Select";
    select.operation_type = morv_actions::OperationType::ViewOrNavigation;
    select.action_id = action_id;
    select.encoder = std::move(encoder);
    morv_actions::Resource resource = morv_actions::Resource{
        kAddressPrefix + control_id,
        "morv.control.segmented",
        control_id,
        {},
        {}}.with_action(std::move(select));
    auto binding = morv_actions::ActionBinding::unit_for(resource, "select");
    with_binding(std::move(*binding));
    with_resource(std::move(resource));
    on_action(std::move(callback));
    return *this;
}

} // namespace morv_ui
