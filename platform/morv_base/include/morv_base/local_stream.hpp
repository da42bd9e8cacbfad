#pragma once
// A connection to a local service's stream socket (the share service, the portal file service,
// the nearby host), driven without blocking by a small single-threaded reactor (one epoll
// instance) so that every step has a deadline: a service that accepts and then goes silent
// fails the step with "Connection timed out" instead of holding a worker forever.
//
// The service on the other end is trusted only after the kernel vouches for it: the peer's
// credentials (SO_PEERCRED) must be this user's or root's before anything is written. Writes
// never raise SIGPIPE (MSG_NOSIGNAL). A socket path that does not fit a socket address is
// refused, never cut short, since a cut path names a different socket. Where a service is
// found by a file-system path, `socket_node` tells what stands there without following a link,
// so that a link or a file in the socket's place is never taken for the service.
#include <morv_base/clock.hpp>
#include <morv_base/unique_fd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace morv_base {

using Deadline = MonoInstant;

// The reactor of one exchange: built per exchange and dropped after it.
class StreamRuntime {
public:
    // Fails with the platform's error text when the reactor cannot be made.
    static std::expected<StreamRuntime, std::string> create();

    // Waits until `fd` is ready for `events` (EPOLLIN or EPOLLOUT; errors and hang-ups wake it
    // too, for the next call to report) or the deadline passes (ETIMEDOUT).
    std::expected<void, std::string> wait(int fd, uint32_t events, Deadline deadline);

private:
    friend class LocalStream;
    // As wait(), with the errno value of a failure.
    std::expected<void, int> wait_errno(int fd, uint32_t events, Deadline deadline);

    explicit StreamRuntime(UniqueFd epoll) : epoll_(std::move(epoll)) {}
    UniqueFd epoll_;
    int watched_ = -1;
};

// Why a connection could not be made: the errno value and the platform's text for it.
struct ConnectError {
    int code = 0;
    std::string text;
};

class LocalStream {
public:
    // Connects to the socket at `path`; a path whose first byte is NUL names the abstract
    // socket made of the bytes after it. A deadline that has already passed allows only a
    // connection that is made at once.
    static std::expected<LocalStream, ConnectError>
    connect(StreamRuntime& runtime, std::string_view path, Deadline deadline);

    // Takes over a socket that is already connected (a descriptor the runtime handed out);
    // it must be non-blocking.
    static LocalStream adopt(UniqueFd fd) { return LocalStream(std::move(fd)); }

    // The peer must run as this process's effective user or as root. The refusal names the
    // peer as `peer` ("the service", "the host"): "{peer} runs as user {uid}, which is neither
    // this user nor root".
    std::expected<void, std::string> check_peer(std::string_view peer) const;

    // Writes every byte, or fails.
    std::expected<void, std::string> write_all(StreamRuntime& runtime, std::string_view bytes,
                                               Deadline deadline);
    // Appends exactly `count` bytes to `out`, growing it only by what actually arrives; the
    // end of the stream before that is an error.
    std::expected<void, std::string> read_exact(StreamRuntime& runtime, size_t count,
                                                std::string& out, Deadline deadline);

    int fd() const { return fd_.get(); }
    // Hands the socket over, still non-blocking.
    UniqueFd release() && { return std::move(fd_); }

private:
    explicit LocalStream(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// What stands at a file-system socket path, looked at without following a link.
struct SocketNode {
    enum class Kind {
        Missing, // nothing there, or nothing this process may look at
        Socket,
        Other, // a link, a file, a folder, ...: never a service
    };
    Kind kind = Kind::Missing;
    uid_t owner = 0; // the socket's owner
};
SocketNode socket_node(const char* path);

} // namespace morv_base
