// Non-blocking local stream connections with deadlines and a peer check; see local_stream.hpp.
#include <morv_base/local_stream.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace morv_base {

namespace {

std::string error_text(int error) {
    return std::system_category().message(error);
}

// Milliseconds until the deadline, rounded up so that a wait never ends just before it.
int timeout_ms(Deadline deadline) {
    // Example: 1.2 ms left rounds up to 2 ms, so the wait cannot wake just before the deadline.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // The result is capped at 60 s to fit epoll_wait's int timeout. wait_errno loops and asks
    // again, so a longer deadline is still kept.
    return static_cast<int>(std::min<int64_t>(ms, 60'000));
}

ConnectError connect_error(int error) {
    return {error, error_text(error)};
}

bool passed(Deadline deadline) {
    return std::chrono::steady_clock::now() >= deadline;
}

} // namespace

// ---- StreamRuntime ---------------------------------------------------------------------------

std::expected<StreamRuntime, std::string> StreamRuntime::create() {
    UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll) {
        return std::unexpected(error_text(errno));
    }
    return StreamRuntime(std::move(epoll));
}

std::expected<void, std::string> StreamRuntime::wait(int fd, uint32_t events, Deadline deadline) {
    if (auto ready = wait_errno(fd, events, deadline); !ready) {
        return std::unexpected(error_text(ready.error()));
    }
    return {};
}

std::expected<void, int> StreamRuntime::wait_errno(int fd, uint32_t events, Deadline deadline) {
    epoll_event interest{};
    interest.events = events;
    interest.data.fd = fd;
    // watched_ holds the last fd registered. Adding that same fd again would fail, so its interest
    // is modified instead.
    const int op = watched_ == fd ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(epoll_.get(), op, fd, &interest) != 0) {
        return std::unexpected(errno);
    }
    watched_ = fd;
    for (;;) {
        epoll_event ready{};
        // One event is enough, since only this fd's readiness is awaited.
        const int n = ::epoll_wait(epoll_.get(), &ready, 1, timeout_ms(deadline));
        if (n > 0) {
            return {};
        }
        if (n < 0 && errno != EINTR) {
            return std::unexpected(errno);
        }
        // A wait may end a little early (rounding, signals): only the clock says it is over.
        if (n == 0 && passed(deadline)) {
            return std::unexpected(ETIMEDOUT);
        }
    }
}

// ---- LocalStream -----------------------------------------------------------------------------

std::expected<LocalStream, ConnectError>
LocalStream::connect(StreamRuntime& runtime, std::string_view path, Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL marks an abstract socket name.
    const bool abstract = !path.empty() && path.front() == '\0';
    // A file-system path needs its terminating NUL inside the address; an abstract name is
    // taken by its length. Either way nothing is ever cut.
    const size_t room = abstract ? sizeof(address.sun_path) : sizeof(address.sun_path) - 1;
    // An empty path would copy nothing, so it is refused as ENOENT before any socket is made.
    if (path.empty()) {
        return std::unexpected(connect_error(ENOENT));
    }
    if (path.size() > room) {
        return std::unexpected(connect_error(ENAMETOOLONG));
    }
    if (!abstract && path.find('\0') != std::string_view::npos) {
        return std::unexpected(connect_error(EINVAL));
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // Example: "/run/x" has 6 characters, so the length is the offset of sun_path plus 7, counting
    // its NUL. An abstract name counts only its own bytes.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 0 : 1));

    // Non-blocking, so a slow connect becomes EINPROGRESS and is waited out against the deadline,
    // not blocked on.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        return std::unexpected(connect_error(errno));
    }
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            return LocalStream(std::move(fd));
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN) {
            // The service's accept queue is full; a local socket gives no readiness for this,
            // so try again shortly until the deadline.
            if (passed(deadline)) {
                return std::unexpected(connect_error(ETIMEDOUT));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (error != EINPROGRESS) {
            return std::unexpected(connect_error(error));
        }
        // Once the socket turns writable, the connect has finished, and SO_ERROR holds its
        // outcome.
        if (auto ready = runtime.wait_errno(fd.get(), EPOLLOUT, deadline); !ready) {
            return std::unexpected(connect_error(ready.error()));
        }
        int pending = 0;
        socklen_t size = sizeof(pending);
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
            return std::unexpected(connect_error(errno));
        }
        if (pending != 0) {
            return std::unexpected(connect_error(pending));
        }
        return LocalStream(std::move(fd));
    }
}

std::expected<void, std::string> LocalStream::check_peer(std::string_view peer) const {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::unexpected(error_text(errno));
    }
    // Root is accepted as the peer as well as this process's own effective user.
    if (credentials.uid != ::geteuid() && credentials.uid != 0) {
        return std::unexpected(fmt::format(
            "{} runs as user {}, which is neither this user nor root", peer, credentials.uid));
    }
    return {};
}

std::expected<void, std::string> LocalStream::write_all(StreamRuntime& runtime,
                                                        std::string_view bytes, Deadline deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (auto ready = runtime.wait(fd_.get(), EPOLLOUT, deadline); !ready) {
                return ready;
            }
            continue;
        }
        // A send that returns 0 is reported as EPIPE.
        return std::unexpected(error_text(n < 0 ? errno : EPIPE));
    }
    return {};
}

std::expected<void, std::string> LocalStream::read_exact(StreamRuntime& runtime, size_t count,
                                                         std::string& out, Deadline deadline) {
    // Each recv asks for no more than what is left, so bytes past count stay in the socket for the
    // next read.
    std::array<char, 16384> chunk;
    size_t left = count;
    while (left > 0) {
        const ssize_t n = ::recv(fd_.get(), chunk.data(), std::min(left, chunk.size()), 0);
        if (n > 0) {
            // Data is appended, never replaced. On failure, the bytes received so far remain in
            // out.
            out.append(chunk.data(), static_cast<size_t>(n));
            left -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            return std::unexpected(fmt::format("the connection ended {} bytes early", left));
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto ready = runtime.wait(fd_.get(), EPOLLIN, deadline); !ready) {
                return ready;
            }
            continue;
        }
        return std::unexpected(error_text(errno));
    }
    return {};
}

// ---- SocketNode ------------------------------------------------------------------------------

SocketNode socket_node(const char* path) {
    // lstat, so a symlink to a socket counts as Other, with owner 0.
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        // When the node cannot be examined, a default SocketNode comes back.
        return {};
    }
    if (!S_ISSOCK(st.st_mode)) {
        return {SocketNode::Kind::Other, 0};
    }
    return {SocketNode::Kind::Socket, st.st_uid};
}

} // namespace morv_base
