// The thumbnail keys of the rows drawn: each row's key is the one of its own entry, also after
// a patch moved the rows (made, removed, renamed or written items at the start, in the middle
// and at the end), where the keys of the rows the patch kept follow them and only the rows it
// put in are keyed again; files that can have no picture get no slot, and the table stays
// bounded however far the view scrolls.
#include "thumbnails/entry_keys.hpp"
#include "thumbnails/entry_thumbnail.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace file_explorer::thumbnails {
namespace {

namespace fs = std::filesystem;
using folder::Listing;

constexpr uint32_t kSize = 128;

struct Item {
    std::string name;
    uint64_t size = 1;
};

// A listing of /f in the order given (as sorted), each item with its size and a time.
Listing made(const std::vector<Item>& items) {
    Listing listing(fs::path("/f"));
    for (const Item& item : items) {
        const size_t row = listing.add_item(item.name);
        listing.set_metadata(row, false, item.size,
                             std::pair<int64_t, uint32_t>{1'000'000 + item.size, 0});
    }
    return listing;
}

std::vector<Item> twenty_files() {
    std::vector<Item> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back({"f" + std::string(i < 10 ? "0" : "") + std::to_string(i), 100u + i});
    }
    return items;
}

// Asks for the key of every row, as frames drawing them all would.
void draw_all(const EntryKeys& keys, const std::shared_ptr<const Listing>& listing) {
    for (size_t row = 0; row < listing->size(); ++row) {
        (void)keys.key(listing, row, (*listing)[row], kSize);
    }
}

TEST(EntryKeys, AfterAPatchEachRowDrawnHasTheKeyOfItsOwnEntry) {
    struct Case {
        const char* what;
        std::vector<uint32_t> removed;
        std::vector<Item> added;
        std::vector<uint32_t> at; // row of the listing before each added row goes before
    } cases[] = {
        {"made at the start", {}, {{"a-new", 7}}, {0}},
        {"made in the middle", {}, {{"f09b", 8}}, {10}},
        {"made at the end", {}, {{"zz", 9}}, {20}},
        {"removed at the start", {0}, {}, {}},
        {"removed in the middle", {10}, {}, {}},
        {"removed at the end", {19}, {}, {}},
        {"renamed from the start to the end", {0}, {{"zz", 100}}, {20}},
        {"renamed from the end to the start", {19}, {{"a", 119}}, {0}},
        // Read again at its own row with a new size: the row keeps its place, not its key.
        {"written in the middle", {7}, {{"f07", 5000}}, {8}},
        {"several at once", {2, 3, 15}, {{"a", 1}, {"f10b", 2}, {"zz", 3}}, {0, 11, 20}},
    };
    for (const Case& c : cases) {
        const auto before = std::make_shared<const Listing>(made(twenty_files()));
        EntryKeys keys;
        draw_all(keys, before);
        ASSERT_EQ(keys.made(), 20u) << c.what;

        const Listing fresh = made(c.added);
        auto spliced = before->spliced(c.removed, fresh, c.at);
        const auto after = std::make_shared<const Listing>(std::move(spliced.listing));
        keys.follow(before, after, spliced.shift);
        for (size_t row = 0; row < after->size(); ++row) {
            const folder::FileEntry entry = (*after)[row];
            EXPECT_EQ(keys.key(after, row, entry, kSize), thumb_key_for(entry, kSize))
                << c.what << ": row " << row << " (" << entry.name << ")";
        }
        // Only the rows the patch put in were keyed again.
        EXPECT_EQ(keys.made(), 20u + c.added.size()) << c.what;
    }
}

TEST(EntryKeys, KeysOfAnotherListingAreNotFollowed) {
    const auto shown = std::make_shared<const Listing>(made(twenty_files()));
    const auto other = std::make_shared<const Listing>(made(twenty_files()));
    EntryKeys keys;
    draw_all(keys, shown);
    const Listing fresh = made({{"a-new", 7}});
    const std::vector<uint32_t> at = {0};
    auto spliced = other->spliced({}, fresh, at);
    const auto after = std::make_shared<const Listing>(std::move(spliced.listing));
    keys.follow(other, after, spliced.shift); // the keys are of `shown`, not of `other`
    for (size_t row = 0; row < after->size(); ++row) {
        const folder::FileEntry entry = (*after)[row];
        EXPECT_EQ(keys.key(after, row, entry, kSize), thumb_key_for(entry, kSize)) << row;
    }
    EXPECT_EQ(keys.made(), 20u + 21u);
}

TEST(EntryKeys, OnlyRowsThatCanHaveAPictureTakeASlotAndTheTableStaysBounded) {
    std::vector<Item> items;
    for (int i = 0; i < 3 * static_cast<int>(EntryKeys::kMaxSlots); ++i) {
        items.push_back({"file-" + std::to_string(i), static_cast<uint64_t>(i % 2)});
    }
    Listing listing = made(items);
    const size_t folder_row = listing.add_item("a-folder");
    listing.set_metadata(folder_row, true, 4096, std::nullopt);
    const auto shown = std::make_shared<const Listing>(std::move(listing));
    EntryKeys keys;
    // Empty files (every other one) and the folder: no key and no slot.
    EXPECT_EQ(keys.key(shown, 0, (*shown)[0], kSize), std::nullopt);
    EXPECT_EQ(keys.key(shown, folder_row, (*shown)[folder_row], kSize), std::nullopt);
    EXPECT_EQ(keys.slots(), 0u);
    EXPECT_EQ(keys.made(), 0u);
    // Scrolling through all of them: every file with content has its key, in a bounded table.
    for (size_t row = 0; row < shown->size(); ++row) {
        const folder::FileEntry entry = (*shown)[row];
        const auto key = keys.key(shown, row, entry, kSize);
        EXPECT_EQ(key.has_value(), can_have_picture(entry)) << row;
        if (key) {
            EXPECT_EQ(*key, thumb_key_for(entry, kSize)) << row;
        }
        EXPECT_LE(keys.slots(), EntryKeys::kMaxSlots);
    }
    // A row the service has no picture for is not asked about again; its neighbour still is.
    ASSERT_TRUE(keys.key(shown, 1, (*shown)[1], kSize));
    keys.mark_without_picture(1);
    EXPECT_EQ(keys.key(shown, 1, (*shown)[1], kSize), std::nullopt);
    EXPECT_EQ(keys.key(shown, 3, (*shown)[3], kSize), thumb_key_for((*shown)[3], kSize));
}

} // namespace
} // namespace file_explorer::thumbnails
