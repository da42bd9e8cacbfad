// The user's trash folders: the home trash, and the trash folders of the other mounted
// volumes, so that trashing never copies data between volumes.
#include "fileops/trash_roots.hpp"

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
    for (auto& mount : mounted_volumes()) {
        if (may_hold_trash(mount) &&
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

TrashLayout::TrashLayout() : uid_(uid_text()) {
    if (auto home = home_trash_root()) {
        std::error_code code;
        Path canonical_home = std::filesystem::canonical(*home, code);
        if (!code) {
            home_ = std::move(canonical_home);
        }
    }
}

std::optional<TrashRoot> TrashLayout::root_named(const Path& folder) const {
    if (home_ && morv_base::same_path(*home_, folder)) {
        return TrashRoot{folder, {}};
    }
    const std::string name = morv_base::last_component(folder.native());
    const Path parent = morv_base::parent_path(folder);
    if (name == ".Trash-" + uid_ && !parent.empty() && is_mount_point(parent)) {
        return own_trash_root(parent);
    }
    if (name == uid_ && is_shared_trash(parent)) {
        return shared_trash_root(morv_base::parent_path(parent));
    }
    return std::nullopt;
}

bool TrashLayout::is_shared_trash(const Path& folder) {
    const Path top = morv_base::parent_path(folder);
    return morv_base::last_component(folder.native()) == ".Trash" && !top.empty() &&
           is_mount_point(top);
}

std::optional<TrashFolder> recognise_trash_files(const Path& files) {
    if (files.empty() || morv_base::has_nul(files.native())) {
        return std::nullopt;
    }
    // The folder may be reached through a link: its own name is the one that counts.
    std::error_code code;
    Path canonical_files = std::filesystem::canonical(files, code);
    if (code || morv_base::last_component(canonical_files.native()) != "files") {
        return std::nullopt;
    }
    auto root = TrashLayout().root_named(morv_base::parent_path(canonical_files));
    if (!root) {
        return std::nullopt;
    }
    return TrashFolder::open(*root, false);
}

std::optional<TrashFolder> trash_folder_holding(const Path& path) {
    std::error_code code;
    const Path canonical = std::filesystem::canonical(path, code);
    if (code || morv_base::has_nul(path.native())) {
        return std::nullopt;
    }
    const TrashLayout layout;
    for (Path at = canonical; !at.empty(); at = morv_base::parent_path(at)) {
        if (auto root = layout.root_named(at)) {
            auto folder = TrashFolder::open(*root, false);
            struct stat st {};
            // A name swapped since the path was resolved leads to another folder: not counted.
            if (folder && ::lstat(at.c_str(), &st) == 0 && st.st_dev == folder->device() &&
                st.st_ino == folder->inode()) {
                return folder;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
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

std::optional<Path> trash_folder_of(const Path& folder) {
    return trash_folder_holding(folder).transform(
        [](const TrashFolder& trash) { return trash.root().root; });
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
