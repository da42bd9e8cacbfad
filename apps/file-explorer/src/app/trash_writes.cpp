// Where a write lands relative to the user's trash folders, and what becomes of it.
#include "app/trash_writes.hpp"
#include "fileops/fileops.hpp"

#include <morv_base/path_components.hpp>

#include <algorithm>

namespace file_explorer {
namespace fs = std::filesystem;

namespace {

// The path with every link along it resolved as far as it exists; as given when it cannot be.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : out;
}

} // namespace

TrashFolders TrashFolders::of_user() {
    std::vector<fs::path> roots;
    if (auto home = fileops::trash_files_dir()) {
        roots.push_back(morv_base::parent_path(*home));
    }
    for (const auto& files : fileops::volume_trash_files_dirs()) {
        roots.push_back(morv_base::parent_path(files));
    }
    return TrashFolders(roots);
}

TrashFolders TrashFolders::holding(const fs::path& path) {
    std::vector<fs::path> roots;
    if (auto root = fileops::trash_folder_of(path)) {
        roots.push_back(std::move(*root));
    }
    return TrashFolders(roots);
}

TrashFolders::TrashFolders(const std::vector<fs::path>& roots) {
    for (const auto& root : roots) {
        if (!root.empty()) {
            roots_.push_back(resolved(root));
        }
    }
}

TrashFolders::Spot TrashFolders::destination_spot(const fs::path& folder) const {
    return spot_of_resolved(resolved(folder));
}

TrashFolders::Spot TrashFolders::item_spot(const fs::path& item) const {
    const std::string name = morv_base::last_component(item.native());
    const fs::path parent = morv_base::parent_path(item);
    if (name.empty() || name == ".." || parent.empty()) {
        return spot_of_resolved(resolved(item));
    }
    return spot_of_resolved(resolved(parent) / name);
}

TrashFolders::Spot TrashFolders::spot_of_resolved(const fs::path& path) const {
    const auto parts = morv_base::path_components(path.native());
    for (const auto& root : roots_) {
        if (!morv_base::is_same_or_under(path, root)) {
            continue;
        }
        const size_t depth = morv_base::path_components(root.native()).size();
        const size_t below = parts.size() - depth;
        if (below == 0 || parts[depth] != "files") {
            return Spot::Bookkeeping;
        }
        return below == 1 ? Spot::Files : below == 2 ? Spot::Item : Spot::InsideItem;
    }
    return Spot::Outside;
}

TrashWriteVerdict judge_trash_write(const TrashFolders& trash, TrashWriteKind kind,
                                    const fs::path& destination,
                                    const std::vector<fs::path>& sources) {
    using Spot = TrashFolders::Spot;
    // What has a record (or keeps the records) stays where it is until it is restored.
    const auto keeps_records = [](Spot spot) {
        return spot == Spot::Files || spot == Spot::Item || spot == Spot::Bookkeeping;
    };
    if (kind == TrashWriteKind::Rename) {
        const bool stays = std::ranges::any_of(
            sources, [&](const fs::path& item) { return keeps_records(trash.item_spot(item)); });
        return stays ? TrashWriteVerdict::ItemsStay : TrashWriteVerdict::Allowed;
    }
    const Spot into = trash.destination_spot(destination);
    if (kind == TrashWriteKind::Move) {
        for (const auto& item : sources) {
            const Spot from = trash.item_spot(item);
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
