// Tree removal: deeper than the descriptor limit and the path length limit, through folders
// without permissions when asked, never through a link to what lies outside, never into
// another file system mounted inside the tree, and never changing the mode of another user's
// folder or of what a link swapped in meanwhile points to.
#include <morv_base/named_logger.hpp>
#include <morv_base/remove_tree.hpp>

#include "child_process.hpp"
#include "private_mounts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <new>
#include <sstream>
#include <sys/mman.h>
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

// The two users of the tests about another user's folders. As root the removal runs as one uid
// and the other user's side as another (neither needs an account): root passes every
// permission check, so the faults only show for a user. Otherwise both are this user.
struct Users {
    uid_t remover = 0;
    uid_t other = 0;
    bool distinct() const { return remover != other; }
};

Users users() {
    if (::geteuid() == 0) {
        return {65534, 65533};
    }
    return {::geteuid(), ::geteuid()};
}

// Takes on `uid` (with the group of the same number) for the rest of this process; nothing to
// do when it is this process's user already.
bool become(uid_t uid) {
    if (::geteuid() == uid) {
        return true;
    }
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

// Hands `path` to `uid` (its group stays); this user's own stays its own.
int give(const char* path, uid_t uid) {
    return ::chown(path, uid, static_cast<gid_t>(-1));
}

std::string octal(mode_t mode) {
    std::ostringstream out;
    out << std::oct << (mode & 07777);
    return out.str();
}

// What the swapping side and the removing side share across their processes.
struct SwapState {
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
};

// The other user's side of the swap: keeps an unreadable folder and a link to the remover's
// file in the shared folder `top/shared` of the tree, under the names `X` and `L`, and swaps the
// two as fast as it can until told to stop; whichever the removal took is put back (the folder
// first). Then it takes both away and says so.
[[noreturn]] void swap_side(uid_t uid, int scratch, int back, SwapState& state) {
    if (!become(uid)) {
        ::_exit(1);
    }
    (void)!::write(back, "k", 1);
    const char* const names[] = {"top/shared/X", "top/shared/L"};
    while (!state.stop.load()) {
        if (::renameat2(scratch, names[0], scratch, names[1], RENAME_EXCHANGE) == 0) {
            ++state.swaps;
            continue;
        }
        bool folder = false;
        for (const char* name : names) {
            struct stat st {};
            folder = folder || (::fstatat(scratch, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISDIR(st.st_mode));
        }
        for (const char* name : names) {
            if (!folder && ::mkdirat(scratch, name, 0) == 0) {
                folder = true;
            } else {
                ::symlinkat("../../target", scratch, name);
            }
        }
    }
    for (const char* name : names) {
        if (::unlinkat(scratch, name, 0) != 0) {
            ::unlinkat(scratch, name, AT_REMOVEDIR);
        }
    }
    (void)!::write(back, "c", 1);
    ::_exit(0);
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

// Another user who may rename entries of a shared, writable folder inside the tree swaps an
// unreadable folder of theirs with a link to a file of the remover while the tree is removed,
// removal after removal: the file keeps its mode and its content. (As one user, the folder
// is the remover's own and opened up: the same race, through the other branch.)
TEST(RemoveTree, NeverChangesTheModeOfWhatASwappedInLinkPointsTo) {
    Scratch scratch;
    const Users who = users();
    // Where the folder is the remover's, each removal takes the whole tree and it is built
    // again, some thirty times the work of one that leaves the other user's folder: fewer then.
    // The old fault showed within a few thousand removals either way.
    const int removals = who.distinct() ? 100000 : 10000;
    const fs::path target = scratch.path / "target";
    std::ofstream(target) << "precious";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // The remover owns the file and the folder the tree is made in; the other user passes.
    ASSERT_EQ(give(target.c_str(), who.remover), 0);
    ASSERT_EQ(give(scratch.path.c_str(), who.remover), 0);
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0711), 0);
    const int scratch_fd = ::open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(scratch_fd, 0);
    void* memory = ::mmap(nullptr, sizeof(SwapState), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    SwapState& state = *new (memory) SwapState;
    int back[2];
    ASSERT_EQ(::pipe2(back, O_CLOEXEC), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        ::close(back[0]);
        swap_side(who.other, scratch_fd, back[1], state);
    }
    ::close(back[1]);
    child_process::Limits limits;
    limits.deadline_seconds = 240;
    const std::string failure = child_process::run(
        [&]() -> std::string {
            if (!become(who.remover)) {
                return "could not become the remover";
            }
            char answer = 0;
            if (::read(back[0], &answer, 1) != 1 || answer != 'k') {
                return "the other user's side did not start";
            }
            ::umask(0);
            // Each removal leaves the other user's folder and logs so: not worth a line here.
            morv_base::named_logger("morv_base::remove_tree")->set_level(spdlog::level::err);
            struct stat st {};
            for (int removal = 0; removal < removals; ++removal) {
                // The tree again where the last removal took it.
                if ((::mkdirat(scratch_fd, "top", 0755) != 0 && errno != EEXIST) ||
                    (::mkdirat(scratch_fd, "top/shared", 0777) != 0 && errno != EEXIST)) {
                    return "cannot build the tree: " + std::string(std::strerror(errno));
                }
                // Fails where the other user's items stay or were swapped mid-walk.
                (void)morv_base::remove_tree_at(scratch_fd, "top", true);
                if (::fstatat(scratch_fd, "target", &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    (st.st_mode & 07777) != 0600) {
                    return "removal " + std::to_string(removal) + " changed the file";
                }
            }
            state.stop = true;
            if (::read(back[0], &answer, 1) != 1 || answer != 'c') {
                return "the other user's side did not clear up";
            }
            if (const std::error_code code = morv_base::remove_tree_at(scratch_fd, "top", true)) {
                return "the tree left by the other user stays: " + code.message();
            }
            return "";
        },
        limits);
    state.stop = true;
    int status = 0;
    ::waitpid(swapper, &status, 0);
    ::close(back[0]);
    ::close(scratch_fd);
    EXPECT_EQ(failure, "");
    EXPECT_GT(state.swaps.load(), 0) << "the link and the folder were never swapped";
    ::munmap(memory, sizeof(SwapState));
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(octal(st.st_mode), "600");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

// A folder of another user that cannot be read is left in place as it is and reported, both
// inside the tree and as the tree itself, while the remover's own unreadable folders are
// opened up and removed.
TEST(RemoveTree, LeavesAnotherUsersUnreadableFolderAsItIs) {
    const Users who = users();
    if (!who.distinct()) {
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    Scratch scratch;
    struct Item {
        const char* path;
        uid_t owner;
    };
    const Item items[] = {{"top", who.remover},
                          {"top/mine", who.remover},
                          {"top/theirs", who.other},
                          {"theirs-top", who.other}};
    for (const Item& item : items) {
        fs::create_directories(scratch.path / item.path);
        std::ofstream(scratch.path / item.path / "f") << "f";
        ASSERT_EQ(give((scratch.path / item.path).c_str(), item.owner), 0);
        ASSERT_EQ(give((scratch.path / item.path / "f").c_str(), item.owner), 0);
    }
    for (const char* unreadable : {"top/mine", "top/theirs", "theirs-top"}) {
        ASSERT_EQ(::chmod((scratch.path / unreadable).c_str(), 0), 0);
    }
    ASSERT_EQ(give(scratch.path.c_str(), who.remover), 0);
    const int scratch_fd = ::open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(scratch_fd, 0);
    struct Case {
        const char* tree;
        std::vector<std::string> left;
    };
    for (const Case& test : {Case{"top", {"top/theirs"}}, Case{"theirs-top", {"theirs-top"}}}) {
        SCOPED_TRACE(test.tree);
        const std::string failure = child_process::run([&]() -> std::string {
            if (!become(who.remover)) {
                return "could not become the remover";
            }
            std::vector<std::string> left;
            const std::error_code code =
                morv_base::remove_tree_at(scratch_fd, test.tree, true, &left);
            std::string failures;
            if (code != std::errc::permission_denied) {
                failures += "answer: " + code.message() + "; ";
            }
            if (left != test.left) {
                failures +=
                    "left in place: " + (left.empty() ? std::string("none") : left.front()) + "; ";
            }
            return failures;
        });
        EXPECT_EQ(failure, "");
    }
    ::close(scratch_fd);
    for (const char* theirs : {"top/theirs", "theirs-top"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((scratch.path / theirs).c_str(), &st), 0) << theirs;
        EXPECT_EQ(octal(st.st_mode), "0") << theirs;
        EXPECT_TRUE(fs::exists(scratch.path / theirs / "f")) << theirs;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.path / "top" / "mine")));
}

// Root enters any folder, but still never gives itself permissions on another user's: a
// folder of theirs that stays (it holds a mount) keeps its mode.
TEST(RemoveTree, RootLeavesTheModeOfAnotherUsersFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP()
            << "only root can open another user's folder that lacks its owner's permissions";
    }
    Scratch scratch;
    const fs::path theirs = scratch.path / "top" / "theirs";
    fs::create_directories(theirs / "mnt");
    std::ofstream(theirs / "f") << "f";
    ASSERT_EQ(give(theirs.c_str(), users().other), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0555), 0);
    RUN_WITH_PRIVATE_MOUNTS([&]() -> std::string {
        if (auto failed = private_mounts::tmpfs(theirs / "mnt"); !failed.empty()) {
            return failed;
        }
        std::vector<std::string> left;
        const std::error_code code = morv_base::remove_tree(scratch.path / "top", true, &left);
        struct stat st {};
        if (::lstat(theirs.c_str(), &st) != 0) {
            return "the folder holding the mount went";
        }
        if ((st.st_mode & 07777) != 0555) {
            return "their folder became " + octal(st.st_mode);
        }
        if (code != std::errc::device_or_resource_busy ||
            left != std::vector<std::string>{"top/theirs/mnt"}) {
            return "answer: " + code.message();
        }
        return "";
    });
}
