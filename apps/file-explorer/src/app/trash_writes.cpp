// Where a write lands relative to the trash folders, and what becomes of it.
#include "app/trash_writes.hpp"
#include "fileops/fileops.hpp"

#include <algorithm>

namespace file_explorer {
namespace fs = std::filesystem;
using Spot = fileops::TrashSpot;

TrashWriteVerdict judge_trash_write(TrashWriteKind kind, const fs::path& destination,
                                    const std::vector<fs::path>& sources) {
    const fileops::TrashSpots spots;
    // What has a record (or keeps the records) stays where it is until it is restored.
    const auto keeps_records = [](Spot spot) {
        return spot == Spot::Files || spot == Spot::Item || spot == Spot::Bookkeeping;
    };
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
        if (into != Spot::Outside) {
            return TrashWriteVerdict::MoveInside;
        }
    }
    return into == Spot::Outside ? TrashWriteVerdict::Allowed : TrashWriteVerdict::NoNewItems;
}

} // namespace file_explorer
