#pragma once
// The resources of listed entries, templates, places, remote accounts and their browsed remote
// entries. Every builder reads the state it is given and nothing else; conditions that prevent
// an action either leave it out (trash, availability, nearby) or attach the reason it cannot run
// now (templates, remote accounts and entries).
#include "actions/contracts.hpp"
#include "actions/resource_state.hpp"

#include <morv_actions/actions.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::actions {

// Which request an entry resource answers: the whole tree (with compress and extract) or the
// lookup of one address (with the nearby send actions).
enum class EntryVariant : uint8_t { Tree, Lookup };

morv_actions::Resource entry_resource(const ResourceState& state, const folder::FileEntry& entry,
                                      EntryVariant variant);
morv_actions::Resource template_resource(const ResourceState& state,
                                         const std::filesystem::path& template_path);
// The template a published template address names, looked up in the Templates folder as it
// is now; refused with the text an invoker hears when the folder or the template is gone.
std::expected<std::filesystem::path, std::string> find_template(std::string_view address);
morv_actions::Resource place_resource(const PublishedFavourite& place);
// The place resource at a published place address, with the place's label.
morv_actions::Resource place_resource_at(std::string_view address, std::string label);
// The account's resource, with its remote entries as children when `listing` is given.
morv_actions::Resource remote_account_resource(const PublishedAccount& account,
                                               const std::vector<jobs::RemoteEntry>* listing);

// The availability actions an entry's resource carries beside "availability", as bits; none
// when the entry has no availability.
enum AvailabilityAction : uint8_t {
    kKeepOffline = 1,
    kAutomaticStorage = 2,
    kFreeLocalSpace = 4,
    kRetryDownload = 8,
};
std::optional<uint8_t> availability_actions_of(const folder::FileEntry& entry);

// Appends one availability command (profile effect) to the spec list.
void availability_action_spec(std::vector<morv_actions::ActionSpec>& specs, std::string action_id,
                              std::string title, std::string_view word,
                              std::string_view entry_address);

// The text-input encoders of the typed actions: each stamps its result with the operation type
// of its spec through the action library's rule.
std::expected<morv_actions::EncodedAction, std::string> new_folder_payload(std::string_view name);
std::expected<morv_actions::EncodedAction, std::string>
rename_payload(std::string_view entry_address, std::string_view name);
std::expected<morv_actions::EncodedAction, std::string>
remote_create_folder_payload(std::string_view account_id, std::string_view name);
std::expected<morv_actions::EncodedAction, std::string>
remote_rename_payload(std::string_view account_id, std::string_view href, std::string_view name);

} // namespace file_explorer::actions
