#include "runtime_portal/runtime_portal.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>

namespace runtime_portal {

std::optional<int> service_fd(std::string_view service) {
    std::string name = "MORV_PORTAL_FD_";
    for (char c : service) {
        name.push_back(c == '-' ? '_'
                                : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    int fd = -1;
    std::string_view text(value);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (ec != std::errc() || ptr != text.data() + text.size() || fd < 0) {
        return std::nullopt;
    }
    // Only an open stream socket counts: a stray number must not make us talk to a file.
    struct stat st {};
    int type = 0;
    socklen_t len = sizeof type;
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) {
        return std::nullopt;
    }
    return fd;
}

} // namespace runtime_portal
