#pragma once
// What the resource builders read: a plain view of the root widget's state at the moment the
// toolkit asks for resources. The root fills it; the builders never keep it, so every request
// sees the state as it is then.
#include "actions/addresses.hpp"
#include "folder/folder_state.hpp"
#include "folder/listing.hpp"
#include "jobs/outcomes.hpp"

#include <morv_actions/actions.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace file_explorer::actions {

struct PublishedFavourite {
    std::string label;
    std::filesystem::path path;
};

// A nearby transfer the user can act on: its state code is 0 or 1 while it awaits a decision,
// 2 queued, 3 sending, 4 completed, 5 failed, 6 cancelled.
struct PublishedTransfer {
    std::string title;
    Id16 id{};
    bool decision_pending = false;
    uint8_t state = 0;
};

struct PublishedDestination {
    std::string label;
    Id16 id{};
};

struct PublishedDevice {
    std::string label;
    Id16 id{};
    bool can_receive = false;
    bool operator==(const PublishedDevice&) const = default;
};

// A usable remote account as the resources need it.
struct PublishedAccount {
    std::string account_id;
    std::string label;
    bool disabled = false;
};

// Why the trash folders refuse an entry's writes (its command is judged as the executor's
// trash guard judges it); none: it runs.
struct EntryRefusals {
    std::optional<morv_actions::Unavailability> rename;
    std::optional<morv_actions::Unavailability> cut;
    std::optional<morv_actions::Unavailability> trash;
    bool operator==(const EntryRefusals&) const = default;
};

struct ResourceState {
    std::filesystem::path current_folder;
    // The folder's listing as the window holds it, shared rather than copied.
    folder::ListingSnapshot entries = std::make_shared<const folder::Listing>();
    bool in_trash = false;
    std::vector<PublishedFavourite> favourites;
    // Why nothing can be made in the current folder (it lies in a trash folder): new-folder, the
    // templates' create, and compress and extract of the entries; none: it can.
    std::optional<morv_actions::Unavailability> new_items_refused;
    // Why the clipboard's items can't be pasted here; none: they can (or it is empty).
    std::optional<morv_actions::Unavailability> paste_refused;
    // What the trash refuses of each entry's own writes; unset: nothing.
    std::function<EntryRefusals(const folder::FileEntry&)> entry_refusals;
    bool clipboard_empty = true;
    bool has_undo_record = false;
    // The templates in menu order; none when there is no templates folder.
    std::optional<std::vector<std::filesystem::path>> templates;
    std::vector<PublishedTransfer> transfers;
    std::vector<PublishedDestination> destinations;
    std::vector<PublishedDevice> devices;
    std::vector<PublishedAccount> accounts;
    // The last browse of each account, by account id.
    std::map<std::string, std::vector<jobs::RemoteEntry>> remote_listings;
    // The retry button's resources, present only while a folder load error is shown.
    std::vector<morv_actions::Resource> retry_resources;
};

} // namespace file_explorer::actions
