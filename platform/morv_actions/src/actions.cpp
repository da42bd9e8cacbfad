// The action records' behaviour: argument lookup, contexts, input descriptions, and encoding
// through a spec or a binding.
#include <morv_actions/actions.hpp>

#include <morv_actions/operation_type.hpp>

#include <nlohmann/json.hpp>

#include <set>

namespace morv_actions {

std::optional<OperationType> operation_type_of(uint8_t byte) {
    switch (byte) {
    case 1:
        return OperationType::Effect;
    case 2:
        return OperationType::ViewOrNavigation;
    default:
        return std::nullopt;
    }
}

std::expected<int64_t, std::string> ActionArgs::integer(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) {
        return std::unexpected("missing argument " + name);
    }
    if (const auto* v = std::get_if<int64_t>(&it->second)) {
        return *v;
    }
    return std::unexpected("argument " + name + " is not an integer");
}

std::expected<std::string, std::string> ActionArgs::text(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) {
        return std::unexpected("missing argument " + name);
    }
    if (const auto* v = std::get_if<std::string>(&it->second)) {
        return *v;
    }
    return std::unexpected("argument " + name + " is not a text");
}

ActionContext ActionContext::make(std::string subject, std::string detail, std::string reference,
                                  std::string kind) {
    ActionContext c;
    c.subject_ = std::move(subject);
    c.detail_ = std::move(detail);
    c.reference_ = std::move(reference);
    c.kind_ = std::move(kind);
    return c;
}

ActionContext ActionContext::with_application(std::string id, std::string name) const {
    ActionContext copy = *this;
    copy.application_ = std::make_pair(std::move(id), std::move(name));
    return copy;
}

ActionContext ActionContext::with_facet(ContextFacet facet) const {
    ActionContext copy = *this;
    for (auto& f : copy.facets_) {
        if (f.name == facet.name) {
            f.value = std::move(facet.value);
            return copy;
        }
    }
    copy.facets_.push_back(std::move(facet));
    return copy;
}

std::optional<std::string> ActionContext::facet(std::string_view name) const {
    for (const auto& f : facets_) {
        if (f.name == name) {
            return f.value;
        }
    }
    return std::nullopt;
}

namespace {

nlohmann::ordered_json default_json(const ArgValue& value) {
    return std::visit([](const auto& v) { return nlohmann::ordered_json(v); }, value);
}

} // namespace

std::expected<InputDescription, std::string> derive_input(std::string_view description,
                                                          std::vector<ActionParameter> parameters) {
    std::set<std::string_view> seen;
    nlohmann::ordered_json properties = nlohmann::ordered_json::object();
    for (const auto& p : parameters) {
        if (p.name.empty()) {
            return std::unexpected("an input parameter has no name");
        }
        if (!seen.insert(p.name).second) {
            return std::unexpected("the input parameter " + p.name + " is declared twice");
        }
        nlohmann::ordered_json prop = nlohmann::ordered_json::object();
        prop["type"] = p.kind == ParameterKind::Integer ? "integer" : "string";
        prop["description"] = p.description;
        if (p.default_value) {
            prop["default"] = default_json(*p.default_value);
        }
        properties[p.name] = std::move(prop);
    }
    nlohmann::ordered_json schema = nlohmann::ordered_json::object();
    schema["type"] = "object";
    schema["description"] = std::string(description);
    schema["properties"] = std::move(properties);
    schema["additionalProperties"] = false;
    InputDescription out;
    out.description = std::string(description);
    out.parameters = std::move(parameters);
    out.schema = schema.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return out;
}

std::expected<EncodedAction, std::string> ActionSpec::encode(const ActionArgs& args) const {
    if (!encoder || !*encoder) {
        return std::unexpected("the action " + name + " has no encoder");
    }
    auto encoded = (*encoder)(args);
    if (!encoded) {
        return encoded;
    }
    return enforce_operation_type(std::move(*encoded), action_id);
}

std::expected<EncodedAction, std::string> ActionSpec::encode_text(std::string_view text) const {
    if (!text_encoder || !*text_encoder) {
        return std::unexpected("the action " + name + " takes no text input");
    }
    auto encoded = (*text_encoder)(text);
    if (!encoded) {
        return encoded;
    }
    return enforce_operation_type(std::move(*encoded), action_id);
}

const std::optional<Unavailability>& ActionSpec::unavailability() const {
    static const std::optional<Unavailability> none;
    return contract ? contract->unavailability : none;
}

const ActionSpec* Resource::find_action(std::string_view name) const {
    for (const auto& a : actions) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

std::expected<ActionBinding, std::string> ActionBinding::unit_for(const Resource& resource,
                                                                  std::string_view name) {
    const ActionSpec* spec = resource.find_action(name);
    if (spec == nullptr) {
        return std::unexpected("resource " + resource.address + " has no action " +
                               std::string(name));
    }
    return ActionBinding{resource.address,
                         std::string(name),
                         spec->operation_type,
                         spec->action_id,
                         std::make_shared<const ActionSpec>(*spec),
                         nullptr};
}

std::expected<EncodedAction, std::string> ActionBinding::encode(const ArgValue& value) const {
    if (!spec) {
        return std::unexpected("the binding of " + action_name + " holds no action");
    }
    const ActionArgs args = (arguments && *arguments) ? (*arguments)(value) : ActionArgs{};
    return spec->encode(args);
}

} // namespace morv_actions
