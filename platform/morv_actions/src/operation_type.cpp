// The operation-type rule: the fixed types of identifiers, declared once, and the check.
#include <morv_actions/operation_type.hpp>

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <shared_mutex>

namespace morv_actions {

namespace {

// A single process-wide table, preloaded with the toolkit's two identifiers. std::less<> lets
// find() take a string_view without building a string.
struct Rules {
    std::shared_mutex mutex;
    std::map<std::string, OperationType, std::less<>> fixed{
        {std::string(kControlInvokeAction), OperationType::Effect},
        {std::string(kSegmentedSelectAction), OperationType::ViewOrNavigation},
    };
};

// A function-local static, created on first use with thread-safe initialization.
Rules& rules() {
    static Rules r;
    return r;
}

} // namespace

std::string_view operation_type_word(OperationType type) {
    return type == OperationType::Effect ? "an effect" : "a view";
}

std::expected<void, std::string> declare_operation_type(std::string_view action_id,
                                                        OperationType type) {
    Rules& r = rules();
    // Declarations take the exclusive lock, while lookups share it.
    std::unique_lock lock(r.mutex);
    // try_emplace never overwrites, so a conflicting declaration leaves the first type in place.
    auto [it, inserted] = r.fixed.try_emplace(std::string(action_id), type);
    if (!inserted && it->second != type) {
        return std::unexpected(fmt::format("the action {} is already declared {}", action_id,
                                           operation_type_word(it->second)));
    }
    return {};
}

std::optional<OperationType> fixed_operation_type(std::string_view action_id) {
    Rules& r = rules();
    std::shared_lock lock(r.mutex);
    auto it = r.fixed.find(action_id);
    if (it == r.fixed.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Checks run in order: the invocation's identifier, then a valid type value, then the fixed type.
// Example: an Effect encoded for morv.ui.segmented.select is refused as "a view action, not an
// effect".
std::expected<EncodedAction, std::string> enforce_operation_type(EncodedAction encoded,
                                                                 std::string_view action_id) {
    if (encoded.action_id != action_id) {
        return std::unexpected(
            fmt::format("an invocation of {} was encoded for {}", action_id, encoded.action_id));
    }
    // Refuses a type value outside the two known ones, such as an enum made from a raw byte.
    if (!operation_type_of(static_cast<uint8_t>(encoded.operation_type))) {
        return std::unexpected(
            fmt::format("the invocation of {} has no valid operation type", action_id));
    }
    if (auto fixed = fixed_operation_type(action_id); fixed && *fixed != encoded.operation_type) {
        return std::unexpected(fmt::format("{} is {} action, not {}", action_id,
                                           operation_type_word(*fixed),
                                           operation_type_word(encoded.operation_type)));
    }
    return encoded;
}

} // namespace morv_actions
