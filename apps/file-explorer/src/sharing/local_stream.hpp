#pragma once
// A connection to a local service's stream socket, driven without blocking by a small
// single-threaded reactor (one epoll instance) so that every step has a deadline: a service
// that accepts and then goes silent fails the step with "Connection timed out" instead of
// holding a worker forever.
//
// The service on the other end is trusted only after the kernel vouches for it: the peer's
// credentials (SO_PEERCRED) must be this user's or root's before anything is written. Writes
// never raise SIGPIPE (MSG_NOSIGNAL). A socket path that does not fit a socket address is
// refused, never cut short, since a cut path names a different socket.
#include <morv_base/unique_fd.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace file_explorer::sharing {

using Deadline = std::chrono::steady_clock::time_point;

// The reactor of one exchange: built per exchange and dropped after it.
class StreamRuntime {
public:
    // Fails with the platform's error text when the reactor cannot be made.
    static std::expected<StreamRuntime, std::string> create();

    // Waits until `fd` is ready for `events` (EPOLLIN or EPOLLOUT; errors and hang-ups wake it
    // too, for the next call to report) or the deadline passes (ETIMEDOUT).
    std::expected<void, std::string> wait(int fd, uint32_t events, Deadline deadline);

private:
    explicit StreamRuntime(morv_base::UniqueFd epoll) : epoll_(std::move(epoll)) {}
    morv_base::UniqueFd epoll_;
    int watched_ = -1;
};

class LocalStream {
public:
    // Connects to the socket at `path`; a path whose first byte is NUL names the abstract
    // socket made of the bytes after it. Errors carry the platform's text.
    static std::expected<LocalStream, std::string>
    connect(StreamRuntime& runtime, std::string_view path, Deadline deadline);

    // Takes over a socket that is already connected (a descriptor the runtime handed out);
    // it must be non-blocking.
    static LocalStream adopt(morv_base::UniqueFd fd) { return LocalStream(std::move(fd)); }

    // The peer must run as this process's effective user or as root.
    std::expected<void, std::string> check_peer() const;

    // Writes every byte, or fails.
    std::expected<void, std::string> write_all(StreamRuntime& runtime, std::string_view bytes,
                                               Deadline deadline);
    // Appends exactly `count` bytes to `out`, growing it only by what actually arrives; the
    // end of the stream before that is an error.
    std::expected<void, std::string> read_exact(StreamRuntime& runtime, size_t count,
                                                std::string& out, Deadline deadline);

    int fd() const { return fd_.get(); }

private:
    explicit LocalStream(morv_base::UniqueFd fd) : fd_(std::move(fd)) {}
    morv_base::UniqueFd fd_;
};

} // namespace file_explorer::sharing
