// The user's trash folders: the home trash, and the trash folders of the other mounted
// volumes, so that trashing never copies data between volumes.
#include "fileops/trash_roots.hpp"

#include "fileops/trash_volumes.hpp"

#include <morv_base/path_components.hpp>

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

// A folder of the trash that must be a real folder (not a link), owned by us.
bool is_own_real_folder(const Path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Creates a private folder when missing; true when it then is our own real folder.
bool ensure_private_folder(const Path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return is_own_real_folder(path);
}

bool ensure_trash_layout(const Path& root) {
    return ensure_private_folder(root) && ensure_private_folder(root / "files") &&
           ensure_private_folder(root / "info");
}

std::optional<Path> shared_trash_root(const Path& top) {
    Path shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        return shared / std::to_string(::getuid());
    }
    return std::nullopt;
}

Path own_trash_root(const Path& top) {
    return top / (".Trash-" + std::to_string(::getuid()));
}

// The trash folder a move on this volume uses: the shared one when it can be used, else the
// volume's own; created when missing.
std::optional<Path> volume_trash_root(const Path& top) {
    if (auto shared = shared_trash_root(top); shared && ensure_trash_layout(*shared)) {
        return shared;
    }
    if (Path own = own_trash_root(top); ensure_trash_layout(own)) {
        return own;
    }
    return std::nullopt;
}

// Every trash folder of ours that exists on the volume: the shared one, then the own one.
std::vector<Path> existing_volume_trash_roots(const Path& top) {
    std::vector<Path> roots;
    if (auto shared = shared_trash_root(top); shared && is_own_real_folder(*shared)) {
        roots.push_back(*shared);
    }
    if (Path own = own_trash_root(top); is_own_real_folder(own)) {
        roots.push_back(own);
    }
    return roots;
}

// A per-volume trash lies on a medium someone else may have written: its "files" and "info"
// must be our own real folders (or missing), never links that would lead a purge elsewhere.
bool volume_trash_folders_safe(const Path& root) {
    for (const char* part : {"files", "info"}) {
        struct stat st {};
        const Path folder = root / part;
        if (::lstat(folder.c_str(), &st) != 0 ? errno != ENOENT : !is_own_real_folder(folder)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Path> home_trash_root() {
    auto data = data_home();
    if (!data) {
        return std::nullopt;
    }
    return *data / "Trash";
}

// A volume mounted twice shows the same folder under two tops; the first one counts.
std::vector<TrashRoot> volume_trash_roots() {
    std::vector<TrashRoot> roots;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const auto& mount : mounted_volumes()) {
        if (!may_hold_trash(mount)) {
            continue;
        }
        for (auto& root : existing_volume_trash_roots(mount.point)) {
            struct stat st {};
            if (::lstat(root.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second ||
                !volume_trash_folders_safe(root)) {
                continue;
            }
            roots.push_back({std::move(root), mount.point});
        }
    }
    return roots;
}

Result<TrashRoot> trash_root_for(const Path& canonical_parent, dev_t device) {
    auto home = home_trash_root();
    if (home) {
        std::error_code ignored;
        std::filesystem::create_directories(home->parent_path(), ignored);
        bool usable = ensure_trash_layout(*home);
        // The volume of the home trash, or of the nearest folder above it that exists.
        Path probe = *home;
        struct stat home_st {};
        while (::stat(probe.c_str(), &home_st) != 0 && !morv_base::parent_path(probe).empty()) {
            probe = morv_base::parent_path(probe);
        }
        if (home_st.st_dev == device) {
            if (usable) {
                return TrashRoot{*home, {}};
            }
            return std::unexpected(message_error(ErrorKind::NoTrash, "files-trash-unusable",
                                                 {{"path", display(*home)}}));
        }
    }
    auto top = volume_top(canonical_parent, device);
    if (top) {
        if (auto root = volume_trash_root(*top)) {
            return TrashRoot{*root, *top};
        }
    }
    return std::unexpected(message_error(ErrorKind::NoTrash, "files-trash-unavailable-for",
                                         {{"path", display(canonical_parent)}}));
}

std::optional<TrashRoot> recognise_trash_root(const Path& item_path) {
    Path files = morv_base::parent_path(item_path);
    if (files.empty() || morv_base::last_component(files.native()) != "files") {
        return std::nullopt;
    }
    std::error_code code;
    Path canonical_files = std::filesystem::canonical(files, code);
    if (code) {
        return std::nullopt;
    }
    Path root = morv_base::parent_path(canonical_files);
    if (morv_base::last_component(canonical_files.native()) != "files" || root.empty()) {
        return std::nullopt;
    }
    if (auto home = home_trash_root()) {
        Path canonical_home = std::filesystem::canonical(*home, code);
        if (!code && morv_base::same_path(canonical_home, root)) {
            return TrashRoot{root, {}};
        }
    }
    const std::string uid = std::to_string(::getuid());
    std::string root_name = morv_base::last_component(root.native());
    Path top;
    if (root_name == ".Trash-" + uid) {
        top = morv_base::parent_path(root);
    } else if (root_name == uid &&
               morv_base::last_component(morv_base::parent_path(root).native()) == ".Trash") {
        top = morv_base::parent_path(morv_base::parent_path(root));
    } else {
        return std::nullopt;
    }
    if (top.empty() || !is_mount_point(top)) {
        return std::nullopt;
    }
    const auto roots = existing_volume_trash_roots(top);
    if (!volume_trash_folders_safe(root) ||
        std::none_of(roots.begin(), roots.end(),
                     [&](const Path& known) { return morv_base::same_path(known, root); })) {
        return std::nullopt;
    }
    return TrashRoot{root, top};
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
    std::error_code ignored;
    std::filesystem::create_directories(*root / "files", ignored);
    std::filesystem::create_directories(*root / "info", ignored);
    return *root / "files";
}

bool is_trash_folder(const Path& path) {
    auto files = trash_files_dir();
    return files && morv_base::same_path(*files, path);
}

std::vector<Path> volume_trash_files_dirs() {
    std::vector<Path> folders;
    for (const auto& root : volume_trash_roots()) {
        struct stat st {};
        if (::lstat((root.root / "files").c_str(), &st) == 0) {
            folders.push_back(root.root / "files");
        }
    }
    return folders;
}

} // namespace file_explorer::fileops
