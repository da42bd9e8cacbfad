// The trash layout on a path's place in its file system: the mount that shows the path says
// which folder of the file system it is, and every mount of that file system is a top from
// which "$top/.Trash-<uid>" and "$top/.Trash/<uid>" are looked for.
#include "fileops/trash_layout.hpp"

#include "fileops/trash_roots.hpp"

#include <morv_base/path_components.hpp>

#include <algorithm>
#include <unistd.h>

namespace file_explorer::fileops::detail {

namespace {

using Names = std::vector<std::string>;

// The names of an absolute path, without its leading "/".
Names names_of(const Path& path) {
    Names names = morv_base::path_components(path.native());
    if (!names.empty() && names.front() == "/") {
        names.erase(names.begin());
    }
    return names;
}

bool starts_with(const Names& names, const Names& prefix) {
    return names.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), names.begin());
}

Names after(const Names& names, size_t count) {
    return Names(names.begin() + static_cast<std::ptrdiff_t>(std::min(count, names.size())),
                 names.end());
}

Path joined(Path base, const Names& names, size_t count) {
    for (size_t i = 0; i < count && i < names.size(); ++i) {
        base /= names[i];
    }
    return base;
}

bool is_uid(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The mount that shows `path`: the nearest one at the path or above it; of two on the same
// folder, the later in the table (mounted over the other). The table's order is not the order
// of the folders: a volume's top may come after the mounts inside it.
std::optional<size_t> mount_showing(const std::vector<Mount>& mounts, const Path& path) {
    std::optional<size_t> found;
    size_t depth = 0;
    for (size_t i = 0; i < mounts.size(); ++i) {
        if (!morv_base::is_same_or_under(path, mounts[i].point)) {
            continue;
        }
        const size_t here = morv_base::path_components(mounts[i].point.native()).size();
        if (!found || here >= depth) {
            found = i;
            depth = here;
        }
    }
    return found;
}

// The path's place in the file system of the mount that shows it.
Names place_in_fs(const Mount& mount, const Path& path) {
    Names place = names_of(mount.root);
    const Names below = after(names_of(path), names_of(mount.point).size());
    place.insert(place.end(), below.begin(), below.end());
    return place;
}

// The first ".local/share/Trash" among the names: someone's home trash.
std::optional<size_t> home_trash_in(const Names& names) {
    for (size_t i = 0; i + 2 < names.size(); ++i) {
        if (names[i] == ".local" && names[i + 1] == "share" && names[i + 2] == "Trash") {
            return i + 3;
        }
    }
    return std::nullopt;
}

} // namespace

TrashSpot spot_of(const TrashLayoutPlace& place) {
    if (place.shared || place.below.empty() || place.below.front() != "files") {
        return TrashSpot::Bookkeeping;
    }
    switch (place.below.size()) {
    case 1:
        return TrashSpot::Files;
    case 2:
        return TrashSpot::Item;
    default:
        return TrashSpot::InsideItem;
    }
}

TrashLayout::TrashLayout() : mounts_(mounted_volumes()), uid_(std::to_string(::getuid())) {
    home_ = home_trash_root();
    if (!home_) {
        return;
    }
    std::error_code code;
    Path resolved = std::filesystem::weakly_canonical(*home_, code);
    if (code || !resolved.is_absolute()) {
        return;
    }
    home_resolved_ = resolved;
    home_mount_ = mount_showing(mounts_, resolved);
    if (home_mount_) {
        home_in_fs_ = place_in_fs(mounts_[*home_mount_], resolved);
    }
}

std::optional<TrashLayoutPlace> TrashLayout::volume_place(const Path& top, Names rel) const {
    if (rel.empty()) {
        return std::nullopt;
    }
    TrashLayoutPlace place;
    const std::string& first = rel.front();
    if (first.starts_with(".Trash-") && is_uid(std::string_view(first).substr(7))) {
        place.root = {top / first, top};
        place.users_own = first.substr(7) == uid_;
        place.below = after(rel, 1);
        return place;
    }
    if (first != ".Trash") {
        return std::nullopt;
    }
    if (rel.size() >= 2 && is_uid(rel[1])) {
        place.root = {top / first / rel[1], top};
        place.users_own = rel[1] == uid_;
        place.below = after(rel, 2);
        return place;
    }
    place.root = {top / first, top};
    place.shared = true;
    place.below = after(rel, 1);
    return place;
}

std::optional<TrashLayoutPlace> TrashLayout::place_of(const Path& path) const {
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    const Names names = names_of(path);
    if (home_resolved_ && morv_base::is_same_or_under(path, *home_resolved_)) {
        return TrashLayoutPlace{
            {*home_, {}}, true, false, after(names, names_of(*home_resolved_).size())};
    }
    Names in_fs;
    if (const auto shown_by = mount_showing(mounts_, path)) {
        const Mount& mount = mounts_[*shown_by];
        in_fs = place_in_fs(mount, path);
        if (home_mount_ && mounts_[*home_mount_].device == mount.device &&
            starts_with(in_fs, home_in_fs_)) {
            return TrashLayoutPlace{{*home_, {}}, true, false, after(in_fs, home_in_fs_.size())};
        }
        // Every mount of the file system is a top: the one that shows the path, the whole
        // file system's, and any other folder of it mounted somewhere.
        for (const Mount& top : mounts_) {
            const Names top_in_fs = names_of(top.root);
            if (top.device != mount.device || !starts_with(in_fs, top_in_fs)) {
                continue;
            }
            if (auto place = volume_place(top.point, after(in_fs, top_in_fs.size()))) {
                return place;
            }
        }
    }
    if (auto end = home_trash_in(names)) {
        return TrashLayoutPlace{
            {joined(Path("/"), names, *end), {}}, false, false, after(names, *end)};
    }
    if (auto end = home_trash_in(in_fs)) {
        return TrashLayoutPlace{{}, false, false, after(in_fs, *end)};
    }
    return std::nullopt;
}

bool TrashLayout::shows_trash(const Mount& mount) const {
    const Names root = names_of(mount.root);
    if (root.empty()) {
        return false;
    }
    if (home_mount_ && mounts_[*home_mount_].device == mount.device &&
        starts_with(root, home_in_fs_)) {
        return true;
    }
    for (const Mount& top : mounts_) {
        const Names top_in_fs = names_of(top.root);
        if (top.device == mount.device && top_in_fs.size() < root.size() &&
            starts_with(root, top_in_fs) &&
            volume_place(top.point, after(root, top_in_fs.size()))) {
            return true;
        }
    }
    return home_trash_in(root).has_value();
}

} // namespace file_explorer::fileops::detail
