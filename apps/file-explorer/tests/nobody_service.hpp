#pragma once
// A local service that runs as another user, for the tests of the peer check: a child process
// drops to the user nobody, listens on an abstract socket and accepts one connection, on which
// the client must hang up without writing a byte. After that it sends `reply`, so that a
// client that reads on would see an answer. Only root can run a process as nobody.
#include <csignal>
#include <cstddef>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

class NobodyService {
public:
    // `name`: the abstract socket's name, without its leading NUL byte.
    NobodyService(const std::string& name, const std::string& reply = {})
        : address_(std::string(1, '\0') + name) {
        if (::geteuid() != 0) {
            unavailable_ = "needs root to run the service as nobody";
            return;
        }
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            unavailable_ = "no user called nobody";
            return;
        }
        uid_ = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        int ready[2];
        if (::pipe(ready) != 0) {
            unavailable_ = "no pipe";
            return;
        }
        // The peer's credentials are those in force when it listens: drop to nobody first.
        // Only system calls run in the child.
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid_, uid_, uid_) != 0) {
                ::_exit(10);
            }
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, address_.data(), address_.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size());
            const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
                ::listen(listener, 1) != 0) {
                ::_exit(11);
            }
            (void)!::write(ready[1], "r", 1);
            const int conn = ::accept(listener, nullptr, nullptr);
            if (conn < 0) {
                ::_exit(12);
            }
            char byte;
            const ssize_t got = ::read(conn, &byte, 1);
            (void)!::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::_exit(got == 0 ? 0 : 13);
        }
        ::close(ready[1]);
        char byte;
        if (child_ < 0 || ::read(ready[0], &byte, 1) != 1) {
            unavailable_ = "the service did not start";
        }
        ::close(ready[0]);
    }
    ~NobodyService() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            finish();
        }
    }
    NobodyService(const NobodyService&) = delete;
    NobodyService& operator=(const NobodyService&) = delete;

    // Empty while the service runs; otherwise why it does not.
    const std::string& unavailable() const { return unavailable_; }
    // The socket's address, its leading NUL byte included.
    const std::string& address() const { return address_; }
    uid_t uid() const { return uid_; }

    // Waits for the service to end: true when the client hung up without writing anything.
    bool client_wrote_nothing() { return finish() == 0; }

private:
    int finish() {
        int status = 0;
        const bool ended = ::waitpid(child_, &status, 0) == child_;
        child_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string address_;
    std::string unavailable_;
    uid_t uid_ = 0;
    pid_t child_ = -1;
};

} // namespace test_support
