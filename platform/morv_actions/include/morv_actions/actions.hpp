#pragma once
// Action descriptions: the resources a window publishes, the actions on them, and the values
// exchanged when another part of the desktop invokes one. A resource is an addressable thing
// (a folder, a file, a control) carrying action specs; a spec says what the action is called,
// what kind of operation it is, how it runs and how its invocation is encoded. The window
// builds these records afresh whenever it is asked; nothing here holds state between calls.
#include <array>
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

#include <morv_actions/address.hpp>

namespace morv_actions {

// The operation type of every published action: one byte. An invocation declares the type it
// expects; a mismatch is refused, never coerced.
enum class OperationType : uint8_t {
    Effect = 1,
    ViewOrNavigation = 2,
};

// The operation type of a raw byte, or none for a byte that names no type.
std::optional<OperationType> operation_type_of(uint8_t byte);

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
    std::expected<int64_t, std::string> integer(const std::string& name) const;
    // A named text argument; fails when it is missing or of another type.
    std::expected<std::string, std::string> text(const std::string& name) const;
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

// A named facet of a context: a pair of texts.
struct ContextFacet {
    std::string name;
    std::string value;
    bool operator==(const ContextFacet&) const = default;
};

// The context an action runs in: what it is about (three texts and a kind), the application
// that offers it, and named facets.
class ActionContext {
public:
    ActionContext() = default;
    // `new` is a keyword here, hence `make`.
    static ActionContext make(std::string subject, std::string detail, std::string reference,
                              std::string kind);
    // Replaces any earlier application.
    ActionContext with_application(std::string id, std::string name) const;
    // Adds a facet; a facet of the same name is replaced.
    ActionContext with_facet(ContextFacet facet) const;
    ActionContext with_facet(std::string name, std::string value) const {
        return with_facet(ContextFacet{std::move(name), std::move(value)});
    }
    std::optional<std::string> facet(std::string_view name) const;

    const std::string& subject() const { return subject_; }
    const std::string& detail() const { return detail_; }
    const std::string& reference() const { return reference_; }
    const std::string& kind() const { return kind_; }
    const std::optional<std::pair<std::string, std::string>>& application() const {
        return application_;
    }
    const std::vector<ContextFacet>& facets() const { return facets_; }
    bool operator==(const ActionContext&) const = default;

private:
    std::string subject_, detail_, reference_, kind_;
    std::optional<std::pair<std::string, std::string>> application_;
    std::vector<ContextFacet> facets_;
};

// Why an action cannot run now: a machine-readable code and an English sentence.
struct Unavailability {
    std::string code;
    std::string message;
    bool operator==(const Unavailability&) const = default;
};

// How an invoker confirms before the action runs.
enum class Confirmation : uint8_t {
    BeforeRunning = 0, // ask the user once
    TypedPhrase = 1,   // ask the user to type a phrase
};

// The five effect codes of a contract, in the order the library declares them. Each is a small
// scale the invoker reads to decide how careful it must be.
struct EffectCodes {
    uint8_t network = 0;     // 0 local only
    uint8_t persistence = 0; // 0 changes nothing stored, 2 changes stored state
    uint8_t exposure = 0;    // 0 shares nothing beyond the user
    uint8_t data = 0;        // 0 touches no data, 1 reads or writes, 2 removes, 3 takes in
    uint8_t repetition = 0;  // 1 safe to repeat, 3 each run has its own effect
    bool operator==(const EffectCodes&) const = default;
};

// The contract of an action: what it needs, whether it can run now, whether to confirm, and its
// effects.
struct ActionContract {
    std::vector<std::string> requirements;
    std::optional<Unavailability> unavailability;
    std::optional<Confirmation> confirmation;
    std::optional<std::string> precondition;
    std::optional<std::string> result_schema;
    EffectCodes effects;
    bool operator==(const ActionContract&) const = default;
};

// How an action runs: at once while the invoker waits, or as a long-running operation that the
// invoker starts and later collects by its id. `awaits_peer` marks an operation that finishes
// only when another device answers.
enum class ExecutionKind : uint8_t { Immediate = 0, LongRunning = 1 };
struct Execution {
    ExecutionKind kind = ExecutionKind::Immediate;
    bool awaits_peer = false;
    bool operator==(const Execution&) const = default;
};

// What an action hands back: nothing, or the outcome of its operation.
enum class ReturnKind : uint8_t { Nothing = 0, OperationOutcome = 1 };

// One input parameter of an action.
enum class ParameterKind : uint8_t { Text = 0, Integer = 1 };
struct ActionParameter {
    std::string name;
    ParameterKind kind = ParameterKind::Text;
    std::string description;
    std::optional<ArgValue> default_value;
    bool operator==(const ActionParameter&) const = default;
};

// The input an action takes, derived from its parameters (derive_input).
struct InputDescription {
    std::string description;
    std::vector<ActionParameter> parameters;
    // A JSON schema of the arguments object, as compact JSON text (valid UTF-8); descriptions
    // carry it as it is.
    std::string schema;
    bool operator==(const InputDescription&) const = default;
};

// Derives the input description of an action from its description and parameters. Parameter
// names must be unique and non-empty.
std::expected<InputDescription, std::string> derive_input(std::string_view description,
                                                          std::vector<ActionParameter> parameters);

// Turns invocation arguments, or one typed text, into an encoded invocation.
using ActionEncoder = std::function<std::expected<EncodedAction, std::string>(const ActionArgs&)>;
using TextEncoder = std::function<std::expected<EncodedAction, std::string>(std::string_view)>;

// One action of a resource.
struct ActionSpec {
    std::string name;
    std::string title;
    OperationType operation_type = OperationType::Effect;
    std::string action_id;
    std::shared_ptr<const ActionEncoder> encoder;
    // Set for actions that take one typed text.
    std::shared_ptr<const TextEncoder> text_encoder;
    std::optional<InputDescription> input;
    std::optional<ActionContract> contract;
    Execution execution_kind;
    ReturnKind return_kind = ReturnKind::Nothing;
    bool is_destructive = false;

    ActionSpec with_contract(ActionContract c) && {
        contract = std::move(c);
        return std::move(*this);
    }
    ActionSpec execution(Execution e) && {
        execution_kind = e;
        return std::move(*this);
    }
    ActionSpec returns(ReturnKind kind) && {
        return_kind = kind;
        return std::move(*this);
    }
    ActionSpec destructive(bool flag) && {
        is_destructive = flag;
        return std::move(*this);
    }

    // Runs the encoder and applies the operation-type rule to what it made.
    std::expected<EncodedAction, std::string> encode(const ActionArgs& args) const;
    // The same for an action with a text input, from the text itself.
    std::expected<EncodedAction, std::string> encode_text(std::string_view text) const;
    bool is_long_running() const { return execution_kind.kind == ExecutionKind::LongRunning; }
    const std::optional<Unavailability>& unavailability() const;
};

// An addressable thing with its actions and child resources.
struct Resource {
    std::string address;
    std::string kind;
    std::string title;
    std::vector<ActionSpec> actions;
    std::vector<Resource> children;

    // `new` is a keyword here, hence `make`.
    static Resource make(std::string address, std::string kind, std::string title) {
        return Resource{std::move(address), std::move(kind), std::move(title), {}, {}};
    }
    Resource with_action(ActionSpec spec) && {
        actions.push_back(std::move(spec));
        return std::move(*this);
    }
    // The first action with this name (byte for byte), or nullptr.
    const ActionSpec* find_action(std::string_view name) const;
};

// Turns the value bound to a control (a segment number, nothing) into invocation arguments.
using ArgumentBuilder = std::function<ActionArgs(const ArgValue&)>;

// A resource's named action bound for invocation.
struct ActionBinding {
    std::string resource_address;
    std::string action_name;
    OperationType operation_type = OperationType::Effect;
    std::string action_id;
    std::shared_ptr<const ActionSpec> spec;
    std::shared_ptr<const ArgumentBuilder> arguments;

    // The binding of an action that takes no arguments; fails when the resource has no action
    // of that name.
    static std::expected<ActionBinding, std::string> unit_for(const Resource& resource,
                                                              std::string_view name);
    // Encodes an invocation of the bound action with the value (ignored by unit bindings).
    std::expected<EncodedAction, std::string> encode(const ArgValue& value = int64_t{0}) const;
    bool operator==(const ActionBinding&) const = default;
};

} // namespace morv_actions
