// Composing the published tree and resolving an address to one resource.
#include "actions/resource_tree.hpp"

#include "actions/entry_resources.hpp"
#include "actions/folder_resource.hpp"

#include <morv_actions/describe.hpp>

namespace file_explorer::actions {

// The folder resource is built first and its children already hold the nearby transfers, so
// everything below is appended after them; the order of these loops is the order consumers see in
// the tree.
std::vector<morv_actions::Resource> published_resources(const ResourceState& state) {
    morv_actions::Resource folder = build_folder_resource(state);
    auto& children = folder.children; // the nearby transfers come first
    // The retry resources are copied in as they are, and published_resource_for finds these same
    // objects by address.
    for (const auto& r : state.retry_resources) {
        children.push_back(r);
    }
    // Templates are skipped in the trash, where nothing can be made, and when `templates` is unset
    // because no templates folder exists.
    if (!state.in_trash && state.templates) {
        for (const auto& t : *state.templates) {
            children.push_back(template_resource(state, t));
        }
    }
    for (const auto& place : state.favourites) {
        children.push_back(place_resource(place));
    }
    for (const auto& account : state.accounts) {
        // An account that has not been browsed yet gets a null listing, so its resource carries no
        // remote entries.
        auto listing = state.remote_listings.find(account.account_id);
        children.push_back(remote_account_resource(
            account, listing == state.remote_listings.end() ? nullptr : &listing->second));
    }
    // Only the first kPublishedEntryLimit entries go into the tree: a listing of 500 entries
    // publishes rows 0 to 127, while find_entry_row in the lookup still reaches rows 128 to 499.
    const size_t count = std::min(state.entries->size(), kPublishedEntryLimit);
    for (size_t i = 0; i < count; ++i) {
        children.push_back(entry_resource(state, (*state.entries)[i], EntryVariant::Tree));
    }
    // The whole tree hangs from the one folder resource, so the result always holds exactly one
    // element.
    std::vector<morv_actions::Resource> out;
    out.push_back(std::move(folder));
    return out;
}

std::optional<std::string> describe_published_resource(const ResourceState& state,
                                                       std::string_view address,
                                                       const RecordResourceLookup& records,
                                                       EntryDescriptions& entries) {
    // The same order of trying as published_resource_for: the folder, then the entries.
    if (address != folder_address(state.current_folder)) {
        // The folder address is excluded first, so the folder itself is never described as a
        // listed entry. A listed entry's description comes from `entries`, not from building its
        // full resource.
        if (const auto row = find_entry_row(*state.entries, address)) {
            return entries.describe(state, (*state.entries)[*row]);
        }
    }
    // Every other address is resolved by the full lookup, and the single resource found is
    // described on its own.
    auto found = published_resource_for(state, address, records);
    if (!found) {
        return std::nullopt;
    }
    return morv_actions::describe_resources({*found});
}

morv_actions::Resource remote_account_lookup_resource(const PublishedAccount& account) {
    // The resource is built with no remote listing, so it has no child entries. Every action
    // except "open-remote-account" is then removed.
    morv_actions::Resource full = remote_account_resource(account, nullptr);
    std::erase_if(full.actions, [](const morv_actions::ActionSpec& spec) {
        return spec.name != "open-remote-account";
    });
    return full;
}

std::optional<morv_actions::Resource> published_resource_for(const ResourceState& state,
                                                             std::string_view address,
                                                             const RecordResourceLookup& records) {
    // The current folder is tried before the entries, so an entry that shares the folder's address
    // is never returned here.
    if (address == folder_address(state.current_folder)) {
        return build_folder_resource(state);
    }
    if (const auto row = find_entry_row(*state.entries, address)) {
        return entry_resource(state, (*state.entries)[*row], EntryVariant::Lookup);
    }
    for (const auto& place : state.favourites) {
        if (place_address(place.path) == address) {
            return place_resource(place);
        }
    }
    // The records lookup is optional. An empty std::function is not called, and records are tried
    // before the remote accounts.
    if (records) {
        if (auto record = records(address)) {
            return record;
        }
    }
    for (const auto& account : state.accounts) {
        if (remote_account_address(account.account_id) == address) {
            return remote_account_lookup_resource(account);
        }
    }
    // A retry resource is returned as a copy of the one held in the state.
    for (const auto& r : state.retry_resources) {
        if (r.address == address) {
            return r;
        }
    }
    return std::nullopt;
}

} // namespace file_explorer::actions
