// What a copy keeps besides the bytes: the holes of sparse files (a copy must not need more
// room than its source), the modification times of files, links and folders (folders' times
// set after their contents went in), and trees of any depth (walked without recursion, so a
// deep tree cannot exhaust a small thread stack).
#include "child_process.hpp"
#include "fileops_test_util.hpp"

#include <sys/resource.h>

using namespace fileops_test;
namespace fo = file_explorer::fileops;

namespace {

// One mebibyte, 1 << 20 = 1048576 bytes, used for file sizes, offsets and the read buffers.
constexpr off_t kMiB = off_t{1} << 20;

struct stat lstat_of(const Path& path) {
    // Zero-initialised so that a failed lstat yields all-zero fields; the result of lstat is not
    // checked.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Writes `data` at each offset of a file of `size` bytes, leaving holes elsewhere.
void make_sparse(const Path& path, off_t size, const std::vector<off_t>& islands) {
    // ftruncate sets the full size without writing data, so the file is one hole until a 64 KiB
    // block is written at each offset; a 256 MiB file with three islands holds about 192 KiB of
    // data.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    std::string data(64 * 1024, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // Non-zero bytes, so the islands cannot be mistaken for holes, and a copy that lost them
        // differs in contents.
        data[i] = static_cast<char>('A' + i % 23);
    }
    for (off_t at : islands) {
        ASSERT_EQ(::pwrite(fd, data.data(), data.size(), at), static_cast<ssize_t>(data.size()));
    }
    ::close(fd);
}

bool same_contents(const Path& a, const Path& b) {
    int fa = ::open(a.c_str(), O_RDONLY);
    int fb = ::open(b.c_str(), O_RDONLY);
    std::vector<char> ba(static_cast<size_t>(kMiB)), bb(static_cast<size_t>(kMiB));
    bool same = fa >= 0 && fb >= 0;
    // Reads both files in 1 MiB steps and compares each pair of reads; differing read sizes count
    // as a difference, and the loop ends at end of file or on error, with an error giving false.
    while (same) {
        ssize_t na = ::read(fa, ba.data(), ba.size());
        ssize_t nb = ::read(fb, bb.data(), bb.size());
        same = na == nb && na >= 0 && std::equal(ba.begin(), ba.begin() + na, bb.begin());
        if (na <= 0) {
            break;
        }
    }
    ::close(fa);
    ::close(fb);
    return same;
}

void set_mtime(const Path& path, time_t sec, long nsec) {
    // Access and modification time get the same value; AT_SYMLINK_NOFOLLOW sets a link's own time
    // rather than its target's.
    const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every item below `root` with its modification time, for comparing trees.
std::string times_of(const Path& root) {
    std::vector<std::string> lines;
    auto add = [&](const Path& path, const std::string& rel) {
        struct stat st = lstat_of(path);
        lines.push_back(rel + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec));
    };
    add(root, ".");
    std::error_code ec;
    // The error-code overloads end the walk quietly on failure instead of throwing; symlinks are
    // listed but not followed, as the iterator does by default.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        add(it->path(), fs::relative(it->path(), root).string());
    }
    // Sorted so that two trees compare equal whatever order their folders list entries in.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

// A small tree whose items all carry distinct old times, folders set last.
void make_timed_tree(const Path& tree) {
    fs::create_directories(tree / "sub" / "deeper");
    write_file(tree / "a.txt", "a");
    write_file(tree / "sub" / "b.txt", "b");
    write_file(tree / "sub" / "deeper" / "c.txt", "c");
    ASSERT_EQ(::symlink("a.txt", (tree / "link").c_str()), 0);
    set_mtime(tree / "a.txt", 981'173'106, 123'456'789);
    set_mtime(tree / "sub" / "b.txt", 946'684'800, 1);
    set_mtime(tree / "sub" / "deeper" / "c.txt", 1'000'000'000, 999'999'999);
    set_mtime(tree / "link", 1'262'304'000, 5);
    // Folders are timed after all their contents, because creating the contents changes a folder's
    // modification time.
    set_mtime(tree / "sub" / "deeper", 915'148'800, 42);
    set_mtime(tree / "sub", 883'612'800, 0);
    set_mtime(tree, 1'104'537'600, 7);
}

} // namespace

TEST(FileopsCopyFidelity, SparseFilesKeepTheirHoles) {
    struct Case {
        std::string label;
        off_t size;
        std::vector<off_t> islands;
    };
    const Case cases[] = {
        {"islands and a trailing hole", 256 * kMiB, {0, 100 * kMiB, 200 * kMiB}},
        {"data at the very end", 64 * kMiB, {64 * kMiB - 64 * 1024}},
        {"nothing but a hole", 32 * kMiB, {}},
    };
    TmpfsMount tmpfs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const Path source = dir / "sparse.img";
        make_sparse(source, c.size, c.islands);
        const struct stat src = lstat_of(source);
        // The test depends on real holes; st_blocks counts 512-byte units, so a fully allocated
        // file would reach its size.
        ASSERT_LT(src.st_blocks * 512, c.size) << "the file system made no holes";
        fs::create_directories(dir / "copy");
        auto copied = fo::copy_item(source, dir / "copy");
        ASSERT_TRUE(copied) << copied.error().text;
        const struct stat dst = lstat_of(*copied);
        EXPECT_EQ(dst.st_size, c.size);
        // No more room than the source, give or take a block per island.
        EXPECT_LE(dst.st_blocks, src.st_blocks + 8 * static_cast<blkcnt_t>(c.islands.size() + 1));
        EXPECT_TRUE(same_contents(source, *copied));
        // Only when a tmpfs could be mounted, so that a move across file systems is checked as
        // well.
        if (tmpfs.ok()) {
            // Across file systems, by a move.
            auto moved = fo::move_item(*copied, tmpfs.path());
            ASSERT_TRUE(moved) << moved.error().text;
            EXPECT_LE(lstat_of(*moved).st_blocks,
                      src.st_blocks + 8 * static_cast<blkcnt_t>(c.islands.size() + 1));
            EXPECT_TRUE(same_contents(source, *moved));
            fs::remove(*moved);
        }
    }
}

TEST(FileopsCopyFidelity, CopiesAndMovesKeepModificationTimes) {
    TempDir dir;
    make_timed_tree(dir / "tree");
    // The source's snapshot, taken before copying; listings are relative to each tree's root, so
    // the copy's listing compares with it directly.
    const std::string expected = times_of(dir / "tree");
    fs::create_directories(dir / "copies");
    auto copied = fo::copy_item(dir / "tree", dir / "copies");
    ASSERT_TRUE(copied) << copied.error().text;
    EXPECT_EQ(times_of(*copied), expected);
    // A single file, and a copy into its own folder.
    auto again = fo::copy_item(dir / "tree" / "a.txt", dir / "tree");
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(lstat_of(*again).st_mtim.tv_sec, 981'173'106);
    EXPECT_EQ(lstat_of(*again).st_mtim.tv_nsec, 123'456'789);

    // A move through staging: across file systems as root, else a read-only folder.
    TmpfsMount tmpfs;
    if (tmpfs.ok()) {
        auto moved = fo::move_item(*copied, tmpfs.path());
        ASSERT_TRUE(moved) << moved.error().text;
        EXPECT_EQ(times_of(*moved), expected);
    }
    TempDir unprivileged;
    // Runs as an unprivileged user, where read-only folders send the move through staging; the
    // child reports a failure as a non-empty string.
    EXPECT_EQ(run_unprivileged(unprivileged.path(),
                               [&]() -> std::string {
                                   const Path tree = unprivileged / "ro";
                                   make_timed_tree(tree);
                                   ::chmod((tree / "sub").c_str(), 0555);
                                   ::chmod(tree.c_str(), 0555);
                                   set_mtime(tree / "sub", 883'612'800, 0);
                                   set_mtime(tree, 1'104'537'600, 7);
                                   const std::string before = times_of(tree);
                                   fs::create_directories(unprivileged / "to");
                                   auto moved = fo::move_item(tree, unprivileged / "to");
                                   if (!moved) {
                                       return "move: " + moved.error().text;
                                   }
                                   return times_of(*moved) == before
                                              ? ""
                                              : "times changed:\n" + times_of(*moved);
                               }),
              "");
}

TEST(FileopsCopyFidelity, DeepTreesCopyAndGoAwayOnASmallStack) {
    // More descriptors for the walk (two per level) where the hard limit allows them.
    struct rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises only the soft limit, capped by the hard limit and by 65536; failures of getrlimit or
    // setrlimit are ignored.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &files);
    // 600 levels at two descriptors each comes to 1200 descriptors held during the walk.
    constexpr int kDepth = 600;
    TempDir dir;
    {
        // deep/d/d/.../d/bottom.txt, kDepth folders in all.
        int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        // Each step opens the new folder and closes its parent, so only one descriptor is held at
        // a time while the tree is built.
        for (int i = 0; i < kDepth; ++i) {
            const char* name = i == 0 ? "deep" : "d";
            ASSERT_EQ(::mkdirat(fd, name, 0755), 0);
            int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            ASSERT_GE(fd, 0);
        }
        int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(file, "bottom", 6), 6);
        ::close(file);
        ::close(fd);
    }
    fs::create_directories(dir / "copies");
    child_process::Limits small_stack;
    // The copy and the removal run in a child limited to 96 KiB of stack, so a walk that used
    // stack for each level would fail there instead of passing.
    small_stack.stack_bytes = 96 * 1024;
    EXPECT_EQ(child_process::run(
                  [&]() -> std::string {
                      auto copied = fo::copy_item(dir / "deep", dir / "copies");
                      if (!copied) {
                          return "copy: " + copied.error().text;
                      }
                      std::string path = copied->string();
                      // Rebuilds the path to the bottom: the copy's root stands for the first
                      // folder, so kDepth - 1 further d components follow.
                      for (int i = 1; i < kDepth; ++i) {
                          path += "/d";
                      }
                      if (read_file(path + "/bottom.txt") != "bottom") {
                          return "the bottom of the copy is missing";
                      }
                      // Removal is checked too, since deleting the deep copy is a walk of the same
                      // depth.
                      if (auto removed = fo::remove_path(*copied); !removed) {
                          return "remove: " + removed.error().message();
                      }
                      return exists_no_follow(*copied) ? "the copy is still there" : "";
                  },
                  small_stack),
              "");
}
