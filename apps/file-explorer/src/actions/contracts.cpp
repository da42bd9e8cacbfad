// Contract profiles, unavailability texts and the operation-type declarations.
#include "actions/contracts.hpp"

#include <morv_actions/operation_type.hpp>

#include <mutex>

namespace file_explorer::actions {

// Sets only the effect codes and, for the two profiles that ask first, the confirmation. The codes
// are the action library's scale and are used as they stand. The unavailability is passed through
// unchanged, so an empty optional leaves the action available.
morv_actions::ActionContract contract_for(ContractProfile profile,
                                          std::optional<Unavailability> unavailable) {
    morv_actions::ActionContract c;
    c.unavailability = std::move(unavailable);
    // Each enumerator has a case, so every profile sets its codes. Destructive and Incoming differ
    // from Effect only in the fourth code and in asking before running, and RepeatableEffect
    // differs from Effect only in the fifth.
    switch (profile) {
    case ContractProfile::View:
        c.effects = {0, 0, 0, 0, 1};
        break;
    case ContractProfile::Read:
        c.effects = {0, 0, 0, 1, 1};
        break;
    case ContractProfile::Effect:
        c.effects = {0, 2, 0, 1, 3};
        break;
    case ContractProfile::RepeatableEffect:
        c.effects = {0, 2, 0, 1, 1};
        break;
    case ContractProfile::Destructive:
        c.effects = {0, 2, 0, 2, 3};
        c.confirmation = morv_actions::Confirmation::BeforeRunning;
        break;
    case ContractProfile::Incoming:
        c.effects = {0, 2, 0, 3, 3};
        c.confirmation = morv_actions::Confirmation::BeforeRunning;
        break;
    }
    return c;
}

morv_actions::ActionSpec with_profile(morv_actions::ActionSpec spec, ContractProfile profile,
                                      std::optional<Unavailability> unavailable) {
    // The destructive mark is set only for Destructive, so an Incoming action asks before running
    // but is not marked destructive.
    const bool destructive = profile == ContractProfile::Destructive;
    spec = std::move(spec).with_contract(contract_for(profile, std::move(unavailable)));
    if (destructive) {
        spec = std::move(spec).destructive(true);
    }
    return spec;
}

// Adds long-running execution with awaits_peer passed through, and the operation-outcome return
// kind. The entry resources apply it both to a spec that already has its profile and to a spec
// returned by add_payload_action.
morv_actions::ActionSpec long_running(morv_actions::ActionSpec spec, bool awaits_peer) {
    return std::move(spec)
        .execution({morv_actions::ExecutionKind::LongRunning, awaits_peer})
        .returns(morv_actions::ReturnKind::OperationOutcome);
}

// Each reason pairs a code with the text shown. Favourite, new folder and new file share the code
// "location_unavailable" and differ only in their text.
Unavailability location_missing() {
    return {"location_missing", "The current folder no longer exists"};
}
Unavailability favourite_unavailable() {
    return {"location_unavailable", "The current location cannot be a favourite"};
}
Unavailability new_folder_unavailable() {
    return {"location_unavailable", "The current location cannot contain a new folder"};
}
Unavailability new_file_unavailable() {
    return {"location_unavailable", "The current location cannot contain a new file"};
}
Unavailability clipboard_empty() {
    return {"clipboard_empty", "Copy or cut files before pasting"};
}
Unavailability account_disabled() {
    return {"account_disabled", "This account is disabled in Settings"};
}
// The code is fixed; the reason text comes from the caller and is moved in.
Unavailability in_trash(std::string reason) {
    return {"in_trash", std::move(reason)};
}

void declare_files_operation_types() {
    static std::once_flag once;
    // call_once makes the table be declared once per process, even when several threads call at
    // once; a later call returns without doing anything.
    std::call_once(once, [] {
        constexpr auto effect = OperationType::Effect;
        constexpr auto view = OperationType::ViewOrNavigation;
        // Folder and entry commands take the type of their word, so they have no fixed type.
        const std::pair<const char*, OperationType> fixed[] = {
            {"files.refresh", effect},      {"files.new-folder", effect},
            {"files.paste", effect},        {"files.new-from-template", effect},
            {"files.open", view},           {"files.reveal-record", view},
            {"files.nearby-send", effect},  {"files.nearby-decide", effect},
            {"files.nearby-retry", effect}, {"files.nearby-cancel", effect},
            {"files.rename", effect},       {"files.share-link", effect},
            {"files.remote-account", view}, {"files.remote-dav", effect},
        };
        // The result of each declaration is discarded. Folder and entry commands are not in the
        // table because their type follows from their word.
        for (const auto& [id, type] : fixed) {
            (void)morv_actions::declare_operation_type(id, type);
        }
    });
}

} // namespace file_explorer::actions
