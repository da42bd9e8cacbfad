// Browsing archives as folders: implied folders, component-wise matching, the archive that
// contains a path, and a listing cache that notices when the archive changes.
#include "archive/archive.hpp"
#include "archive_fixtures.hpp"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace fe = file_explorer::archive;
using namespace archive_test;

namespace {

// Turns a braced list into a vector so each table row below can write its entries and expected
// children inline; an empty list gives an empty vector.
std::vector<fe::ArchiveEntry> E(std::initializer_list<fe::ArchiveEntry> list) {
    return list;
}

} // namespace

// Each case gives one archive's entries and a folder inside it. Children keep their full archive
// path as name, and an implied folder shows with size 0 and is_dir set, even when a file of that
// name came first with its own size.
TEST(ArchiveBrowse, FolderChildrenAreDerivedByComponents) {
    struct Case {
        std::string label;
        std::vector<fe::ArchiveEntry> entries;
        std::string inner;
        std::vector<fe::ArchiveEntry> children;
    };
    // Matching goes by whole components, so "doc" never picks up "docs/x", and listing inside the
    // file "doc" gives an empty list rather than an error. Order is by raw bytes: "B" (0x42) comes
    // before "a" and "b", and the name starting with byte 0xC3 comes last.
    const Case cases[] = {
        {"implied folders at the top", E({{"a/b/c.txt", 7, false}}), "", E({{"a", 0, true}})},
        {"implied folders inside", E({{"a/b/c.txt", 7, false}}), "a", E({{"a/b", 0, true}})},
        {"the file at the bottom", E({{"a/b/c.txt", 7, false}}), "a/b",
         E({{"a/b/c.txt", 7, false}})},
        {"a folder listed with its file shows once",
         E({{"a", 0, true}, {"a/x.txt", 3, false}, {"b.txt", 2, false}}), "",
         E({{"a", 0, true}, {"b.txt", 2, false}})},
        {"a later folder entry wins over a file of the same name",
         E({{"a", 5, false}, {"a/x.txt", 3, false}}), "", E({{"a", 0, true}})},
        {"doc is not docs", E({{"docs/x", 1, false}, {"doc", 4, false}}), "doc", E({})},
        {"docs holds x", E({{"docs/x", 1, false}, {"doc", 4, false}}), "docs",
         E({{"docs/x", 1, false}})},
        {"name order by bytes",
         E({{"b", 1, false}, {"B", 1, false}, {"a", 1, false}, {"\xc3\xa9", 1, false}}), "",
         E({{"B", 1, false}, {"a", 1, false}, {"b", 1, false}, {"\xc3\xa9", 1, false}})},
        {"the inner folder's own entry is not its child", E({{"a", 0, true}}), "a", E({})},
    };
    // EXPECT rather than ASSERT, so every row reports and names its label.
    for (const auto& c : cases) {
        EXPECT_EQ(fe::archive_folder_children(c.entries, c.inner), c.children) << c.label;
    }
}

TEST(ArchiveBrowse, ReadsZipAndTarFolders) {
    TempDir dir;
    // The ZIP adds an explicit "a/" beside the implied folder and an entry whose mode 0120777
    // marks it as a symbolic link. The tar holds a link too. Both still list only "a" (once) and
    // "top.txt".
    write_file(dir.path / "a.zip", raw_zip({{"a/b/c.txt", "hello"},
                                            {"a/", ""},
                                            {"top.txt", "12"},
                                            {"link", "a", std::nullopt, 0120777}}));
    write_tar(dir.path / "a.tar.gz",
              {{"a/b/c.txt", "hello"}, {"top.txt", "12"}, {"link", "", AE_IFLNK, "a"}}, true);
    // Both formats must answer identically; SCOPED_TRACE tells which one failed.
    for (const char* name : {"a.zip", "a.tar.gz"}) {
        SCOPED_TRACE(name);
        const fs::path archive = dir.path / name;
        // Each child's path is the archive path joined with its inner path, so "a" becomes
        // archive/"a".
        auto top = fe::read_archive_folder(archive, "");
        ASSERT_TRUE(top.has_value()) << top.error();
        ASSERT_EQ(top->size(), 2u);
        EXPECT_EQ((*top)[0].name, "a");
        EXPECT_TRUE((*top)[0].is_dir);
        EXPECT_EQ((*top)[0].size, 0u);
        EXPECT_EQ((*top)[0].path, archive / "a");
        EXPECT_EQ((*top)[1].name, "top.txt");
        EXPECT_EQ((*top)[1].size, 2u);

        // The inner path is normalized first: "./a//b/" reaches "a/b", whose one child is c.txt
        // with the 5 bytes of "hello".
        auto inner = fe::read_archive_folder(archive, "./a//b/");
        ASSERT_TRUE(inner.has_value()) << inner.error();
        ASSERT_EQ(inner->size(), 1u);
        EXPECT_EQ((*inner)[0].path, archive / "a/b/c.txt");
        EXPECT_EQ((*inner)[0].size, 5u);
        EXPECT_FALSE((*inner)[0].is_dir);

        // Climbing above the archive root is refused with the same text as an escaping entry, not
        // clamped to the top.
        auto escaping = fe::read_archive_folder(archive, "a/../..");
        ASSERT_FALSE(escaping.has_value());
        EXPECT_EQ(escaping.error(), "archive entry escapes its destination");
    }
    // One escaping entry spoils the whole listing: even the top folder, which would show only
    // fine.txt, is refused.
    write_file(dir.path / "bad.zip", raw_zip({{"fine.txt", "1"}, {"../evil.txt", "2"}}));
    auto bad = fe::read_archive_folder(dir.path / "bad.zip", "");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "archive entry escapes its destination");
}

TEST(ArchiveBrowse, ListingFollowsChangesToTheArchive) {
    TempDir dir;
    const fs::path archive = dir.path / "live.zip";
    write_file(archive, raw_zip({{"first.txt", "1"}}));
    auto one = fe::read_archive_folder(archive, "");
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].name, "first.txt");

    // Replaced by a new file (new inode) of a different size: the next listing sees it.
    const fs::path next = dir.path / "next.zip";
    write_file(next, raw_zip({{"first.txt", "1"}, {"second.txt", "22"}}));
    // The rename gives the path a new file with one more entry, so size and identity both differ
    // from what the first listing saw.
    fs::rename(next, archive);
    auto two = fe::read_archive_folder(archive, "");
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->size(), 2u);

    // Rewritten in place with the same size and a new time: seen too.
    write_file(archive, raw_zip({{"other.txt", "1"}, {"second.txt", "22"}}));
    // UTIME_OMIT keeps the access time and only the modification time changes. "other.txt" and
    // "first.txt" have equal length, so the rewritten ZIP has the same size as before, and only
    // the time can reveal the change.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    auto three = fe::read_archive_folder(archive, "");
    ASSERT_TRUE(three.has_value());
    ASSERT_EQ(three->size(), 2u);
    EXPECT_EQ((*three)[0].name, "other.txt");

    // Once the file is gone the listing fails instead of answering from what was seen before.
    fs::remove(archive);
    EXPECT_FALSE(fe::read_archive_folder(archive, "").has_value());
}

TEST(ArchiveBrowse, FindsTheContainingArchive) {
    TempDir dir;
    const fs::path root = dir.path;
    write_file(root / "a.zip", raw_zip({{"docs/x", "1"}}));
    write_file(root / "outer.zip", raw_zip({{"inner.zip", "not on disk"}}));
    fs::create_directories(root / "x.zip/sub");      // a real folder with an archive's name
    write_file(root / "x.zip/y.tar.gz", "anything"); // an archive inside it
    write_file(root / "plain.txt", "text");
    write_file(root / "UPPER.ZIP", raw_zip({{"docs/x", "1"}}));
    fs::create_symlink(root / "a.zip", root / "alias.zip");

    using Loc = std::optional<fe::ArchiveLocation>;
    // The archive is the component that exists on disk as an archive-named file. "inner.zip"
    // exists only inside outer.zip, so it stays in the inner path. The folder "x.zip" is passed
    // through to y.tar.gz inside it. "alias.zip" is kept as written, not resolved. The extension
    // check ignores case. A plain file, a missing archive or a path with no archive gives nullopt.
    const std::pair<fs::path, Loc> cases[] = {
        {root / "a.zip/docs/x", fe::ArchiveLocation{root / "a.zip", "docs/x"}},
        {root / "a.zip", fe::ArchiveLocation{root / "a.zip", ""}},
        {root / "a.zip/", fe::ArchiveLocation{root / "a.zip", ""}},
        {root / "outer.zip/inner.zip/deeper",
         fe::ArchiveLocation{root / "outer.zip", "inner.zip/deeper"}},
        {root / "x.zip/sub", std::nullopt},
        {root / "x.zip", std::nullopt},
        {root / "x.zip/y.tar.gz/p/q", fe::ArchiveLocation{root / "x.zip/y.tar.gz", "p/q"}},
        {root / "alias.zip/docs", fe::ArchiveLocation{root / "alias.zip", "docs"}},
        {root / "plain.txt", std::nullopt},
        {root / "missing.zip/a", std::nullopt},
        {root / "a.zip/./docs/", fe::ArchiveLocation{root / "a.zip", "docs"}},
        {root / "UPPER.ZIP/docs", fe::ArchiveLocation{root / "UPPER.ZIP", "docs"}},
        {root, std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(fe::find_containing_archive(path), expected) << path;
    }
}

TEST(ArchiveBrowse, NamesKeepTheirBytes) {
    TempDir dir;
    // A UTF-8 name (pax path) and a name that is not UTF-8 at all.
    write_tar(dir.path / "names.tar", {{"caf\xc3\xa9.txt", "1"}, {"raw\xff.txt", "2"}}, false);
    write_file(dir.path / "names.zip", raw_zip({{"caf\xc3\xa9.txt", "1"}, {"raw\xff.txt", "2"}}));
    for (const char* name : {"names.tar", "names.zip"}) {
        SCOPED_TRACE(name);
        // Names come back byte for byte, including the 0xFF byte, with no conversion or
        // replacement; each file is 1 byte.
        auto entries = fe::read_archive_entries(dir.path / name);
        ASSERT_TRUE(entries.has_value()) << entries.error();
        EXPECT_EQ(*entries, (std::vector<fe::ArchiveEntry>{{"caf\xc3\xa9.txt", 1, false},
                                                           {"raw\xff.txt", 1, false}}));
        // Extraction creates files under those same byte names.
        auto out = fe::extract_archive(dir.path / name, dir.path / (std::string(name) + ".out"));
        ASSERT_TRUE(out.has_value()) << out.error();
        EXPECT_EQ(names_in(dir.path / (std::string(name) + ".out")),
                  (std::set<std::string>{"caf\xc3\xa9.txt", "raw\xff.txt"}));
    }
}

TEST(ArchiveBrowse, UnchangedArchiveIsNotReadAgain) {
    TempDir dir;
    const fs::path archive = dir.path / "big.tar.gz";
    std::vector<TarEntry> entries;
    // i % 10 spreads the 10,000 files over d0 to d9, 1,000 each, which is why "d3" lists 1,000.
    for (int i = 0; i < 10'000; ++i) {
        entries.push_back({"d" + std::to_string(i % 10) + "/f" + std::to_string(i), "x"});
    }
    write_tar(archive, entries, true);
    auto first = fe::read_archive_folder(archive, "d3");
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->size(), 1000u);

    // Overwrite the bytes in place, keeping inode, size and time: a listing from the cache
    // still answers, while a real read would fail.
    struct stat st {};
    // Size and both times are captured before the bytes are overwritten, so they can be put back.
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    {
        // Opening with in|out does not truncate, so the same inode keeps its size while every byte
        // becomes 'j'.
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        f.write(std::string(static_cast<size_t>(st.st_size), 'j').data(), st.st_size);
    }
    // Restoring the captured access and modification times leaves inode, size and time all as the
    // cache last saw them.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    auto again = fe::read_archive_folder(archive, "d3");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);
    // The cache holds the whole entry list per archive, not per folder, so a folder never listed
    // before is also answered from it.
    auto other = fe::read_archive_folder(archive, "d7"); // another folder, same entry list
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->size(), 1000u);

    // After clearing, the next listing reads the 'j' bytes and fails, which proves the earlier
    // answers came from the cache.
    fe::clear_archive_cache();
    EXPECT_FALSE(fe::read_archive_folder(archive, "d3").has_value());
}

TEST(ArchiveBrowse, ConcurrentListingsAgree) {
    TempDir dir;
    write_file(dir.path / "a.zip", raw_zip({{"a/1.txt", "1"}, {"b/2.txt", "22"}}));
    write_tar(dir.path / "b.tar", {{"x/y/z.txt", "zzz"}}, false);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    // Four threads run 200 rounds each. i % 50 == t clears the cache at i = t, t+50, t+100 and
    // t+150, four times per thread, so reads race with clears and refills.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (i % 50 == t) {
                    fe::clear_archive_cache();
                }
                // Odd rounds list "a" (one child, 1.txt) and even rounds list the top (folders a
                // and b). b.tar's "x/y" always holds z.txt with 3 bytes.
                auto a = fe::read_archive_folder(dir.path / "a.zip", i % 2 ? "a" : "");
                auto b = fe::read_archive_folder(dir.path / "b.tar", "x/y");
                if (!a || a->size() != (i % 2 ? 1u : 2u) || !b || b->size() != 1u ||
                    (*b)[0].size != 3u) {
                    // Atomic because all threads count into it; any failed or mismatched listing
                    // counts as one.
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}
