// The compact listing: entries given from elsewhere come back exactly as given (paths, shown
// names, times and types that don't follow from the raw name and the instant included);
// equality, path lookup and record updates agree with a plain list of entries; a listing read
// from disk keeps raw names; and sorting by precomputed keys gives the order of comparing
// entries pair by pair, for every key and direction.
#include "folder/listing.hpp"
#include "test_support.hpp"

#include <morv_base/utf8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace file_explorer {
namespace {

namespace fs = std::filesystem;

FileEntry file(std::string name, uint64_t size = 0, bool dir = false) {
    FileEntry e;
    e.name = name;
    e.path = fs::path("/f") / name;
    e.size = size;
    e.is_dir = dir;
    e.mime = mime_for_name(name);
    return e;
}

std::vector<FileEntry> varied() {
    std::vector<FileEntry> v = {file("plain.txt", 3), file("Folder", 4096, true)};
    FileEntry timed = file("timed.pdf");
    timed.modified = local_date_time(1'700'000'000, 5);
    v.push_back(timed);
    FileEntry odd_time = file("odd-time");
    odd_time.modified = LocalDateTime{42, 7, 1999, 12, 31, 23, 59, 58, 3600}; // fields as given
    v.push_back(odd_time);
    FileEntry elsewhere = file("elsewhere");
    elsewhere.path = "/somewhere/else/entirely";
    v.push_back(elsewhere);
    FileEntry shown = file("raw-name");
    shown.name = "Shown Name";
    v.push_back(shown);
    FileEntry typed = file("typed.zip");
    typed.mime = "application/x-something-else";
    v.push_back(typed);
    FileEntry recorded = file("recorded.md");
    recorded.sync = SyncState::Projected;
    recorded.record_id = std::array<uint8_t, 16>{1, 2, 3};
    recorded.content_hash = std::array<uint8_t, 32>{9};
    recorded.share = ShareProjection{};
    v.push_back(recorded);
    FileEntry bare;
    bare.name = "no path at all";
    v.push_back(bare);
    return v;
}

TEST(Listing, EntriesComeBackExactlyAsGiven) {
    const std::vector<FileEntry> given = varied();
    const Listing listing(given);
    ASSERT_EQ(listing.size(), given.size());
    EXPECT_EQ(listing.to_vector(), given);
    for (size_t i = 0; i < given.size(); ++i) {
        const FileEntry e = listing[i];
        EXPECT_EQ(e, given[i]) << given[i].name;
        EXPECT_EQ(e.path.native(), given[i].path.native()) << given[i].name;
        EXPECT_EQ(listing.name(i), given[i].name);
        EXPECT_EQ(listing.is_dir(i), given[i].is_dir);
        EXPECT_EQ(listing.path(i).native(), given[i].path.native());
        EXPECT_EQ(listing.record_id(i), given[i].record_id);
        if (given[i].modified) {
            // The local fields as given, not merely the same instant.
            EXPECT_EQ(listing.modified(i)->year, given[i].modified->year) << given[i].name;
            EXPECT_EQ(listing.modified(i)->hour, given[i].modified->hour) << given[i].name;
        }
        EXPECT_EQ(listing.find_path(given[i].path), std::optional<size_t>(i)) << given[i].name;
    }
    EXPECT_FALSE(listing.find_path("/f/missing"));
    EXPECT_FALSE(listing.find_path("/g/plain.txt")); // the same name in another folder
}

TEST(Listing, EqualityAndUpdatesFollowTheEntries) {
    const std::vector<FileEntry> given = varied();
    const Listing a(given);
    EXPECT_EQ(a, Listing(given));
    struct Case {
        const char* what;
        std::function<void(FileEntry&)> change;
    };
    const Case cases[] = {
        {"size",
         [](FileEntry& e) {
             e.size += 1;
         }},
        {"kind",
         [](FileEntry& e) {
             e.is_dir = !e.is_dir;
         }},
        {"name",
         [](FileEntry& e) {
             e.name += "x";
         }},
        {"path",
         [](FileEntry& e) {
             e.path = "/f/other";
         }},
        {"time",
         [](FileEntry& e) {
             e.modified = local_date_time(5, 0);
         }},
        {"type",
         [](FileEntry& e) {
             e.mime = "text/plain";
         }},
        {"sync",
         [](FileEntry& e) {
             e.sync = SyncState::Local;
         }},
        {"share",
         [](FileEntry& e) {
             e.share = std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        for (size_t row : {0u, 7u}) {
            std::vector<FileEntry> changed = given;
            c.change(changed[row]);
            EXPECT_EQ(Listing(changed) == a, changed == given) << c.what << " of row " << row;
        }
    }

    // A re-read record replaces the row's record; the rest stays.
    Listing b = a;
    b.set_share(0, ShareProjection{});
    EXPECT_TRUE(b[0].share.has_value());
    EXPECT_FALSE(b == a);
    b.set_share(0, std::nullopt);
    EXPECT_EQ(b, a);
    b.set_history(7, HistoryProjection{});
    EXPECT_TRUE(b[7].history.has_value());
    EXPECT_TRUE(b[7].share.has_value()); // untouched
}

TEST(Listing, ADiskListingKeepsRawNamesAndDropsHiddenRowsInPlace) {
    test_support::TempDir tmp;
    for (const char* name : {"b.txt", ".hidden", "A.md", "bad\xFFname"}) {
        ::close(::open((tmp / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    auto listed = list_entries(tmp.path(), false);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->paths_follow_names());
    drop_hidden(*listed);
    sort_entries(SortKey::Name, false, *listed);
    std::vector<std::string> raw, shown;
    for (size_t i = 0; i < listed->size(); ++i) {
        raw.emplace_back(listed->raw_name(i));
        shown.push_back((*listed)[i].name);
        EXPECT_EQ((*listed)[i].path, tmp / std::string(listed->raw_name(i)));
        EXPECT_TRUE(listed->has_path(i, tmp / std::string(listed->raw_name(i))));
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"A.md", "b.txt", "bad\xFFname"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"A.md", "b.txt", "bad\xEF\xBF\xBDname"}));
    EXPECT_EQ((*listed)[0].mime, "text/markdown");
}

TEST(Listing, SortsAsAPlainListDoesUnderEveryKey) {
    std::vector<FileEntry> v;
    const char* names[] = {"zeta",    "Zeta",       "apple",      "\xC3\x84pfel", "\xC3\xA4z",
                           "b",       "longname-b", "LONGNAME-a", "dir",          "Dir",
                           "bad\xFF", "a.pdf",      "c.TXT",      "12345678",     "123456789"};
    for (size_t i = 0; i < std::size(names); ++i) {
        FileEntry e = file(names[i], (i * 7) % 5, i % 4 == 0);
        e.name = morv_base::lossy_utf8(names[i]);
        if (i % 3 != 0) {
            e.modified = local_date_time(1'000'000 + static_cast<int64_t>((i * 13) % 6), 0);
        }
        v.push_back(e);
    }
    for (SortKey key : {SortKey::Name, SortKey::Size, SortKey::Modified, SortKey::Type}) {
        for (bool descending : {false, true}) {
            // The definition: a stable sort by compare_entries, one pair at a time.
            std::vector<FileEntry> plain = v;
            std::stable_sort(plain.begin(), plain.end(), [&](const auto& a, const auto& b) {
                return compare_entries(key, descending, a, b) < 0;
            });
            std::vector<FileEntry> keyed = v;
            sort_entries(key, descending, keyed);
            EXPECT_EQ(keyed, plain);
            Listing listing(v);
            SortKeyCache cache;
            sort_entries(key, descending, listing, &cache);
            EXPECT_EQ(listing.to_vector(), plain)
                << static_cast<int>(key) << (descending ? " descending" : "");
        }
    }
}

} // namespace
} // namespace file_explorer
