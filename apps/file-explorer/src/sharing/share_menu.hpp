#pragma once
// The sharing items of a file's context menu: share with each trusted person who has
// certified devices, the named and link share composers with their permission, expiry and
// use choices, the one-time link, and one revoke item per grant still in force. The menu
// builder turns each item's share command into the window's command.
#include "folder/listing.hpp"
#include "identities/identities.hpp"
#include "sharing/share_commands.hpp"

#include <string>
#include <vector>

namespace file_explorer::sharing {

struct ShareMenuItem {
    std::string label;
    ShareCommand command;
};

// The share items for a file (not a folder) that has a record id, when the share service is
// reachable (`service_available`); empty otherwise.
std::vector<ShareMenuItem> share_menu_items(const FileEntry& entry, bool service_available,
                                            const IdentityDirectory& identities);

// One revoke item per grant of the file's share record that is not revoked and whose id is a
// UUID, in record order; empty without the share service or a record.
std::vector<ShareMenuItem> revoke_menu_items(const FileEntry& entry, bool service_available,
                                             const IdentityDirectory& identities);

} // namespace file_explorer::sharing
