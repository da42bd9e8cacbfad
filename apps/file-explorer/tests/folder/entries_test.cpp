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
#include <numeric>
#include <unistd.h>

namespace file_explorer::folder {
using i18n::local_date_time;
using i18n::LocalDateTime;
namespace {

namespace fs = std::filesystem;

// Builds an entry in folder /f whose path follows its name and whose type comes from
// mime_for_name, so a listing can derive all three from the raw name alone.
FileEntry file(std::string name, uint64_t size = 0, bool dir = false) {
    FileEntry e;
    e.name = name;
    e.path = fs::path("/f") / name;
    e.size = size;
    e.is_dir = dir;
    e.mime = mime_for_name(name);
    return e;
}

// Each entry after the first two breaks one thing a listing would otherwise derive: a path outside
// /f, a shown name unlike the raw name in the path, a type not from the name, a record set, and an
// entry with no path. Row 7 is "recorded", the only row with a share.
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
        // Copying a row out as a whole entry must equal the given one field by field.
        const FileEntry e = listing[i];
        EXPECT_EQ(e, given[i]) << given[i].name;
        // Path equality compares element by element, so the native strings are compared too, to
        // catch a path written differently but equal as a path.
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
        // This also covers the path outside /f (row 4) and the empty path of the bare entry (row
        // 8).
        EXPECT_EQ(listing.find_path(given[i].path), std::optional<size_t>(i)) << given[i].name;
    }
    // A path no row has finds nothing.
    EXPECT_FALSE(listing.find_path("/f/missing"));
    EXPECT_FALSE(listing.find_path("/g/plain.txt")); // the same name in another folder
}

TEST(Listing, EqualityAndUpdatesFollowTheEntries) {
    const std::vector<FileEntry> given = varied();
    const Listing a(given);
    // Two listings built from the same entries are equal.
    EXPECT_EQ(a, Listing(given));
    struct Case {
        const char* what;
        std::function<void(FileEntry&)> change;
    };
    // Each case changes one field of one entry, to check that listing equality notices exactly the
    // changes that entry equality notices.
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
        // Row 0 has no records and row 7 has a sync state and a share. Clearing the share of row 0
        // changes nothing, so both sides must then stay equal rather than merely differ.
        for (size_t row : {0u, 7u}) {
            std::vector<FileEntry> changed = given;
            c.change(changed[row]);
            EXPECT_EQ(Listing(changed) == a, changed == given) << c.what << " of row " << row;
        }
    }

    // A re-read record replaces the row's record; the rest stays.
    Listing b = a;
    // Row 0 had no share, so setting one must show up in the row and break equality with a.
    // Clearing it must restore equality exactly.
    b.set_share(0, ShareProjection{});
    EXPECT_TRUE(b[0].share.has_value());
    EXPECT_FALSE(b == a);
    b.set_share(0, std::nullopt);
    EXPECT_EQ(b, a);
    // Setting the history of row 7 must leave the share it got from varied in place.
    b.set_history(7, HistoryProjection{});
    EXPECT_TRUE(b[7].history.has_value());
    EXPECT_TRUE(b[7].share.has_value()); // untouched
}

TEST(Listing, ADiskListingKeepsRawNamesAndDropsHiddenRowsInPlace) {
    test_support::TempDir tmp;
    for (const char* name : {"b.txt", ".hidden", "A.md", "bad\xFFname"}) {
        ::close(::open((tmp / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    // Reads the real folder, so names come from disk with an invalid byte and a hidden entry among
    // them.
    auto listed = list_entries(tmp.path(), false);
    ASSERT_TRUE(listed);
    // Every row's path is the folder joined with its raw name, as the loop below checks through
    // both operator[] and has_path.
    EXPECT_TRUE(listed->paths_follow_names());
    // The hidden row is removed before sorting, so the expected lists have three names.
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
    // The shown name replaces the invalid byte with U+FFFD, while raw_name keeps the byte as it is
    // on disk.
    EXPECT_EQ(shown, (std::vector<std::string>{"A.md", "b.txt", "bad\xEF\xBF\xBDname"}));
    EXPECT_EQ((*listed)[0].mime, "text/markdown");
}

// The names mix upper and lower case, non-ASCII letters, an invalid byte, an extension in capitals
// and digit strings of different lengths, to exercise every comparison path of the name key.
TEST(Listing, SortsAsAPlainListDoesUnderEveryKey) {
    std::vector<FileEntry> v;
    const char* names[] = {"zeta",    "Zeta",       "apple",      "\xC3\x84pfel", "\xC3\xA4z",
                           "b",       "longname-b", "LONGNAME-a", "dir",          "Dir",
                           "bad\xFF", "a.pdf",      "c.TXT",      "12345678",     "123456789"};
    for (size_t i = 0; i < std::size(names); ++i) {
        // (i * 7) % 5 repeats sizes (i = 0 and i = 5 both give 0), and every fourth entry is a
        // folder, so stable ordering among ties is checked.
        FileEntry e = file(names[i], (i * 7) % 5, i % 4 == 0);
        // The shown name is the lossy form, as a disk listing makes it, while the path keeps the
        // raw bytes.
        e.name = morv_base::lossy_utf8(names[i]);
        // Every third entry has no time, and the others take one of six instants, so missing times
        // and equal times are both compared.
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
            // Sorting a plain vector by precomputed keys must equal the pair-by-pair order.
            sort_entries(key, descending, keyed);
            EXPECT_EQ(keyed, plain);
            Listing listing(v);
            SortKeyCache cache;
            // The same check on a Listing, sorting through a SortKeyCache.
            sort_entries(key, descending, listing, &cache);
            EXPECT_EQ(listing.to_vector(), plain)
                << static_cast<int>(key) << (descending ? " descending" : "");
        }
    }
}

// A listing of folder /f made item by item, as a lister makes one: each item a size, some a
// record id (the letter repeated) and all a time.
struct Item {
    std::string name;
    uint64_t size = 0;
    char id = 0; // none when 0
};
// Every row gets the same time and is not a folder. A record id is set only for a nonzero id, so
// two listings made from the same items compare equal.
Listing made(const std::vector<Item>& items) {
    Listing listing(fs::path("/f"));
    for (const Item& item : items) {
        const size_t row = listing.add_item(item.name);
        listing.set_metadata(row, false, item.size, std::pair<int64_t, uint32_t>{1'000, 7});
        if (item.id != 0) {
            ItemRecords records;
            records.record_id.emplace();
            records.record_id->fill(static_cast<uint8_t>(item.id));
            listing.set_records(row, records);
        }
    }
    return listing;
}

TEST(Listing, ASpliceTakesRowsOutAndPutsRowsInAtTheirPlacesInOnePass) {
    const std::vector<Item> before = {{"a", 1, 'A'}, {"b", 2},      {"c", 3, 'C'},
                                      {"d", 4},      {"e", 5, 'E'}, {"f", 6}};
    struct Case {
        const char* what;
        std::vector<uint32_t> removed;
        std::vector<Item> added;
        std::vector<uint32_t> at; // row of `before` each added row goes before
        std::vector<std::string> want;
    } cases[] = {
        {"nothing", {}, {}, {}, {"a", "b", "c", "d", "e", "f"}},
        {"both ends out", {0, 5}, {}, {}, {"b", "c", "d", "e"}},
        {"both ends in",
         {},
         {{"0", 9}, {"z", 9, 'Z'}},
         {0, 6},
         {"0", "a", "b", "c", "d", "e", "f", "z"}},
        {"ends replaced",
         {0, 5},
         {{"a", 10, 'A'}, {"f", 60}},
         {0, 6},
         {"a", "b", "c", "d", "e", "f"}},
        {"several at one place, next to rows taken out",
         {2, 3},
         {{"c1", 7}, {"c2", 8, 'Q'}, {"c3", 9}},
         {3, 3, 3},
         {"a", "b", "c1", "c2", "c3", "e", "f"}},
        {"all out, some in", {0, 1, 2, 3, 4, 5}, {{"x", 1}, {"y", 2, 'Y'}}, {6, 6}, {"x", "y"}},
        {"into an empty middle", {1, 2, 3, 4}, {{"m", 3}}, {3}, {"a", "m", "f"}},
    };
    for (const Case& c : cases) {
        Listing shown = made(before);
        // Indexing first lets the end of the loop check that the splice carries the address index
        // over.
        shown.index_addresses();
        const Listing fresh = made(c.added);
        // The fresh rows are placed before the rows of `before` named in `at`. An `at` of 6 (the
        // size) appends.
        const SplicedListing spliced = shown.spliced(c.removed, fresh, c.at);
        const Listing& got = spliced.listing;
        std::vector<std::string> names;
        for (size_t i = 0; i < got.size(); ++i) {
            names.emplace_back(got.raw_name(i));
        }
        ASSERT_EQ(names, c.want) << c.what;
        // Row for row what a listing made in that order holds: sizes, times, record ids.
        std::vector<Item> want_items;
        for (const std::string& name : c.want) {
            bool found = false;
            for (const Item& item : c.added) {
                if (item.name == name) {
                    want_items.push_back(item);
                    found = true;
                }
            }
            for (size_t i = 0; !found && i < before.size(); ++i) {
                if (before[i].name == name) {
                    want_items.push_back(before[i]);
                    found = true;
                }
            }
        }
        // Comparing with a listing made in the expected order checks sizes, times and record ids
        // row by row, not just names.
        EXPECT_TRUE(got == made(want_items)) << c.what;
        // The shift relates every row kept to its row before, and names the rows put in.
        EXPECT_EQ(spliced.shift.removed, c.removed) << c.what;
        ASSERT_EQ(spliced.shift.added.size(), c.added.size()) << c.what;
        for (size_t k = 0; k < c.added.size(); ++k) {
            // shift.added[k] is the row in the result where the k-th added item landed.
            EXPECT_EQ(got.raw_name(spliced.shift.added[k]), c.added[k].name) << c.what;
        }
        for (uint32_t row = 0; row < before.size(); ++row) {
            const auto to = spliced.shift.after_of(row);
            // binary_search requires every case's removed list to be sorted ascending, which each
            // case keeps.
            EXPECT_EQ(to.has_value(), !std::binary_search(c.removed.begin(), c.removed.end(), row))
                << c.what << ", row " << row;
            if (to) {
                EXPECT_EQ(got.raw_name(*to), shown.raw_name(row)) << c.what;
            }
        }
        // The address index came along and finds every row by its key.
        ASSERT_NE(got.addresses(), nullptr) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got.find_key(entry_key(got, i)), i) << c.what << ", row " << i;
        }
        // Only an empty splice gives a listing equal to the shown one. "ends replaced" has the
        // same names but new sizes, so it differs.
        EXPECT_EQ(spliced.shift.added.empty() && c.removed.empty(), got == shown) << c.what;
    }
}

TEST(Listing, ASpliceThatTakesOutMostRowsGivesTheirBytesBack) {
    std::vector<Item> items;
    for (int i = 0; i < 4000; ++i) {
        // Even rows get a letter as record id and odd rows none, so records are spread through the
        // rows being taken out.
        items.push_back({"a-rather-long-name-of-an-item-" + std::to_string(i), 1,
                         static_cast<char>(i % 2 == 0 ? 'a' + i % 26 : 0)});
    }
    const Listing shown = made(items);
    std::vector<uint32_t> removed(3990);
    // Removes rows 0 to 3989, keeping the last 10. The new item at 4000 makes 11 rows.
    std::iota(removed.begin(), removed.end(), 0u);
    const Listing fresh = made({{"new", 2, 'N'}});
    const std::vector<uint32_t> at = {4000};
    const Listing got = shown.spliced(removed, fresh, at).listing;
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got.raw_name(9), "a-rather-long-name-of-an-item-3999");
    EXPECT_EQ(got.raw_name(10), "new");
    EXPECT_TRUE(got.record_id(10).has_value());
    // A tenth of the source's memory means the taken-out rows' storage is given back, not just
    // marked removed.
    EXPECT_LT(got.memory_bytes(), shown.memory_bytes() / 10);
}

// A listing of several thousand rows sorted in place (its rows move between its chunks, with
// their names and records) or as a copy that shares its rows: each gives the order a plain list
// sorted pair by pair gives, and the copy's source stays as it was.
TEST(Listing, ALargeListingSortsAsAPlainListDoes) {
    std::vector<Item> items;
    uint32_t seed = 7;
    for (int i = 0; i < 3500; ++i) {
        // A fixed seed makes the sequence the same on every run. Draws can repeat, so equal names,
        // sizes and record ids occur.
        seed = seed * 1103515245u + 12345u;
        const uint32_t draw = (seed >> 8) % 100000;
        // Names differ in case of the first letter and in a tail of 0 to 6 'x', so case and length
        // both matter in the name order.
        items.push_back({(draw % 3 == 0 ? "Item-" : "item-") + std::to_string(draw) +
                             std::string(draw % 7, 'x'),
                         draw % 50, static_cast<char>(draw % 4 == 0 ? 'a' + draw % 26 : 0)});
    }
    for (SortKey key : {SortKey::Name, SortKey::Size}) {
        for (bool descending : {false, true}) {
            const std::string label =
                std::to_string(static_cast<int>(key)) + (descending ? " down" : " up");
            std::vector<FileEntry> plain = made(items).to_vector();
            std::stable_sort(plain.begin(), plain.end(), [&](const auto& a, const auto& b) {
                return compare_entries(key, descending, a, b) < 0;
            });
            Listing alone = made(items);
            alone.index_addresses();
            sort_entries(key, descending, alone);
            EXPECT_EQ(alone.to_vector(), plain) << label;
            // Only 26 letters serve as record ids, so many rows share a key. find_key must return
            // the first row with those key bytes, which the while loop finds by scanning.
            for (size_t i = 0; i < alone.size(); i += 97) {
                const EntryKey k = entry_key(alone, i);
                size_t first = 0;
                while (entry_key(alone, first).bytes != k.bytes) {
                    ++first;
                }
                EXPECT_EQ(alone.find_key(k), first) << label << ", row " << i;
            }
            const Listing source = made(items);
            // The copy shares the source's rows, so sorting it must not move the source's rows.
            Listing copy = source;
            sort_entries(key, descending, copy);
            EXPECT_EQ(copy.to_vector(), plain) << label;
            EXPECT_TRUE(source == made(items)) << label;
        }
    }
}

// Copies share their rows until one of them changes: every kind of change of a copy of a
// listing of several thousand rows leaves the listing it was copied from as it was.
TEST(Listing, AChangedCopyLeavesTheListingItWasCopiedFromAsItWas) {
    std::vector<Item> items;
    for (int i = 0; i < 3000; ++i) {
        items.push_back({"item-" + std::to_string(10000 + i), static_cast<uint64_t>(i),
                         static_cast<char>(i % 3 == 0 ? 'a' + i % 26 : 0)});
    }
    const Listing original = made(items);
    const std::vector<FileEntry> as_made = original.to_vector();
    struct Case {
        const char* what;
        std::function<void(Listing&)> change;
    };
    // Each case changes the copy in a different way: one row's fields, one row's records, an added
    // row, dropped rows or a new order.
    const Case cases[] = {
        {"metadata",
         [](Listing& l) {
             l.set_metadata(1500, true, 77, std::nullopt);
         }},
        {"sync word",
         [](Listing& l) {
             l.set_sync(10, SyncState::Downloading);
         }},
        {"share record",
         [](Listing& l) {
             l.set_share(2400, ShareProjection{});
         }},
        {"history record of a row with records",
         [](Listing& l) {
             // 2997 is a multiple of 3, so that row was made with a record id.
             l.set_history(2997, HistoryProjection{});
         }},
        {"item added",
         [](Listing& l) {
             l.add_item("late");
         }},
        {"entry added",
         [](Listing& l) {
             l.push_back(file("pushed", 5));
         }},
        {"rows dropped",
         [](Listing& l) {
             // Drops every seventh row, starting with row 0.
             l.keep_rows([](size_t row) { return row % 7 != 0; });
         }},
        {"rows reordered",
         [](Listing& l) {
             std::vector<uint32_t> order(l.size());
             // Filling through reverse iterators gives size-1 down to 0, which reverses the rows.
             std::iota(order.rbegin(), order.rend(), 0u);
             l.reorder(order);
         }},
    };
    for (const Case& c : cases) {
        Listing copy = original;
        c.change(copy);
        // Every case makes a change visible to equality, so a change lost to sharing would show
        // here.
        EXPECT_FALSE(copy == original) << c.what;
        EXPECT_EQ(original.to_vector(), as_made) << c.what;
        // Both the entries and listing equality with a freshly made listing must show the original
        // unchanged.
        EXPECT_TRUE(original == made(items)) << c.what;
    }
}

} // namespace
} // namespace file_explorer::folder
