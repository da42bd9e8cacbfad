// Share-service round trips for timing: our client against a plain blocking C client that
// writes the same request bytes and reads the same reply, both against one local stand-in
// service.
//   share_bench serve <socket> <connections>  answers that many exchanges with a revocation,
//                                             then exits
//   share_bench ours <socket> <count>         makes <count> revoke requests with our client
//   share_bench plain <socket> <count>        the same exchanges with plain socket calls
#include "sharing/share_client.hpp"
#include "sharing/share_codec.hpp"
#include "sharing/share_messages.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace file_explorer;
using file_explorer::jobs::ShareJobOutcome;
using morv_base::Uuid;
using namespace file_explorer::sharing;

namespace {

const Uuid kGrant = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Puts the header made by `frame_header` from the body's size in front of the body, so both
// clients and the service send the same bytes.
std::string framed(const std::string& body) {
    const auto header = frame_header(static_cast<uint32_t>(body.size()));
    return std::string(header.begin(), header.end()) + body;
}

// The zeroed address and the copy of at most `sizeof(sun_path) - 1` bytes keep the path
// NUL-terminated. `length` counts that NUL, so "/tmp/s" gives the offset of `sun_path` plus 7.
sockaddr_un address_of(const char* path, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(addr.sun_path) + 1);
    return addr;
}

// Reads until exactly `n` bytes have arrived. End of stream (0) or an error gives false, and `out`
// may then be partly filled.
bool read_exact(int fd, char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, out + done, n - done);
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// `MSG_NOSIGNAL` makes a peer that has closed return an error instead of raising SIGPIPE. A send
// of zero or fewer bytes stops with false.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Removes any old socket file before binding. The reply is encoded once and sent unchanged on
// every connection. A failed accept still uses up one of the `connections`.
int serve(const char* path, long connections) {
    socklen_t length = 0;
    const sockaddr_un addr = address_of(path, length);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
        ::listen(listener, 64) != 0) {
        std::perror("listen");
        return 1;
    }
    const std::string reply =
        framed(*encode_message(ShareResponse{ShareResponse::Revoked{kGrant, true}}));
    for (long i = 0; i < connections; ++i) {
        const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            continue;
        }
        char header[4];
        if (read_exact(conn, header, 4)) {
            std::array<uint8_t, 4> h{};
            std::memcpy(h.data(), header, 4);
            const uint32_t n = frame_length(h);
            // A length over `kMaxRequestBody` gets an empty buffer, and the check below then
            // closes the connection without reading or replying.
            std::string body(n <= kMaxRequestBody ? n : 0, '\0');
            if (n <= kMaxRequestBody && read_exact(conn, body.data(), n)) {
                write_all(conn, reply);
            }
        }
        ::close(conn);
    }
    ::close(listener);
    return 0;
}

// Uses one connection per `run_request` call and stops at the first outcome that is not `Revoked`.
int ours(const char* path, long count) {
    const ShareRequest request{ShareRequest::Revoke{kGrant}};
    for (long i = 0; i < count; ++i) {
        const ShareJobOutcome outcome = run_request(path, request);
        if (!std::holds_alternative<ShareJobOutcome::Revoked>(outcome.value)) {
            std::fprintf(stderr, "exchange %ld failed\n", i);
            return 1;
        }
    }
    return 0;
}

// Encodes the same request once, then for each exchange opens a fresh connection, writes the
// request and reads the framed reply without decoding it.
int plain(const char* path, long count) {
    socklen_t length = 0;
    const sockaddr_un addr = address_of(path, length);
    const std::string request = framed(*encode_message(ShareRequest{ShareRequest::Revoke{kGrant}}));
    for (long i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
            !write_all(fd, request)) {
            std::fprintf(stderr, "exchange %ld failed: %s\n", i, std::strerror(errno));
            return 1;
        }
        char header[4];
        std::array<uint8_t, 4> h{};
        if (!read_exact(fd, header, 4)) {
            return 1;
        }
        std::memcpy(h.data(), header, 4);
        // A reply longer than `kMaxReplyBody` gets a zero-length body, so nothing more is read.
        std::string body(frame_length(h) <= kMaxReplyBody ? frame_length(h) : 0, '\0');
        if (!read_exact(fd, body.data(), body.size())) {
            return 1;
        }
        ::close(fd);
    }
    return 0;
}

} // namespace

// Each mode takes exactly three arguments; `atol` turns a count that is not a number into 0. Any
// other form prints the usage and exits with 2.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) {
        return serve(argv[2], std::atol(argv[3]));
    }
    if (argc == 4 && std::strcmp(argv[1], "ours") == 0) {
        return ours(argv[2], std::atol(argv[3]));
    }
    if (argc == 4 && std::strcmp(argv[1], "plain") == 0) {
        return plain(argv[2], std::atol(argv[3]));
    }
    std::fprintf(stderr, "usage: share_bench serve|ours|plain <socket> <count>\n");
    return 2;
}
