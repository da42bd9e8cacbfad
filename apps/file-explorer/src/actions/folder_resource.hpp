#pragma once
// The folder resource: what can be done with the current folder (refresh, the folder commands,
// the favourite toggle, new folder, paste, undo of the last trash move, emptying the trash),
// with one child resource per nearby transfer the user can act on. An action that cannot run
// now is still published, carrying the reason.
#include "actions/contracts.hpp"
#include "actions/resource_state.hpp"

#include <morv_actions/actions.hpp>

#include <nlohmann/json.hpp>

namespace file_explorer::actions {

morv_actions::Resource build_folder_resource(const ResourceState& state);

// The nearby-transfer resources that have at least one action, in transfer order.
std::vector<morv_actions::Resource> nearby_transfer_resources(const ResourceState& state);

// Whether the path is a folder, following symbolic links.
bool is_directory_path(const std::filesystem::path& path);

// The spec of an action whose payload is fixed at build time. Payloads built here are texts
// and ids the window made itself; one that cannot be serialized leaves the action out rather
// than failing the whole resource. Returns the added spec, or nullptr when it was left out.
morv_actions::ActionSpec* add_payload_action(morv_actions::Resource& resource, std::string name,
                                             std::string title, OperationType type,
                                             std::string target, const nlohmann::json& payload,
                                             std::optional<ContractProfile> profile,
                                             std::optional<Unavailability> unavailable = {});

} // namespace file_explorer::actions
