// Tree removal: deeper than the descriptor limit and the path length limit, through folders
// without permissions when asked, never through a link to what lies outside, and never into
// another file system mounted inside the tree.
#include <morv_base/remove_tree.hpp>

#include "private_mounts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "remove-tree-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A chain of `depth` folders with names of 10 bytes below `top`, with a file at the bottom;
// built through handles, so it may be deeper than any path can name.
void make_chain(const fs::path& top, int depth) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "dddddddddd", 0700), 0);
        int next = ::openat(fd, "dddddddddd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(::openat(fd, "bottom", O_WRONLY | O_CREAT, 0600));
    ::close(fd);
}

} // namespace

TEST(RemoveTree, DeeperThanDescriptorsAndPathsAllow) {
    Scratch scratch;
    const fs::path top = scratch.path / "top";
    fs::create_directory(top);
    // 400 levels of 11 bytes are 4,400: more than a path may hold, and far more folders than
    // the descriptors the removal gets below.
    make_chain(top, 400);
    fs::create_directories(top / "wide" / "x");
    std::ofstream(top / "wide" / "f") << "f";
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit few = {32, 32};
        ::setrlimit(RLIMIT_NOFILE, &few);
        ::_exit(morv_base::remove_tree(top, false) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    // Already gone: nothing to do, no error.
    EXPECT_FALSE(morv_base::remove_tree(top, false));
}

TEST(RemoveTree, OwnReadOnlyFoldersAndLinksToOutside) {
    Scratch scratch;
    const fs::path outside = scratch.path / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep") << "keep";
    const fs::path top = scratch.path / "top";
    fs::create_directories(top / "ro" / "inner");
    std::ofstream(top / "ro" / "inner" / "f") << "f";
    fs::create_directory_symlink(outside, top / "ro" / "link");
    ::chmod((top / "ro" / "inner").c_str(), 0500);
    ::chmod((top / "ro").c_str(), 0500);
    EXPECT_FALSE(morv_base::remove_tree(top, true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_TRUE(fs::exists(outside / "keep"));
    // A single file or link is removed as itself.
    fs::create_symlink(outside, scratch.path / "lone-link");
    EXPECT_FALSE(morv_base::remove_tree(scratch.path / "lone-link", false));
    EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST(RemoveTree, NeverEntersAnotherFileSystem) {
    Scratch scratch;
    const fs::path data = scratch.path / "Data";
    fs::create_directories(data / "deep");
    std::ofstream(data / "deep" / "precious") << "precious";
    std::ofstream(data / "note") << "note";
    const fs::path top = scratch.path / "top";
    // A bind mount of a folder of the same file system (same device number), a tmpfs (another
    // device, its root read-only as removal would have to change it), a file bound over a file.
    for (const char* folder : {"plain/sub", "bound/mnt", "device/mnt", "file"}) {
        fs::create_directories(top / folder);
    }
    std::ofstream(top / "plain" / "sub" / "f") << "f";
    std::ofstream(top / "bound" / "beside") << "b";
    std::ofstream(top / "file" / "over") << "o";
    RUN_WITH_PRIVATE_MOUNTS([&]() -> std::string {
        for (const std::string& failed :
             {private_mounts::bind(data, top / "bound" / "mnt"),
              private_mounts::tmpfs(top / "device" / "mnt"),
              private_mounts::bind(data / "note", top / "file" / "over")}) {
            if (!failed.empty()) {
                return failed;
            }
        }
        std::ofstream(top / "device" / "mnt" / "t") << "t";
        ::chmod((top / "device" / "mnt").c_str(), 0500);
        std::vector<std::string> left;
        const std::error_code code = morv_base::remove_tree(top, true, &left);
        std::string failures;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) {
                failures += what + "; ";
            }
        };
        check(code == std::errc::device_or_resource_busy, "answer: " + code.message());
        std::sort(left.begin(), left.end());
        check(left == std::vector<std::string>{"top/bound/mnt", "top/device/mnt", "top/file/over"},
              "left in place: " + (left.empty() ? std::string("none") : left.front()));
        check(fs::exists(data / "deep" / "precious") && fs::exists(data / "note"),
              "the bound folder was emptied");
        check(fs::exists(top / "device" / "mnt" / "t"), "the tmpfs was emptied");
        struct stat st {};
        check(::stat((top / "device" / "mnt").c_str(), &st) == 0 && (st.st_mode & 07777) == 0500,
              "the tmpfs root was made writable");
        check(!fs::exists(top / "plain") && !fs::exists(top / "bound" / "beside"),
              "the rest was not removed");
        // A tree that is itself another mount is left whole.
        left.clear();
        check(morv_base::remove_tree(top / "device" / "mnt", true, &left) ==
                      std::errc::device_or_resource_busy &&
                  left == std::vector<std::string>{"mnt"} &&
                  fs::exists(top / "device" / "mnt" / "t"),
              "a mount given as the tree was entered");
        return failures;
    });
    EXPECT_TRUE(fs::exists(data / "deep" / "precious"));
}
