// Patching a listing with the items the change notices named: for each kind of change (made,
// removed, renamed within the folder, written, an attribute set, a hidden item, a folder, a
// name already gone again, an item with a record id renamed or copied) and each order, the
// patched listing equals a new full listing, its rows relate to the rows before as the row by
// row comparison relates them, the selection follows them the same way, and its address index
// finds every row.
#include "folder/folder_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/xattr.h>

namespace file_explorer::folder {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

std::vector<std::string> shown_names(const Listing& listing) {
    std::vector<std::string> out;
    for (size_t i = 0; i < listing.size(); ++i) {
        out.push_back(listing.name(i));
    }
    return out;
}

// The key an entry without a record id is published under.
EntryKey path_key(const fs::path& path) {
    EntryKey key;
    const auto digest = local_path_digest(path.native());
    std::copy_n(digest.begin(), key.bytes.size(), key.bytes.begin());
    return key;
}

struct Change {
    const char* what;
    std::function<void(const fs::path&)> apply;
    std::vector<std::string> names; // as the notices would name them
};

TEST(ListingPatch, EachKindOfChangeGivesWhatAFullListingGives) {
    // Sizes all differ, so no two rows tie under any order used here.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"b.txt", "bb"}, {"D.txt", "dddd"}, {"e.md", "eee"}, {"Äpfel.txt", "a"}, {".dot", "......"},
    };
    const Change changes[] = {
        {"made", [](const fs::path& d) { write_file(d / "a-new.txt", "1234567"); }, {"a-new.txt"}},
        {"removed", [](const fs::path& d) { fs::remove(d / "b.txt"); }, {"b.txt"}},
        {"renamed",
         [](const fs::path& d) { fs::rename(d / "b.txt", d / "zz.txt"); },
         {"b.txt", "zz.txt"}},
        {"written", [](const fs::path& d) { write_file(d / "e.md", "eeeeeeeee"); }, {"e.md"}},
        {"attribute set",
         [](const fs::path& d) {
             const fs::path p = d / "D.txt";
             if (::setxattr(p.c_str(), kSyncAttribute, "downloading", 11, 0) != 0) {
                 write_file(p, "ddddddddddd"); // no user attributes here: a new size then
             }
         },
         {"D.txt"}},
        {"hidden item made",
         [](const fs::path& d) { write_file(d / ".new", "12345678"); },
         {".new"}},
        {"folder made", [](const fs::path& d) { fs::create_directory(d / "sub"); }, {"sub"}},
        {"non-ASCII name made",
         [](const fs::path& d) { write_file(d / "Über.txt", "123456789012"); },
         {"Über.txt"}},
        {"made and gone again", [](const fs::path&) {}, {"ghost.txt"}},
        {"removed and made again",
         [](const fs::path& d) {
             fs::remove(d / "e.md");
             write_file(d / "e.md", "eeeeeeeeeeeeeeee");
         },
         {"e.md", "e.md"}},
        {"item with a record id renamed",
         [](const fs::path& d) { fs::rename(d / "Äpfel.txt", d / "Birnen.txt"); },
         {"Äpfel.txt", "Birnen.txt"}},
        {"item with a record id copied",
         [](const fs::path& d) {
             const fs::path copy = d / "Äpfel (copy).txt";
             write_file(copy, "aaaaaaaaaaaaaaaaaaaaaaaa");
             const std::string id(16, 'r');
             (void)::setxattr(copy.c_str(), kRecordIdAttribute, id.data(), id.size(), 0);
         },
         {"Äpfel (copy).txt"}},
    };
    const ListingOrder orders[] = {
        {SortKey::Name, false, false},
        {SortKey::Name, true, false},
        {SortKey::Size, true, false},
        {SortKey::Name, false, true},
    };
    for (const Change& change : changes) {
        for (const ListingOrder& order : orders) {
            TempDir tmp;
            const fs::path dir = tmp / "folder";
            // A workspace, so that the items' attributes are read as well.
            const ScopedEnv roots("MORV_WORKSPACE_ROOTS", dir.c_str());
            for (const auto& [name, content] : files) {
                write_file(dir / name, content);
            }
            fs::create_directory(dir / "a-folder");
            // A record id where the file system keeps user attributes (a copy keeps it too).
            const std::string id(16, 'r');
            const fs::path with_id = dir / "Äpfel.txt";
            (void)::setxattr(with_id.c_str(), kRecordIdAttribute, id.data(), id.size(), 0);
            const std::string label =
                std::string(change.what) + ", key " + std::to_string(static_cast<int>(order.key)) +
                (order.descending ? " down" : " up") + (order.show_hidden ? ", hidden shown" : "");
            FolderState state(nullptr);
            state.sort_column = static_cast<uint8_t>(order.key);
            state.descending = order.descending;
            state.show_hidden = order.show_hidden;
            ASSERT_TRUE(state.load(dir)) << label;
            const ListingSnapshot before = state.entries;
            // Every other row selected, the cursor and anchor on rows that may go.
            std::vector<size_t> picked;
            for (size_t i = 0; i < before->size(); i += 2) {
                picked.push_back(i);
            }
            state.selection = morv_ui::SelectionModel::from(picked, before->size() - 1, 1);
            change.apply(dir);
            SortKeyCache keys;
            auto patched = patch_listing(*before, change.names, order, &keys);
            const auto full = list_for_view(nullptr, dir, order);
            ASSERT_TRUE(patched) << label << ": " << patched.error();
            ASSERT_TRUE(full) << label;
            const Listing& listing = patched->listing;
            EXPECT_EQ(shown_names(listing), shown_names(*full)) << label;
            EXPECT_TRUE(listing == *full) << label;

            const RowCarry by_row = carry_rows(*before, listing);
            EXPECT_EQ(patched->carry.same, by_row.same) << label;
            for (size_t i = 0; !by_row.same && i < listing.size(); ++i) {
                EXPECT_EQ(patched->carry.before(i), by_row.before_row[i])
                    << label << ", row " << listing.name(i);
            }
            FolderState row_by_row = state;
            state.finish_relist(listing, patched->carry);
            row_by_row.finish_relist(listing, by_row);
            EXPECT_EQ(state.selection, row_by_row.selection) << label;

            // Each row's key names it, or the first row with its record id.
            ASSERT_NE(listing.addresses(), nullptr) << label;
            for (size_t i = 0; i < listing.size(); ++i) {
                const EntryKey key = entry_key(listing, i);
                size_t first = 0;
                while (entry_key(listing, first).bytes != key.bytes) {
                    ++first;
                }
                EXPECT_EQ(listing.find_key(key), first) << label << ", row " << listing.name(i);
            }
        }
    }
}

// A folder of thousands of items, patched again and again (a patch after a patch), in both
// directions of the name order: after each step the patched listing equals a new full listing,
// its rows relate to the rows before as the row by row comparison relates them, and its address
// index finds every row. The steps change rows at the start, in the middle and at the end, make
// more items in one place than a chunk of rows holds, and take them out again.
TEST(ListingPatch, PatchAfterPatchOfALargeFolderGivesWhatAFullListingGives) {
    struct Step {
        const char* what;
        std::vector<std::string> made, removed;
        std::vector<std::pair<std::string, std::string>> renamed;
        std::vector<std::string> written;
    };
    std::vector<std::string> many;
    for (int i = 0; i < 2100; ++i) {
        many.push_back("file-01500-" + std::to_string(10000 + i));
    }
    const std::vector<Step> steps = {
        {"made at the start", {"0000-new"}, {}, {}, {}},
        {"made at the end", {"zzzz-new"}, {}, {}, {}},
        {"made in the middle", {"file-01023a", "file-02048a"}, {}, {}, {}},
        {"written in the middle", {}, {}, {}, {"file-01024", "file-00001"}},
        {"removed at the start", {}, {"0000-new"}, {}, {}},
        {"removed at the end", {}, {"zzzz-new"}, {}, {}},
        {"removed in the middle", {}, {"file-01500", "file-01023a"}, {}, {}},
        {"renamed from the start to the end", {}, {}, {{"file-00000", "zzzz-moved"}}, {}},
        {"renamed from the end to the start", {}, {}, {{"file-02999", "0000-moved"}}, {}},
        {"renamed within the middle", {}, {}, {{"file-01200", "file-02200a"}}, {}},
        {"many made in one place", many, {}, {}, {}},
        {"one more among them", {"file-01500-10500a"}, {}, {}, {}},
        {"many removed again", {}, many, {}, {}},
    };
    for (const bool descending : {false, true}) {
        TempDir tmp;
        const fs::path dir = tmp / "folder";
        fs::create_directory(dir);
        for (int i = 0; i < 3000; ++i) {
            std::string name = std::to_string(i);
            write_file(dir / ("file-" + std::string(5 - name.size(), '0') + name));
        }
        const ListingOrder order{SortKey::Name, descending, false};
        auto listed = list_for_view(nullptr, dir, order);
        ASSERT_TRUE(listed);
        Listing current = std::move(*listed);
        SortKeyCache keys;
        for (const Step& step : steps) {
            const std::string label = std::string(step.what) + (descending ? ", down" : ", up");
            std::vector<std::string> names;
            for (const auto& name : step.made) {
                write_file(dir / name);
                names.push_back(name);
            }
            for (const auto& name : step.removed) {
                fs::remove(dir / name);
                names.push_back(name);
            }
            for (const auto& [from, to] : step.renamed) {
                fs::rename(dir / from, dir / to);
                names.push_back(from);
                names.push_back(to);
            }
            for (const auto& name : step.written) {
                write_file(dir / name, "written");
                names.push_back(name);
            }
            auto patched = patch_listing(current, names, order, &keys);
            ASSERT_TRUE(patched) << label << ": " << patched.error();
            const auto full = list_for_view(nullptr, dir, order);
            ASSERT_TRUE(full) << label;
            const Listing& listing = patched->listing;
            ASSERT_EQ(shown_names(listing), shown_names(*full)) << label;
            EXPECT_TRUE(listing == *full) << label;

            const RowCarry by_row = carry_rows(current, listing);
            for (size_t i = 0; i < listing.size(); ++i) {
                ASSERT_EQ(patched->carry.before(i), by_row.before_row[i])
                    << label << ", row " << listing.name(i);
            }
            ASSERT_NE(listing.addresses(), nullptr) << label;
            for (size_t i = 0; i < listing.size(); ++i) {
                ASSERT_EQ(listing.find_key(entry_key(listing, i)), i)
                    << label << ", row " << listing.name(i);
            }
            for (const auto& name : step.removed) {
                EXPECT_FALSE(listing.find_key(path_key(dir / name))) << label << ": " << name;
            }
            current = std::move(patched->listing);
        }
    }
}

TEST(ListingPatch, AChangedNameIsFoundAmongTheNamesItTiesWith) {
    // Under the name key the five names tie in pairs and threes; each is written again in turn.
    const std::vector<std::string> files = {"zeta", "Zeta", "ZETA", "alpha", "Alpha"};
    const ListingOrder orders[] = {
        {SortKey::Name, false, false}, {SortKey::Name, true, false}, {SortKey::Size, false, false}};
    for (const ListingOrder& order : orders) {
        for (const std::string& changed : files) {
            TempDir tmp;
            const fs::path dir = tmp / "folder";
            for (size_t i = 0; i < files.size(); ++i) {
                write_file(dir / files[i], std::string(i + 1, 'x'));
            }
            const auto before = list_for_view(nullptr, dir, order);
            ASSERT_TRUE(before);
            write_file(dir / changed, std::string(40, 'y'));
            const std::vector<std::string> names = {changed};
            const auto patched = patch_listing(*before, names, order);
            ASSERT_TRUE(patched) << patched.error();
            std::vector<std::string> got = shown_names(patched->listing);
            std::sort(got.begin(), got.end());
            std::vector<std::string> want = files;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << changed; // the old row went: no name twice
            const auto row = patched->listing.find_key(
                entry_key(patched->listing, *find_sorted_name(order.key, order.descending,
                                                              patched->listing, changed)));
            ASSERT_TRUE(row) << changed;
            EXPECT_EQ(patched->listing.name(*row), changed);
            EXPECT_EQ(patched->listing.size_of(*row), 40u) << changed;
        }
    }
}

TEST(ListingPatch, AFolderGoneIsAnErrorAndManyRemovalsGiveTheirNameBytesBack) {
    TempDir tmp;
    const fs::path dir = tmp / "folder";
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("a-rather-long-name-of-an-item-" + std::to_string(i) + ".txt");
        write_file(dir / names.back());
    }
    const ListingOrder order;
    auto listed = list_for_view(nullptr, dir, order);
    ASSERT_TRUE(listed);
    const size_t full_bytes = listed->memory_bytes();
    // Removing all but the last item, a few at a time.
    Listing current = std::move(*listed);
    for (size_t i = 0; i + 1 < names.size(); i += 100) {
        const size_t end = std::min(i + 100, names.size() - 1);
        const std::vector<std::string> batch(names.begin() + i, names.begin() + end);
        for (const auto& name : batch) {
            fs::remove(dir / name);
        }
        auto patched = patch_for_view(current, batch, order);
        ASSERT_TRUE(patched) << patched.error();
        current = std::move(*patched);
    }
    EXPECT_EQ(shown_names(current), std::vector<std::string>{names.back()});
    EXPECT_LT(current.memory_bytes(), full_bytes / 2);

    fs::remove_all(dir);
    EXPECT_FALSE(patch_for_view(current, names, order));
}

} // namespace
} // namespace file_explorer::folder
