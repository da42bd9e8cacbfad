// The local-service transport over real Unix sockets: connecting (file-system and abstract
// names, and everything that is no live socket), the peer check, reads and writes bounded by
// deadlines, a write to a closed peer that must not raise SIGPIPE, and what stands at a socket
// path looked at without following links. The test plays the service itself: a local connect
// lands in the listener's queue at once, so the test accepts it on the same thread.
#include <morv_base/local_stream.hpp>

#include "nobody_service.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

using morv_base::Deadline;
using morv_base::LocalStream;
using morv_base::SocketNode;
using morv_base::StreamRuntime;
using morv_base::UniqueFd;
using test_support::TempDir;

namespace {

std::string text_of(int error) {
    return std::system_category().message(error);
}

Deadline in_ms(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// A listening socket at `address` (an abstract name when it starts with a NUL byte).
UniqueFd listen_on(const std::string& address, int backlog = 8) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, address.data(), address.size());
    const bool abstract = address[0] == '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                               (abstract ? 0 : 1));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), length), 0)
        << std::strerror(errno);
    EXPECT_EQ(::listen(fd.get(), backlog), 0);
    return fd;
}

// A client connected to a service that the test plays, at `address` (a socket in a
// temporary folder when none is given).
struct Exchange {
    explicit Exchange(std::string at = {}) {
        address = at.empty() ? (dir / "svc.sock").string() : std::move(at);
        listener = listen_on(address);
        auto made = StreamRuntime::create();
        if (!made) {
            ADD_FAILURE() << made.error();
            return;
        }
        runtime.emplace(std::move(*made));
        auto connected = LocalStream::connect(*runtime, address, in_ms(2'000));
        if (!connected) {
            ADD_FAILURE() << connected.error().text;
            return;
        }
        client.emplace(std::move(*connected));
        service = UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }
    bool ready() const { return client && service; }

    TempDir dir;
    std::string address;
    UniqueFd listener;
    std::optional<StreamRuntime> runtime;
    std::optional<LocalStream> client;
    UniqueFd service;
};

} // namespace

TEST(LocalStream, ConnectRefusesWhatIsNoLiveSocket) {
    TempDir dir;
    const std::string left_behind = (dir / "ended.sock").string();
    { UniqueFd gone = listen_on(left_behind); } // the file stays, nobody listens
    test_support::write_file(dir / "file", "x");
    const struct {
        const char* name;
        std::string path;
        int code;
    } cases[] = {
        {"missing", (dir / "missing.sock").string(), ENOENT},
        {"empty", "", ENOENT},
        {"left behind", left_behind, ECONNREFUSED},
        {"a file", (dir / "file").string(), ECONNREFUSED},
        // One byte more than an address holds: refused, never cut to a shorter name.
        {"too long", "/" + std::string(sizeof(sockaddr_un::sun_path) - 1, 'a'), ENAMETOOLONG},
        {"NUL inside", std::string("/tmp/a\0b", 8), EINVAL},
    };
    auto runtime = StreamRuntime::create();
    ASSERT_TRUE(runtime);
    for (const auto& c : cases) {
        auto stream = LocalStream::connect(*runtime, c.path, in_ms(1'000));
        ASSERT_FALSE(stream) << c.name;
        EXPECT_EQ(stream.error().code, c.code) << c.name;
        EXPECT_EQ(stream.error().text, text_of(c.code)) << c.name;
    }
}

TEST(LocalStream, AnExchangeWithAServiceOfThisUser) {
    const std::string abstract =
        std::string(1, '\0') + "morv-base-stream-" + std::to_string(::getpid());
    for (const std::string& at : {std::string(), abstract}) {
        Exchange x(at);
        ASSERT_TRUE(x.ready()) << x.address;
        EXPECT_TRUE(x.client->check_peer("the service")) << x.address;

        ASSERT_TRUE(x.client->write_all(*x.runtime, "ping", in_ms(2'000)));
        char got[4] = {};
        ASSERT_EQ(::read(x.service.get(), got, sizeof got), 4);
        EXPECT_EQ(std::string(got, 4), "ping");

        ASSERT_EQ(::write(x.service.get(), "pong", 4), 4);
        std::string reply = "<";
        ASSERT_TRUE(x.client->read_exact(*x.runtime, 4, reply, in_ms(2'000)));
        EXPECT_EQ(reply, "<pong");
    }
}

TEST(LocalStream, ASilentServiceFailsAtTheDeadline) {
    Exchange x;
    ASSERT_TRUE(x.ready());
    ASSERT_EQ(::write(x.service.get(), "ab", 2), 2);
    std::string out;
    auto read = x.client->read_exact(*x.runtime, 3, out, in_ms(100));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), text_of(ETIMEDOUT));
    EXPECT_EQ(out, "ab"); // only what arrived

    // A service that never reads: the write fills the socket's buffers and then gives up.
    const std::string lots(8 << 20, 'x');
    auto sent = x.client->write_all(*x.runtime, lots, in_ms(100));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), text_of(ETIMEDOUT));
}

TEST(LocalStream, AnEarlyEndAndAClosedPeerAreErrorsNotSignals) {
    Exchange x;
    ASSERT_TRUE(x.ready());
    ASSERT_EQ(::write(x.service.get(), "abc", 3), 3);
    x.service.reset();

    std::string out;
    auto read = x.client->read_exact(*x.runtime, 5, out, in_ms(2'000));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "the connection ended 2 bytes early");
    EXPECT_EQ(out, "abc");

    // Without MSG_NOSIGNAL this write would end the test program with SIGPIPE.
    auto sent = x.client->write_all(*x.runtime, "after the end", in_ms(2'000));
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error() == text_of(EPIPE) || sent.error() == text_of(ECONNRESET))
        << sent.error();
}

TEST(LocalStream, APassedDeadlineAllowsOnlyAConnectionMadeAtOnce) {
    TempDir dir;
    const std::string path = (dir / "svc.sock").string();
    UniqueFd listener = listen_on(path, 0);
    auto runtime = StreamRuntime::create();
    ASSERT_TRUE(runtime);
    // Fill the accept queue; the next connect cannot be made at once.
    std::vector<LocalStream> fillers;
    for (int i = 0; i < 16; ++i) {
        auto filler = LocalStream::connect(*runtime, path, std::chrono::steady_clock::now());
        if (!filler) {
            EXPECT_EQ(filler.error().code, ETIMEDOUT);
            break;
        }
        fillers.push_back(std::move(*filler));
    }
    ASSERT_LT(fillers.size(), 16u) << "the accept queue never filled";
    auto waited = LocalStream::connect(*runtime, path, in_ms(100));
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().code, ETIMEDOUT);
}

TEST(LocalStream, AServiceOfAnotherUserIsRefused) {
    test_support::NobodyService service("morv-base-nobody-" + std::to_string(::getpid()));
    if (!service.unavailable().empty()) {
        GTEST_SKIP() << service.unavailable();
    }
    {
        auto runtime = StreamRuntime::create();
        ASSERT_TRUE(runtime);
        auto stream = LocalStream::connect(*runtime, service.address(), in_ms(2'000));
        ASSERT_TRUE(stream) << stream.error().text;
        auto peer = stream->check_peer("the host");
        ASSERT_FALSE(peer);
        EXPECT_EQ(peer.error(), "the host runs as user " + std::to_string(service.uid()) +
                                    ", which is neither this user nor root");
    }
    EXPECT_TRUE(service.client_wrote_nothing());
}

TEST(LocalStream, ASocketPathIsLookedAtWithoutFollowingLinks) {
    TempDir dir;
    const auto socket = dir / "svc.sock";
    UniqueFd listener = listen_on(socket.string());
    std::filesystem::create_symlink(socket, dir / "link");
    test_support::write_file(dir / "file", "x");
    std::filesystem::create_directories(dir / "folder");

    const SocketNode found = morv_base::socket_node(socket.c_str());
    EXPECT_EQ(found.kind, SocketNode::Kind::Socket);
    EXPECT_EQ(found.owner, ::geteuid());
    for (const char* name : {"link", "file", "folder"}) {
        EXPECT_EQ(morv_base::socket_node((dir / name).c_str()).kind, SocketNode::Kind::Other)
            << name;
    }
    EXPECT_EQ(morv_base::socket_node((dir / "missing").c_str()).kind, SocketNode::Kind::Missing);
}
