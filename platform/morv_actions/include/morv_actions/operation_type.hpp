#pragma once
// The operation-type rule. Every encoded invocation carries the operation type of the spec
// that made it; some action identifiers accept only one type (a segment choice is always a
// view change, a control press always an effect). enforce_operation_type checks an encoded
// invocation against the rule of its identifier and refuses a mismatch: an effect is never
// passed off as a view, or the other way round.
//
// The library knows the toolkit's identifiers. An application declares the fixed types of its
// own identifiers once (declare_operation_type); identifiers without a declaration accept
// either type, and their handlers decide (for example by the command word in the payload).
#include <morv_actions/actions.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morv_actions {

inline constexpr std::string_view kControlInvokeAction = "morv.ui.control.invoke";
inline constexpr std::string_view kSegmentedSelectAction = "morv.ui.segmented.select";

// Declares that `action_id` accepts only `type`. Declaring the same type again is fine; a
// different type for an identifier that already has one is refused (the first stays).
std::expected<void, std::string> declare_operation_type(std::string_view action_id,
                                                        OperationType type);

// The fixed type of an identifier, if it has one.
std::optional<OperationType> fixed_operation_type(std::string_view action_id);

// Applies the rule: the invocation must be encoded for `action_id` itself, and carry the fixed
// type of that identifier when it has one. Returns the invocation unchanged or the refusal.
std::expected<EncodedAction, std::string> enforce_operation_type(EncodedAction encoded,
                                                                 std::string_view action_id);

// "an effect" or "a view": the type's name with its article, as refusals read it.
std::string_view operation_type_word(OperationType type);

} // namespace morv_actions
