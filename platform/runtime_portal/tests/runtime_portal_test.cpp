// The runtime portal stand-in: a service is the Unix socket named after it in the user's
// runtime folder, and its descriptor is one connection to that socket, kept for the process.
// Anything else in the socket's place gives no descriptor.
#include "test_support.hpp"

#include <runtime_portal/runtime_portal.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// A listening socket at `path`, closed with the test.
struct Listener {
    int fd = -1;
    explicit Listener(const std::filesystem::path& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    ~Listener() { ::close(fd); }
    // Whether a connection waits to be accepted.
    bool has_connection() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
};

TEST(RuntimePortal, AServiceIsTheSocketNamedAfterItInTheRuntimeFolder) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    Listener service(runtime / "morv-fs");

    const auto fd = runtime_portal::service_fd("morv-fs");
    ASSERT_TRUE(fd.has_value());
    EXPECT_TRUE(service.has_connection());
    int type = 0;
    socklen_t size = sizeof type;
    ASSERT_EQ(::getsockopt(*fd, SOL_SOCKET, SO_TYPE, &type, &size), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    // Borrowed for the whole process: asking again gives the same connection.
    EXPECT_EQ(runtime_portal::service_fd("morv-fs"), fd);
    EXPECT_FALSE(runtime_portal::service_fd("fs").has_value());
}

TEST(RuntimePortal, NothingButAPlainNameAndTheUsersOwnSocketCounts) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    Listener real(runtime / "real");
    std::filesystem::create_symlink(runtime / "real", runtime / "linked");
    test_support::write_file(runtime / "file", "x");
    std::filesystem::create_directories(runtime / "sub");
    Listener nested(runtime / "sub" / "svc");

    for (const char* name : {"linked", "file", "missing", "", "sub/svc", "../real", ".hidden"}) {
        EXPECT_FALSE(runtime_portal::service_fd(name).has_value()) << name;
    }
    EXPECT_FALSE(real.has_connection());
    EXPECT_FALSE(nested.has_connection());
}

TEST(RuntimePortal, WithoutAnAbsoluteRuntimeFolderThereAreNoServices) {
    TempDir runtime;
    Listener service(runtime / "fs");
    for (const char* folder : {static_cast<const char*>(nullptr), "", "relative/run"}) {
        ScopedEnv env("XDG_RUNTIME_DIR", folder);
        EXPECT_FALSE(runtime_portal::service_fd("fs").has_value());
    }
    EXPECT_FALSE(service.has_connection());
}

} // namespace
