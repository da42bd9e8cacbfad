#pragma once
// A stand-in share service for the sharing tests: it listens on a socket (a file-system path,
// or an abstract name when the address starts with a NUL byte), accepts one connection, reads
// one framed request and then does what its script says: write the given reply bytes (which
// may be a malformed frame), close without a reply, or hold the connection open and say
// nothing until the test ends.
#include "sharing/share_codec.hpp"
#include "sharing/share_messages.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace share_test {

using file_explorer::sharing::ShareResponse;

// A body with its 4-byte length in front.
inline std::string framed(std::string_view body) {
    const auto header = file_explorer::sharing::frame_header(static_cast<uint32_t>(body.size()));
    std::string out(header.begin(), header.end());
    out += body;
    return out;
}

inline std::string reply_bytes(const ShareResponse& response) {
    auto body = file_explorer::sharing::encode_message(response);
    EXPECT_TRUE(body.has_value());
    return framed(body.value_or(""));
}

// Binds and listens on `address`; -1 on failure.
inline int listen_on(const std::string& address) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (address.size() >= sizeof(addr.sun_path)) {
        return -1;
    }
    std::memcpy(addr.sun_path, address.data(), address.size());
    const bool abstract = !address.empty() && address[0] == '\0';
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                            (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly `n` bytes unless the stream ends first; answers what was read.
inline std::string read_up_to(int fd, size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        const ssize_t got = ::read(fd, buf, std::min(sizeof(buf), n - out.size()));
        if (got <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

// Reads one framed request and answers its body; empty when the client sent nothing.
inline std::string read_request(int fd) {
    const std::string header = read_up_to(fd, 4);
    if (header.size() != 4) {
        return {};
    }
    std::array<uint8_t, 4> h{};
    std::memcpy(h.data(), header.data(), 4);
    return read_up_to(fd, file_explorer::sharing::frame_length(h));
}

class ScriptedPeer {
public:
    enum class Then { Reply, Close, Hold };

    ScriptedPeer(std::string address, std::string reply, Then then = Then::Reply)
        : reply_(std::move(reply)), then_(then) {
        listen_fd_ = listen_on(address);
        EXPECT_GE(listen_fd_, 0) << "cannot listen: " << std::strerror(errno);
        EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        stop();
        if (listen_fd_ >= 0) {
            ::close(listen_fd_);
        }
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Ends the script (a held connection closes) and waits for the peer.
    void stop() {
        if (thread_.joinable()) {
            (void)!::write(stop_[1], "x", 1);
            thread_.join();
        }
    }
    // The body of the request the peer received (after stop()).
    const std::string& request() const { return request_; }
    bool connected() const { return connected_; }

private:
    bool wait_readable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        return (fds[1].revents & POLLIN) == 0;
    }

    void serve() {
        if (listen_fd_ < 0 || !wait_readable(listen_fd_)) {
            return;
        }
        const int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            return;
        }
        connected_ = true;
        if (wait_readable(conn)) {
            request_ = read_request(conn);
            if (then_ == Then::Reply) {
                (void)!::send(conn, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            } else if (then_ == Then::Hold) {
                pollfd fds[1] = {{stop_[0], POLLIN, 0}};
                while (::poll(fds, 1, -1) < 0 && errno == EINTR) {
                }
            }
        }
        ::close(conn);
    }

    std::string reply_;
    Then then_;
    int listen_fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::string request_;
    bool connected_ = false;
};

} // namespace share_test
