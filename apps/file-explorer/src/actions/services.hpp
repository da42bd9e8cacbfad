#pragma once
// The services the published actions reach beyond the root widget's own state: the nearby-send
// client, the remote accounts with their worker and details dialog, and the collaborative
// records that the records search indexed. The window serves every one of them from its own
// parts (its nearby client, the accounts file, its details panel, its record search); a member
// set here replaces the window's own part, so a test can stand in for a service the machine
// does not offer.
#include "actions/resource_state.hpp"
#include "actions/resource_tree.hpp"
#include "jobs/outcomes.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace file_explorer::actions {

// Runs one remote file operation (on a worker thread): the account id, the operation's
// arguments (the name first) and the folder a download goes to.
using RemoteWorker = std::function<jobs::RemoteDavOutcome(
    const std::string& account_id, const std::vector<std::string>& arguments,
    const std::filesystem::path& current_folder)>;

// What the nearby-send client currently lists.
struct NearbyLists {
    std::vector<PublishedTransfer> transfers;
    std::vector<PublishedDestination> destinations;
    std::vector<PublishedDevice> devices;
};

// A request handed to the nearby-send client's queue.
struct NearbySendRequest {
    std::filesystem::path file;
    Id16 device_id{};
};
struct NearbyDecideRequest {
    Id16 transfer_id{};
    std::optional<Id16> destination_id; // none: decline
    bool remember = false;
};
struct NearbyRetryRequest {
    Id16 transfer_id{};
};
struct NearbyCancelRequest {
    Id16 transfer_id{};
};
using NearbyRequest =
    std::variant<NearbySendRequest, NearbyDecideRequest, NearbyRetryRequest, NearbyCancelRequest>;

struct PublishedServices {
    std::function<NearbyLists()> nearby;
    // Queues a request for the nearby-send host; the failure text when it cannot.
    std::function<std::expected<void, std::string>(const NearbyRequest&)> queue_nearby;
    std::function<std::vector<PublishedAccount>()> remote_accounts;
    RemoteWorker remote_worker;
    // Opens the account's details dialog, with the sign-in hint or without.
    std::function<void(const PublishedAccount&, bool sign_in_hint)> show_account_details;
    // The path of the indexed record at a record address; none while the record is not
    // indexed (or no index exists yet).
    std::function<std::optional<std::filesystem::path>(std::string_view record_address)>
        record_path;
    RecordResourceLookup record_resource;
};

} // namespace file_explorer::actions
