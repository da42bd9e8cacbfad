#pragma once
// Commands that put items somewhere, seen from the trash folders. An item in a trash's "files"
// folder is only restorable with its record in "info", so nothing may land there without one,
// and nothing that has a record may leave except by being restored: a move into a "files"
// folder becomes a proper trashing, a copy or a new item there is refused, a trashed item (or
// the trash's own folders) is never moved or renamed, and what a trashed folder holds is not
// renamed in place. Where a path lies is asked of the trash itself (fileops::TrashSpot), which
// knows a trash folder however it is reached.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace file_explorer {

enum class TrashWriteKind : uint8_t {
    Copy,   // copies of the items land in the destination
    Move,   // the items themselves go to the destination
    Create, // a new item is made in the destination
    Rename, // the items get a new name where they are
};

enum class TrashWriteVerdict : uint8_t {
    Allowed,      // nothing in it touches a trash folder's bookkeeping
    TrashInstead, // a move into a trash's "files" folder: trash the items properly
    NoNewItems,   // a copy or a new item would land in a trash folder without its record
    MoveInside,   // a move into a trash folder other than its "files" folder (its root, its
                  // records, a trashed folder): only Move to Trash puts items there
    ItemsStay,    // a trashed item would leave "files" (or move within the trash) unrestored
    NoRenames,    // an item inside a trashed folder would be renamed: the trash keeps what it
                  // holds as it was trashed (it may be taken out)
};

// What becomes of a command that does `kind` with the items `sources` into the folder
// `destination` (ignored for a rename).
TrashWriteVerdict judge_trash_write(TrashWriteKind kind, const std::filesystem::path& destination,
                                    const std::vector<std::filesystem::path>& sources);

} // namespace file_explorer
