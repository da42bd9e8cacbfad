/*
 * Reads a whole file into a string, bounded by a byte cap. When it cannot, it returns a
 * SmallFileError holding a kind, the saved errno and the cap, which text() turns into a message.
 * read_small_file refuses paths with NUL bytes and hands the rest to read_small_file_at, relative
 * to the current directory. read_small_file_at opens the name, checks the opened descriptor with
 * fstat and then reads until end of file.
 */
#include <morv_base/small_file.hpp>

#include <morv_base/path_components.hpp>
#include <morv_base/unique_fd.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv_base {

std::string SmallFileError::text() const {
    switch (kind) {
    case Kind::Missing:
        // Missing always reports ENOENT's text, whatever error holds.
        return std::strerror(ENOENT);
    case Kind::NotRegular:
        return "not a regular file";
    case Kind::TooLarge:
        return "larger than " + std::to_string(cap) + " bytes";
    case Kind::Foreign:
        return "owned by another user";
    case Kind::Unreadable:
        break;
    }
    return std::strerror(error);
}

std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& path,
                                                           size_t cap, FinalLink link) {
    if (has_nul(path.native())) {
        return std::unexpected(SmallFileError{SmallFileError::Kind::Unreadable, EINVAL, cap});
    }
    return read_small_file_at(AT_FDCWD, path.c_str(), cap, link);
}

std::expected<std::string, SmallFileError> read_small_file_at(int dir, const char* name, size_t cap,
                                                              FinalLink link, FileOwner owner) {
    auto failure = [&](SmallFileError::Kind kind, int error = 0) {
        return std::unexpected(SmallFileError{kind, error, cap});
    };
    // O_NONBLOCK lets an open of a FIFO return at once, so the regular-file check below can refuse
    // it. With Refuse, O_NOFOLLOW makes a final symlink fail the open, and that failure is
    // reported as Unreadable.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (link == FinalLink::Refuse ? O_NOFOLLOW : 0);
    UniqueFd fd(::openat(dir, name, flags));
    if (!fd) {
        const int error = errno;
        return failure(error == ENOENT ? SmallFileError::Kind::Missing
                                       : SmallFileError::Kind::Unreadable,
                       error);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return failure(SmallFileError::Kind::Unreadable, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return failure(SmallFileError::Kind::NotRegular);
    }
    if (owner == FileOwner::Us && st.st_uid != ::geteuid()) {
        return failure(SmallFileError::Kind::Foreign);
    }
    // Read in pieces: the size fstat gives is a claim (zero for the kernel's tables, and a
    // file may grow meanwhile), never the amount allocated.
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failure(SmallFileError::Kind::Unreadable, errno);
        }
        if (n == 0) {
            return bytes;
        }
        // The comparison is written as cap minus the bytes held, which cannot underflow because
        // the bytes held never pass cap. Example: with cap 10 and 8 bytes held, a read of 3 fails.
        // A file of exactly cap bytes passes, because the read after it returns 0.
        if (static_cast<size_t>(n) > cap - bytes.size()) {
            return failure(SmallFileError::Kind::TooLarge);
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace morv_base
