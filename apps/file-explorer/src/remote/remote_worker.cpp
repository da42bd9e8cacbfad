// The remote file operation's worker body and the download writer.
#include "remote/remote_worker.hpp"

#include <morv_base/rename.hpp>
#include <morv_base/unique_fd.hpp>
#include <morv_base/utf8.hpp>

#include <cerrno>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::remote {
using jobs::DavError;
using jobs::RemoteDavOutcome;
namespace {

using Code = DavError::Code;

RemoteDavOutcome failure(Code code) {
    return {DavError{code}};
}
RemoteDavOutcome failure(const DavError& error) {
    return {error};
}
RemoteDavOutcome message(std::string text) {
    return {RemoteDavOutcome::Message{std::move(text)}};
}

std::string working_name() {
    // Fills 8 random bytes, which become 16 lowercase hex digits after the prefix. The leading dot
    // keeps the working file hidden.
    unsigned char rnd[8] = {};
    RAND_bytes(rnd, sizeof rnd);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = ".morv-download-";
    for (unsigned char b : rnd) {
        name.push_back(kHex[b >> 4]);
        name.push_back(kHex[b & 0xF]);
    }
    return name;
}

// A write may take only part of the bytes, so the loop writes the rest and retries when a signal
// interrupts it.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

// For example, "/dav/My%20File.txt" gives "My File.txt". When decoding fails or yields no valid
// UTF-8, the raw segment is kept.
std::expected<std::string, DavError> download_name(std::string_view href) {
    const size_t slash = href.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? href : href.substr(slash + 1);
    std::string name(last);
    if (auto decoded = dav::percent_decode(last); decoded && morv_base::is_valid_utf8(*decoded)) {
        name = std::move(*decoded);
    }
    // Checked after decoding, so "%2F" decoding to "/" or "%00" to a NUL byte is refused just like
    // a trailing "/".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::unexpected(DavError{Code::InvalidResponse});
    }
    return name;
}

std::expected<std::filesystem::path, DavError> save_download(const std::filesystem::path& folder,
                                                             const std::string& name,
                                                             std::string_view bytes) {
    const std::filesystem::path target = folder / name;
    struct stat st {};
    // lstat does not follow links, so a dangling symlink under that name still counts as taken.
    if (::lstat(target.c_str(), &st) == 0) {
        return std::unexpected(DavError{Code::Changed});
    }
    // Any lstat failure other than "no such file" means the target cannot be judged, and the
    // download fails.
    if (errno != ENOENT) {
        return std::unexpected(DavError{Code::Failed});
    }
    const std::filesystem::path working = folder / working_name();
    // O_EXCL with O_NOFOLLOW refuses an existing file or link at the working name instead of
    // writing through it. The mode 0666 is then narrowed by the umask.
    morv_base::UniqueFd fd(
        ::open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        return std::unexpected(DavError{Code::Failed});
    }
    // Short-circuits: the bytes must be written in full, then fsync, then the close is checked. If
    // any step fails, the working file is removed.
    const bool written =
        write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0 && !fd.close_checked();
    if (!written) {
        ::unlink(working.c_str());
        return std::unexpected(DavError{Code::Failed});
    }
    // Another file may appear under the name after the lstat; then the rename reports file_exists
    // and the outcome is Changed, as when the name was taken beforehand.
    if (auto placed = morv_base::rename_noreplace(working, target); !placed) {
        ::unlink(working.c_str());
        const bool taken = placed.error() == std::errc::file_exists;
        return std::unexpected(DavError{taken ? Code::Changed : Code::Failed});
    }
    return target;
}

RemoteDavOutcome remote_dav_worker(const std::string& account_id,
                                   const std::vector<std::string>& arguments,
                                   const std::filesystem::path& current_folder,
                                   const DavEnvironment& env) {
    // An account whose client cannot be made fails before its arguments are looked at.
    auto client = DavClient::for_account(account_id, env);
    if (!client) {
        return failure(client.error());
    }
    const std::string_view operation = arguments.empty() ? std::string_view() : arguments[0];
    const size_t count = arguments.size();
    // These minimum counts only guard the indexing below; `start_operation` has already required
    // the exact counts.
    if (operation == "browse" && count >= 2) {
        auto entries = client->list("");
        if (!entries) {
            return failure(entries.error());
        }
        return {RemoteDavOutcome::Listing{std::move(*entries)}};
    }
    if (operation == "create-folder" && count >= 3) {
        auto made = client->create_folder(arguments[2]);
        return made ? message("Created remote folder") : failure(made.error());
    }
    if (operation == "download" && count >= 3) {
        // The name is checked only after the bytes are fetched, so a bad href still costs the
        // transfer.
        auto bytes = client->download(arguments[2]);
        if (!bytes) {
            return failure(bytes.error());
        }
        auto name = download_name(arguments[2]);
        if (!name) {
            return failure(name.error());
        }
        auto saved = save_download(current_folder, *name, *bytes);
        if (!saved) {
            return failure(saved.error());
        }
        return {RemoteDavOutcome::Downloaded{std::move(*saved)}};
    }
    if (operation == "rename" && count >= 4) {
        auto renamed = client->rename(arguments[2], arguments[3], std::nullopt);
        return renamed ? message("Renamed remote file") : failure(renamed.error());
    }
    if (operation == "delete" && count >= 3) {
        auto deleted = client->delete_entry(arguments[2], std::nullopt);
        return deleted ? message("Deleted remote file") : failure(deleted.error());
    }
    // Reached for an empty or unknown operation, or for too few arguments.
    return failure(Code::NeedsAttention);
}

RemoteDavOutcome remote_dav_worker(const std::string& account_id,
                                   const std::vector<std::string>& arguments,
                                   const std::filesystem::path& current_folder) {
    // Uses the system's DAV environment.
    return remote_dav_worker(account_id, arguments, current_folder, system_dav_environment());
}

} // namespace file_explorer::remote
