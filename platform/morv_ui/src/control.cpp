// Controls: buttons and segmented groups published as action resources, so that other parts
// of the desktop can press a button or choose a segment by invoking an action. The invocation
// comes back through the widget's resource operations and waits in the control like a press.
#include <morv_ui/button.hpp>
#include <morv_ui/toggle_group.hpp>

#include <morv_actions/builders.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <variant>

namespace morv_ui {

namespace {

constexpr const char* kAddressPrefix = "morv.control:";

// Control ids are the program's own texts; an invalid byte is replaced rather than allowed
// to end the process inside the JSON writer.
std::string json_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A control that cannot be built is a fault of this code: the program stops with the reason.
[[noreturn]] void stop(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "morv_ui: %.*s (%.*s)\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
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
    std::vector<morv_actions::ActionParameter> parameters{
        {"index", morv_actions::ParameterKind::Integer, "Zero-based segment index", std::nullopt}};
    auto select = morv_actions::action_spec_with_parameters(
        "select", "Select", "Choose a segment", morv_actions::OperationType::ViewOrNavigation,
        kSelectActionId, std::move(parameters),
        [control_id](const morv_actions::ActionArgs& args)
            -> std::expected<morv_actions::EncodedAction, std::string> {
            return morv_actions::EncodedAction{morv_actions::OperationType::ViewOrNavigation,
                                               kSelectActionId,
                                               segmented_payload(control_id, args)};
        });
    // One fixed parameter always derives; a failure here is a fault of this code, not of input.
    if (!select) {
        stop("the select action's one integer parameter derives", select.error());
    }
    morv_actions::Resource resource = morv_actions::Resource::make(
        kAddressPrefix + control_id, "morv.control.segmented", control_id);
    resource = std::move(resource).with_action(std::move(*select));
    // The bound value is the segment number, handed to the action as its "index".
    auto binding = morv_actions::bind_action_by_name(
        resource, "select", [](const morv_actions::ArgValue& value) {
            morv_actions::ActionArgs args;
            if (const auto* index = std::get_if<int64_t>(&value)) {
                args.set("index", *index);
            }
            return args;
        });
    if (!binding) {
        stop("segment index matches the generated integer parameter", binding.error().message());
    }
    with_binding(std::move(*binding));
    with_resource(std::move(resource));
    on_action(std::move(callback));
    return *this;
}

} // namespace morv_ui
