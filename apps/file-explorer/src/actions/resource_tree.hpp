#pragma once
// The root widget's published resources as one tree, and the lookup of one resource by its
// address. The tree is the folder resource with, in order, its nearby transfers, the retry
// button's resources (while a load error shows), the templates, the places, the remote accounts
// (each with its browsed remote entries) and the first 128 listed entries. The lookup reaches
// every listed entry, however many there are.
#include "actions/entry_descriptions.hpp"
#include "actions/resource_state.hpp"

#include <morv_actions/actions.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::actions {

// How many listed entries the tree publishes.
inline constexpr size_t kPublishedEntryLimit = 128;

std::vector<morv_actions::Resource> published_resources(const ResourceState& state);

// The resource of a collaborative record at an address, from the records search provider.
using RecordResourceLookup =
    std::function<std::optional<morv_actions::Resource>(std::string_view address)>;

// The resource at `address`: the current folder, a listed entry, a place, a collaborative
// record, a remote account, or one of the retry button's resources, in that order of trying.
// Templates, remote entries and nearby transfers are reached only through the tree.
std::optional<morv_actions::Resource>
published_resource_for(const ResourceState& state, std::string_view address,
                       const RecordResourceLookup& records = {});

// The description (describe_resources) of the resource published_resource_for finds at
// `address`, or none; a listed entry's from the pieces `entries` keeps for its shape.
std::optional<std::string> describe_published_resource(const ResourceState& state,
                                                       std::string_view address,
                                                       const RecordResourceLookup& records,
                                                       EntryDescriptions& entries);

// The remote account's resource as the remote-accounts search provider hands it out: only its
// "open-remote-account" action.
morv_actions::Resource remote_account_lookup_resource(const PublishedAccount& account);

} // namespace file_explorer::actions
