// Socket steps with deadlines and a peer check; see local_socket.hpp.
#include "local_socket.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>

namespace runtime_collab::detail {

namespace {

// Turns an errno value into the system's message text.
std::string error_text(int error) {
    return std::system_category().message(error);
}

// Waits until `fd` is ready for `events` or the deadline passes (ETIMEDOUT).
std::expected<void, std::string> wait_for(int fd, short events, Deadline deadline) {
    for (;;) {
        // Recomputed on each pass, so time spent in earlier polls and interruptions counts against
        // the deadline.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return std::unexpected(error_text(ETIMEDOUT));
        }
        // Rounded up so 0.4 ms left becomes 1 ms; rounding down to 0 would make poll return at
        // once and the loop spin until the deadline. The 60 second cap keeps the count within int;
        // a longer wait just loops again.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(ms, 60'000)));
        // Readiness includes error and hang-up events; the send or recv that follows then reports
        // the actual failure.
        if (n > 0) {
            return {};
        }
        // A poll timeout returns 0 and loops back to the deadline check, which ends with
        // ETIMEDOUT.
        if (n < 0 && errno != EINTR) {
            return std::unexpected(error_text(errno));
        }
    }
}

} // namespace

std::expected<morv_base::UniqueFd, ConnectError> connect_local(std::string_view path,
                                                               Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path is refused rather than cut: a cut path names another socket.
    if (path.empty() || path.size() >= sizeof(address.sun_path) ||
        path.find('\0') != std::string_view::npos) {
        // An empty path or one with an embedded NUL is refused the same way; the zeroed sun_path
        // keeps an accepted path NUL-terminated.
        return std::unexpected(ConnectError{ENAMETOOLONG, error_text(ENAMETOOLONG)});
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // Non-blocking, so neither connect nor later reads and writes can block past a deadline;
    // close-on-exec keeps the descriptor out of child processes.
    morv_base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        return std::unexpected(ConnectError{errno, error_text(errno)});
    }
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN) {
            // The host's accept queue is full; local sockets give no readiness for this.
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::unexpected(ConnectError{ETIMEDOUT, error_text(ETIMEDOUT)});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The errno is returned as the code so the caller can tell a refused or missing socket
        // from other failures.
        return std::unexpected(ConnectError{error, error_text(error)});
    }
}

std::expected<void, std::string> check_peer(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return std::unexpected(error_text(errno));
    }
    // SO_PEERCRED gives the host process's user id, which must equal this process's effective user
    // id or be root (0).
    if (peer.uid != ::geteuid() && peer.uid != 0) {
        return std::unexpected(
            fmt::format("the host runs as user {}, which is neither this user nor root", peer.uid));
    }
    return {};
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes, Deadline deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (auto ready = wait_for(fd, POLLOUT, deadline); !ready) {
                return ready;
            }
            continue;
        }
        // A send that returns 0 without an error is reported as a broken pipe.
        return std::unexpected(error_text(n < 0 ? errno : EPIPE));
    }
    return {};
}

std::expected<void, std::string> read_exact(int fd, size_t count, std::string& out,
                                            Deadline deadline) {
    std::array<char, 16384> chunk;
    size_t left = count;
    while (left > 0) {
        // Never asks for more than is still owed, so bytes after this message stay in the socket;
        // a count of 40000 is read as at most 16384, 16384 and 7232.
        const ssize_t n = ::recv(fd, chunk.data(), std::min(left, chunk.size()), 0);
        if (n > 0) {
            out.append(chunk.data(), static_cast<size_t>(n));
            left -= static_cast<size_t>(n);
            continue;
        }
        // The peer closed before `count` bytes arrived; `out` keeps what did arrive.
        if (n == 0) {
            return std::unexpected(fmt::format("the connection ended {} bytes early", left));
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto ready = wait_for(fd, POLLIN, deadline); !ready) {
                return ready;
            }
            continue;
        }
        return std::unexpected(error_text(errno));
    }
    return {};
}

} // namespace runtime_collab::detail
