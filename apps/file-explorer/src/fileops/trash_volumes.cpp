// The mount table in the kernel's mountinfo format: "id parent major:minor root mount-point
// options [optional fields...] - type source ...", each field with "\040"-style escapes.
#include "fileops/trash_volumes.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/small_file.hpp>

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

namespace file_explorer::fileops {

namespace detail {

namespace {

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

// One line of the table; none when it has too few fields.
std::optional<Mount> parse_mount_line(std::string_view line) {
    // id parent major:minor root mount-point options [optional fields...] - type source ...
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    if (fields.size() < 5) {
        return std::nullopt;
    }
    Mount mount{Path(decode_mount_field(fields[4])),
                {},
                std::string(fields[2]),
                Path(decode_mount_field(fields[3]))};
    for (size_t i = 6; i + 1 < fields.size(); ++i) {
        if (fields[i] == "-") {
            mount.type = decode_mount_field(fields[i + 1]);
            break;
        }
    }
    return mount;
}

} // namespace

std::vector<Mount> mounted_volumes() {
    const Path table_path = mount_table_path();
    auto table =
        morv_base::read_small_file(table_path, kMountTableCap, morv_base::FinalLink::Follow);
    if (!table) {
        // Every folder load asks for the table; where it can't be read (no /proc), that is
        // said once rather than at each load.
        static std::once_flag told;
        std::call_once(told, [&] {
            warn("Files cannot read the mount table", table_path, table.error().text());
        });
        return {};
    }
    std::vector<Mount> mounts;
    std::string_view rest = *table;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (auto mount = parse_mount_line(line)) {
            mounts.push_back(std::move(*mount));
        }
    }
    return mounts;
}

namespace {

std::vector<Path> mount_points() {
    std::vector<Path> points;
    for (auto& mount : mounted_volumes()) {
        points.push_back(std::move(mount.point));
    }
    return points;
}

} // namespace

// The kernel's own file systems and automounters: no user's trash lives there, and looking
// into an automount point would mount it.
bool may_hold_trash(const Mount& mount) {
    static constexpr std::string_view kNever[] = {
        "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
        "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
        "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};
    return std::find(std::begin(kNever), std::end(kNever), mount.type) == std::end(kNever);
}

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

} // namespace detail

using namespace detail;

void set_mount_table(std::optional<Path> table) {
    std::lock_guard lock(g_mount_table_mutex);
    g_mount_table = std::move(table);
}

} // namespace file_explorer::fileops
