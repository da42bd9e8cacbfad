#pragma once
// Action descriptions: resources that a window publishes, the actions on them, and the values
// exchanged when another part of the desktop invokes one. This is the minimal shape that the
// widget interface needs; encoders, contracts and the operation-type rule grow here.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morv_actions {

// The operation type of every published action: one byte.
enum class OperationType : uint8_t {
    Effect = 1,
    ViewOrNavigation = 2,
};

// One named argument value of an invocation.
using ArgValue = std::variant<int64_t, std::string, bool, double>;

// The arguments of one invocation.
class ActionArgs {
public:
    ActionArgs() = default;
    ActionArgs& set(std::string name, ArgValue value) {
        values_[std::move(name)] = std::move(value);
        return *this;
    }
    // A named integer argument; fails when it is missing or of another type.
    std::expected<int64_t, std::string> integer(const std::string& name) const {
        auto it = values_.find(name);
        if (it == values_.end()) {
            return std::unexpected("missing argument " + name);
        }
        if (auto* v = std::get_if<int64_t>(&it->second)) {
            return *v;
        }
        return std::unexpected("argument " + name + " is not an integer");
    }
    // A named text argument; fails when it is missing or of another type.
    std::expected<std::string, std::string> text(const std::string& name) const {
        auto it = values_.find(name);
        if (it == values_.end()) {
            return std::unexpected("missing argument " + name);
        }
        if (auto* v = std::get_if<std::string>(&it->second)) {
            return *v;
        }
        return std::unexpected("argument " + name + " is not a text");
    }
    const std::map<std::string, ArgValue>& values() const { return values_; }
    bool operator==(const ActionArgs&) const = default;

private:
    std::map<std::string, ArgValue> values_;
};

// An encoded invocation: the operation type, the target action identifier and its payload
// (JSON text).
struct EncodedAction {
    OperationType operation_type = OperationType::Effect;
    std::string action_id;
    std::string payload;
    bool operator==(const EncodedAction&) const = default;
};

// The context an action runs in: named facets (texts).
class ActionContext {
public:
    ActionContext with_facet(std::string name, std::string value) const {
        ActionContext copy = *this;
        copy.facets_[std::move(name)] = std::move(value);
        return copy;
    }
    std::optional<std::string> facet(const std::string& name) const {
        auto it = facets_.find(name);
        if (it == facets_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

private:
    std::map<std::string, std::string> facets_;
};

// Turns invocation arguments into an encoded invocation.
using ActionEncoder = std::function<std::expected<EncodedAction, std::string>(const ActionArgs&)>;

// One action of a resource.
struct ActionSpec {
    std::string name;
    std::string title;
    OperationType operation_type = OperationType::Effect;
    std::string action_id;
    std::shared_ptr<const ActionEncoder> encoder;
    std::optional<std::string> contract; // the action's contract record (JSON)
    std::optional<std::string> execution_kind;
    std::optional<std::string> return_kind;
    bool is_destructive = false;

    ActionSpec with_contract(std::string c) && {
        contract = std::move(c);
        return std::move(*this);
    }
    ActionSpec execution(std::string kind) && {
        execution_kind = std::move(kind);
        return std::move(*this);
    }
    ActionSpec returns(std::string kind) && {
        return_kind = std::move(kind);
        return std::move(*this);
    }
    ActionSpec destructive(bool flag) && {
        is_destructive = flag;
        return std::move(*this);
    }
};

// An addressable thing with its actions.
struct Resource {
    std::string address;
    std::string kind;
    std::string title;
    std::vector<ActionSpec> actions;
    std::vector<Resource> children;

    Resource with_action(ActionSpec spec) && {
        actions.push_back(std::move(spec));
        return std::move(*this);
    }
    const ActionSpec* find_action(const std::string& name) const {
        for (const auto& a : actions) {
            if (a.name == name) {
                return &a;
            }
        }
        return nullptr;
    }
};

// A resource's named action bound for invocation.
struct ActionBinding {
    std::string resource_address;
    std::string action_name;
    OperationType operation_type = OperationType::Effect;
    std::string action_id;

    // The binding of an action that takes no arguments; fails when the resource has no
    // action of that name.
    static std::expected<ActionBinding, std::string> unit_for(const Resource& resource,
                                                              const std::string& name) {
        const ActionSpec* spec = resource.find_action(name);
        if (spec == nullptr) {
            return std::unexpected("resource has no action " + name);
        }
        return ActionBinding{resource.address, name, spec->operation_type, spec->action_id};
    }
    bool operator==(const ActionBinding&) const = default;
};

// A structured action address: a resource address and the id of one action on it.
//
// Text form: the resource, "#", the action, where each part writes "%" as "%25" and "#" as
// "%23" and nothing else changes. Addresses hold ':' freely ("files.record:<uuid>"); the
// escaping only keeps the one separator unambiguous, so decode(encode(a)) == a for every
// address and decode accepts only texts that encode produces.
struct ActionAddress {
    std::string resource;
    std::string action;
    bool operator==(const ActionAddress&) const = default;

    std::string encode() const {
        std::string out;
        out.reserve(resource.size() + action.size() + 1);
        append_escaped(out, resource);
        out += '#';
        append_escaped(out, action);
        return out;
    }
    static std::optional<ActionAddress> decode(std::string_view text) {
        const size_t sep = text.find('#');
        if (sep == std::string_view::npos || text.find('#', sep + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        auto resource = unescape(text.substr(0, sep));
        auto action = unescape(text.substr(sep + 1));
        if (!resource || !action) {
            return std::nullopt;
        }
        return ActionAddress{std::move(*resource), std::move(*action)};
    }

private:
    static void append_escaped(std::string& out, std::string_view part) {
        for (char c : part) {
            if (c == '%') {
                out += "%25";
            } else if (c == '#') {
                out += "%23";
            } else {
                out += c;
            }
        }
    }
    static std::optional<std::string> unescape(std::string_view part) {
        std::string out;
        out.reserve(part.size());
        for (size_t i = 0; i < part.size(); ++i) {
            if (part[i] != '%') {
                out += part[i];
                continue;
            }
            const std::string_view code = part.substr(i + 1, 2);
            if (code == "25") {
                out += '%';
            } else if (code == "23") {
                out += '#';
            } else {
                return std::nullopt;
            }
            i += 2;
        }
        return out;
    }
};

} // namespace morv_actions
