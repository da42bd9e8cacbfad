// Publishing by rename: only over a regular file or a missing name. A rename over a device
// node, a pipe, a socket, a link or a folder would replace that thing itself.
#include <atomic_file/atomic_file.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

mode_t kind_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & S_IFMT;
}

} // namespace

TEST(AtomicFile, PublishesOverARegularFileOrANewName) {
    test_support::TempDir tmp;
    ASSERT_TRUE(atomic_file::write(tmp / "sub" / "new", "one"));
    EXPECT_EQ(test_support::read_file(tmp / "sub" / "new"), "one");
    ASSERT_TRUE(atomic_file::write(tmp / "sub" / "new", "two"));
    EXPECT_EQ(test_support::read_file(tmp / "sub" / "new"), "two");
}

TEST(AtomicFile, RefusesToReplaceAnythingButARegularFile) {
    test_support::TempDir tmp;
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    test_support::write_file(tmp / "target", "kept");
    std::filesystem::create_symlink(tmp / "target", tmp / "link");
    std::filesystem::create_symlink("/dev/null", tmp / "link-to-null");
    std::filesystem::create_directory(tmp / "folder");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (tmp / "sock").native();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(sock);

    struct Case {
        const char* name;
        mode_t kind;
        const char* said;
    } cases[] = {
        {"fifo", S_IFIFO, "is a named pipe"},
        {"link", S_IFLNK, "is a symbolic link"},
        {"link-to-null", S_IFLNK, "is a symbolic link"},
        {"folder", S_IFDIR, "is a folder"},
        {"sock", S_IFSOCK, "is a socket"},
    };
    for (const auto& c : cases) {
        auto written = atomic_file::write(tmp / c.name, "replaced");
        ASSERT_FALSE(written) << c.name;
        EXPECT_NE(written.error().find(c.said), std::string::npos) << written.error();
        EXPECT_EQ(kind_of(tmp / c.name), c.kind) << c.name;
    }
    EXPECT_EQ(test_support::read_file(tmp / "target"), "kept");
    // Nothing of the refused writes is left behind.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 6u);
}

// The device node itself is only looked at, never written: the check reads its metadata.
TEST(AtomicFile, DeviceNodesAreNoPublishTarget) {
    auto null_device = atomic_file::check_publish_target("/dev/null");
    ASSERT_FALSE(null_device);
    EXPECT_EQ(null_device.error(), "/dev/null is a character device, not a regular file: not "
                                   "replaced");
    EXPECT_FALSE(atomic_file::check_publish_mode("/x", S_IFBLK | 0600));
    EXPECT_TRUE(atomic_file::check_publish_mode("/x", S_IFREG | 0600));
    test_support::TempDir tmp;
    EXPECT_TRUE(atomic_file::check_publish_target(tmp / "missing"));
}

// The test program's own fsync, which the writer links against: it fails while asked to, as
// a disk with an I/O error would.
namespace {
std::atomic<bool> g_fsync_fails{false};

size_t open_descriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}
} // namespace

extern "C" int fsync(int fd) {
    if (g_fsync_fails) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(AtomicFile, AFailedSyncClosesItsFileAndPublishesNothing) {
    test_support::TempDir tmp;
    test_support::write_file(tmp / "target", "old");
    const size_t before = open_descriptors();
    g_fsync_fails = true;
    const auto written = atomic_file::write(tmp / "target", "new");
    g_fsync_fails = false;
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::strerror(EIO));
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(test_support::read_file(tmp / "target"), "old");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u); // no temporary file left
}
