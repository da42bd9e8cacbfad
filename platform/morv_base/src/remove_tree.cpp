// Tree removal that walks down into one folder at a time and climbs back through "..",
// keeping on the heap only the names of the folders still to visit, and never leaves the file
// system it started on.
#include <morv_base/remove_tree.hpp>

#include <morv_base/named_logger.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/unique_fd.hpp>
#include <morv_base/utf8.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace morv_base {

namespace {

std::error_code errno_code() {
    return {errno, std::generic_category()};
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Where an item lives: its identity, and the mount it belongs to where the kernel tells (a
// bind mount of a folder of the same file system has the same device number, only the mount
// tells it apart).
struct Place {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t mount = 0;
    bool has_mount = false;
    mode_t mode = 0;
};

std::optional<Place> place_at(int dir, const char* name, int flags) {
    struct statx sx {};
    if (::statx(dir, name, flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) {
        return std::nullopt;
    }
    Place place;
    place.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    place.ino = sx.stx_ino;
    place.mode = sx.stx_mode;
    place.has_mount = (sx.stx_mask & STATX_MNT_ID) != 0;
    place.mount = sx.stx_mnt_id;
    return place;
}

// The entry `name` of `dir`, not followed.
std::optional<Place> entry_place(int dir, const char* name) {
    return place_at(dir, name, AT_SYMLINK_NOFOLLOW);
}

// The folder open as `fd` itself.
std::optional<Place> open_place(int fd) {
    return place_at(fd, "", AT_EMPTY_PATH);
}

bool same_file_system(const Place& a, const Place& b) {
    return a.dev == b.dev && (!a.has_mount || !b.has_mount || a.mount == b.mount);
}

bool same_item(const Place& a, const Place& b) {
    return a.dev == b.dev && a.ino == b.ino;
}

void log_left(const std::string& path) {
    try {
        named_logger("morv_base::remove_tree")
            ->warn("message=\"{}\" path=\"{}\"",
                   "left in place: another file system is mounted there", lossy_utf8(path));
    } catch (...) {
        // Logging never turns a removal into a failure.
    }
}

// Opens the folder `name` of `parent`, checked to be `expected` (an entry of the parent's
// own file system), giving it owner permissions first when asked and needed. An empty
// descriptor with errno set on failure.
UniqueFd open_folder(int parent, const char* name, const Place& expected, bool make_writable) {
    UniqueFd dir(::openat(parent, name, kDirFlags));
    if (!dir && errno == EACCES && make_writable && S_ISDIR(expected.mode)) {
        ::fchmodat(parent, name, (expected.mode & 07777) | S_IRWXU, 0);
        dir.reset(::openat(parent, name, kDirFlags));
    }
    if (!dir) {
        return dir;
    }
    const auto opened = open_place(dir.get());
    if (!opened || !same_item(*opened, expected) || !same_file_system(*opened, expected)) {
        errno = EBUSY; // replaced since it was checked
        return {};
    }
    if (make_writable && (opened->mode & S_IRWXU) != S_IRWXU) {
        ::fchmod(dir.get(), (opened->mode & 07777) | S_IRWXU);
    }
    return dir;
}

// One folder on the way down: its name in its parent, where it is, its subfolders not yet
// visited, and whether anything below it was left in place.
struct Level {
    std::string name;
    Place place;
    std::vector<std::string> folders;
    bool kept = false;
};

std::string path_of(const std::vector<Level>& levels, const std::string& child) {
    std::string path;
    for (const Level& level : levels) {
        path += level.name;
        path += '/';
    }
    return path + child;
}

// Notes the entry `child` of the deepest folder as left in place.
void note_left(std::vector<Level>& levels, const std::string& child,
               std::vector<std::string>* left_in_place) {
    const std::string path = path_of(levels, child);
    log_left(path);
    if (left_in_place != nullptr) {
        left_in_place->push_back(path);
    }
    levels.back().kept = true;
}

// Removes every non-folder entry of the folder at the top of `levels` (open as `dir`) and
// collects its subfolders; what is another mount is left and noted.
std::error_code clear_files(int dir, std::vector<Level>& levels,
                            std::vector<std::string>* left_in_place) {
    Level& level = levels.back();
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
        if (!is_dir) {
            if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) {
                continue;
            }
            if (errno == EBUSY) {
                note_left(levels, name, left_in_place); // a file mounted over this one
                continue;
            }
            if (errno != EISDIR) {
                return errno_code();
            }
            // replaced by a folder since the listing: visited as one
        }
        level.folders.push_back(std::move(name));
    }
    return {};
}

// Opens the next folder `child` of the folder open as `current`, unless it lies on another
// file system (then it is noted and an empty descriptor with errno 0 comes back).
UniqueFd enter(int current, std::vector<Level>& levels, const std::string& child,
               bool make_writable, std::vector<std::string>* left_in_place, Place& place) {
    const auto found = entry_place(current, child.c_str());
    if (!found) {
        return {};
    }
    if (!S_ISDIR(found->mode)) {
        errno = EBUSY; // replaced by something else since the listing
        return {};
    }
    if (!same_file_system(*found, levels.back().place)) {
        note_left(levels, child, left_in_place);
        errno = 0;
        return {};
    }
    place = *found;
    return open_folder(current, child.c_str(), *found, make_writable);
}

} // namespace

std::error_code remove_tree_at(int parent_fd, const char* name, bool make_writable,
                               std::vector<std::string>* left_in_place) {
    const auto top = entry_place(parent_fd, name);
    if (!top) {
        return errno == ENOENT ? std::error_code{} : errno_code();
    }
    if (!S_ISDIR(top->mode)) {
        if (::unlinkat(parent_fd, name, 0) != 0 && errno != ENOENT) {
            return errno_code();
        }
        return {};
    }
    const auto parent = open_place(parent_fd);
    if (!parent) {
        return errno_code();
    }
    if (!same_file_system(*top, *parent)) {
        log_left(name);
        if (left_in_place != nullptr) {
            left_in_place->push_back(name);
        }
        return std::make_error_code(std::errc::device_or_resource_busy);
    }
    UniqueFd current = open_folder(parent_fd, name, *top, make_writable);
    if (!current) {
        return errno == ENOENT ? std::error_code{} : errno_code();
    }
    std::vector<Level> levels;
    levels.push_back(Level{name, *top, {}, false});
    if (auto code = clear_files(current.get(), levels, left_in_place)) {
        return code;
    }
    while (true) {
        Level& level = levels.back();
        if (!level.folders.empty()) {
            std::string child = std::move(level.folders.back());
            level.folders.pop_back();
            Place place;
            UniqueFd next =
                enter(current.get(), levels, child, make_writable, left_in_place, place);
            if (!next) {
                if (errno == ENOENT || errno == 0) {
                    continue; // gone meanwhile, or left in place
                }
                return errno_code();
            }
            current = std::move(next);
            levels.push_back(Level{std::move(child), place, {}, false});
            if (auto code = clear_files(current.get(), levels, left_in_place)) {
                return code;
            }
            continue;
        }
        // This folder is as empty as it gets: climb to its parent and remove it there.
        if (levels.size() == 1) {
            current.reset();
            if (level.kept) {
                return std::make_error_code(std::errc::device_or_resource_busy);
            }
            if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                return errno_code();
            }
            return {};
        }
        Level& parent_level = levels[levels.size() - 2];
        UniqueFd up(::openat(current.get(), "..", kDirFlags));
        struct stat st {};
        if (!up || ::fstat(up.get(), &st) != 0) {
            return errno_code();
        }
        if (st.st_dev != parent_level.place.dev || st.st_ino != parent_level.place.ino) {
            return std::make_error_code(std::errc::device_or_resource_busy);
        }
        if (level.kept) {
            parent_level.kept = true;
        } else {
            struct stat here {};
            if (::fstatat(up.get(), level.name.c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0 &&
                here.st_dev == level.place.dev && here.st_ino == level.place.ino &&
                ::unlinkat(up.get(), level.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                return errno_code();
            }
        }
        current = std::move(up);
        levels.pop_back();
    }
}

std::error_code remove_tree(const std::filesystem::path& path, bool make_writable,
                            std::vector<std::string>* left_in_place) {
    if (has_nul(path.native()) || path.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Through the folder that holds it, so the walk knows the file system it starts on.
    const std::string name = last_component(path.native());
    if (name.empty() || name == "." || name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::filesystem::path folder = parent_path(path);
    UniqueFd parent(::open(folder.empty() ? "." : folder.c_str(), kDirFlags & ~O_NOFOLLOW));
    if (!parent) {
        return errno == ENOENT ? std::error_code{} : errno_code();
    }
    return remove_tree_at(parent.get(), name.c_str(), make_writable, left_in_place);
}

} // namespace morv_base
