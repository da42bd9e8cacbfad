// Removing the working items of archive operations whose process died.
#include "archive/leftovers.hpp"
#include "archive/internal.hpp"
#include "archive/leftovers_journal.hpp"

#include <morv_base/digest.hpp>
#include <morv_base/named_logger.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/remove_tree.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <spdlog/spdlog.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace file_explorer::archive {

namespace {

constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kExtracting = ".extracting-";
// Working names are numbered from 0 to 999 per target and process.
constexpr unsigned kMaxNumber = 999;

std::optional<unsigned long> decimal(std::string_view text, size_t max_digits) {
    if (text.empty() || text.size() > max_digits || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "<pid>-<n>" at the end of `text`, after `separator`: the pid, and `text` cut before the
// separator. The pid of a process is never 0 and fits 22 bits on Linux.
std::optional<pid_t> take_pid_and_number(std::string_view& text, std::string_view separator) {
    const size_t dash = text.rfind('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto number = decimal(text.substr(dash + 1), 3);
    if (!number || *number > kMaxNumber) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(0, dash);
    const size_t at = rest.rfind(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto pid = decimal(rest.substr(at + separator.size()), 7);
    if (!pid || *pid == 0) {
        return std::nullopt;
    }
    text = rest.substr(0, at);
    return static_cast<pid_t>(*pid);
}

std::shared_ptr<spdlog::logger> archive_logger() {
    return morv_base::named_logger("file_explorer::archive");
}

void log_line(std::string_view message, const std::filesystem::path& path, std::string_view error) {
    try {
        archive_logger()->warn("message=\"{}\" path=\"{}\" error=\"{}\"", message,
                               morv_base::lossy_utf8(path.native()), error);
    } catch (...) {
        // Logging never turns a listing or a write into a failure.
    }
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Removes one working item of a dead process when every check holds; true when removed.
bool remove_if_dead(int dir, int journal, const std::filesystem::path& folder,
                    const std::string& name, const LeftoverName& leftover) {
    const std::filesystem::path path = folder / name;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) {
        return false; // gone, or another user's
    }
    // Only an item this program recorded when it made it, and still that very item.
    const auto record = journal::find(journal, st.st_dev, st.st_ino);
    if (!record || record->name != name || record->kind != leftover.kind ||
        !journal::creator_gone(*record)) {
        return false; // not our working item, or its process still runs
    }
    const bool folder_kind = leftover.kind == LeftoverKind::Extraction;
    if (folder_kind ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        log_line("archive working item of a process that no longer runs left alone", path,
                 "not the kind of item its name says");
        return false;
    }
    // Opened without following anything and without blocking, then checked to be the same
    // item; a writer at work holds it locked.
    detail::Fd item(
        ::openat(dir, name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder_kind ? O_DIRECTORY : 0)));
    struct stat opened {};
    if (!item || ::fstat(item.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino || ::flock(item.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    const std::error_code code = folder_kind
                                     ? morv_base::remove_tree_at(dir, name.c_str(), true)
                                     : (::unlinkat(dir, name.c_str(), 0) == 0
                                            ? std::error_code()
                                            : std::error_code(errno, std::generic_category()));
    if (code) {
        log_line("archive working item of a process that no longer runs could not be removed", path,
                 code.message());
        return false;
    }
    journal::forget(journal, st.st_dev, st.st_ino);
    log_line(folder_kind ? "temporary extraction folder of a process that no longer runs removed"
                         : "partial ZIP file of a process that no longer runs removed",
             path, "process " + std::to_string(record->pid) + " no longer runs");
    return true;
}

} // namespace

std::optional<LeftoverName> parse_leftover_name(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') {
        return std::nullopt;
    }
    // ".<target>.<pid>-<n>.part"
    if (name.ends_with(kPartSuffix)) {
        std::string_view rest = name.substr(0, name.size() - kPartSuffix.size());
        if (auto pid = take_pid_and_number(rest, "."); pid && rest.size() > 1) {
            return LeftoverName{LeftoverKind::ZipPart, *pid};
        }
        return std::nullopt;
    }
    // ".<name>.extracting-<pid>-<n>"
    std::string_view rest = name;
    if (auto pid = take_pid_and_number(rest, kExtracting); pid && rest.size() > 1) {
        return LeftoverName{LeftoverKind::Extraction, *pid};
    }
    return std::nullopt;
}

std::string working_name(LeftoverKind kind, std::string_view target, pid_t pid, unsigned number,
                         size_t name_max) {
    const std::string suffix =
        std::string(kind == LeftoverKind::ZipPart ? std::string_view(".") : kExtracting) +
        std::to_string(pid) + "-" + std::to_string(number) +
        (kind == LeftoverKind::ZipPart ? std::string(kPartSuffix) : std::string());
    if (1 + target.size() + suffix.size() <= name_max) {
        return "." + std::string(target) + suffix;
    }
    const uint64_t digest = morv_base::fnv1a64(target);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    const std::string tail = "~" + std::string(hex);
    const size_t fixed = 1 + tail.size() + suffix.size();
    size_t keep = name_max > fixed ? std::min(name_max - fixed, target.size()) : 0;
    // Cut before a character, never inside one.
    while (keep > 0 && keep < target.size() &&
           (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return "." + std::string(target.substr(0, keep)) + tail + suffix;
}

size_t max_name_bytes(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

size_t remove_dead_archive_leftovers(const std::filesystem::path& folder) {
    if (folder.empty() || morv_base::has_nul(folder.native())) {
        return 0;
    }
    detail::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return 0;
    }
    // Without a journal nothing was recorded, so nothing here is known to be ours.
    const detail::Fd journal = journal::open_existing();
    if (!journal) {
        return 0;
    }
    // The names first: removing while reading the folder could skip or repeat entries.
    std::vector<std::pair<std::string, LeftoverName>> found;
    {
        const int listing_fd = ::dup(dir.get());
        DIR* stream = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
        if (stream == nullptr) {
            if (listing_fd >= 0) {
                ::close(listing_fd);
            }
            return 0;
        }
        std::unique_ptr<DIR, DirCloser> guard(stream);
        while (const dirent* entry = ::readdir(stream)) {
            if (auto leftover = parse_leftover_name(entry->d_name)) {
                found.emplace_back(entry->d_name, *leftover);
            }
        }
    }
    size_t removed = 0;
    for (const auto& [name, leftover] : found) {
        removed += remove_if_dead(dir.get(), journal.get(), folder, name, leftover) ? 1 : 0;
    }
    return removed;
}

} // namespace file_explorer::archive
