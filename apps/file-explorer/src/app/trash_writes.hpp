#pragma once
// Commands that put items somewhere, seen from the trash folders. An item in a trash's "files"
// folder is only restorable with its record in "info", so nothing may land there without one,
// and nothing that has a record may leave except by being restored: a move into a "files"
// folder becomes a proper trashing, a copy or a new item there is refused, a trashed item (or
// the trash's own folders) is never moved, cut or renamed, and what a trashed folder holds is
// not renamed in place. Where a path lies is asked of the trash itself (fileops::TrashSpot),
// which knows a trash folder however it is reached. The executor judges a command as it runs;
// the menus, the toolbar and the published resources judge the same command beforehand, so
// that what they offer is what runs.
#include "commands/command.hpp"
#include "fileops/fileops.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace file_explorer {

enum class TrashWriteKind : uint8_t {
    Copy,   // copies of the items land in the destination
    Move,   // the items themselves go to the destination
    Create, // a new item is made in the destination
    Rename, // the items get a new name where they are
    Take,   // the items are cut, to be moved elsewhere later (no destination yet)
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

// A command that puts items somewhere: what it does, where (ignored for a rename or a cut),
// with which items, and for whom.
struct TrashWrite {
    TrashWriteKind kind = TrashWriteKind::Create;
    std::filesystem::path destination;
    std::vector<std::filesystem::path> sources;
    commands::AskedBy asked_by = commands::AskedBy::Window;
};

// What becomes of a command that does `kind` with the items `sources` into the folder
// `destination`, the places found by `spots` (by a fresh look at the trash folders without).
TrashWriteVerdict judge_trash_write(TrashWriteKind kind, const std::filesystem::path& destination,
                                    const std::vector<std::filesystem::path>& sources);
TrashWriteVerdict judge_trash_write(TrashWriteKind kind, const std::filesystem::path& destination,
                                    const std::vector<std::filesystem::path>& sources,
                                    const fileops::TrashSpots& spots);

// Whether a command so judged runs (as it is, or by trashing its items).
constexpr bool trash_write_runs(TrashWriteVerdict verdict) {
    return verdict == TrashWriteVerdict::Allowed || verdict == TrashWriteVerdict::TrashInstead;
}

// Whether any of the items lies in a trash folder (or is one of its own folders): Move to Trash
// refuses it there (fileops::move_to_trash).
bool any_in_a_trash(const std::vector<std::filesystem::path>& items,
                    const fileops::TrashSpots& spots);

// How a refusal is told: the status line's message, the English answer another program gets,
// and the English reason an action is published unavailable with while it would be refused.
struct TrashRefusalText {
    std::string_view message_id;
    std::string_view answer;
    std::string_view reason;
};
// The texts of a refusing verdict (Allowed and TrashInstead have none: NoNewItems's are given).
TrashRefusalText trash_refusal_text(TrashWriteVerdict verdict);
// The reason Move to Trash is published unavailable for an item in a trash folder.
inline constexpr std::string_view kInTrashAlreadyReason =
    "Items in a trash folder can't be moved to the Trash";

} // namespace file_explorer
