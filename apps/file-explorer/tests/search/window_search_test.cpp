// The window's search over the current listing and the providers: which names match a query,
// the order and caps of the groups, and the folder's names worked out once per listing.
#include "search/search_entries.hpp"
#include "search/search_providers.hpp"
#include "search/window_search.hpp"

#include <gtest/gtest.h>

namespace fe = file_explorer;

namespace {

// An entry counts as a directory when its name has no dot, e.g. Reports. The listing is handed out
// as a shared pointer because FolderNameIndex is asked about the listing object itself.
std::shared_ptr<const fe::folder::Listing> listing(std::vector<std::string> names) {
    std::vector<fe::folder::FileEntry> rows;
    for (auto& name : names) {
        fe::folder::FileEntry e;
        e.path = std::filesystem::path("/w/folder") / name;
        e.is_dir = name.find('.') == std::string::npos;
        e.name = std::move(name);
        rows.push_back(std::move(e));
    }
    return std::make_shared<const fe::folder::Listing>(rows);
}

// Gives a group's row titles in the order the group holds them.
std::vector<std::string> titles(const fe::search::WindowSearchGroup& group) {
    std::vector<std::string> out;
    for (const auto& row : group.rows) {
        out.push_back(row.title);
    }
    return out;
}

// A provider over a real catalog holding these titles, each opening its own place address.
std::shared_ptr<morv_ui::SearchProvider> places(const std::vector<std::string>& names) {
    // The handle's name becomes the group name, as the cap test checks with "Places".
    fe::search::CatalogHandle handle("Places");
    for (const auto& name : names) {
        const morv_actions::ActionAddress address{"files.place:" + name, "open"};
        (void)fe::search::upsert_search_entry(handle.catalog, address.resource, name,
                                              fe::search::encode_action_address("", name, address));
    }
    // The provider resolves hits through the "open" action that each address names.
    return std::make_shared<fe::search::ResolvingSearchProvider>(handle, "open");
}

// Matching ignores case, word order and accents, and a query word may be just part of a word, as
// rep is of Reports; every query word must match, so report xyz finds nothing.
TEST(WindowSearch, FolderNamesMustHoldEveryWordOfTheQuery) {
    const auto entries = listing(
        {"Annual report 2024.pdf", "report-draft.txt", "Reports", "notes.md", "Café menu.txt"});
    const struct {
        const char* query;
        std::vector<std::string> found;
    } cases[] = {
        {"rep", {"Annual report 2024.pdf", "report-draft.txt", "Reports"}},
        {"REPORT 2024", {"Annual report 2024.pdf"}},
        {"2024 annual", {"Annual report 2024.pdf"}},
        {"draft report", {"report-draft.txt"}},
        {"cafe", {"Café menu.txt"}},
        {"md", {"notes.md"}},
        {"xyz", {}},
        {"report xyz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        fe::search::FolderNameIndex names;
        // A fresh index for each case and no providers, so the folder group named Here is the only
        // group that can appear.
        const auto results = fe::search::run_window_search(c.query, entries, names, "Here", {});
        if (c.found.empty()) {
            EXPECT_TRUE(results.groups.empty());
            continue;
        }
        ASSERT_EQ(results.groups.size(), 1u);
        EXPECT_EQ(results.groups[0].name, "Here");
        EXPECT_EQ(titles(results.groups[0]), c.found);
        // Folder rows carry the entry's path and have neither a detail nor an address.
        for (const auto& row : results.groups[0].rows) {
            EXPECT_EQ(row.entry, std::filesystem::path("/w/folder") / row.title);
            EXPECT_EQ(row.detail, "");
            EXPECT_FALSE(row.address);
        }
    }
}

TEST(WindowSearch, AQueryOfNoWordsFindsNothing) {
    const auto entries = listing({"a b", "-"});
    // Blank and punctuation-only queries hold no words, so even the provider holding "a" adds no
    // group.
    for (const char* query : {"", "   ", "-", "·"}) {
        fe::search::FolderNameIndex names;
        EXPECT_TRUE(fe::search::run_window_search(query, entries, names, "Here", {places({"a"})})
                        .groups.empty())
            << query;
    }
}

TEST(WindowSearch, GroupsComeFolderFirstThenEachProviderCappedWithTheRestCounted) {
    const auto entries = listing({"plan 1.txt", "plan 2.txt", "plan 3.txt", "other.txt"});
    const std::vector<std::shared_ptr<morv_ui::SearchProvider>> providers = {
        places({"nothing here"}), places({"plan-a", "plan-b", "plan-c"})};
    fe::search::FolderNameIndex names;
    // The last argument caps each group at two rows.
    const auto results =
        fe::search::run_window_search("plan", entries, names, "Here", providers, 2);
    ASSERT_EQ(results.groups.size(), 2u); // the first provider found nothing: no group
    EXPECT_EQ(titles(results.groups[0]), (std::vector<std::string>{"plan 1.txt", "plan 2.txt"}));
    // further counts the rows left out past the cap: three plan files, two shown, one counted.
    EXPECT_EQ(results.groups[0].further, 1u);
    EXPECT_EQ(results.groups[1].name, "Places");
    EXPECT_EQ(results.groups[1].rows.size(), 2u);
    EXPECT_EQ(results.groups[1].further, 1u);
    // row_count counts only the shown rows, two in each group.
    EXPECT_EQ(results.row_count(), 4u);

    // Rows are numbered across the groups in order, so row 2 is the first Places row.
    const fe::search::WindowSearchRow* hit = results.row(2);
    ASSERT_NE(hit, nullptr);
    // provider is 1 although this is the second group and the only provider group, so it indexes
    // the providers list, not the groups.
    EXPECT_EQ(hit->provider, 1u);
    ASSERT_TRUE(hit->address);
    EXPECT_EQ(hit->address->resource, "files.place:" + hit->title);
    EXPECT_EQ(hit->address->action, "open");
    EXPECT_FALSE(hit->entry);
    // Past the last row, row gives null.
    EXPECT_EQ(results.row(4), nullptr);
}

TEST(WindowSearch, NamesAreWorkedOutOncePerListing) {
    fe::search::FolderNameIndex names;
    auto first = listing({"Alpha.txt"});
    // A listing is held only once names_of has worked out its names.
    EXPECT_FALSE(names.holds(first));
    // Names are lowercased, and the dot splits the name into words.
    EXPECT_EQ(names.names_of(first), (std::vector<std::string>{"alpha txt"}));
    EXPECT_TRUE(names.holds(first));
    auto second = listing({"Beta.txt"});
    EXPECT_FALSE(names.holds(second));
    EXPECT_EQ(names.names_of(second), (std::vector<std::string>{"beta txt"}));
    // A listing that went away is never mistaken for a new one at the same address.
    first.reset();
    second.reset();
    EXPECT_EQ(names.names_of(listing({"Gamma"})), (std::vector<std::string>{"gamma"}));
}

} // namespace
