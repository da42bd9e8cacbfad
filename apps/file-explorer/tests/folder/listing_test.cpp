/*
 * Checks the folder module's helpers and its folder reading with hand-built entries or items made
 * in a TempDir: workspace roots parsed from a list and from the environment, paths shortened for
 * display, MIME types guessed from names, entry ordering, splicing removals and additions into a
 * sorted listing, and listing real folders. Environment cases set variables through ScopedEnv
 * inside blocks before calling workspace_roots or start_folder. The splice test builds its
 * expected order with a plain stable sort over compare_entries, so the splice and the sort are
 * held to one definition of order.
 */
#include "folder/listing.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

using namespace file_explorer;
using file_explorer::folder::compare_entries;
using file_explorer::folder::display_path;
using file_explorer::folder::FileEntry;
using file_explorer::folder::is_in_workspace;
using file_explorer::folder::is_under_any_root;
using file_explorer::folder::list_entries;
using file_explorer::folder::Listing;
using file_explorer::folder::listing_cancelled;
using file_explorer::folder::ListingCancel;
using file_explorer::folder::mime_for_path;
using file_explorer::folder::parse_root_list;
using file_explorer::folder::root_containing;
using file_explorer::folder::Roots;
using file_explorer::folder::sort_entries;
using file_explorer::folder::SortKey;
using file_explorer::folder::SortKeyCache;
using file_explorer::folder::splice_sorted;
using file_explorer::folder::SplicedListing;
using file_explorer::folder::start_folder;
using file_explorer::folder::workspace_root_label;
using file_explorer::folder::workspace_roots;
using file_explorer::i18n::local_date_time;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Sets only the name, a path under /x and the folder flag; all other fields keep FileEntry's
// defaults, so sort tests differ only in the fields they assign afterwards.
FileEntry named(std::string name, bool is_dir = false) {
    FileEntry e;
    e.name = name;
    e.path = "/x/" + name;
    e.is_dir = is_dir;
    return e;
}

// Reduces entries to their names so a whole order can be compared in one EXPECT_EQ; the splice
// test also applies it to to_vector's result.
std::vector<std::string> names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

// Linear search for an exact name that returns a copy of the first match, or nullopt, so tests can
// assert presence before reading fields.
std::optional<FileEntry> find(const Listing& entries, std::string_view name) {
    for (const auto& e : entries)
        if (e.name == name)
            return e;
    return std::nullopt;
}

} // namespace

// The pieces are separated by ':'. The empty piece between '::' and the folder that does not exist
// are dropped, the rest keep their order, and an empty list gives no roots.
TEST(WorkspaceRoots, RootListDropsEmptyAndMissingPieces) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "a");
    std::filesystem::create_directories(tmp / "b");
    std::string list =
        (tmp / "a").string() + "::" + (tmp / "missing").string() + ":" + (tmp / "b").string();
    Roots roots = parse_root_list(list);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0], tmp / "a");
    EXPECT_EQ(roots[1], tmp / "b");
    EXPECT_TRUE(parse_root_list("").empty());
}

// Relative pieces only resolve against the current folder, so the test moves into tmp to make them
// exist and still expects every one of them to be dropped.
TEST(WorkspaceRoots, RelativePiecesAreIgnoredEvenWhereTheyExist) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "a");
    std::filesystem::create_directories(tmp / "home");
    std::error_code ec;
    // The error_code overloads let the previous current folder be saved and restored without
    // throwing, and the parse result is only checked after the restore.
    const auto previous = std::filesystem::current_path(ec);
    std::filesystem::current_path(tmp.path());
    // "a", "./a" and "home/../a" exist from here, but only as the current folder says.
    Roots roots = parse_root_list("a:./a:home/../a:" + (tmp / "a").string() + ":.");
    {
        ScopedEnv home("HOME", (tmp / "home").c_str());
        ScopedEnv override_home("MORV_HOME", nullptr);
        // With MORV_HOME unset and only relative roots, workspace_roots is empty and start_folder
        // falls back to HOME.
        ScopedEnv only_relative("MORV_WORKSPACE_ROOTS", "a:./a");
        EXPECT_TRUE(workspace_roots().empty());
        EXPECT_EQ(start_folder(), tmp / "home");
    }
    std::filesystem::current_path(previous, ec);
    // Of the five pieces only the absolute tmp/a survives; '.' is relative as well.
    EXPECT_EQ(roots, Roots{tmp / "a"});
}

// With one root, start_folder is that root. is_in_workspace matches whole path components, so
// tmp/rootx is outside even though its string starts with tmp/root.
TEST(WorkspaceRoots, StartFolderFollowsTheEnvironment) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "root");
    std::filesystem::create_directories(tmp / "home");
    ScopedEnv home("HOME", (tmp / "home").c_str());
    ScopedEnv override_home("MORV_HOME", nullptr);
    {
        ScopedEnv roots("MORV_WORKSPACE_ROOTS", (tmp / "root").c_str());
        EXPECT_EQ(start_folder(), tmp / "root");
        EXPECT_TRUE(is_in_workspace(tmp / "root" / "doc.txt"));
        EXPECT_FALSE(is_in_workspace(tmp / "rootx"));
    }
    {
        // Set but empty: no roots, and the home folder rather than /workspace.
        ScopedEnv roots("MORV_WORKSPACE_ROOTS", "");
        EXPECT_TRUE(workspace_roots().empty());
        EXPECT_EQ(start_folder(), tmp / "home");
    }
}

// Containment is per component, so /a/bc is not under /a/b. The deepest containing root wins:
// /w/team/doc maps to /w/team and /w/x to /w.
TEST(PathHelpers, ComponentWiseRules) {
    EXPECT_TRUE(is_under_any_root("/a/b", {"/a/b"}));
    EXPECT_TRUE(is_under_any_root("/a/b/c", {"/x", "/a/b"}));
    EXPECT_FALSE(is_under_any_root("/a/bc", {"/a/b"}));
    EXPECT_EQ(root_containing("/w/team/doc", {"/w", "/w/team"}), std::filesystem::path("/w/team"));
    EXPECT_EQ(root_containing("/w/x", {"/w", "/w/team"}), std::filesystem::path("/w"));
    EXPECT_FALSE(root_containing("/v", {"/w"}));
    // Equal lengths: the last matching root in list order wins.
    EXPECT_EQ(root_containing("/w/doc", {"/w/", "//w"})->native(), "//w");

    // display_path turns a home prefix into '~', including home itself with a trailing slash.
    // /home/u2 stays whole because u2 is a different component, and with no home nothing is
    // shortened.
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    } cases[] = {
        {"/home/u", "/home/u", "~"},
        {"/home/u/", "/home/u", "~"},
        {"/home/u/docs/a", "/home/u", "~/docs/a"},
        {"/home/u2", "/home/u", "/home/u2"},
        {"/etc", nullptr, "/etc"},
    };
    for (const auto& c : cases) {
        std::optional<std::filesystem::path> home;
        if (c.home)
            home = c.home;
        EXPECT_EQ(display_path(c.path, home), c.shown) << c.path;
    }
    // A byte that is not valid UTF-8 is shown as U+FFFD (EF BF BD) instead of being dropped.
    EXPECT_EQ(display_path("/tmp/\xff", std::nullopt), "/tmp/\xEF\xBF\xBD");
    // The label is the last component; for '/' the test requires only some non-empty text.
    EXPECT_EQ(workspace_root_label("/srv/Team"), "Team");
    EXPECT_FALSE(workspace_root_label("/").empty());
}

TEST(Mime, GuessedFromTheLastExtension) {
    struct Case {
        const char* path;
        const char* mime;
    } cases[] = {
        {"/a/report.PDF", "application/pdf"},
        {"/a/archive.tar.gz", "application/gzip"},
        {"/a/README", "application/octet-stream"},
        {"/a/.profile", "application/octet-stream"},
        {"/a/photo.jpg", "image/jpeg"},
        {"/a/x.\xff", "application/octet-stream"},
        {"/a.d/noext", "application/octet-stream"},
        {"/a/trailing.", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mime_for_path(c.path), c.mime) << c.path;
}

// Folders come first in both directions. Names compare without case, and the tied Zeta and zeta
// keep their input order whether ascending or descending.
TEST(SortEntries, NameOrderIsCaseInsensitiveAndStable) {
    std::vector<FileEntry> v = {named("cherry"), named("Banana"), named("Zeta"),
                                named("apple"),  named("zeta"),   named("dir", true)};
    sort_entries(SortKey::Name, false, v);
    EXPECT_EQ(names(v),
              (std::vector<std::string>{"dir", "apple", "Banana", "cherry", "Zeta", "zeta"}));
    sort_entries(SortKey::Name, true, v);
    // Descending reverses the key, but Zeta and zeta keep their listing order, folders first.
    EXPECT_EQ(names(v),
              (std::vector<std::string>{"dir", "Zeta", "zeta", "cherry", "Banana", "apple"}));
    // Full Unicode lower-casing: "Ä" sorts with "ä", after "z" by bytes.
    std::vector<FileEntry> u = {named("\xC3\x84pfel"), named("zebra"),
                                named("\xC3\xA4"
                                      "b")};
    // Lower-casing also covers non-ASCII letters, so Äpfel compares as äpfel and comes after äb (b
    // before p). Both land after zebra because 'ä' starts with byte C3, above 'z'.
    sort_entries(SortKey::Name, false, u);
    EXPECT_EQ(names(u), (std::vector<std::string>{"zebra",
                                                  "\xC3\xA4"
                                                  "b",
                                                  "\xC3\x84pfel"}));
}

TEST(SortEntries, SizeModifiedAndTypeKeepFoldersFirst) {
    auto sized = [](std::string n, uint64_t s, bool dir = false) {
        FileEntry e = named(n, dir);
        e.size = s;
        return e;
    };
    std::vector<FileEntry> v = {sized("small", 1), sized("d1", 4096, true), sized("big", 9),
                                sized("d2", 10, true)};
    // Descending by size still keeps the folders d1 and d2 ahead of all files, and among the files
    // big (9) comes before small (1).
    sort_entries(SortKey::Size, true, v);
    EXPECT_EQ(names(v), (std::vector<std::string>{"d1", "d2", "big", "small"}));

    auto timed = [](std::string n, std::optional<int64_t> t) {
        FileEntry e = named(n);
        if (t)
            e.modified = local_date_time(*t, 0);
        return e;
    };
    std::vector<FileEntry> m = {timed("new", 2000), timed("none", std::nullopt),
                                timed("old", 1000)};
    // An entry without a modified time sorts before every time when ascending and after every time
    // when descending, so reversing the key reverses this whole list.
    sort_entries(SortKey::Modified, false, m);
    EXPECT_EQ(names(m), (std::vector<std::string>{"none", "old", "new"}));
    sort_entries(SortKey::Modified, true, m);
    EXPECT_EQ(names(m), (std::vector<std::string>{"new", "old", "none"}));

    std::vector<FileEntry> t = {named("b.txt"), named("a.pdf"), named("c.TXT")};
    for (auto& e : t)
        e.mime = mime_for_path(e.name);
    sort_entries(SortKey::Type, false, t);
    EXPECT_EQ(names(t), (std::vector<std::string>{"a.pdf", "b.txt", "c.TXT"}));
}

// All fifty entries tie under the case-insensitive name key. size records each entry's original
// index, so the check proves that no tied entry moved.
TEST(SortEntries, LongListsSortLikeShortOnes) {
    // Above twenty entries a merge sort is used; the order must equal the stable order.
    std::vector<FileEntry> v;
    for (int i = 0; i < 50; ++i)
        v.push_back(named(i % 2 ? "same" : "Same"));
    for (size_t i = 0; i < v.size(); ++i)
        v[i].size = i;
    sort_entries(SortKey::Name, false, v);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].size, i);
}

TEST(SortEntries, ASplicePlacesRowsAsAStableSortOfTheRowsKeptAndThenTheNewOnesWould) {
    // Few distinct sizes, times, types and names (ASCII names that differ in case, and
    // non-ASCII ones): most rows tie with others under every key.
    const char* words[] = {"same",         "Same",  "SAME", "\xC3\x84pfel",
                           "\xC3\xA4pfel", "b.pdf", "B.PDF"};
    // Derives the name, a flag, a value and a time from i, so many rows collide: seven words,
    // three suffixes and '.txt' on every fifth, a flag on every seventh, four values and three
    // times.
    auto item = [&](Listing& listing, unsigned i) {
        const std::string name = std::string(words[i % std::size(words)]) + "-" +
                                 std::to_string(i % 3) + (i % 5 == 0 ? ".txt" : "");
        const size_t row = listing.add_item(name);
        listing.set_metadata(row, i % 7 == 0, i % 4,
                             std::pair<int64_t, uint32_t>{1'000 + i % 3, 0});
    };
    // A linear congruential generator with a fixed seed gives every run the same rows and
    // removals, so a failure can be reproduced; each call yields 15 bits.
    uint32_t seed = 12345;
    auto next = [&] {
        return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF;
    };
    for (SortKey key : {SortKey::Name, SortKey::Size, SortKey::Modified, SortKey::Type}) {
        for (bool descending : {false, true}) {
            for (int round = 0; round < 20; ++round) {
                Listing shown(std::filesystem::path("/f"));
                // Between zero and 39 rows, so empty listings are spliced too.
                const unsigned count = next() % 40;
                for (unsigned i = 0; i < count; ++i) {
                    item(shown, next());
                }
                sort_entries(key, descending, shown);
                shown.index_addresses();
                // Rows are pushed in ascending order, which the std::binary_search below depends
                // on.
                std::vector<uint32_t> removed;
                for (uint32_t row = 0; row < shown.size(); ++row) {
                    // The first and last rows often, the others now and then.
                    if (next() % (row == 0 || row + 1 == shown.size() ? 2 : 5) == 0) {
                        removed.push_back(row);
                    }
                }
                Listing fresh(std::filesystem::path("/f"));
                // Zero to five new rows go into a separate listing.
                for (unsigned i = next() % 6; i > 0; --i) {
                    item(fresh, next());
                }
                // The definition: the rows kept, then the new rows, sorted stably.
                std::vector<FileEntry> plain;
                // Expected result: kept rows in their shown order, then the fresh rows, stably
                // sorted. Because shown is already sorted, ties keep kept rows ahead of new ones.
                for (uint32_t row = 0; row < shown.size(); ++row) {
                    if (!std::binary_search(removed.begin(), removed.end(), row)) {
                        plain.push_back(shown[row]);
                    }
                }
                for (size_t row = 0; row < fresh.size(); ++row) {
                    plain.push_back(fresh[row]);
                }
                std::stable_sort(plain.begin(), plain.end(), [&](const auto& a, const auto& b) {
                    return compare_entries(key, descending, a, b) < 0;
                });
                // A new cache every round, so no key computed for one listing is reused for the
                // next.
                SortKeyCache cache;
                const SplicedListing spliced =
                    splice_sorted(key, descending, shown, removed, fresh, &cache);
                const std::string label = std::to_string(static_cast<int>(key)) +
                                          (descending ? " down, round " : " up, round ") +
                                          std::to_string(round);
                // Names are compared first to give a readable diff; the full-entry comparison then
                // catches any other field that is out of place.
                EXPECT_EQ(names(spliced.listing.to_vector()), names(plain)) << label;
                EXPECT_EQ(spliced.listing.to_vector(), plain) << label;
                // The rows put in are where the shift says, ascending.
                EXPECT_EQ(spliced.shift.added.size(), fresh.size()) << label;
                // shift.added must hold one position per fresh row, in ascending order.
                EXPECT_TRUE(std::is_sorted(spliced.shift.added.begin(), spliced.shift.added.end()))
                    << label;
            }
        }
    }
}

// Links are listed as themselves: the link to a folder is not a folder, and a dangling link still
// appears.
TEST(ListEntries, ListsEveryKindOfItemWithoutFollowingLinks) {
    TempDir tmp;
    write_file(tmp / "plain.txt", "hello");
    std::filesystem::create_directories(tmp / "folder");
    std::filesystem::create_directory_symlink(tmp / "folder", tmp / "link-to-folder");
    std::filesystem::create_symlink(tmp / "nowhere", tmp / "dangling");
    write_file(tmp / "new\nline");
    const std::string raw_name = "bad\xff"
                                 "name";
    write_file(tmp / raw_name, "x");
    // An absurd modification time must not crash and simply has no time.
    write_file(tmp / "ancient");
    // UTIME_OMIT leaves the access time as it is, and the second timespec sets an extreme negative
    // modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {INT64_MIN / 2, 0}};
    ::utimensat(AT_FDCWD, (tmp / "ancient").c_str(), times, 0);

    auto listed = list_entries(tmp.path(), false);
    ASSERT_TRUE(listed) << listed.error();
    // Seven items: plain.txt, folder, the two links, the name with a line feed, the raw-byte name
    // and ancient. '.' and '..' are not counted.
    EXPECT_EQ(listed->size(), 7u);

    const auto plain = find(*listed, "plain.txt");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->is_dir);
    EXPECT_EQ(plain->size, 5u);
    EXPECT_TRUE(plain->modified);
    EXPECT_EQ(plain->mime, "text/plain");
    EXPECT_FALSE(plain->sync);

    ASSERT_TRUE(find(*listed, "folder"));
    EXPECT_TRUE(find(*listed, "folder")->is_dir);
    ASSERT_TRUE(find(*listed, "link-to-folder"));
    EXPECT_FALSE(find(*listed, "link-to-folder")->is_dir);
    ASSERT_TRUE(find(*listed, "dangling"));
    ASSERT_TRUE(find(*listed, "new\nline"));

    // The shown name has U+FFFD in place of the invalid byte, while path keeps the raw bytes, so
    // the file can still be reached.
    const auto bad = find(*listed, "bad\xEF\xBF\xBDname");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->path, tmp / raw_name); // the raw bytes stay reachable
    EXPECT_TRUE(std::filesystem::exists(bad->path));

    // For ancient only presence is asserted: its odd time must not make the listing fail or drop
    // the item.
    const auto ancient = find(*listed, "ancient");
    ASSERT_TRUE(ancient);
}

// 9000 files plus one folder. Every entry must carry a modified time and exactly one may be a
// folder, so reading a large folder loses nothing.
TEST(ListEntries, AListingGivesUpWhenCancelledAndReadsLargeFoldersWhole) {
    TempDir tmp;
    // Enough items for the parallel reading of a large folder.
    for (int i = 0; i < 9000; ++i) {
        const std::string name = (tmp / ("f" + std::to_string(i))).string();
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    std::filesystem::create_directory(tmp / "sub");
    auto listed = list_entries(tmp.path(), false);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 9001u);
    size_t folders = 0;
    for (const auto& e : *listed) {
        folders += e.is_dir ? 1 : 0;
        ASSERT_TRUE(e.modified) << e.name;
    }
    EXPECT_EQ(folders, 1u);

    // While the ListingCancel scope lives and the flag is true, listing_cancelled reports it and
    // list_entries fails. Once the scope ends, listing works again.
    std::atomic<bool> cancel{true};
    {
        const ListingCancel scope(cancel);
        EXPECT_TRUE(listing_cancelled());
        EXPECT_FALSE(list_entries(tmp.path(), false));
    }
    EXPECT_FALSE(listing_cancelled());
    EXPECT_TRUE(list_entries(tmp.path(), false));
}

// A missing path fails with a non-empty error message, and a regular file cannot be listed as a
// folder.
TEST(ListEntries, UnreadableFolderGivesAnErrorAndNoEntries) {
    TempDir tmp;
    auto missing = list_entries(tmp / "missing", false);
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
    // The comma expression first creates the file and then passes its path.
    auto file = list_entries((write_file(tmp / "f"), tmp / "f"), false);
    EXPECT_FALSE(file);
}

TEST(ListEntries, UnreadableItemIsStillListed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make an item unreadable by stat";
    // A folder without search permission: its items can be named but not examined. Run the
    // check as an unprivileged user in a child so root's override does not hide it.
    TempDir tmp;
    std::filesystem::create_directories(tmp / "locked");
    write_file(tmp / "locked" / "inside");
    ::chmod((tmp / "locked").c_str(), 0444);
    ::chmod(tmp.path().c_str(), 0755);
    // The child becomes an unprivileged user and reports only through its exit code: 3 if dropping
    // privileges fails, 1 if the listing fails or does not hold exactly one item, 2 if the item's
    // fields are wrong, 0 if they are right.
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(3);
        auto listed = list_entries(tmp / "locked", false);
        if (!listed || listed->size() != 1)
            _exit(1);
        const FileEntry& e = listed->front();
        // An item that can be named but not examined still appears, as a non-folder with size 0
        // and no modified time.
        _exit(e.name == "inside" && !e.is_dir && e.size == 0 && !e.modified ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS only has meaning for a normal exit, so WIFEXITED is checked first.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
