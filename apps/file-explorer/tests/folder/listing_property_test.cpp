// A folder state driven through random interleavings of changes on disk (items made, removed,
// renamed, written, hidden ones among them), patches of the items changed, new sort orders and
// the hidden flag flipped: after every step its listing holds what a fresh listing of the folder
// holds, in the same order (rows that tie under the sort key stand in the order they were listed
// in, which a fresh listing need not share), and each row is found by its address. The names
// cluster, so that changes land right beside rows that stay; the folders are large enough for
// the listing's chunks and the address index's rebuilds to be crossed.
#include "folder/folder_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace file_explorer::folder {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

// The names a step may touch: a few clusters of names that sort side by side, a dot file among
// them, names that tie under the name key and a non-ASCII one.
std::string random_name(std::mt19937& rng, int spread) {
    static const char* const kStems[] = {"report-", "Report-", "photo_", ".cache-", "Über-"};
    std::uniform_int_distribution<int> stem(0, 4), number(0, spread);
    return kStems[stem(rng)] + std::to_string(number(rng));
}

// Two listings hold the same entries in the same order, up to rows that tie under the order.
::testing::AssertionResult same_listing(const Listing& shown, const Listing& fresh,
                                        const ListingOrder& order) {
    std::vector<FileEntry> a = shown.to_vector(), b = fresh.to_vector();
    for (size_t i = 1; i < a.size(); ++i) {
        if (compare_entries(order.key, order.descending, a[i - 1], a[i]) > 0) {
            return ::testing::AssertionFailure()
                   << "out of order: " << a[i - 1].name << " before " << a[i].name;
        }
    }
    // Both sorted under the order: equal once the rows of each tie stand by name.
    auto by_name_within_ties = [&](const FileEntry& x, const FileEntry& y) {
        const int c = compare_entries(order.key, order.descending, x, y);
        return c != 0 ? c < 0 : x.path < y.path;
    };
    std::sort(a.begin(), a.end(), by_name_within_ties);
    std::sort(b.begin(), b.end(), by_name_within_ties);
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure()
               << a.size() << " rows shown, " << b.size() << " listed";
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return ::testing::AssertionFailure()
                   << "shown " << a[i].name << " (" << a[i].size << " bytes), listed " << b[i].name
                   << " (" << b[i].size << " bytes)";
        }
    }
    return ::testing::AssertionSuccess();
}

// Every row is found by its address, and no name gone from the folder is.
::testing::AssertionResult addresses_hold(const Listing& shown, const fs::path& dir,
                                          const std::set<std::string>& gone) {
    if (shown.addresses() == nullptr) {
        return ::testing::AssertionFailure() << "no address index";
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown.find_key(entry_key(shown, i)) != i) {
            return ::testing::AssertionFailure() << shown.name(i) << " not found by its address";
        }
    }
    for (const std::string& name : gone) {
        EntryKey key;
        const auto digest = local_path_digest((dir / name).native());
        std::copy_n(digest.begin(), key.bytes.size(), key.bytes.begin());
        if (const auto row = shown.find_key(key)) {
            return ::testing::AssertionFailure()
                   << name << " is gone but its address names " << shown.name(*row);
        }
    }
    return ::testing::AssertionSuccess();
}

struct Seeded {
    unsigned seed;
    int items;  // made before the first step
    int spread; // numbers per stem
    int steps;
};

TEST(ListingProperty, ChangesSortsAndHiddenFlipsKeepTheListingTrueToTheFolder) {
    const Seeded runs[] = {{1, 120, 150, 300}, {2, 400, 500, 200}, {3, 2600, 3000, 100}};
    for (const Seeded& run : runs) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        TempDir tmp;
        const fs::path dir = tmp / "folder";
        fs::create_directory(dir);
        std::mt19937 rng(run.seed);
        for (int i = 0; i < run.items; ++i) {
            write_file(dir / random_name(rng, run.spread), std::string(rng() % 7, 'x'));
        }
        FolderState state(nullptr);
        ASSERT_TRUE(state.load(dir));
        std::uniform_int_distribution<int> pick(0, 99);
        for (int step = 0; step < run.steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int what = pick(rng);
            std::vector<std::string> named;
            std::set<std::string> gone;
            if (what < 70) {
                // A burst of changes on disk, then the patch of the items they named.
                const int burst = 1 + static_cast<int>(rng() % 12);
                for (int i = 0; i < burst; ++i) {
                    const std::string name = random_name(rng, run.spread);
                    const fs::path path = dir / name;
                    switch (rng() % 4) {
                    case 0: // made, or written when it was there
                    case 1:
                        write_file(path, std::string(rng() % 9, 'y'));
                        named.push_back(name);
                        break;
                    case 2:
                        if (fs::remove(path)) {
                            gone.insert(name);
                        }
                        named.push_back(name);
                        break;
                    case 3: {
                        const std::string to = random_name(rng, run.spread);
                        std::error_code ec;
                        if (!fs::exists(dir / to) && (fs::rename(path, dir / to, ec), !ec)) {
                            gone.insert(name);
                            gone.erase(to);
                        }
                        named.push_back(name);
                        named.push_back(to);
                        break;
                    }
                    }
                }
                for (const std::string& name : named) {
                    if (fs::exists(dir / name)) {
                        gone.erase(name);
                    }
                }
                auto patched = patch_listing(*state.entries, named, state.order());
                ASSERT_TRUE(patched) << patched.error();
                state.finish_relist(std::move(patched->listing), patched->carry);
            } else if (what < 90) {
                state.set_sort(static_cast<SortKey>(rng() % 4), rng() % 2 == 1);
            } else {
                // The hidden flag flipped: the folder is listed anew under it.
                state.show_hidden = !state.show_hidden;
                ASSERT_TRUE(state.finish_load(list_for_view(nullptr, dir, state.order())));
            }
            const auto fresh = list_for_view(nullptr, dir, state.order());
            ASSERT_TRUE(fresh);
            ASSERT_TRUE(same_listing(*state.entries, *fresh, state.order()));
            ASSERT_TRUE(addresses_hold(*state.entries, dir, gone));
        }
    }
}

} // namespace
} // namespace file_explorer::folder
