#pragma once
// A stand-in for the suite's nearby host in the link tests: it listens on a Unix socket in the
// test's folder, and for each connection reads one framed request and then does what its
// script says: answer with the reply its callback builds (any bytes, framed or not), close
// without a word, or hold the connection silently until the test ends.
#include <runtime_collab/host_message.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace collab_test {

inline std::string framed(std::string_view body) {
    const auto n = body.size();
    std::string out{static_cast<char>((n >> 24) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                    static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
    out += body;
    return out;
}

inline std::string framed_message(const runtime_collab::HostMessage& message) {
    auto body = runtime_collab::encode_host_message(message);
    EXPECT_TRUE(body.has_value());
    return framed(body.value_or(""));
}

class ScriptedHost {
public:
    enum class Then { Reply, Close, Hold };
    // Builds the bytes to send back for a request (the decoded request, or none when the
    // bytes did not decode).
    using Script = std::function<std::string(const std::optional<runtime_collab::HostMessage>&)>;

    ScriptedHost(const std::string& path, Script script, Then then = Then::Reply)
        : script_(std::move(script)), then_(then) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
            << std::strerror(errno);
        EXPECT_EQ(::listen(listen_fd_, 8), 0);
        EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedHost() {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        ::close(listen_fd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // The requests received so far.
    std::vector<runtime_collab::HostMessage> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Waits for `fd`; false when the test is ending.
    bool wait_readable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        return (fds[1].revents & POLLIN) == 0;
    }

    std::string read_n(int fd, size_t n) {
        std::string out;
        char buf[4096];
        while (out.size() < n && wait_readable(fd)) {
            const ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) {
                break;
            }
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

    void serve() {
        while (wait_readable(listen_fd_)) {
            const int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) {
                continue;
            }
            const std::string head = read_n(conn, 4);
            std::optional<runtime_collab::HostMessage> request;
            if (head.size() == 4) {
                const size_t n = (size_t(uint8_t(head[0])) << 24) |
                                 (size_t(uint8_t(head[1])) << 16) |
                                 (size_t(uint8_t(head[2])) << 8) | size_t(uint8_t(head[3]));
                if (auto decoded = runtime_collab::decode_host_message(read_n(conn, n))) {
                    request = *decoded;
                    std::lock_guard lock(mutex_);
                    requests_.push_back(*decoded);
                }
            }
            if (then_ == Then::Reply) {
                const std::string bytes = script_(request);
                (void)!::send(conn, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            } else if (then_ == Then::Hold) {
                pollfd fds[1] = {{stop_[0], POLLIN, 0}};
                while (::poll(fds, 1, -1) < 0 && errno == EINTR) {
                }
            }
            ::close(conn);
        }
    }

    Script script_;
    Then then_;
    int listen_fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<runtime_collab::HostMessage> requests_;
};

} // namespace collab_test
