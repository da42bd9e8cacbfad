#pragma once
// The contracts every published action carries: six profiles of effect codes, the reasons an
// action cannot run now, and the marks of long-running actions. Builders of resources choose a
// profile per action; the codes themselves are the action library's scale.
#include <morv_actions/actions.hpp>

#include <optional>
#include <string>

namespace file_explorer::actions {

using morv_actions::OperationType;
using morv_actions::Unavailability;

enum class ContractProfile : uint8_t {
    View,             // every view or navigation action with a contract
    Read,             // refresh, remote browse
    Effect,           // every other effect
    RepeatableEffect, // nearby retry, remote download, nearby send
    Destructive,      // empty trash, remote delete: asks first and is marked destructive
    Incoming,         // accepting a nearby transfer into a destination: asks first
};

morv_actions::ActionContract contract_for(ContractProfile profile,
                                          std::optional<Unavailability> unavailable = {});

// Gives the spec its contract; the destructive profile also marks the spec destructive.
morv_actions::ActionSpec with_profile(morv_actions::ActionSpec spec, ContractProfile profile,
                                      std::optional<Unavailability> unavailable = {});

// Marks a spec long-running: the invoker starts it and collects its outcome later.
morv_actions::ActionSpec long_running(morv_actions::ActionSpec spec, bool awaits_peer = false);

// The reasons an action cannot run now.
Unavailability location_missing();
Unavailability favourite_unavailable();
Unavailability new_folder_unavailable();
Unavailability new_file_unavailable();
Unavailability clipboard_empty();
Unavailability account_disabled();
// An action whose command the trash folders refuse where it would act, with the reason.
Unavailability in_trash(std::string reason);

// Declares the fixed operation types of the window's action identifiers to the action library
// (once per process; later calls do nothing).
void declare_files_operation_types();

} // namespace file_explorer::actions
