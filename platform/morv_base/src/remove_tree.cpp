// Tree removal that walks down into one folder at a time and climbs back through "..",
// keeping on the heap only the names of the folders still to visit.
#include <morv_base/remove_tree.hpp>

#include <morv_base/path_components.hpp>
#include <morv_base/unique_fd.hpp>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morv_base {

namespace {

std::error_code errno_code() {
    return {errno, std::generic_category()};
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder `name` of `parent`, giving it owner permissions first when asked and
// needed. An empty descriptor with errno set on failure.
UniqueFd open_folder(int parent, const char* name, bool make_writable) {
    UniqueFd dir(::openat(parent, name, kDirFlags));
    if (!dir && errno == EACCES && make_writable) {
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            ::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0);
            dir.reset(::openat(parent, name, kDirFlags));
        }
    }
    if (dir && make_writable) {
        struct stat st {};
        if (::fstat(dir.get(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
            ::fchmod(dir.get(), (st.st_mode & 07777) | S_IRWXU);
        }
    }
    return dir;
}

// One folder on the way down: its name in its parent, its identity, and its subfolders not
// yet visited.
struct Level {
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<std::string> folders;
};

// Removes every non-folder entry of `dir` and collects its subfolders.
std::error_code clear_files(int dir, std::vector<std::string>& folders) {
    UniqueFd listing(::dup(dir));
    if (!listing) {
        return errno_code();
    }
    DIR* stream = ::fdopendir(listing.get());
    if (stream == nullptr) {
        return errno_code();
    }
    listing.release();
    // Names first: removing entries while the folder is read may skip some.
    std::vector<std::pair<std::string, unsigned char>> entries;
    errno = 0;
    while (dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            entries.emplace_back(entry->d_name, entry->d_type);
        }
        errno = 0;
    }
    const int read_error = errno;
    ::closedir(stream);
    if (read_error != 0) {
        return {read_error, std::generic_category()};
    }
    for (auto& [name, type] : entries) {
        bool is_dir = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) {
                    continue;
                }
                return errno_code();
            }
            is_dir = S_ISDIR(st.st_mode);
        }
        if (is_dir) {
            folders.push_back(std::move(name));
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            return errno_code();
        }
    }
    return {};
}

} // namespace

std::error_code remove_tree_at(int parent_fd, const char* name, bool make_writable) {
    struct stat top {};
    if (::fstatat(parent_fd, name, &top, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::error_code{} : errno_code();
    }
    if (!S_ISDIR(top.st_mode)) {
        if (::unlinkat(parent_fd, name, 0) != 0 && errno != ENOENT) {
            return errno_code();
        }
        return {};
    }
    UniqueFd current = open_folder(parent_fd, name, make_writable);
    if (!current) {
        return errno == ENOENT ? std::error_code{} : errno_code();
    }
    std::vector<Level> levels;
    {
        struct stat st {};
        if (::fstat(current.get(), &st) != 0) {
            return errno_code();
        }
        levels.push_back(Level{name, st.st_dev, st.st_ino, {}});
    }
    if (auto code = clear_files(current.get(), levels.back().folders)) {
        return code;
    }
    while (true) {
        Level& level = levels.back();
        if (!level.folders.empty()) {
            std::string child = std::move(level.folders.back());
            level.folders.pop_back();
            UniqueFd next = open_folder(current.get(), child.c_str(), make_writable);
            if (!next) {
                if (errno == ENOENT) {
                    continue;
                }
                return errno_code();
            }
            struct stat st {};
            if (::fstat(next.get(), &st) != 0) {
                return errno_code();
            }
            current = std::move(next);
            levels.push_back(Level{std::move(child), st.st_dev, st.st_ino, {}});
            if (auto code = clear_files(current.get(), levels.back().folders)) {
                return code;
            }
            continue;
        }
        // This folder is empty now: climb to its parent and remove it there.
        if (levels.size() == 1) {
            current.reset();
            if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                return errno_code();
            }
            return {};
        }
        const Level& parent = levels[levels.size() - 2];
        UniqueFd up(::openat(current.get(), "..", kDirFlags));
        struct stat st {};
        if (!up || ::fstat(up.get(), &st) != 0) {
            return errno_code();
        }
        if (st.st_dev != parent.dev || st.st_ino != parent.ino) {
            return std::make_error_code(std::errc::device_or_resource_busy);
        }
        struct stat here {};
        if (::fstatat(up.get(), level.name.c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0 &&
            here.st_dev == level.dev && here.st_ino == level.ino &&
            ::unlinkat(up.get(), level.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            return errno_code();
        }
        current = std::move(up);
        levels.pop_back();
    }
}

std::error_code remove_tree(const std::filesystem::path& path, bool make_writable) {
    if (has_nul(path.native()) || path.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return remove_tree_at(AT_FDCWD, path.c_str(), make_writable);
}

} // namespace morv_base
