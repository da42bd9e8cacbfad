// Building the folder resource and its nearby-transfer children from the root's state.
#include "actions/folder_resource.hpp"

#include "actions/payloads.hpp"
#include "i18n/i18n.hpp"

#include <morv_actions/builders.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <spdlog/spdlog.h>
#include <sys/stat.h>

namespace file_explorer::actions {

namespace {

// Short aliases for the two operation types, so the action calls below stay on one line.
constexpr auto kEffect = OperationType::Effect;
constexpr auto kView = OperationType::ViewOrNavigation;

// Metadata readable, following symbolic links.
bool metadata_readable(const std::filesystem::path& path) {
    // Uses stat rather than lstat, so a symbolic link counts as readable only when its target's
    // metadata can be read; a dangling link makes refresh unavailable.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The operation type of a folder word of the table.
OperationType word_type(std::string_view word) {
    // value() throws std::bad_optional_access for a word missing from the folder table. The
    // callers in this file pass only "add-favorite", "remove-favorite", "undo-trash" and
    // "empty-trash", which are all table rows.
    return folder_word(word).value().type;
}

ContractProfile profile_for(OperationType type) {
    // Only ViewOrNavigation maps to the View profile; every other type gets Effect. For example,
    // the "terminal" row (Effect) gets Effect, and "sort-name" (View) gets View.
    return type == kView ? ContractProfile::View : ContractProfile::Effect;
}

morv_actions::Resource transfer_resource(const ResourceState& state,
                                         const PublishedTransfer& transfer) {
    auto resource = morv_actions::Resource::make(nearby_transfer_address(transfer.id),
                                                 "files.nearby-transfer", transfer.title);
    // Accept and decline are offered only while the state number is below 2 and a decision is
    // pending. The cancel branch needs state 2 or 3, so accepting and cancelling are never
    // published together.
    if (transfer.state < 2 && transfer.decision_pending) {
        for (const auto& destination : state.destinations) {
            // One accept action per destination, with its id derived from the destination id. The
            // payload is [transfer id, destination id, false], so the remember flag is always
            // false here.
            add_payload_action(resource, nearby_accept_action_id(destination.id),
                               i18n::message_with_args("files-nearby-save-to-destination",
                                                       {{"destination", destination.label}}),
                               kEffect, "files.nearby-decide",
                               nearby_decision_json(transfer.id, destination.id, false),
                               ContractProfile::Incoming);
        }
        // Decline sends a null destination, which decode_nearby_decision leaves unset.
        add_payload_action(resource, "decline", i18n::message("files-nearby-declined"), kEffect,
                           "files.nearby-decide",
                           nearby_decision_json(transfer.id, std::nullopt, false),
                           ContractProfile::Effect);
    }
    // Retry is offered only at state 5 and uses RepeatableEffect. A transfer in a state that
    // matches none of these branches ends with no actions and is dropped by
    // nearby_transfer_resources.
    if (transfer.state == 5) {
        add_payload_action(resource, "retry", i18n::message("files-nearby-retry"), kEffect,
                           "files.nearby-retry", id_json(transfer.id),
                           ContractProfile::RepeatableEffect);
    }
    if (transfer.state == 2 || transfer.state == 3) {
        add_payload_action(resource, "cancel", i18n::message("files-nearby-cancelled"), kEffect,
                           "files.nearby-cancel", id_json(transfer.id), ContractProfile::Effect);
    }
    return resource;
}

} // namespace

bool is_directory_path(const std::filesystem::path& path) {
    struct stat st {};
    // A failed stat returns false before S_ISDIR reads the mode, so a missing path is not a
    // folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

morv_actions::ActionSpec* add_payload_action(morv_actions::Resource& resource, std::string name,
                                             std::string title, OperationType type,
                                             std::string target, const nlohmann::json& payload,
                                             std::optional<ContractProfile> profile,
                                             std::optional<Unavailability> unavailable) {
    // The name is copied before it is moved into the spec, so the warning can still name the
    // action.
    const std::string action_name = name;
    auto spec = morv_actions::action_spec_with_payload(std::move(name), std::move(title), type,
                                                       std::move(target), payload);
    // On failure the resource is left unchanged and nullptr is returned, so callers must check the
    // pointer.
    if (!spec) {
        spdlog::warn("action {} of {} left out: {}", action_name, resource.address, spec.error());
        return nullptr;
    }
    // Without a profile, the unavailability argument is ignored.
    if (profile) {
        resource.actions.push_back(
            with_profile(std::move(*spec), *profile, std::move(unavailable)));
    } else {
        resource.actions.push_back(std::move(*spec));
    }
    // The pointer goes into resource.actions, and any later push_back on that vector may
    // invalidate it.
    return &resource.actions.back();
}

morv_actions::Resource build_folder_resource(const ResourceState& state) {
    const auto& folder = state.current_folder;
    // The title is the path converted lossily, so path bytes that are not UTF-8 cannot fail the
    // build.
    auto resource = morv_actions::Resource::make(folder_address(folder), "files.folder",
                                                 morv_base::lossy_utf8(folder.native()));

    // Refresh is always published. The empty string serializes to the JSON string "", and the
    // action carries location_missing only when metadata_readable fails.
    add_payload_action(
        resource, "refresh", "Refresh folder", kEffect, "files.refresh", "", ContractProfile::Read,
        metadata_readable(folder) ? std::nullopt : std::optional(location_missing()));

    // Rows that have no action name, such as the favourite and trash words, are skipped here and
    // added below under their own conditions.
    for (const FolderWordRow& row : folder_words()) {
        if (!row.action.empty()) {
            // The published name is the row's action and the payload is its word. For example, the
            // "hidden" row publishes "toggle-hidden" with payload "hidden" and the View profile.
            add_payload_action(resource, std::string(row.action), std::string(row.title), row.type,
                               "files.folder-command", std::string(row.word),
                               profile_for(row.type));
        }
    }

    const bool directory = is_directory_path(folder);
    bool favourite = false;
    // The search stops at the first favourite whose path matches the folder under same_path.
    for (const auto& f : state.favourites) {
        if (morv_base::same_path(f.path, folder)) {
            favourite = true;
            break;
        }
    }
    // Exactly one of the two toggles is published; when the path is not a folder, it carries
    // favourite_unavailable.
    const char* toggle = favourite ? "remove-favorite" : "add-favorite";
    add_payload_action(resource, toggle, favourite ? "Remove from Favourites" : "Add to Favourites",
                       word_type(toggle), "files.folder-command", toggle, ContractProfile::Effect,
                       directory ? std::nullopt : std::optional(favourite_unavailable()));

    // A non-folder gets new_folder_unavailable. In a folder, state.new_items_refused is used as it
    // stands, and when it is empty the action is available.
    resource.actions.push_back(with_profile(
        morv_actions::action_spec_with_text_input(
            "new-folder", "New folder", "Folder name", "New Folder", kEffect, "files.new-folder",
            [](std::string_view name) -> std::expected<morv_actions::EncodedAction, std::string> {
                return morv_actions::EncodedAction{kEffect, "files.new-folder",
                                                   morv_actions::json_string_payload(name)};
            }),
        ContractProfile::Effect,
        directory ? state.new_items_refused : std::optional(new_folder_unavailable())));

    // An empty clipboard takes priority over state.paste_refused as the reason paste cannot run.
    add_payload_action(
        resource, "paste", "Paste", kEffect, "files.paste", "", ContractProfile::Effect,
        state.clipboard_empty ? std::optional(clipboard_empty()) : state.paste_refused);

    if (state.has_undo_record) {
        add_payload_action(resource, "undo-trash", i18n::message("files-undo-move-trash"),
                           word_type("undo-trash"), "files.folder-command", "undo-trash",
                           ContractProfile::Effect);
    }
    // Emptying the trash is published only inside the trash and uses the Destructive profile.
    if (state.in_trash) {
        add_payload_action(resource, "empty-trash", i18n::message("files-menu-empty-trash"),
                           word_type("empty-trash"), "files.folder-command", "empty-trash",
                           ContractProfile::Destructive);
    }

    // The children are replaced as a whole by the transfers that have actions.
    resource.children = nearby_transfer_resources(state);
    return resource;
}

std::vector<morv_actions::Resource> nearby_transfer_resources(const ResourceState& state) {
    std::vector<morv_actions::Resource> out;
    for (const auto& transfer : state.transfers) {
        auto resource = transfer_resource(state, transfer);
        // Transfers without actions are left out; the remaining ones keep their order.
        if (!resource.actions.empty()) {
            out.push_back(std::move(resource));
        }
    }
    return out;
}

} // namespace file_explorer::actions
