// The user's trash in the FreeDesktop.org layout: <trash>/files holds the items and
// <trash>/info/<name>.trashinfo records where each came from and when. Items on the home
// volume go to the home trash; items on other volumes go to that volume's own trash
// (".Trash/<uid>" when the volume offers a sticky ".Trash", else ".Trash-<uid>"), so
// trashing never copies data between volumes. A restore acts only on the entries the user
// chose, by the trash folder they lie in, and never puts an item outside the volume of a
// per-volume trash nor replaces an existing item. Listing, counting and emptying cover every
// trash folder of the user on the mounted volumes, the home trash first.
#include "fileops/copy.hpp"
#include "fileops/transfer_journal.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>

namespace file_explorer::fileops {

using namespace detail;

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr size_t kMaxInfoSize = 64 * 1024;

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

std::optional<Path> home_trash_root() {
    auto data = data_home();
    if (!data) {
        return std::nullopt;
    }
    return *data / "Trash";
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Sorted names of a folder's entries; none when it cannot be listed.
std::optional<std::vector<std::string>> folder_names(const Path& folder) {
    DIR* stream = ::opendir(folder.c_str());
    if (stream == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(stream, ::closedir);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    if (errno != 0) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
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

// ---- Volumes: the mount table ---------------------------------------------------------------

struct Mount {
    Path point;
    std::string type;
};

// The kernel's table is a regular file of size zero that may be long on a machine with many
// containers; past this it is not read (no volume but the home one then has a trash).
constexpr size_t kMountTableCap = 8 << 20;

// A field of the mount table with its "\040"-style escapes decoded.
std::string decode_mount_field(std::string_view raw) {
    std::string decoded;
    auto octal = [](char c) {
        return c >= '0' && c <= '7';
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && octal(raw[i + 1]) && octal(raw[i + 2]) &&
            octal(raw[i + 3])) {
            decoded.push_back(static_cast<char>(((raw[i + 1] - '0') << 6) |
                                                ((raw[i + 2] - '0') << 3) | (raw[i + 3] - '0')));
            i += 3;
            continue;
        }
        decoded.push_back(raw[i]);
    }
    return decoded;
}

std::mutex g_mount_table_mutex;
std::optional<Path> g_mount_table;

Path mount_table_path() {
    std::lock_guard lock(g_mount_table_mutex);
    return g_mount_table.value_or(Path("/proc/self/mountinfo"));
}

// The mounted volumes, in the order of the mount table.
std::vector<Mount> mounted_volumes() {
    const Path table_path = mount_table_path();
    auto table =
        morv_base::read_small_file(table_path, kMountTableCap, morv_base::FinalLink::Follow);
    if (!table) {
        warn("Files cannot read the mount table", table_path, table.error().text());
        return {};
    }
    std::vector<Mount> mounts;
    std::string_view rest = *table;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // id parent major:minor root mount-point options [optional fields...] - type source ...
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            const size_t space = line.find(' ');
            fields.push_back(line.substr(0, space));
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        if (fields.size() < 5) {
            continue;
        }
        Mount mount{Path(decode_mount_field(fields[4])), {}};
        for (size_t i = 6; i + 1 < fields.size(); ++i) {
            if (fields[i] == "-") {
                mount.type = decode_mount_field(fields[i + 1]);
                break;
            }
        }
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<Path> mount_points() {
    std::vector<Path> points;
    for (auto& mount : mounted_volumes()) {
        points.push_back(std::move(mount.point));
    }
    return points;
}

// The kernel's own file systems and automounters: no user's trash lives there, and looking
// into an automount point would mount it.
bool may_hold_trash(const Mount& mount) {
    static constexpr std::string_view kNever[] = {
        "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
        "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
        "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};
    return std::find(std::begin(kNever), std::end(kNever), mount.type) == std::end(kNever);
}

bool is_mount_point(const Path& path) {
    auto points = mount_points();
    return std::any_of(points.begin(), points.end(),
                       [&](const Path& p) { return morv_base::same_path(p, path); });
}

// The top folder of the volume that holds `path` (canonical) on device `device`.
std::optional<Path> volume_top(const Path& path, dev_t device) {
    std::optional<Path> best;
    size_t best_depth = 0;
    for (const auto& point : mount_points()) {
        if (!morv_base::is_same_or_under(path, point)) {
            continue;
        }
        struct stat st {};
        if (::stat(point.c_str(), &st) != 0 || st.st_dev != device) {
            continue;
        }
        size_t depth = morv_base::path_components(point.native()).size();
        if (!best || depth > best_depth) {
            best = point;
            best_depth = depth;
        }
    }
    return best;
}

// ---- Trash folders ---------------------------------------------------------------------------

struct TrashRoot {
    Path root;
    Path top; // empty for the home trash
};

// $top/.Trash/$uid, when .Trash is a real sticky folder (one that users can't take from each
// other); none otherwise.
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

// The per-volume trash folders of the user on every mounted volume, each once (a volume
// mounted twice shows the same folder under two tops; the first one counts).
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

// The trash folder that directly holds a shown item path, when it is one we recognise.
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

std::string percent_encode(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool keep =
            std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (keep && c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || value(text[i + 1]) < 0 || value(text[i + 2]) < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2])));
        i += 2;
    }
    if (morv_base::has_nul(out)) {
        return std::nullopt;
    }
    return out;
}

std::string deletion_date_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "1970-01-01T00:00:00";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    }
    return text;
}

// Reads a record without following links and without blocking on odd files.
std::optional<std::string> read_info(const Path& path) {
    auto data = morv_base::read_small_file(path, kMaxInfoSize, morv_base::FinalLink::Refuse);
    if (!data) {
        return std::nullopt;
    }
    return std::move(*data);
}

// Where an entry goes back to: an absolute path, confined to the volume of a per-volume
// trash. A record that names ".." or "." or leaves its volume is refused.
Result<Path> original_location(const TrashRoot& root, const std::string& raw_path) {
    auto bad = [&](std::string id, MessageArgs args) {
        return std::unexpected(message_error(ErrorKind::BadTrashEntry, std::move(id), args));
    };
    auto decoded = percent_decode(raw_path);
    if (!decoded || decoded->empty()) {
        return bad("files-trash-record-no-path", {});
    }
    const MessageArgs path_arg = {{"path", morv_base::lossy_utf8(*decoded)}};
    for (const auto& part : morv_base::path_components(*decoded)) {
        if (part == "..") {
            return bad("files-trash-record-path-not-allowed", path_arg);
        }
    }
    Path original(*decoded);
    if (root.top.empty()) {
        if (!original.is_absolute()) {
            return bad("files-trash-record-path-relative", path_arg);
        }
        return original;
    }
    if (!original.is_absolute()) {
        original = root.top / original;
    }
    if (!morv_base::is_same_or_under(original, root.top) ||
        morv_base::same_path(original, root.top)) {
        return bad("files-trash-record-outside-volume", path_arg);
    }
    return original;
}

std::optional<TrashEntry> read_entry(const TrashRoot& root, const std::string& trash_name,
                                     std::optional<Error>* why = nullptr) {
    TrashEntry entry;
    entry.trash_name = trash_name;
    entry.trash_root = root.root;
    entry.volume_top = root.top;
    entry.item_path = root.root / "files" / trash_name;
    entry.info_path = root.root / "info" / (trash_name + std::string(kInfoSuffix));
    auto data = read_info(entry.info_path);
    if (!data) {
        return std::nullopt;
    }
    bool in_group = false;
    std::optional<std::string> raw_path;
    size_t at = 0;
    while (at <= data->size()) {
        size_t end = data->find('\n', at);
        std::string_view line(data->data() + at,
                              (end == std::string::npos ? data->size() : end) - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '[') {
            in_group = line == "[Trash Info]";
        } else if (in_group && line.starts_with("Path=") && !raw_path) {
            raw_path = std::string(line.substr(5));
        } else if (in_group && line.starts_with("DeletionDate=") && entry.deletion_date.empty()) {
            entry.deletion_date = std::string(line.substr(13));
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    if (!raw_path) {
        return std::nullopt;
    }
    auto original = original_location(root, *raw_path);
    if (!original) {
        if (why != nullptr) {
            *why = original.error();
        }
        return std::nullopt;
    }
    entry.original_path = *original;
    return entry;
}

// The chosen entries: the record of each path that lies directly in a recognised trash.
struct Chosen {
    TrashRoot root;
    std::string trash_name;
};

std::vector<Chosen> choose(const std::vector<Path>& paths) {
    std::vector<Chosen> chosen;
    for (const auto& path : paths) {
        std::string name = morv_base::last_component(path.native());
        if (name.empty() || morv_base::has_nul(path.native())) {
            continue;
        }
        auto root = recognise_trash_root(path);
        if (!root) {
            continue;
        }
        bool duplicate = std::any_of(chosen.begin(), chosen.end(), [&](const Chosen& c) {
            return c.trash_name == name && morv_base::same_path(c.root.root, root->root);
        });
        if (!duplicate) {
            chosen.push_back({*root, name});
        }
    }
    return chosen;
}

void append_failure(std::optional<Error>& failure, Error error) {
    if (!failure) {
        failure = std::move(error);
    } else {
        failure->text += "; " + error.text;
    }
}

// Creates the missing folders above a restored item; they must stay on the entry's volume.
Result<void> prepare_parent(const TrashEntry& entry) {
    Path parent = morv_base::parent_path(entry.original_path);
    Path existing = parent;
    struct stat st {};
    while (!existing.empty() && ::lstat(existing.c_str(), &st) != 0) {
        existing = morv_base::parent_path(existing);
    }
    if (!entry.volume_top.empty()) {
        std::error_code code;
        Path resolved = std::filesystem::canonical(existing, code);
        Path top = std::filesystem::canonical(entry.volume_top, code);
        if (code || !morv_base::is_same_or_under(resolved, top)) {
            return std::unexpected(message_error(ErrorKind::BadTrashEntry,
                                                 "files-trash-record-outside-volume",
                                                 {{"path", display(entry.original_path)}}));
        }
    }
    std::error_code code;
    std::filesystem::create_directories(parent, code);
    if (code) {
        return std::unexpected(io_error(code));
    }
    return {};
}

// Moves a home-trash item back to another file system: staged copy, no-replace placement.
Result<void> restore_by_copy(const TrashEntry& entry) {
    Path parent = morv_base::parent_path(entry.original_path);
    // Tagged like a transfer's staging: left behind by a crash, it is removed by the next
    // transfer there (the trashed item stays until its copy is in place).
    Path staging =
        parent / journal::working_name(journal::WorkingKind::Staging, journal::fresh_tag());
    if (::mkdir(staging.c_str(), 0700) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    Path payload = staging / "payload";
    CopyContext context;
    DeferredMode deferred;
    std::error_code code = copy_path(entry.item_path, payload, context, &deferred);
    if (!code) {
        if (auto placed = renameat2_noreplace(payload, entry.original_path); !placed) {
            code = placed.error();
        }
    }
    if (code) {
        deferred.fd.reset();
        (void)remove_own_tree(staging);
        if (code == std::errc::file_exists) {
            return std::unexpected(message_error(ErrorKind::Exists, "files-name-exists",
                                                 {{"name", display(entry.original_path)}}));
        }
        return std::unexpected(io_error(code));
    }
    (void)apply_deferred(deferred);
    (void)remove_path(staging);
    if (auto removed = remove_own_tree(entry.item_path); !removed) {
        warn("Files restore could not remove the trashed copy", entry.item_path,
             system_text(removed.error()));
    }
    return {};
}

Result<void> restore_entry(const TrashEntry& entry) {
    struct stat st {};
    if (::lstat(entry.item_path.c_str(), &st) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    if (::lstat(entry.original_path.c_str(), &st) == 0) {
        return std::unexpected(message_error(ErrorKind::Exists, "files-name-exists",
                                             {{"name", display(entry.original_path)}}));
    }
    if (auto prepared = prepare_parent(entry); !prepared) {
        return prepared;
    }
    auto moved = rename_noreplace_own(entry.item_path, entry.original_path);
    if (!moved) {
        if (moved.error() == std::errc::file_exists) {
            return std::unexpected(message_error(ErrorKind::Exists, "files-name-exists",
                                                 {{"name", display(entry.original_path)}}));
        }
        // Only the home trash may hold items of other volumes; a per-volume trash restores
        // by rename alone, which cannot leave the volume.
        if (moved.error() != std::errc::cross_device_link || !entry.volume_top.empty()) {
            return std::unexpected(io_error(moved.error()));
        }
        if (auto copied = restore_by_copy(entry); !copied) {
            return copied;
        }
    }
    if (::unlink(entry.info_path.c_str()) != 0 && errno != ENOENT) {
        warn("Files restore could not remove the trash record", entry.info_path,
             system_text(errno_code()));
    }
    return {};
}

// Removes an item of a trash and its record; either may already be gone.
Result<void> purge(const TrashRoot& root, const std::string& trash_name) {
    Path item = root.root / "files" / trash_name;
    if (auto removed = remove_own_tree(item); !removed) {
        return std::unexpected(io_error(removed.error()));
    }
    Path info = root.root / "info" / (trash_name + std::string(kInfoSuffix));
    if (::unlink(info.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(io_error(errno_code()));
    }
    return {};
}

// Every entry name of one trash folder: items (hidden ones included) and stray records.
Result<std::vector<std::string>> entry_names(const TrashRoot& root) {
    std::vector<std::string> names;
    struct stat st {};
    if (::lstat(root.root.c_str(), &st) != 0 && errno == ENOENT) {
        return names;
    }
    if (auto files = folder_names(root.root / "files")) {
        names = *files;
    } else if (::lstat((root.root / "files").c_str(), &st) == 0 || errno != ENOENT) {
        return std::unexpected(message_error(ErrorKind::Io, "files-trash-list-failed",
                                             {{"path", display(root.root)}}));
    }
    if (auto infos = folder_names(root.root / "info")) {
        for (const auto& info : *infos) {
            if (ends_with(info, kInfoSuffix)) {
                std::string name = info.substr(0, info.size() - kInfoSuffix.size());
                if (!std::binary_search(names.begin(), names.end(), name)) {
                    names.push_back(name);
                }
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct TrashContents {
    TrashRoot root;
    std::vector<std::string> names;
};

// The entries of every trash folder of the user: the home trash (which must be there to be
// listed), then the per-volume ones. A per-volume trash that can't be listed is left out
// with a warning: a volume that fails to read keeps no one from the others.
Result<std::vector<TrashContents>> all_trash_contents() {
    auto home = home_trash_root();
    if (!home) {
        return std::unexpected(message_error(ErrorKind::NoTrash, "files-trash-unavailable", {}));
    }
    std::vector<TrashContents> all;
    auto home_names = entry_names(TrashRoot{*home, {}});
    if (!home_names) {
        return std::unexpected(home_names.error());
    }
    all.push_back({TrashRoot{*home, {}}, std::move(*home_names)});
    for (auto& root : volume_trash_roots()) {
        auto names = entry_names(root);
        if (!names) {
            warn("Files leaves out a trash folder it cannot list", root.root, names.error().text);
            continue;
        }
        all.push_back({std::move(root), std::move(*names)});
    }
    return all;
}

// ---- Names in the trash ----------------------------------------------------------------------

// The record of an item is named "<name>.trashinfo" and must fit in a file name of 255 bytes.
constexpr size_t kMaxTrashName = 255 - kInfoSuffix.size();

// The first `limit` bytes of a name, without cutting a UTF-8 sequence in two (a name that is
// not UTF-8 is cut where the limit falls, give or take three bytes).
std::string cut_name(std::string_view name, size_t limit) {
    if (name.size() <= limit) {
        return std::string(name);
    }
    size_t end = limit;
    while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(name.substr(0, end));
}

// Candidate n of an item's name in the trash: the name itself for n = 1, then "stem n.ext".
// A name whose record name would be too long keeps its extension (unless that alone is
// most of it) and loses the end of its stem; the original name stays in the record.
std::string trash_candidate(const NameParts& parts, unsigned n) {
    std::string name = candidate_name(parts, n);
    if (name.size() <= kMaxTrashName) {
        return name;
    }
    std::string tail = n >= 2 ? " " + std::to_string(n) : std::string();
    std::string_view stem = parts.stem;
    if (parts.extension && parts.extension->size() + 1 <= kMaxTrashName / 2) {
        tail += "." + *parts.extension;
    } else {
        stem = parts.name;
    }
    return cut_name(stem, kMaxTrashName - tail.size()) + tail;
}

Result<Path> trash_one(const Path& path) {
    if (morv_base::has_nul(path.native())) {
        return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument)));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    std::string name = morv_base::last_component(path.native());
    Path parent = morv_base::parent_path(path);
    if (name.empty() || name == ".." || (parent.empty() && path.is_absolute())) {
        return std::unexpected(message_error(ErrorKind::NoParent, "files-no-parent", {}));
    }
    std::error_code code;
    Path canonical_parent = std::filesystem::canonical(parent.empty() ? Path(".") : parent, code);
    if (code) {
        return std::unexpected(io_error(code));
    }
    Path original = canonical_parent / name;
    if (auto home = home_trash_root(); home && morv_base::is_same_or_under(*home, original)) {
        return std::unexpected(message_error(ErrorKind::Io, "files-trash-into-itself", {}));
    }
    auto root = trash_root_for(canonical_parent, st.st_dev);
    if (!root) {
        return std::unexpected(root.error());
    }
    std::string recorded = original.native();
    if (!root->top.empty()) {
        // Relative to the volume, so the trash stays valid wherever the volume is mounted.
        auto parts = morv_base::path_components(original.native());
        auto top_parts = morv_base::path_components(root->top.native());
        recorded.clear();
        for (size_t i = top_parts.size(); i < parts.size(); ++i) {
            if (!recorded.empty()) {
                recorded += '/';
            }
            recorded += parts[i];
        }
    }
    const std::string record = "[Trash Info]\nPath=" + percent_encode(recorded) +
                               "\nDeletionDate=" + deletion_date_now() + "\n";
    const NameParts parts = name_parts(name);
    for (unsigned n = 1; n <= 9999; ++n) {
        std::string trash_name = trash_candidate(parts, n);
        Path info = root->root / "info" / (trash_name + std::string(kInfoSuffix));
        Path target = root->root / "files" / trash_name;
        // The record is claimed exclusively and complete before the item moves.
        Fd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            return std::unexpected(io_error(errno_code()));
        }
        size_t done = 0;
        while (done < record.size()) {
            ssize_t put = ::write(fd.get(), record.data() + done, record.size() - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                auto failure = errno_code();
                ::unlink(info.c_str());
                return std::unexpected(io_error(failure));
            }
            done += static_cast<size_t>(put);
        }
        if (::close(fd.release()) != 0) {
            auto failure = errno_code();
            ::unlink(info.c_str());
            return std::unexpected(io_error(failure));
        }
        auto moved = rename_noreplace_own(path, target);
        if (moved) {
            return target;
        }
        ::unlink(info.c_str());
        if (moved.error() != std::errc::file_exists) {
            return std::unexpected(io_error(moved.error()));
        }
    }
    return std::unexpected(message_error(
        ErrorKind::NamesExhausted, "files-destination-names-exhausted",
        {{"name", morv_base::lossy_utf8(name)}, {"path", display(root->root / "files")}}));
}

} // namespace

void set_mount_table(std::optional<Path> table) {
    std::lock_guard lock(g_mount_table_mutex);
    g_mount_table = std::move(table);
}

std::optional<Path> trash_files_dir() {
    auto root = home_trash_root();
    if (!root) {
        return std::nullopt;
    }
    return *root / "files";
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

std::optional<std::vector<Path>> list_trash_items() {
    auto files = trash_files_dir();
    if (!files) {
        return std::nullopt;
    }
    auto names = folder_names(*files);
    if (!names) {
        return std::nullopt;
    }
    std::vector<Path> items;
    items.reserve(names->size());
    for (const auto& name : *names) {
        items.push_back(*files / name);
    }
    for (const auto& folder : volume_trash_files_dirs()) {
        for (const auto& name : folder_names(folder).value_or(std::vector<std::string>{})) {
            items.push_back(folder / name);
        }
    }
    return items;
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

Result<std::vector<Path>> move_to_trash(const std::vector<Path>& paths) {
    std::vector<Path> trashed;
    trashed.reserve(paths.size());
    for (const auto& path : paths) {
        auto moved = trash_one(path);
        if (!moved) {
            return std::unexpected(moved.error());
        }
        trashed.push_back(*moved);
    }
    return trashed;
}

Result<std::vector<TrashEntry>> select_trash_items(const std::vector<Path>& paths) {
    std::vector<TrashEntry> entries;
    for (const auto& chosen : choose(paths)) {
        struct stat st {};
        if (::lstat((chosen.root.root / "files" / chosen.trash_name).c_str(), &st) != 0) {
            continue; // no longer in the trash
        }
        if (auto entry = read_entry(chosen.root, chosen.trash_name)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

Result<std::vector<TrashEntry>> list_trash_entries() {
    auto all = all_trash_contents();
    if (!all) {
        return std::unexpected(all.error());
    }
    std::vector<TrashEntry> entries;
    for (const auto& contents : *all) {
        for (const auto& name : contents.names) {
            if (auto entry = read_entry(contents.root, name)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

Result<size_t> restore_from_trash(const std::vector<Path>& paths) {
    size_t restored = 0;
    std::optional<Error> failure;
    for (const auto& chosen : choose(paths)) {
        struct stat st {};
        if (::lstat((chosen.root.root / "files" / chosen.trash_name).c_str(), &st) != 0) {
            continue; // left the trash meanwhile: nothing to restore
        }
        std::optional<Error> why;
        auto entry = read_entry(chosen.root, chosen.trash_name, &why);
        if (!entry) {
            append_failure(
                failure,
                why ? std::move(*why)
                    : message_error(ErrorKind::BadTrashEntry, "files-trash-record-unreadable",
                                    {{"name", morv_base::lossy_utf8(chosen.trash_name)}}));
            continue;
        }
        if (auto done = restore_entry(*entry); !done) {
            append_failure(failure, done.error());
            continue;
        }
        ++restored;
    }
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    return restored;
}

Result<size_t> delete_from_trash(const std::vector<Path>& paths) {
    size_t removed = 0;
    std::optional<Error> failure;
    for (const auto& chosen : choose(paths)) {
        Path item = chosen.root.root / "files" / chosen.trash_name;
        Path info = chosen.root.root / "info" / (chosen.trash_name + std::string(kInfoSuffix));
        struct stat st {};
        if (::lstat(item.c_str(), &st) != 0 && ::lstat(info.c_str(), &st) != 0) {
            continue;
        }
        if (auto done = purge(chosen.root, chosen.trash_name); !done) {
            append_failure(failure, done.error());
            continue;
        }
        ++removed;
    }
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    return removed;
}

Result<size_t> empty_trash() {
    auto all = all_trash_contents();
    if (!all) {
        return std::unexpected(all.error());
    }
    size_t removed = 0;
    std::optional<Error> failure;
    for (const auto& contents : *all) {
        for (const auto& name : contents.names) {
            if (auto done = purge(contents.root, name); !done) {
                append_failure(failure, done.error());
                continue;
            }
            ++removed;
        }
    }
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    return removed;
}

Result<size_t> count_trash_entries() {
    auto all = all_trash_contents();
    if (!all) {
        return std::unexpected(all.error());
    }
    size_t count = 0;
    for (const auto& contents : *all) {
        count += contents.names.size();
    }
    return count;
}

} // namespace file_explorer::fileops
