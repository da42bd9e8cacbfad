// The address index of a listing: every row is found under the key it is published under (its
// record id, else its path's key), before and after a re-sort and a patch; a key no row has, a
// stale key and a key of the wrong kind find nothing. The row shift of a patch in both
// directions, against counting row by row.
#include "folder/address_index.hpp"
#include "folder/folder_state.hpp"
#include "folder/row_shift.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace file_explorer::folder {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

EntryKey path_key(const fs::path& path) {
    EntryKey key;
    const auto digest = local_path_digest(path.native());
    std::copy_n(digest.begin(), key.bytes.size(), key.bytes.begin());
    return key;
}

EntryKey record_key(uint8_t fill) {
    EntryKey key{EntryKey::Kind::Record, {}};
    key.bytes.fill(fill);
    return key;
}

// Every row is found at its own row, by the index and by the scan alike.
void expect_every_row_found(const Listing& listing, const std::string& label) {
    ASSERT_NE(listing.addresses(), nullptr) << label;
    Listing unindexed = listing;
    unindexed.set_addresses(nullptr);
    for (size_t i = 0; i < listing.size(); ++i) {
        const EntryKey key = entry_key(listing, i);
        EXPECT_EQ(listing.find_key(key), i) << label << ": " << listing.name(i);
        EXPECT_EQ(unindexed.find_key(key), i) << label << ": " << listing.name(i);
    }
}

TEST(AddressIndex, TheKeyOfAPathIsTheDigestOfTheTaggedPath) {
    // The published key of the empty path, as the address tests fix it.
    const auto digest = local_path_digest("");
    static constexpr uint8_t kEmpty[] = {0x90, 0x52, 0x90, 0x74, 0x3d, 0xa0, 0xad, 0xeb,
                                         0x69, 0xf3, 0xd6, 0x1c, 0x90, 0x95, 0x78, 0xa2};
    EXPECT_TRUE(std::equal(std::begin(kEmpty), std::end(kEmpty), digest.begin()));
}

// A row's key is the digest of its path as the path is written, in the root folder and in a
// folder named with or without a final slash alike.
TEST(AddressIndex, ARowsKeyIsThatOfItsPath) {
    for (const char* folder : {"/", "/data/docs", "/data/docs/"}) {
        Listing listing{fs::path(folder)};
        listing.add_item("report.txt");
        listing.add_item("bad-\xff-name");
        for (size_t row = 0; row < listing.size(); ++row) {
            SCOPED_TRACE(listing.path(row).native());
            const EntryKey key = entry_key(listing, row);
            EXPECT_EQ(key.kind, EntryKey::Kind::Path);
            EXPECT_EQ(key.bytes, path_key(listing.path(row)).bytes);
        }
    }
}

TEST(AddressIndex, FindsEachEntryOfAListingAndAfterChangesNothingStale) {
    TempDir tmp;
    const fs::path dir = tmp / "folder";
    for (int i = 0; i < 300; ++i) {
        write_file(dir / ("file-" + std::to_string(i) + ".txt"), std::string(i % 7, 'x'));
    }
    write_file(dir / "Über.txt");
    write_file(dir / std::string("bad-\xff-name"));
    write_file(dir / ".hidden");
    fs::create_directory(dir / "sub");
    const ListingOrder order;
    auto listed = list_for_view(nullptr, dir, order);
    ASSERT_TRUE(listed);
    expect_every_row_found(*listed, "full listing");
    EXPECT_FALSE(listed->find_key(path_key(dir / "missing.txt")));
    EXPECT_FALSE(listed->find_key(path_key(dir / ".hidden"))); // not shown
    EXPECT_FALSE(listed->find_key(path_key(dir)));
    EXPECT_FALSE(listed->find_key(record_key(7)));

    // A new order moves the rows; the index follows without being made again.
    Listing resorted = *listed;
    sort_entries(SortKey::Size, true, resorted);
    ASSERT_NE(resorted.addresses(), listed->addresses());
    expect_every_row_found(resorted, "sorted by size");

    // Made, renamed and removed, each patched in.
    Listing current = std::move(*listed);
    struct Step {
        const char* what;
        std::function<void()> apply;
        std::vector<std::string> names;
        std::vector<std::string> found, gone;
    };
    const Step steps[] = {
        {"made", [&] { write_file(dir / "aaa-new.txt"); }, {"aaa-new.txt"}, {"aaa-new.txt"}, {}},
        {"renamed",
         [&] { fs::rename(dir / "file-150.txt", dir / "zzz-renamed.txt"); },
         {"file-150.txt", "zzz-renamed.txt"},
         {"zzz-renamed.txt"},
         {"file-150.txt"}},
        {"removed", [&] { fs::remove(dir / "file-7.txt"); }, {"file-7.txt"}, {}, {"file-7.txt"}},
        {"removed again", [] {}, {"file-7.txt"}, {}, {"file-7.txt"}},
    };
    for (const Step& step : steps) {
        step.apply();
        auto patched = patch_listing(current, step.names, order);
        ASSERT_TRUE(patched) << step.what;
        current = std::move(patched->listing);
        expect_every_row_found(current, step.what);
        for (const auto& name : step.found) {
            const auto row = current.find_key(path_key(dir / name));
            ASSERT_TRUE(row) << step.what << ": " << name;
            EXPECT_EQ(current.raw_name(*row), name);
        }
        for (const auto& name : step.gone) {
            EXPECT_FALSE(current.find_key(path_key(dir / name))) << step.what << ": " << name;
        }
    }
    const auto fresh = list_for_view(nullptr, dir, order);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(current == *fresh);
}

TEST(AddressIndex, AnEntryWithARecordIdIsFoundByItAndTheFirstOfTwoWins) {
    auto entry = [](std::string name, std::optional<uint8_t> id) {
        FileEntry e;
        e.name = name;
        e.path = fs::path("/f") / name;
        e.mime = "application/octet-stream";
        if (id) {
            e.record_id.emplace();
            e.record_id->fill(*id);
        }
        return e;
    };
    Listing listing(std::vector<FileEntry>{entry("a", std::nullopt), entry("b", 1), entry("c", 2),
                                           entry("d", 1), entry("e", 0)});
    EXPECT_EQ(listing.addresses(), nullptr);
    listing.index_addresses();
    ASSERT_NE(listing.addresses(), nullptr);
    EXPECT_TRUE(listing.addresses()->has_shared_ids());
    EXPECT_EQ(listing.find_key(record_key(1)), 1u); // "b", before "d"
    EXPECT_EQ(listing.find_key(record_key(2)), 2u);
    EXPECT_EQ(listing.find_key(record_key(0)), 4u);
    EXPECT_EQ(listing.find_key(path_key("/f/a")), 0u);
    // An entry with a record id is not published under its path.
    EXPECT_FALSE(listing.find_key(path_key("/f/c")));
    EXPECT_FALSE(listing.find_key(record_key(3)));

    // Reversed, "d" comes first.
    listing.reorder({4, 3, 2, 1, 0});
    EXPECT_EQ(listing.find_key(record_key(1)), 1u);
    EXPECT_EQ(listing.name(1), "d");
    EXPECT_EQ(listing.find_key(path_key("/f/a")), 4u);
    // Any other change of the rows drops the index; the scan still finds them.
    listing.push_back(entry("f", 3));
    EXPECT_EQ(listing.addresses(), nullptr);
    EXPECT_EQ(listing.find_key(record_key(3)), 5u);
}

TEST(RowShift, MapsRowsBothWaysAsCountingRowByRowDoes) {
    struct Case {
        size_t before_size;
        std::vector<uint32_t> removed, added;
    };
    const Case cases[] = {
        {0, {}, {0}},        {5, {}, {}},         {5, {0}, {}},       {5, {4}, {0}},
        {5, {1, 2}, {1, 2}}, {6, {0, 3, 5}, {2}}, {6, {}, {0, 1, 7}}, {8, {2, 3, 4}, {0, 5, 6}},
    };
    for (const Case& c : cases) {
        const RowShift shift{c.removed, c.added};
        // The rows that stay, in order, fill the places not added.
        std::vector<uint32_t> kept;
        for (uint32_t i = 0; i < c.before_size; ++i) {
            if (std::find(c.removed.begin(), c.removed.end(), i) == c.removed.end()) {
                kept.push_back(i);
            }
        }
        const size_t after_size = kept.size() + c.added.size();
        std::vector<std::optional<uint32_t>> before_of(after_size);
        size_t next = 0;
        for (uint32_t row = 0; row < after_size; ++row) {
            if (std::find(c.added.begin(), c.added.end(), row) == c.added.end()) {
                before_of[row] = kept[next++];
            }
        }
        for (uint32_t row = 0; row < after_size; ++row) {
            EXPECT_EQ(shift.before_of(row), before_of[row]) << "case of " << c.before_size;
            if (before_of[row]) {
                EXPECT_EQ(shift.after_of(*before_of[row]), row);
            }
        }
        for (uint32_t gone : c.removed) {
            EXPECT_FALSE(shift.after_of(gone));
        }
    }
}

// Two patches in turn move a row as the shift they compose to moves it, both ways.
TEST(RowShift, ComposedShiftsMoveRowsAsBothInTurn) {
    struct Case {
        size_t first_size;
        RowShift first, next;
    };
    const Case cases[] = {
        {5, {{}, {}}, {{}, {}}},
        {5, {{}, {0}}, {{}, {6}}},            // made at the start, then at the end
        {5, {{2}, {2}}, {{2}, {2}}},          // the same row read again twice
        {5, {{}, {3}}, {{3}, {}}},            // made, then removed again
        {6, {{0, 5}, {}}, {{0}, {0, 1, 4}}},  // both ends out, then rows in among the rest
        {8, {{1, 2}, {0, 7}}, {{0, 7}, {3}}}, // the rows put in taken out by the next patch
        {8, {{3}, {1, 2, 3}}, {{1, 4}, {0, 5}}},
        {3, {{0, 1, 2}, {0}}, {{}, {0, 2}}}, // all out, one in, then more around it
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const RowShift both = c.first.then(c.next);
        const size_t middle_size = c.first_size - c.first.removed.size() + c.first.added.size();
        const size_t last_size = middle_size - c.next.removed.size() + c.next.added.size();
        for (uint32_t row = 0; row < c.first_size; ++row) {
            std::optional<uint32_t> in_turn = c.first.after_of(row);
            if (in_turn) {
                in_turn = c.next.after_of(*in_turn);
            }
            EXPECT_EQ(both.after_of(row), in_turn) << "case " << n << ", row before " << row;
        }
        for (uint32_t row = 0; row < last_size; ++row) {
            std::optional<uint32_t> in_turn = c.next.before_of(row);
            if (in_turn) {
                in_turn = c.first.before_of(*in_turn);
            }
            EXPECT_EQ(both.before_of(row), in_turn) << "case " << n << ", row after " << row;
        }
        EXPECT_EQ(c.first_size - both.removed.size() + both.added.size(), last_size)
            << "case " << n;
    }
}

} // namespace
} // namespace file_explorer::folder
