#include "atomic_file/atomic_file.hpp"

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

} // namespace

std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view bytes,
                                       bool private_dirs) {
    if (path.empty() || !path.has_filename()) {
        return std::unexpected(std::string("invalid file path"));
    }
    if (auto r = make_parents(path.parent_path(), private_dirs); !r) {
        return r;
    }
    unsigned char rnd[6];
    RAND_bytes(rnd, sizeof rnd);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2], rnd[3],
                  rnd[4], rnd[5]);
    std::filesystem::path tmp =
        path.parent_path() / ("." + path.filename().native() + ".tmp-" + suffix);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return std::unexpected(errno_text(errno));
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return std::unexpected(errno_text(err));
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(errno_text(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(errno_text(err));
    }
    return {};
}

} // namespace atomic_file
