// Tree removal that walks down into one folder at a time and climbs back through "..",
// keeping on the heap only the names of the folders still to visit, never leaves the file
// system it started on, and changes permissions only of the user's own folders, each through
// a handle of the very folder checked.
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
    uid_t owner = 0;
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
    place.owner = sx.stx_uid;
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

// Only the user's own items have their mode changed, root's own included.
bool ours(const Place& place) {
    return place.owner == ::geteuid();
}

// Why a place is left: another mount, or another user's folder this user may not open.
struct Reason {
    std::errc answer;
    const char* log_text;
};
constexpr Reason kOtherMount{std::errc::device_or_resource_busy,
                             "left in place: another file system is mounted there"};
constexpr Reason kTheirs{std::errc::permission_denied,
                         "left in place: a folder of another user that cannot be opened"};

void log_left(const std::string& path, const Reason& why) {
    try {
        named_logger("morv_base::remove_tree")
            ->warn("message=\"{}\" path=\"{}\"", why.log_text, lossy_utf8(path));
    } catch (...) {
        // Logging never turns a removal into a failure.
    }
}

// A folder opened for the walk; without a descriptor, errno tells why, and `theirs` that it
// is another user's folder this user may not open (left as it is).
struct OpenedFolder {
    UniqueFd fd;
    bool theirs = false;
};

// Gives the folder behind `handle` (an O_PATH descriptor is enough) its owner's permissions.
// Through the descriptor, since a name may meet a link swapped in since the check; fchmod
// refuses an O_PATH descriptor, its /proc name does not.
bool give_owner_permissions(int handle, mode_t mode) {
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    return ::chmod(self.c_str(), (mode & 07777) | S_IRWXU) == 0;
}

// Opens the folder `name` of `parent` that could not be opened for lack of permissions, once
// a handle of it shows it is still `expected` and the user's own, by giving it its owner's
// permissions first.
OpenedFolder open_up(int parent, const char* name, const Place& expected) {
    OpenedFolder result;
    UniqueFd handle(::openat(parent, name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!handle) {
        if (errno == ENOTDIR || errno == ELOOP) {
            errno = EBUSY; // replaced by something else since it was checked
        }
        return result;
    }
    const auto found = open_place(handle.get());
    if (!found || !S_ISDIR(found->mode) || !same_item(*found, expected) ||
        !same_file_system(*found, expected)) {
        errno = EBUSY;
        return result;
    }
    if (!ours(*found)) {
        result.theirs = true;
        errno = EACCES;
        return result;
    }
    if (!give_owner_permissions(handle.get(), found->mode)) {
        errno = EACCES;
        return result;
    }
    result.fd.reset(::openat(handle.get(), ".", kDirFlags));
    return result;
}

// Opens the folder `name` of `parent`, checked to be `expected` (an entry of the parent's
// own file system), giving it owner permissions first when asked, needed and it is the
// user's own.
OpenedFolder open_folder(int parent, const char* name, const Place& expected, bool make_writable) {
    OpenedFolder result;
    result.fd.reset(::openat(parent, name, kDirFlags));
    if (!result.fd && errno == EACCES && make_writable && S_ISDIR(expected.mode)) {
        result = open_up(parent, name, expected);
    }
    if (!result.fd) {
        return result;
    }
    const auto opened = open_place(result.fd.get());
    if (!opened || !same_item(*opened, expected) || !same_file_system(*opened, expected)) {
        result.fd.reset();
        errno = EBUSY; // replaced since it was checked
        return result;
    }
    if (make_writable && ours(*opened) && (opened->mode & S_IRWXU) != S_IRWXU) {
        ::fchmod(result.fd.get(), (opened->mode & 07777) | S_IRWXU);
    }
    return result;
}

// One folder on the way down: its name in its parent, where it is, its subfolders not yet
// visited, and the answer for what below it was left in place, if anything was.
struct Level {
    std::string name;
    Place place;
    std::vector<std::string> folders;
    std::error_code kept;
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
void note_left(std::vector<Level>& levels, const std::string& child, const Reason& why,
               std::vector<std::string>* left_in_place) {
    const std::string path = path_of(levels, child);
    log_left(path, why);
    if (left_in_place != nullptr) {
        left_in_place->push_back(path);
    }
    if (!levels.back().kept) {
        levels.back().kept = std::make_error_code(why.answer);
    }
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
                note_left(levels, name, kOtherMount, left_in_place); // a file mounted over it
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
// file system or is another user's that may not be opened (then it is noted and an empty
// descriptor with errno 0 comes back).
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
        note_left(levels, child, kOtherMount, left_in_place);
        errno = 0;
        return {};
    }
    place = *found;
    OpenedFolder opened = open_folder(current, child.c_str(), *found, make_writable);
    if (opened.theirs) {
        note_left(levels, child, kTheirs, left_in_place);
        errno = 0;
    }
    return std::move(opened.fd);
}

// Notes the tree itself as left in place; its answer.
std::error_code leave_tree(const char* name, const Reason& why,
                           std::vector<std::string>* left_in_place) {
    log_left(name, why);
    if (left_in_place != nullptr) {
        left_in_place->push_back(name);
    }
    return std::make_error_code(why.answer);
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
        return leave_tree(name, kOtherMount, left_in_place);
    }
    OpenedFolder opened = open_folder(parent_fd, name, *top, make_writable);
    if (opened.theirs) {
        return leave_tree(name, kTheirs, left_in_place);
    }
    UniqueFd current = std::move(opened.fd);
    if (!current) {
        return errno == ENOENT ? std::error_code{} : errno_code();
    }
    std::vector<Level> levels;
    levels.push_back(Level{name, *top, {}, {}});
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
            levels.push_back(Level{std::move(child), place, {}, {}});
            if (auto code = clear_files(current.get(), levels, left_in_place)) {
                return code;
            }
            continue;
        }
        // This folder is as empty as it gets: climb to its parent and remove it there.
        if (levels.size() == 1) {
            current.reset();
            if (level.kept) {
                return level.kept;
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
            if (!parent_level.kept) {
                parent_level.kept = level.kept;
            }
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
