// Tree removal: deeper than the descriptor limit and the path length limit, through folders
// without permissions when asked, and never through a link to what lies outside.
#include <morv_base/remove_tree.hpp>

#include <gtest/gtest.h>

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
