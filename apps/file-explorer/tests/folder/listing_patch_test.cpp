// Patching a listing with the items the change notices named: for each kind of change (made,
// removed, renamed within the folder, written, an attribute set, a hidden item, a folder, a
// name already gone again) and each order, the patched listing equals a new full listing.
#include "folder/folder_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/xattr.h>

namespace file_explorer {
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
            const std::string label =
                std::string(change.what) + ", key " + std::to_string(static_cast<int>(order.key)) +
                (order.descending ? " down" : " up") + (order.show_hidden ? ", hidden shown" : "");
            const auto before = list_for_view(nullptr, dir, order);
            ASSERT_TRUE(before) << label;
            change.apply(dir);
            SortKeyCache keys;
            const auto patched = patch_for_view(*before, change.names, order, &keys);
            const auto full = list_for_view(nullptr, dir, order);
            ASSERT_TRUE(patched) << label << ": " << patched.error();
            ASSERT_TRUE(full) << label;
            EXPECT_EQ(shown_names(*patched), shown_names(*full)) << label;
            EXPECT_TRUE(*patched == *full) << label;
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
} // namespace file_explorer
