// Spec builders: fixed payloads, one text input, parameters; binding by name.
#include <morv_actions/builders.hpp>

#include <morv_actions/operation_type.hpp>

#include "json_text.hpp"

namespace morv_actions {

// Uses the library's replace mode, so invalid UTF-8 becomes U+FFFD instead of throwing.
std::string json_string_payload(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<ActionSpec, std::string> action_spec_with_payload(std::string name, std::string title,
                                                                OperationType type,
                                                                std::string action_id,
                                                                const nlohmann::json& payload) {
    std::string serialized;
    // The fast writer handles the common case. When it refuses, the library's strict dump is run
    // only to obtain its reason, and if that dump succeeds, its text replaces the writer's partial
    // output.
    if (json_text::Writer writer(serialized); !writer.value(payload)) {
        try {
            serialized = payload.dump(); // throws on what the writer refused, telling why
        } catch (const std::exception& error) {
            return std::unexpected(std::string("the payload cannot be serialized: ") +
                                   error.what());
        }
    }
    ActionSpec spec;
    spec.name = std::move(name);
    spec.title = std::move(title);
    spec.operation_type = type;
    // Copied here because the lambda below moves action_id into its capture.
    spec.action_id = action_id;
    spec.encoder = std::make_shared<const ActionEncoder>(
        [type, action_id = std::move(action_id), serialized = std::move(serialized)](
            const ActionArgs&) -> std::expected<EncodedAction, std::string> {
            // The arguments are ignored, and each call returns the identifier, the spec's type and
            // the same serialized text.
            return EncodedAction{type, action_id, serialized};
        });
    return spec;
}

ActionSpec action_spec_with_text_input(std::string name, std::string title, std::string input_label,
                                       std::string default_text, OperationType type,
                                       std::string action_id, TextEncoder encode_text) {
    // One shared text encoder serves both encode_text and the argument encoder below.
    auto shared = std::make_shared<const TextEncoder>(std::move(encode_text));
    ActionSpec spec;
    spec.name = std::move(name);
    spec.title = std::move(title);
    spec.operation_type = type;
    spec.action_id = std::move(action_id);
    spec.text_encoder = shared;
    // One text parameter cannot clash with itself, so deriving it always succeeds.
    auto input = derive_input(input_label, {ActionParameter{"value", ParameterKind::Text,
                                                            input_label, ArgValue(default_text)}});
    // If the derivation failed anyway, the spec is left without an input description.
    if (input) {
        spec.input = std::move(*input);
    }
    spec.encoder = std::make_shared<const ActionEncoder>(
        [shared](const ActionArgs& args) -> std::expected<EncodedAction, std::string> {
            // value_or covers both a missing "value" and one that is not a text, giving the empty
            // text in each case.
            const std::string text = args.text("value").value_or(std::string());
            return (*shared)(text);
        });
    return spec;
}

std::expected<ActionSpec, std::string>
action_spec_with_parameters(std::string name, std::string title, std::string description,
                            OperationType type, std::string action_id,
                            std::vector<ActionParameter> parameters, ActionEncoder encoder) {
    // A duplicate or empty parameter name fails the whole build before any spec exists.
    auto input = derive_input(description, std::move(parameters));
    if (!input) {
        return std::unexpected(input.error());
    }
    ActionSpec spec;
    spec.name = std::move(name);
    spec.title = std::move(title);
    spec.operation_type = type;
    // Copied before the lambda capture moves action_id.
    spec.action_id = action_id;
    spec.input = std::move(*input);
    spec.encoder = std::make_shared<const ActionEncoder>(
        [action_id = std::move(action_id), encoder = std::move(encoder)](
            const ActionArgs& args) -> std::expected<EncodedAction, std::string> {
            // An empty caller encoder is refused when it is called, not when the spec is built.
            if (!encoder) {
                return std::unexpected("the action has no encoder");
            }
            auto encoded = encoder(args);
            // With an empty identifier, the result is returned without this check.
            // ActionSpec::encode still applies the rule with the spec's identifier.
            if (!encoded || action_id.empty()) {
                return encoded;
            }
            return enforce_operation_type(std::move(*encoded), action_id);
        });
    return spec;
}

std::string BindError::message() const {
    return "resource " + resource_address + " has no action named " + action_name;
}

// Works like ActionBinding::unit_for, but keeps the caller's argument builder and reports a
// missing action as a BindError.
std::expected<ActionBinding, BindError>
bind_action_by_name(const Resource& resource, std::string_view name, ArgumentBuilder arguments) {
    const ActionSpec* spec = resource.find_action(name);
    if (spec == nullptr) {
        return std::unexpected(BindError{resource.address, std::string(name)});
    }
    return ActionBinding{resource.address,
                         std::string(name),
                         spec->operation_type,
                         spec->action_id,
                         std::make_shared<const ActionSpec>(*spec),
                         std::make_shared<const ArgumentBuilder>(std::move(arguments))};
}

} // namespace morv_actions
