/*
 * Publishes bytes by writing them to a hidden, randomly named file in the target's folder, syncing
 * and closing it, then renaming it over the target. write first refuses any target that is not a
 * regular file or a missing name, creates missing parent folders, and checks the target again just
 * before the rename. Every failure after the temporary file exists unlinks it.
 * check_publish_target reads only lstat metadata and passes the mode to check_publish_mode, which
 * names the kind of thing found.
 */
#include <atomic_file/atomic_file.hpp>

#include <morv_base/unique_fd.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomic_file {
namespace {

std::string errno_text(int err) {
    return std::strerror(err);
}

// Creates dir and its missing ancestors, outermost first, by recursing on the parent before
// calling mkdir. An existing path ends the recursion (an error if stat finds no folder there), and
// an empty path stands for the current folder. EEXIST from mkdir is accepted, so a folder made by
// someone else in between is not a failure.
std::expected<void, std::string> make_parents(const std::filesystem::path& dir, bool private_dirs) {
    if (dir.empty()) {
        return {};
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            return std::unexpected(errno_text(ENOTDIR));
        }
        return {};
    }
    if (auto r = make_parents(dir.parent_path(), private_dirs); !r) {
        return r;
    }
    if (::mkdir(dir.c_str(), private_dirs ? 0700 : 0755) != 0 && errno != EEXIST) {
        return std::unexpected(errno_text(errno));
    }
    return {};
}

// The default covers any other S_IFMT value, S_IFREG included, though callers only reach here with
// non-regular modes.
std::string_view kind_of(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFIFO:
        return "a named pipe";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFDIR:
        return "a folder";
    default:
        return "not a regular file";
    }
}

} // namespace

std::expected<void, std::string> check_publish_mode(const std::filesystem::path& path,
                                                    unsigned mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    return std::unexpected(path.string() + " is " + std::string(kind_of(mode)) +
                           ", not a regular file: not replaced");
}

// A missing name (ENOENT) passes; any other lstat failure, such as EACCES, is reported with the
// path.
std::expected<void, std::string> check_publish_target(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return std::unexpected(path.string() + ": " + errno_text(errno));
    }
    return check_publish_mode(path, st.st_mode);
}

std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view bytes,
                                       bool private_dirs) {
    // A path such as "dir/" has no filename, so there is nothing to name the temporary file after.
    if (path.empty() || !path.has_filename()) {
        return std::unexpected(std::string("invalid file path"));
    }
    if (auto target = check_publish_target(path); !target) {
        return target;
    }
    if (auto r = make_parents(path.parent_path(), private_dirs); !r) {
        return r;
    }
    // Six random bytes give twelve hex digits plus the terminator, which fits suffix[16]; for
    // target "a/b.txt" the temporary file is "a/.b.txt.tmp-" followed by those digits.
    unsigned char rnd[6];
    RAND_bytes(rnd, sizeof rnd);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2], rnd[3],
                  rnd[4], rnd[5]);
    std::filesystem::path tmp =
        path.parent_path() / ("." + path.filename().native() + ".tmp-" + suffix);
    // O_EXCL makes a name clash fail instead of reusing a file, and O_NOFOLLOW refuses a symbolic
    // link at the temporary name.
    morv_base::UniqueFd fd(
        ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) {
        return std::unexpected(errno_text(errno));
    }
    size_t done = 0;
    // write may return fewer bytes than asked, so the loop resumes at done; EINTR retries the same
    // call.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            fd.reset();
            ::unlink(tmp.c_str());
            return std::unexpected(errno_text(err));
        }
        done += static_cast<size_t>(n);
    }
    // The descriptor is closed whichever step fails.
    std::error_code failed;
    // The bytes are synced before the rename, so the name is switched only after the data was
    // flushed; close_checked also reports a failing close.
    if (::fsync(fd.get()) != 0) {
        failed = {errno, std::generic_category()};
        fd.reset();
    } else {
        failed = fd.close_checked();
    }
    if (failed) {
        ::unlink(tmp.c_str());
        return std::unexpected(errno_text(failed.value()));
    }
    // Checked again at the last moment: what took the name while the bytes were written is
    // not replaced either.
    if (auto target = check_publish_target(path); !target) {
        ::unlink(tmp.c_str());
        return target;
    }
    // The temporary file sits in the target's folder, so rename replaces the target in one step on
    // the same file system.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(errno_text(err));
    }
    return {};
}

} // namespace atomic_file
