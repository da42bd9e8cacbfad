/*
 * Finds or makes a per-user private base folder for screenshot fixtures, then creates fixture
 * folders, files and attributes inside it. private_base_folder picks the runtime folder or a
 * uid-named folder in the temporary folder and passes it through checked_private.
 * fresh_fixture_path clears a name inside that folder, fresh_fixture_folder then makes the name a
 * folder, and create_fixture_file and set_fixture_attribute fill it in. Failures come back as the
 * path followed by the system's error text.
 */
#include "shots/fixture_folder.hpp"

#include <morv_base/unique_fd.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace file_explorer::shots {

namespace {

std::string errno_text(const std::filesystem::path& path, int err) {
    return path.string() + ": " + std::strerror(err);
}

// Makes the folder 0700 when missing, then insists that it is our own private folder.
std::expected<std::filesystem::path, std::string> checked_private(std::filesystem::path folder) {
    // An existing folder is accepted here because the checks below apply to it as well; a umask
    // can only clear bits, so 0700 stays private.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(errno_text(folder, errno));
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return std::unexpected(errno_text(folder, errno));
    }
    // lstat does not follow links, so a link fails S_ISDIR. Any group or other bit also fails;
    // mode 0755, for example, leaves 055.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        return std::unexpected(folder.string() +
                               ": not a private folder of this user (a link, a file, another "
                               "owner or open to others)");
    }
    return folder;
}

} // namespace

std::expected<std::filesystem::path, std::string> private_base_folder() {
    // An empty or relative value is skipped, as is a runtime folder that is not this user's own
    // directory; both fall back to the temporary folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
            return checked_private(std::filesystem::path(runtime) / "morv-files-shots");
        }
    }
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        tmp = "/tmp";
    }
    return checked_private(tmp / ("morv-files-shots-" + std::to_string(::geteuid())));
}

std::expected<std::filesystem::path, std::string> fresh_fixture_path(std::string_view name) {
    auto base = private_base_folder();
    if (!base) {
        return base;
    }
    const auto path = *base / std::string(name);
    std::error_code ec;
    std::filesystem::remove_all(path, ec); // removes links themselves, never their targets
    if (ec) {
        return std::unexpected(path.string() + ": " + ec.message());
    }
    return path;
}

std::expected<std::filesystem::path, std::string> fresh_fixture_folder(std::string_view name) {
    auto folder = fresh_fixture_path(name);
    if (!folder) {
        return folder;
    }
    // There is no EEXIST allowance here: the name was just cleared, so anything standing there now
    // makes this fail.
    if (::mkdir(folder->c_str(), 0700) != 0) {
        return std::unexpected(errno_text(*folder, errno));
    }
    return folder;
}

std::expected<void, std::string> create_fixture_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
    morv_base::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        return std::unexpected(errno_text(path, errno));
    }
    // Loops over short writes and retries on EINTR; empty bytes skip the loop and leave an empty
    // file.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno_text(path, errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

void set_fixture_attribute(const std::filesystem::path& path, const char* name,
                           std::string_view value) {
    (void)::lsetxattr(path.c_str(), name, value.data(), value.size(), 0);
}

} // namespace file_explorer::shots
