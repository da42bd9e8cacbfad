// Entry, template, place, remote-account and remote-entry resources.
#include "actions/entry_resources.hpp"

#include "actions/folder_resource.hpp"
#include "actions/payloads.hpp"
#include "archive/archive.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"

#include <morv_actions/builders.hpp>
#include <morv_actions/operation_type.hpp>
#include <morv_base/uuid.hpp>

namespace file_explorer::actions {
using folder::AvailabilityProjection;
using folder::FileEntry;
using folder::OfflinePolicy;
using folder::ResidencyNotResident;
using folder::ResidencyResident;
using folder::TransferPhase;
using jobs::RemoteEntry;

namespace {

constexpr auto kEffect = OperationType::Effect;
constexpr auto kView = OperationType::ViewOrNavigation;
using morv_actions::EncodedAction;

// An indent of -1 writes compact one-line JSON, and the replace handler writes invalid UTF-8 as
// replacement characters instead of throwing, so an entry with an odd file name still gets a
// payload.
std::string dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Encodes the payload as an effect action for the target and returns whatever
// enforce_operation_type makes of it, an error string when the library rejects it.
std::expected<EncodedAction, std::string> stamped(std::string_view target, nlohmann::json payload) {
    return morv_actions::enforce_operation_type(
        EncodedAction{kEffect, std::string(target), dump(payload)}, target);
}

// An entry command; one that can't run now carries a contract with the reason (those that can
// carry none).
void entry_command(morv_actions::Resource& r, const char* id, const char* title_id,
                   const char* word, std::string_view address, bool destructive = false,
                   std::optional<Unavailability> unavailable = std::nullopt) {
    // value() throws when entry_word has nothing for the word, so each word passed here must be
    // one entry_word knows. The action takes that word's own operation type.
    const auto type = entry_word(word).value().type;
    // A profile is chosen only when a reason is given: View for a view word, Effect for any other
    // word. For example, "cut" with refused.cut set gets a profile carrying that refusal, while
    // "copy" is added with none.
    std::optional<ContractProfile> profile;
    if (unavailable) {
        profile = type == kView ? ContractProfile::View : ContractProfile::Effect;
    }
    auto* spec = add_payload_action(r, id, i18n::message(title_id), type, "files.entry-command",
                                    nlohmann::json::array({word, std::string(address)}), profile,
                                    std::move(unavailable));
    // add_payload_action may return null, and then nothing is marked. Otherwise purge and trash
    // are marked destructive whether or not they carry a contract.
    if (spec != nullptr && destructive) {
        spec->is_destructive = true;
    }
}

// The generic send-nearby command is always listed. After it comes one repeatable, long-running
// send for each device that can receive, whose id is built from the device id.
void nearby_send_actions(morv_actions::Resource& r, const ResourceState& state,
                         std::string_view address) {
    add_payload_action(
        r, "send-nearby", i18n::message("files-menu-send-nearby"), kView, "files.entry-command",
        nlohmann::json::array({"send-nearby", std::string(address)}), ContractProfile::View);
    // A device that can't receive gets no action, so the action list depends on which devices can
    // receive, not only on how many devices there are.
    for (const auto& device : state.devices) {
        if (!device.can_receive) {
            continue;
        }
        auto* spec = add_payload_action(
            r, nearby_send_action_id(device.id),
            i18n::message_with_args("files-action-send-nearby-device", {{"device", device.label}}),
            kEffect, "files.nearby-send", nearby_send_target_json(address, device.id),
            ContractProfile::RepeatableEffect);
        // awaits_peer is true: the operation waits on the receiving device.
        if (spec != nullptr) {
            *spec = long_running(std::move(*spec), true);
        }
    }
}

// The availability command is always listed. The four specific actions follow the bits of
// availability_actions_of, and each is encoded as an entry command with the Effect profile.
void availability_actions(morv_actions::Resource& r, const FileEntry& entry,
                          std::string_view address) {
    add_payload_action(r, "availability", i18n::message("files-availability-title-short"), kView,
                       "files.entry-command",
                       nlohmann::json::array({"availability", std::string(address)}),
                       ContractProfile::View);
    const uint8_t actions = availability_actions_of(entry).value_or(0);
    if ((actions & kKeepOffline) != 0) {
        availability_action_spec(r.actions, "keep-offline", i18n::message("files-keep-offline"),
                                 "keep-offline", address);
    }
    if ((actions & kAutomaticStorage) != 0) {
        availability_action_spec(r.actions, "automatic-storage",
                                 i18n::message("files-use-automatic-storage"), "automatic-storage",
                                 address);
    }
    if ((actions & kFreeLocalSpace) != 0) {
        availability_action_spec(r.actions, "free-local-space",
                                 i18n::message("files-free-local-space"), "free-local-space",
                                 address);
    }
    // The action id is "retry-download", but the word it sends is "retry-transfer".
    if ((actions & kRetryDownload) != 0) {
        availability_action_spec(r.actions, "retry-download", i18n::message("files-retry-download"),
                                 "retry-transfer", address);
    }
}

} // namespace

// nullopt means the entry has no availability projection; 0 means it has one but no action
// applies. Example: a file whose own policy is Automatic, with no transfer running and resident
// only in part (neither NotResident nor Resident), gets keep-offline, free-local-space and
// retry-download. The same file fully resident gets only the first two.
std::optional<uint8_t> availability_actions_of(const FileEntry& entry) {
    if (!entry.availability) {
        return std::nullopt;
    }
    const AvailabilityProjection& a = *entry.availability;
    const bool idle = a.transfer.phase == TransferPhase::Idle;
    const bool resident_at_all = !std::holds_alternative<ResidencyNotResident>(a.residency);
    const bool fully_resident = std::holds_alternative<ResidencyResident>(a.residency);
    uint8_t actions = 0;
    if (a.policy == OfflinePolicy::Automatic) {
        actions |= kKeepOffline;
    }
    // Automatic storage is offered only where the pin was set on this entry itself; an inherited
    // pin offers nothing here.
    if (a.policy == OfflinePolicy::Pinned && !a.policy_inherited) {
        actions |= kAutomaticStorage;
    }
    // Freeing space needs a file, not a folder, with its own Automatic policy, no transfer
    // running, and some data held locally.
    if (!entry.is_dir && a.policy == OfflinePolicy::Automatic && !a.policy_inherited && idle &&
        resident_at_all) {
        actions |= kFreeLocalSpace;
    }
    // Any entry that is not fully resident, file or folder, can retry when no transfer is running.
    if (!fully_resident && idle) {
        actions |= kRetryDownload;
    }
    return actions;
}

// The payload is the name as a JSON string, stamped for files.new-folder.
std::expected<EncodedAction, std::string> new_folder_payload(std::string_view name) {
    return stamped("files.new-folder", std::string(name));
}

// The payload is the JSON array [entry address, new name]. The rename text input in entry_resource
// calls this for each typed name.
std::expected<EncodedAction, std::string> rename_payload(std::string_view entry_address,
                                                         std::string_view name) {
    return stamped("files.rename",
                   nlohmann::json::array({std::string(entry_address), std::string(name)}));
}

// Remote payloads are arrays led by a verb: create-folder carries the account and the name, and
// rename carries the account, the href and the name.
std::expected<EncodedAction, std::string> remote_create_folder_payload(std::string_view account_id,
                                                                       std::string_view name) {
    return stamped(
        "files.remote-dav",
        nlohmann::json::array({"create-folder", std::string(account_id), std::string(name)}));
}

std::expected<EncodedAction, std::string>
remote_rename_payload(std::string_view account_id, std::string_view href, std::string_view name) {
    return stamped("files.remote-dav",
                   nlohmann::json::array(
                       {"rename", std::string(account_id), std::string(href), std::string(name)}));
}

// When action_spec_with_payload fails, the spec is left out without a word. Otherwise it gets the
// Effect profile with no reason, so these actions never show as unavailable.
void availability_action_spec(std::vector<morv_actions::ActionSpec>& specs, std::string action_id,
                              std::string title, std::string_view word,
                              std::string_view entry_address) {
    auto spec = morv_actions::action_spec_with_payload(
        std::move(action_id), std::move(title), kEffect, "files.entry-command",
        nlohmann::json::array({std::string(word), std::string(entry_address)}));
    if (spec) {
        specs.push_back(with_profile(std::move(*spec), ContractProfile::Effect));
    }
}

// The address is computed once and used both as the resource's address and in every payload. A
// record (record_id set) gets the kind files.record, a reveal action by its UUID text and a
// one-time share link; any other entry gets files.entry.
morv_actions::Resource entry_resource(const ResourceState& state, const FileEntry& entry,
                                      EntryVariant variant) {
    const std::string address = entry_action_address(entry);
    auto r = morv_actions::Resource::make(address, entry.record_id ? "files.record" : "files.entry",
                                          entry.name);
    if (entry.record_id) {
        add_payload_action(r, "reveal", i18n::message("files-action-reveal"), kView,
                           "files.reveal-record", morv_base::uuid_text(*entry.record_id),
                           ContractProfile::View);
    }
    add_payload_action(r, "open", i18n::message("files-menu-open"), kView, "files.open", address,
                       ContractProfile::View);
    // In the trash only restore, permanent delete (marked destructive) and properties are listed;
    // there is no rename, send, copy or archive action.
    if (state.in_trash) {
        entry_command(r, "restore", "files-menu-restore", "restore", address);
        entry_command(r, "delete-permanently", "files-menu-delete-permanently", "purge", address,
                      true);
        entry_command(r, "properties", "files-menu-properties", "properties", address);
    } else {
        // In a trash folder what it holds keeps its name and its place, and nothing is made.
        const EntryRefusals refused =
            state.entry_refusals ? state.entry_refusals(entry) : EntryRefusals{};
        // Rename asks for a typed name, with the current name as default. The address is captured
        // by value, so the lambda stays valid after this function returns.
        r.actions.push_back(with_profile(
            morv_actions::action_spec_with_text_input(
                "rename", i18n::message("files-menu-rename"),
                i18n::message("files-action-rename-prompt"), entry.name, kEffect, "files.rename",
                [address](std::string_view name) { return rename_payload(address, name); }),
            ContractProfile::Effect, refused.rename));
        // Nearby sends appear only in the Lookup variant, and compress and extract only in the
        // Tree variant, so the two variants of one entry list different actions.
        if (variant == EntryVariant::Lookup) {
            nearby_send_actions(r, state, address);
        }
        entry_command(r, "copy", "files-menu-copy", "copy", address);
        entry_command(r, "cut", "files-menu-cut", "cut", address, false, refused.cut);
        entry_command(r, "trash", "files-menu-move-trash", "trash", address, true, refused.trash);
        entry_command(r, "properties", "files-menu-properties", "properties", address);
        entry_command(r, "sharing", "files-sharing-access", "sharing", address);
        entry_command(r, "history", "files-version-history", "history", address);
        if (variant == EntryVariant::Tree) {
            // Compress and extract make new items in the folder, so they carry the folder's
            // refusal of new items rather than a refusal of the entry's own.
            entry_command(r, "compress", "files-archive-compress", "compress", address, false,
                          state.new_items_refused);
            // Extract is offered only for a path that the archive module reports as a supported
            // archive.
            if (archive::is_supported_archive(entry.path)) {
                entry_command(r, "extract", "files-archive-extract-here", "extract", address, false,
                              state.new_items_refused);
            }
        }
    }
    if (entry.availability) {
        availability_actions(r, entry, address);
    }
    if (entry.record_id) {
        // The share link gets no contract profile, and it is made long-running only when
        // add_payload_action returned a spec.
        if (auto* spec = add_payload_action(r, "share-link", "Create one-time share link", kEffect,
                                            "files.share-link", address, std::nullopt)) {
            *spec = long_running(std::move(*spec));
        }
    }
    return r;
}

// When the current folder is not a directory, creation is refused with new_file_unavailable.
// Otherwise it carries the folder's refusal of new items, which may be none.
morv_actions::Resource template_resource(const ResourceState& state,
                                         const std::filesystem::path& template_path) {
    const std::string address = template_address(template_path);
    const std::string label = fileops::template_label(template_path);
    auto r = morv_actions::Resource::make(address, "files.template", label);
    add_payload_action(
        r, "create", label, kEffect, "files.new-from-template", address, ContractProfile::Effect,
        is_directory_path(state.current_folder) ? state.new_items_refused
                                                : std::optional(new_file_unavailable()));
    return r;
}

// Lists the Templates directory again and returns the first template whose address matches. It
// returns an error when the directory is unavailable or when no template matches any longer.
std::expected<std::filesystem::path, std::string> find_template(std::string_view address) {
    auto folder = fileops::templates_dir();
    if (!folder) {
        return std::unexpected("the Templates directory is unavailable");
    }
    for (auto& t : fileops::list_templates(*folder)) {
        if (template_address(t) == address) {
            // The list is a temporary kept alive for the loop, so the matching path can be moved
            // out of it.
            return std::move(t);
        }
    }
    return std::unexpected("the template is no longer available");
}

// The address is derived from the favourite's path alone, so two favourites with one path get the
// same address.
morv_actions::Resource place_resource(const PublishedFavourite& place) {
    return place_resource_at(place_address(place.path), place.label);
}

// A place has a single action, open, whose payload is the place's own address.
morv_actions::Resource place_resource_at(std::string_view address, std::string label) {
    auto r = morv_actions::Resource::make(std::string(address), "files.place", std::move(label));
    add_payload_action(r, "open", "Open", kView, "files.open", std::string(address),
                       ContractProfile::View);
    return r;
}

// When the account is disabled, every action that creates, browses, downloads, renames or deletes
// carries the account_disabled reason; the details and sign-in help actions stay available. The
// create-folder and browse actions are long-running.
morv_actions::Resource remote_account_resource(const PublishedAccount& account,
                                               const std::vector<RemoteEntry>* listing) {
    const std::string& id = account.account_id;
    const std::optional<Unavailability> disabled =
        account.disabled ? std::optional(account_disabled()) : std::nullopt;
    auto r = morv_actions::Resource::make(remote_account_address(id), "files.remote-account",
                                          account.label);
    add_payload_action(r, "open-remote-account", "Show connection details", kView,
                       "files.remote-account", nlohmann::json::array({"details", id}),
                       ContractProfile::View);
    r.actions.push_back(long_running(with_profile(
        morv_actions::action_spec_with_text_input(
            "create-folder", "Create remote folder", "Folder name", "New Folder", kEffect,
            "files.remote-dav",
            [id](std::string_view name) { return remote_create_folder_payload(id, name); }),
        ContractProfile::Effect, disabled)));
    if (auto* spec = add_payload_action(r, "browse", "Browse remote files", kEffect,
                                        "files.remote-dav", nlohmann::json::array({"browse", id}),
                                        ContractProfile::Read, disabled)) {
        *spec = long_running(std::move(*spec));
    }
    add_payload_action(r, "reauthenticate", "How to sign in again", kView, "files.remote-account",
                       nlohmann::json::array({"reauthenticate", id}), ContractProfile::View);

    // A null listing returns only the account's own actions; an empty listing gives the account
    // with no children.
    if (listing == nullptr) {
        return r;
    }
    for (const auto& entry : *listing) {
        auto child = morv_actions::Resource::make(remote_entry_address(id, entry.href),
                                                  "files.remote-entry", entry.name);
        // href names the remote entry within the account; it goes into the child's address and
        // into each of its payloads.
        const std::string& href = entry.href;
        add_payload_action(child, "download", "Download to this folder", kEffect,
                           "files.remote-dav", nlohmann::json::array({"download", id, href}),
                           ContractProfile::RepeatableEffect, disabled);
        // id and href are captured by value because the lambda outlives this iteration of the
        // loop.
        child.actions.push_back(long_running(with_profile(
            morv_actions::action_spec_with_text_input(
                "rename", "Rename", "New name", entry.name, kEffect, "files.remote-dav",
                [id, href](std::string_view name) {
                    return remote_rename_payload(id, href, name);
                }),
            ContractProfile::Effect, disabled)));
        // The Destructive profile both asks before running and marks the spec destructive.
        add_payload_action(child, "delete", "Delete remote file", kEffect, "files.remote-dav",
                           nlohmann::json::array({"delete", id, href}),
                           ContractProfile::Destructive, disabled);
        // Every child action ends up long-running: rename already is, and download and delete are
        // wrapped here. The check keeps rename from being wrapped a second time.
        for (auto& spec : child.actions) {
            if (!spec.is_long_running()) {
                spec = long_running(std::move(spec));
            }
        }
        r.children.push_back(std::move(child));
    }
    return r;
}

} // namespace file_explorer::actions
