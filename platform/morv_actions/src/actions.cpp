// The action records' behaviour: argument lookup, contexts, input descriptions, and encoding
// through a spec or a binding.
#include <morv_actions/actions.hpp>

#include <morv_actions/operation_type.hpp>

#include "json_text.hpp"

#include <nlohmann/json.hpp>

#include <set>

namespace morv_actions {

// Maps a raw byte to the operation type: 1 is Effect, 2 is ViewOrNavigation, and any other byte is
// nullopt. enforce_operation_type relies on this to refuse enum values outside the two.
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

// A missing argument and one of another kind give different refusals. No conversion is tried, so a
// text "5" is not an integer.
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

// Only the four given texts are set; the application and the facets start empty.
ActionContext ActionContext::make(std::string subject, std::string detail, std::string reference,
                                  std::string kind) {
    ActionContext c;
    c.subject_ = std::move(subject);
    c.detail_ = std::move(detail);
    c.reference_ = std::move(reference);
    c.kind_ = std::move(kind);
    return c;
}

// Returns a changed copy and leaves this context as it was. A second call replaces the first
// application.
ActionContext ActionContext::with_application(std::string id, std::string name) const {
    ActionContext copy = *this;
    copy.application_ = std::make_pair(std::move(id), std::move(name));
    return copy;
}

// Facet names stay unique. An existing name gets the new value in its old position, and a new name
// goes to the end. Example: [a=1, b=2] with a=3 gives [a=3, b=2].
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

// Returns the value of the first facet with this name, found by a linear scan.
std::optional<std::string> ActionContext::facet(std::string_view name) const {
    for (const auto& f : facets_) {
        if (f.name == name) {
            return f.value;
        }
    }
    return std::nullopt;
}

namespace {

void write_default(json_text::Writer& w, const ArgValue& value) {
    if (const auto* n = std::get_if<int64_t>(&value)) {
        w.number(*n);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        w.text(*text);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        w.boolean(*flag);
    } else {
        // A double goes through the library so its digits match what the library writes elsewhere.
        w.raw(nlohmann::ordered_json(std::get<double>(value)).dump());
    }
}

} // namespace

// Returns before building anything when a name is empty or repeated; the partly written schema is
// then discarded. Example: parameters x and y give
// {"type":"object","description":...,"properties":{"x":{...},"y":{...}},"additionalProperties":false}.
std::expected<InputDescription, std::string> derive_input(std::string_view description,
                                                          std::vector<ActionParameter> parameters) {
    // Written as compact JSON text directly (json_text.hpp), members in this order.
    std::string schema;
    json_text::Writer w(schema);
    w.raw("{");
    w.key("type", true);
    w.text("object");
    w.key("description");
    w.text(description);
    w.key("properties");
    w.raw("{");
    // The views point into the names in `parameters`, which is moved only after the loop, at the
    // end.
    std::set<std::string_view> seen;
    for (const auto& p : parameters) {
        if (p.name.empty()) {
            return std::unexpected("an input parameter has no name");
        }
        if (!seen.insert(p.name).second) {
            return std::unexpected("the input parameter " + p.name + " is declared twice");
        }
        // After the insert, a set size above one means an earlier parameter was written, so a
        // comma separates them.
        if (seen.size() > 1) {
            w.raw(",");
        }
        w.text(p.name);
        w.raw(":{");
        w.key("type", true);
        // Every kind other than Integer is described as "string".
        w.text(p.kind == ParameterKind::Integer ? "integer" : "string");
        w.key("description");
        w.text(p.description);
        if (p.default_value) {
            w.key("default");
            write_default(w, *p.default_value);
        }
        w.raw("}");
    }
    w.raw("}");
    w.key("additionalProperties");
    w.boolean(false);
    w.raw("}");
    InputDescription out;
    out.description = std::string(description);
    out.parameters = std::move(parameters);
    out.schema = std::move(schema);
    return out;
}

// The encoder is a shared pointer to a function, and both a null pointer and an empty function are
// refused. Whatever it returns is checked against this spec's identifier and its fixed type.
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

// Hands out a reference to a static empty optional when there is no contract, so the returned
// reference stays valid.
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

// Copies the first action with this name into shared ownership. The argument builder stays null,
// so encode() passes empty arguments.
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
    // Without a builder, the spec's encoder sees no arguments at all.
    const ActionArgs args = (arguments && *arguments) ? (*arguments)(value) : ActionArgs{};
    return spec->encode(args);
}

} // namespace morv_actions
