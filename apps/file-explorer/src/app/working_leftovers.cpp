// Recovery of dead working items, started from a folder's listing.
#include "app/working_leftovers.hpp"

#include "archive/leftovers.hpp"
#include "fileops/transfer_recovery.hpp"

namespace file_explorer {
using folder::Listing;

bool recover_listed_working_items(const std::filesystem::path& folder, const Listing& listing) {
    bool transfers = false;
    bool archives = false;
    // The scan stops as soon as both kinds have been seen, and only names that start with a dot
    // are tested, so a folder of ordinary names costs one character check per row.
    for (size_t row = 0; row < listing.size() && !(transfers && archives); ++row) {
        const std::string_view name = listing.raw_name(row);
        if (name.empty() || name.front() != '.') {
            continue;
        }
        transfers = transfers || fileops::is_transfer_working_name(name);
        archives = archives || archive::parse_leftover_name(name).has_value();
    }
    bool changed = false;
    if (transfers) {
        const auto report = fileops::recover_interrupted_transfers(folder);
        changed = report.placed + report.restored + report.removed > 0;
    }
    if (archives) {
        // The removal sits on the left of the || so that it runs even when the transfer recovery
        // has already changed the folder.
        changed = archive::remove_dead_archive_leftovers(folder) > 0 || changed;
    }
    return changed;
}

} // namespace file_explorer
