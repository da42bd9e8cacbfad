// The user's trash folders: the home trash, and the trash folders of the other mounted
// volumes, so that trashing never copies data between volumes.
#include "fileops/trash_roots.hpp"

#include "fileops/trash_layout.hpp"
#include "fileops/trash_probe.hpp"
#include "fileops/trash_volumes.hpp"

#include <morv_base/path_components.hpp>

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::fileops {

namespace detail {

namespace {

std::optional<Path> data_home() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return Path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return Path(home) / ".local" / "share";
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return Path(found->pw_dir) / ".local" / "share";
    }
    return std::nullopt;
}

std::string uid_text() {
    return std::to_string(::getuid());
}

TrashRoot shared_trash_root(const Path& top) {
    return {top / ".Trash" / uid_text(), top};
}

TrashRoot own_trash_root(const Path& top) {
    return {top / (".Trash-" + uid_text()), top};
}

// Every trash folder of ours that exists on the volume: the shared one, then the own one.
// Asked on a thread of its own: its first look at the volume may never come back.
std::vector<TrashFolder> existing_volume_trash(const Path& top) {
    std::vector<TrashFolder> found;
    struct stat st {};
    if (stat_volume_top(top, &st) != 0) {
        return found;
    }
    for (const auto& root : {shared_trash_root(top), own_trash_root(top)}) {
        if (auto folder = TrashFolder::open(root, false)) {
            found.push_back(std::move(*folder));
        }
    }
    return found;
}

} // namespace

std::optional<Path> home_trash_root() {
    auto data = data_home();
    if (!data) {
        return std::nullopt;
    }
    return *data / "Trash";
}

std::optional<TrashFolder> open_home_trash(bool create) {
    auto home = home_trash_root();
    if (!home) {
        return std::nullopt;
    }
    return TrashFolder::open(TrashRoot{*home, {}}, create);
}

// A volume mounted twice shows the same folder under two tops; the first one counts.
std::vector<TrashFolder> volume_trash_folders() {
    std::vector<Mount> volumes;
    const TrashLayout layout;
    for (auto& mount : mounted_volumes()) {
        // A trash folder bound elsewhere is no volume: what looks like its top is in a trash.
        if (may_hold_trash(mount) && !layout.shows_trash(mount) &&
            std::none_of(volumes.begin(), volumes.end(),
                         [&](const Mount& known) { return known.point == mount.point; })) {
            volumes.push_back(std::move(mount));
        }
    }
    std::vector<TrashFolder> folders;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (auto& answer : ask_volumes(volumes, existing_volume_trash, kVolumeDeadline)) {
        for (auto& folder : answer) {
            if (seen.insert({folder.device(), folder.inode()}).second) {
                folders.push_back(std::move(folder));
            }
        }
    }
    return folders;
}

Result<TrashFolder> trash_folder_for(const Path& canonical_parent, dev_t device) {
    if (auto home = home_trash_root()) {
        auto usable = open_home_trash(true);
        // The volume of the home trash, or of the nearest folder above it that exists.
        Path probe = *home;
        struct stat home_st {};
        while (::stat(probe.c_str(), &home_st) != 0 && !morv_base::parent_path(probe).empty()) {
            probe = morv_base::parent_path(probe);
        }
        if (home_st.st_dev == device) {
            if (usable) {
                return std::move(*usable);
            }
            return std::unexpected(message_error(ErrorKind::NoTrash, "files-trash-unusable",
                                                 {{"path", display(*home)}}));
        }
    }
    if (auto top = volume_top(canonical_parent, device)) {
        for (const auto& root : {shared_trash_root(*top), own_trash_root(*top)}) {
            if (auto folder = TrashFolder::open(root, true)) {
                return std::move(*folder);
            }
        }
    }
    return std::unexpected(message_error(ErrorKind::NoTrash, "files-trash-unavailable-for",
                                         {{"path", display(canonical_parent)}}));
}

std::optional<TrashFolder> recognise_trash_files(const Path& files) {
    if (files.empty() || morv_base::has_nul(files.native())) {
        return std::nullopt;
    }
    std::error_code code;
    const Path canonical_files = std::filesystem::canonical(files, code);
    if (code) {
        return std::nullopt;
    }
    auto place = TrashLayout().place_of(canonical_files);
    if (!place || !place->users_own || spot_of(*place) != TrashSpot::Files) {
        return std::nullopt;
    }
    auto folder = TrashFolder::open(place->root, false);
    struct stat seen {};
    struct stat opened {};
    // Its items are then reached through the folder opened from the trash's own place: the
    // folder the path names must be that very one (a name swapped since, or a look-alike
    // folder, is not counted).
    if (!folder || folder->files() < 0 || ::stat(canonical_files.c_str(), &seen) != 0 ||
        ::fstat(folder->files(), &opened) != 0 || seen.st_dev != opened.st_dev ||
        seen.st_ino != opened.st_ino) {
        return std::nullopt;
    }
    return folder;
}

} // namespace detail

using namespace detail;

std::optional<Path> trash_files_dir() {
    return home_trash_root().transform([](const Path& root) { return root / "files"; });
}

std::optional<Path> ensure_trash_dir() {
    auto root = home_trash_root();
    if (!root) {
        return std::nullopt;
    }
    (void)open_home_trash(true); // a trash that can't be made just lists as missing
    return *root / "files";
}

bool is_trash_folder(const Path& path) {
    // Asked on every load and many times a frame: a path whose last name is not the trash
    // folder's is answered without building and comparing the trash folder's path.
    if (morv_base::last_component(path.native()) != "files") {
        return false;
    }
    auto files = trash_files_dir();
    return files && morv_base::same_path(*files, path);
}

namespace {

// The path with its links resolved as far as it exists; as given when it can't be.
Path resolved(const Path& path) {
    std::error_code code;
    Path out = std::filesystem::weakly_canonical(path, code);
    return code ? path.lexically_normal() : out;
}

TrashSpot spot_at(const TrashLayout& layout, const Path& path) {
    auto place = layout.place_of(path);
    return place ? spot_of(*place) : TrashSpot::Outside;
}

} // namespace

TrashSpots::TrashSpots() : layout_(std::make_unique<TrashLayout>()) {}

TrashSpots::~TrashSpots() = default;

TrashSpot TrashSpots::of_folder(const Path& folder) const {
    if (folder.empty() || morv_base::has_nul(folder.native())) {
        return TrashSpot::Outside;
    }
    return spot_at(*layout_, resolved(folder));
}

TrashSpot TrashSpots::of_item(const Path& item) const {
    const std::string name = morv_base::last_component(item.native());
    const Path parent = morv_base::parent_path(item);
    if (name.empty() || name == ".." || parent.empty()) {
        return of_folder(item);
    }
    if (morv_base::has_nul(item.native())) {
        return TrashSpot::Outside;
    }
    return spot_at(*layout_, resolved(parent) / name);
}

bool is_users_trash_files(const Path& folder) {
    return recognise_trash_files(folder).has_value();
}

std::vector<Path> volume_trash_files_dirs() {
    std::vector<Path> folders;
    for (const auto& folder : volume_trash_folders()) {
        if (folder.files() >= 0) {
            folders.push_back(folder.root().root / "files");
        }
    }
    return folders;
}

} // namespace file_explorer::fileops
