#include "small_file.hpp"

#include <morv_base/unique_fd.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace accounts::detail {

std::expected<std::optional<std::string>, std::string>
read_small_file(const std::filesystem::path& path, size_t cap) {
    morv_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return std::optional<std::string>();
        }
        return std::unexpected(path.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::unexpected(path.string() + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(path.string() + ": not a regular file");
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(path.string() + ": " + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<size_t>(n) > cap) {
            return std::unexpected(path.string() + ": larger than " + std::to_string(cap) +
                                   " bytes");
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return std::optional<std::string>(std::move(bytes));
}

} // namespace accounts::detail
