#pragma once
// Builders on top of the action records: specs whose invocation carries a fixed JSON payload,
// specs that take one typed text, specs with parameters (segmented controls), binding an action
// of a resource by name, and context facets. Every encoder they make passes its result through
// enforce_operation_type.
#include <morv_actions/actions.hpp>

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace morv_actions {

// A spec whose encoder ignores the arguments and always produces the identifier with a copy of
// `payload`, serialized once here. Fails with the serialization error (a text that is not
// UTF-8, for example).
std::expected<ActionSpec, std::string> action_spec_with_payload(std::string name, std::string title,
                                                                OperationType type,
                                                                std::string action_id,
                                                                const nlohmann::json& payload);

// A spec with one text parameter "value" described by `input_label`, whose default is
// `default_text`. `encode_text` turns the text into the invocation; the argument encoder reads
// the text argument "value" (missing: the empty text) and hands it over.
ActionSpec action_spec_with_text_input(std::string name, std::string title, std::string input_label,
                                       std::string default_text, OperationType type,
                                       std::string action_id, TextEncoder encode_text);

// A spec whose input is derived from `parameters` and `description`; the caller's encoder is
// wrapped in enforce_operation_type with the identifier (when one is given). Fails when the
// parameters cannot be derived (two with the same name, an empty name).
std::expected<ActionSpec, std::string>
action_spec_with_parameters(std::string name, std::string title, std::string description,
                            OperationType type, std::string action_id,
                            std::vector<ActionParameter> parameters, ActionEncoder encoder);

// The failure of bind_action_by_name: the resource's address and the requested name.
struct BindError {
    std::string resource_address;
    std::string action_name;
    std::string message() const;
    bool operator==(const BindError&) const = default;
};

// Binds the first action of the resource whose name equals `name` byte for byte.
std::expected<ActionBinding, BindError>
bind_action_by_name(const Resource& resource, std::string_view name, ArgumentBuilder arguments);

inline ContextFacet context_facet(std::string name, std::string value) {
    return ContextFacet{std::move(name), std::move(value)};
}

// The JSON text of an encoded payload of one text (a JSON string), never failing: bytes that
// are not UTF-8 become U+FFFD.
std::string json_string_payload(std::string_view text);

} // namespace morv_actions
