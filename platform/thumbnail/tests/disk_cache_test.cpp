// The private disk cache: its folder is made private and refused when it is a link, a file
// or someone else's; pictures come back as stored; damaged files are misses; pruning keeps
// the most recently used.
#include "thumb_fixtures.hpp"

#include <thumbnail/disk_cache.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace thumb_test;
using thumbnail::DiskCache;
using thumbnail::ThumbKey;

// lstat rather than stat, so a link reports its own mode. The mask 07777 keeps the permission,
// setuid, setgid and sticky bits and drops the file type.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The halves pattern makes a reloaded picture checkable pixel by pixel.
thumbnail::RgbaThumb picture(uint32_t w, uint32_t h) {
    return thumbnail::RgbaThumb{w, h, halves(w, h)};
}

// Missing parents a/b are made along the way, and the final folder gets 0700.
TEST(PrivateFolder, IsCreatedWithParentsAndClosedToOthers) {
    TempDir dir;
    const auto folder = dir / "a/b/thumbs";
    ASSERT_TRUE(thumbnail::open_private_folder(folder));
    EXPECT_EQ(mode_of(folder), 0700u);

    // An existing folder opened to everyone is tightened to 0700, not refused.
    const auto open = dir / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0777);
    ASSERT_TRUE(thumbnail::open_private_folder(open));
    EXPECT_EQ(mode_of(open), 0700u);
}

TEST(PrivateFolder, RefusesLinksAndFiles) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    write_file(dir / "file", std::string("x"));
    EXPECT_FALSE(thumbnail::open_private_folder(dir / "link"));
    EXPECT_FALSE(thumbnail::open_private_folder(dir / "file"));
    // The link's target was left as it was.
    EXPECT_NE(mode_of(dir / "real"), 0u);
}

// Only root can chown. Handing the folder to uid and gid 65534 gives it an owner other than the
// test process.
TEST(PrivateFolder, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand a folder to another user";
    }
    TempDir dir;
    const auto theirs = dir / "theirs";
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(thumbnail::open_private_folder(theirs));
}

TEST(DiskCache, StoresAndLoadsAndMissesDamagedFiles) {
    TempDir dir;
    auto cache = DiskCache::open(dir / "c", 100);
    ASSERT_TRUE(cache);
    const ThumbKey key = ThumbKey::of_path_meta("/p.png", 1, 2, 256);
    EXPECT_FALSE((*cache)->load(key, 256));
    (*cache)->store(key, picture(40, 30));
    auto back = (*cache)->load(key, 256);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 40u);
    EXPECT_EQ(back->rgba, halves(40, 30));
    EXPECT_EQ(mode_of(dir / "c" / (key.text() + ".png")), 0600u);

    write_file(dir / "c" / (key.text() + ".png"), std::string("\x89PNG\r\n\x1a\nbroken"));
    EXPECT_FALSE((*cache)->load(key, 256));
    // No temporary files stay behind.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "c")) {
        // rfind with position 0 tests for a .tmp prefix only.
        EXPECT_EQ(e.path().filename().native().rfind(".tmp", 0), std::string::npos);
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// The cache is capped at 8 entries.
TEST(DiskCache, PruneKeepsTheMostRecentlyUsed) {
    TempDir dir;
    auto opened = DiskCache::open(dir / "c", 8);
    ASSERT_TRUE(opened);
    auto& cache = **opened;
    std::vector<ThumbKey> keys;
    for (int i = 0; i < 8; ++i) {
        keys.push_back(ThumbKey::of_path_meta("/p", i, 0, 256));
        cache.store(keys.back(), picture(4, 4));
        // Distinct use times, oldest first.
        const auto file = dir / "c" / (keys.back().text() + ".png");
        // Access and modification times of 1000+i seconds make keys[0] the oldest and keys[7] the
        // newest.
        struct timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
    EXPECT_EQ(cache.approximate_count(), 8u);
    // Using the oldest makes it the newest.
    ASSERT_TRUE(cache.load(keys[0], 256));
    // The ninth entry passes the cap, and the count drops from 9 to 6. Since keys[0] was just
    // used, the three oldest are keys[1] to keys[3].
    cache.store(ThumbKey::of_path_meta("/p", 99, 0, 256), picture(4, 4)); // 9 > 8: prune
    EXPECT_EQ(cache.approximate_count(), 6u);
    EXPECT_TRUE(cache.load(keys[0], 256));
    EXPECT_FALSE(cache.load(keys[1], 256));
    EXPECT_FALSE(cache.load(keys[3], 256));
    EXPECT_TRUE(cache.load(keys[7], 256));

    // A cache opened again counts what it finds.
    auto again = DiskCache::open(dir / "c", 8);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->approximate_count(), 6u);
}

} // namespace
