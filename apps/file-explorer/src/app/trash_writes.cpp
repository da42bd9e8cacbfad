// Where a write lands relative to the trash folders, and what becomes of it.
#include "app/trash_writes.hpp"

#include <algorithm>

namespace file_explorer {
namespace fs = std::filesystem;
using Spot = fileops::TrashSpot;

namespace {

// What has a record (or keeps the records) stays where it is until it is restored.
bool keeps_records(Spot spot) {
    // Only the "files" folder, a trashed item and the records count; something inside a trashed
    // folder, or outside any trash, has no record of its own.
    return spot == Spot::Files || spot == Spot::Item || spot == Spot::Bookkeeping;
}

} // namespace

// A new TrashSpots is built on each call, so the executor judges against the trash folders as they
// are now, not as they were when the folder was loaded.
TrashWriteVerdict judge_trash_write(TrashWriteKind kind, const fs::path& destination,
                                    const std::vector<fs::path>& sources) {
    const fileops::TrashSpots spots;
    return judge_trash_write(kind, destination, sources, spots);
}

TrashWriteVerdict judge_trash_write(TrashWriteKind kind, const fs::path& destination,
                                    const std::vector<fs::path>& sources,
                                    const fileops::TrashSpots& spots) {
    // The sources are checked in order, and any item with a record ends the loop with ItemsStay.
    // For sources {an item outside, an item inside a trashed folder} nothing stays, but one is
    // InsideItem, so the answer is NoRenames.
    if (kind == TrashWriteKind::Rename) {
        bool inside = false;
        for (const auto& item : sources) {
            const Spot spot = spots.of_item(item);
            if (keeps_records(spot)) {
                return TrashWriteVerdict::ItemsStay;
            }
            inside = inside || spot == Spot::InsideItem;
        }
        return inside ? TrashWriteVerdict::NoRenames : TrashWriteVerdict::Allowed;
    }
    if (kind == TrashWriteKind::Take) {
        // The content of a trashed folder may be taken out; a trashed item only by Restore.
        const bool stays = std::ranges::any_of(
            sources, [&](const fs::path& item) { return keeps_records(spots.of_item(item)); });
        return stays ? TrashWriteVerdict::ItemsStay : TrashWriteVerdict::Allowed;
    }
    // Copy and Create skip the move checks and reach the last line: Allowed outside any trash,
    // NoNewItems anywhere in one.
    const Spot into = spots.of_folder(destination);
    if (kind == TrashWriteKind::Move) {
        for (const auto& item : sources) {
            const Spot from = spots.of_item(item);
            // The content of a trashed folder may be taken out, not moved about in the trash.
            if (keeps_records(from) || (from == Spot::InsideItem && into != Spot::Outside)) {
                return TrashWriteVerdict::ItemsStay;
            }
        }
        if (into == Spot::Files) {
            return TrashWriteVerdict::TrashInstead;
        }
        // The trash root, its records and a trashed folder all land here.
        if (into != Spot::Outside) {
            return TrashWriteVerdict::MoveInside;
        }
    }
    return into == Spot::Outside ? TrashWriteVerdict::Allowed : TrashWriteVerdict::NoNewItems;
}

bool any_in_a_trash(const std::vector<fs::path>& items, const fileops::TrashSpots& spots) {
    return std::ranges::any_of(
        items, [&](const fs::path& item) { return spots.of_item(item) != Spot::Outside; });
}

TrashRefusalText trash_refusal_text(TrashWriteVerdict verdict) {
    switch (verdict) {
    case TrashWriteVerdict::ItemsStay:
        return {"files-trash-items-stay",
                "items in the Trash can only be taken out by restoring them",
                "Items in the Trash can only be taken out by restoring them"};
    case TrashWriteVerdict::MoveInside:
        return {"files-trash-move-inside",
                "items can't be moved into the Trash's folders; use Move to Trash",
                "Items can't be moved into the Trash's folders; use Move to Trash"};
    case TrashWriteVerdict::NoRenames:
        return {"files-trash-no-renames",
                "items inside a folder in the Trash can't be renamed; move them out first",
                "Items inside a folder in the Trash can't be renamed; move them out first"};
    // These share the final return, so a non-refusing verdict gets NoNewItems's texts.
    case TrashWriteVerdict::NoNewItems:
    case TrashWriteVerdict::Allowed:
    case TrashWriteVerdict::TrashInstead:
        break;
    }
    return {"files-trash-no-new-items",
            "items can only be moved to the Trash, not copied or created there",
            "Items can only be moved to the Trash, not copied or created there"};
}

} // namespace file_explorer
