// Opening a trash folder part by part from a folder we trust (the data folder's parent, or a
// volume's top), each part checked on the descriptor that was opened.
#include "fileops/trash_folder.hpp"

#include <morv_base/path_components.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::fileops::detail {

namespace {

bool is_own_folder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The entry `name` of `dir` when it is our own real folder; made private first with `create`.
Fd open_own_folder(int dir, const char* name, bool create, struct stat* opened = nullptr) {
    if (create && ::mkdirat(dir, name, 0700) != 0 && errno != EEXIST) {
        return {};
    }
    Fd fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !is_own_folder(st)) {
        return {};
    }
    if (opened != nullptr) {
        *opened = st;
    }
    return fd;
}

Fd open_folder(const Path& path) {
    return Fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The folder the trash folder itself lies in, opened and checked; the trash folder's name in
// it comes back in `name`.
Fd open_trash_parent(const TrashRoot& root, bool create, std::string& name) {
    if (root.top.empty()) {
        const Path parent = morv_base::parent_path(root.root);
        name = morv_base::last_component(root.root.native());
        if (create) {
            std::error_code ignored;
            std::filesystem::create_directories(parent, ignored);
        }
        return open_folder(parent);
    }
    const std::string uid = std::to_string(::getuid());
    Fd top = open_folder(root.top);
    if (!top) {
        return {};
    }
    if (root.root == root.top / (".Trash-" + uid)) {
        name = ".Trash-" + uid;
        return top;
    }
    if (root.root != root.top / ".Trash" / uid) {
        return {};
    }
    Fd shared(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!shared || !shared_trash_acceptable(shared.get())) {
        return {};
    }
    name = uid;
    return shared;
}

} // namespace

bool shared_trash_acceptable(int shared_fd) {
    struct stat st {};
    return ::fstat(shared_fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & S_ISVTX) != 0;
}

std::optional<TrashFolder> TrashFolder::open(const TrashRoot& root, bool create) {
    if (morv_base::has_nul(root.root.native()) || morv_base::has_nul(root.top.native())) {
        return std::nullopt;
    }
    std::string name;
    Fd parent = open_trash_parent(root, create, name);
    if (!parent || name.empty()) {
        return std::nullopt;
    }
    struct stat st {};
    Fd folder = open_own_folder(parent.get(), name.c_str(), create, &st);
    if (!folder) {
        return std::nullopt;
    }
    TrashFolder opened;
    for (auto [part, fd] : {std::pair{"files", &opened.files_}, std::pair{"info", &opened.info_}}) {
        *fd = open_own_folder(folder.get(), part, create);
        struct stat part_st {};
        // A part that is not there yet holds nothing; anything else in its place is refused.
        if (!*fd && (create || ::fstatat(folder.get(), part, &part_st, AT_SYMLINK_NOFOLLOW) == 0 ||
                     errno != ENOENT)) {
            return std::nullopt;
        }
    }
    opened.root_ = root;
    opened.device_ = st.st_dev;
    opened.inode_ = st.st_ino;
    return opened;
}

} // namespace file_explorer::fileops::detail
