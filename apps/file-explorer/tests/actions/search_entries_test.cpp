// Search entries built on published addresses and filed in the search room's catalogs: a key is
// checked against the address's resource part (a check against the whole text would refuse
// every entry), also for addresses whose text form escapes bytes; refused or exhausted upserts
// leave the catalog untouched; entries keep their icons. Also the entry action context.
#include "actions/addresses.hpp"
#include "actions/context.hpp"
#include "search/search_entries.hpp"

#include <morv_ui/icons.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace file_explorer::actions {
using search::encode_action_address;
using search::search_entry_with_detail;
using search::upsert_search_entry;
using search::UpsertOutcome;
namespace {

using Outcome = UpsertOutcome;

morv_ui::SearchResult entry_for(const morv_actions::ActionAddress& address,
                                std::string title = "Docs") {
    morv_ui::SearchResult entry = search_entry_with_detail(
        encode_action_address("docs", std::move(title), address), "/home/u/Docs");
    entry.icon = morv_ui::icons::kFolder;
    return entry;
}

const std::string kDocsKey = place_address("/home/u/Docs");

TEST(SearchEntries, KeysAreCheckedAgainstTheResourcePart) {
    const auto binding = place_open_binding("/home/u/Docs");
    const morv_ui::SearchResult entry = entry_for(binding);
    EXPECT_EQ(entry.action_address(), binding);
    EXPECT_EQ(entry.category, "docs");

    morv_ui::SearchResult no_address = entry;
    no_address.action = binding.encode(); // the marker is missing
    // Resources whose text form escapes bytes: the key is the resource, not its text form.
    const morv_actions::ActionAddress spaced{"test.place:a b\x01", "open"};
    morv_ui::SearchResult raw_spaced = entry_for(spaced);
    raw_spaced.action = std::string(morv_actions::kActionTextPrefix) + "test.place:a b\x01#open";
    struct Case {
        std::string key;
        morv_ui::SearchResult entry;
        Outcome outcome;
    };
    const Case cases[] = {
        {kDocsKey, entry, Outcome::Done},
        {"", entry, Outcome::EmptyKey},
        {kDocsKey, no_address, Outcome::NoActionAddress},
        {place_address("/home/u/Other"), entry, Outcome::KeyNotTheAddress},
        {binding.encode(), entry, Outcome::KeyNotTheAddress}, // the whole text is no key
        {kDocsKey + "x", entry, Outcome::KeyNotTheAddress},
        {spaced.resource, entry_for(spaced), Outcome::Done},
        {spaced.encode().substr(0, spaced.encode().find('#')), entry_for(spaced),
         Outcome::KeyNotTheAddress},
        {spaced.resource, raw_spaced, Outcome::NoActionAddress}, // never written by encode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        morv_ui::SearchCatalog catalog("places");
        EXPECT_EQ(upsert_search_entry(catalog, c.key, "Docs", c.entry), c.outcome);
        EXPECT_EQ(catalog.stats().entries, c.outcome == Outcome::Done ? 1u : 0u);
    }
}

TEST(SearchEntries, HitsCarryTheirIcons) {
    morv_ui::SearchCatalog catalog("places");
    ASSERT_EQ(upsert_search_entry(catalog, kDocsKey, "Docs shared",
                                  entry_for(place_open_binding("/home/u/Docs"))),
              Outcome::Done);
    const auto hits = catalog.search_limited("hare", 5);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].key, kDocsKey);
    EXPECT_EQ(hits[0].entry.icon, morv_ui::icons::kFolder);
    EXPECT_EQ(morv_ui::icons::icon_name(*hits[0].entry.icon), "folder");
}

TEST(SearchEntries, ExhaustedCountersRefuseAndChangeNothing) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const auto entry = entry_for(place_open_binding("/home/u/Docs"));
    morv_ui::SearchCatalog catalog("places");
    catalog.write().state().generation = kMax;
    EXPECT_EQ(upsert_search_entry(catalog, kDocsKey, "Docs", entry), Outcome::GenerationOverflow);
    {
        auto guard = catalog.write();
        guard.state().generation = 0;
        guard.state().next_doc = kMax;
    }
    EXPECT_EQ(upsert_search_entry(catalog, kDocsKey, "Docs", entry), Outcome::DocumentsExhausted);
    morv_ui::CatalogStats expected;
    expected.next_doc = kMax;
    EXPECT_EQ(catalog.stats(), expected);
}

TEST(EntryContext, NamesTheApplicationAndVersion) {
    const auto ctx = entry_action_context("open", "report.odt", "ref-1", "3");
    EXPECT_EQ(ctx.kind(), "files.entry");
    EXPECT_EQ(ctx.subject(), "open");
    EXPECT_EQ(ctx.application(),
              std::make_pair(std::string("io.morv.Files"), std::string("Files")));
    EXPECT_EQ(ctx.facet("version"), "3");
}

} // namespace
} // namespace file_explorer::actions
