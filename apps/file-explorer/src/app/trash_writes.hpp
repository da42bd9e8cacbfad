#pragma once
// Commands that put items somewhere, seen from the user's trash folders. An item in a trash's
// "files" folder is only restorable with its record in "info", so nothing may land there
// without one, and nothing that has a record may leave except by being restored: a move into
// a "files" folder becomes a proper trashing, a copy or a new item there is refused, and a
// trashed item (or the trash's own folders) is never moved or renamed.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace file_explorer {

// The user's trash folders (each holding "files" and "info"), with links resolved, so that a
// path reached through a link is still seen as inside.
class TrashFolders {
public:
    // The home trash and the per-volume trash folders of the mounted volumes.
    static TrashFolders of_user();
    // The one trash folder of the user that `path` is or lies in, recognised by what it is
    // (its layout and identity), not by how the path spells it; none for any other path.
    static TrashFolders holding(const std::filesystem::path& path);
    explicit TrashFolders(const std::vector<std::filesystem::path>& roots);

    enum class Spot : uint8_t {
        Outside,     // in none of the trash folders
        Files,       // a trash's "files" folder itself
        Item,        // directly in a "files" folder: a trashed item, which has a record
        InsideItem,  // further down, inside a trashed folder
        Bookkeeping, // the trash folder itself, its "info" folder, or anything else in it
    };
    // Where a folder that receives items is: links are followed to the end.
    Spot destination_spot(const std::filesystem::path& folder) const;
    // Where an item is: a link is the item itself, only the folders above it are followed.
    Spot item_spot(const std::filesystem::path& item) const;

private:
    Spot spot_of_resolved(const std::filesystem::path& path) const;
    std::vector<std::filesystem::path> roots_;
};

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
};

// What becomes of a command that does `kind` with the items `sources` into the folder
// `destination` (ignored for a rename).
TrashWriteVerdict judge_trash_write(const TrashFolders& trash, TrashWriteKind kind,
                                    const std::filesystem::path& destination,
                                    const std::vector<std::filesystem::path>& sources);

} // namespace file_explorer
