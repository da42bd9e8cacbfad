// Search entries and the upsert into a catalog: the action text round-trips the address, a key
// is checked against the address's resource part (a check against the whole text would refuse
// every entry), and an upsert keeps the catalog's counters, document numbers and postings in
// step. Also the entry action context.
#include "actions/addresses.hpp"
#include "actions/context.hpp"
#include "actions/search_entries.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace file_explorer::actions {
namespace {

using Outcome = UpsertOutcome;

morv_ui::SearchResult docs_entry(std::string title = "Docs") {
    return search_entry_with_icon(
        search_entry_with_detail(
            encode_action_address("docs", std::move(title), place_open_binding("/home/u/Docs")),
            "/home/u/Docs"),
        "folder");
}

const std::string kDocsKey = place_address("/home/u/Docs");

TEST(SearchEntries, KeysAreCheckedAgainstTheResourcePart) {
    const auto binding = place_open_binding("/home/u/Docs");
    const morv_ui::SearchResult entry = docs_entry();
    EXPECT_EQ(entry.action_address(), binding);
    EXPECT_EQ(entry.detail, "/home/u/Docs");
    EXPECT_EQ(entry.icon, "folder");
    EXPECT_EQ(entry.title, "Docs");
    EXPECT_EQ(entry.subtitle, "docs");

    morv_ui::SearchResult no_address = entry;
    no_address.action_text = binding.encode(); // the marker is missing
    struct Case {
        std::string key;
        morv_ui::SearchResult entry;
        Outcome outcome;
    };
    const Case cases[] = {
        {kDocsKey, entry, Outcome::Done},
        {"", entry, Outcome::EmptyKey},
        {kDocsKey, no_address, Outcome::NoActionAddress},
        {place_address("/home/u/Other"), entry, Outcome::KeyIsNotTheResource},
        {binding.encode(), entry, Outcome::KeyIsNotTheResource}, // the whole text is no key
        {kDocsKey + "x", entry, Outcome::KeyIsNotTheResource},
    };
    for (const auto& c : cases) {
        morv_ui::SearchCatalog catalog("places");
        EXPECT_EQ(upsert_search_entry(catalog, c.key, "Docs", c.entry), c.outcome) << c.key;
        EXPECT_EQ(catalog.stats().entries, c.outcome == Outcome::Done ? 1u : 0u) << c.key;
    }
}

TEST(SearchEntries, UpsertKeepsCountersDocumentsAndPostingsInStep) {
    morv_ui::SearchCatalog catalog("places");
    EXPECT_EQ(upsert_search_entry(catalog, kDocsKey, "Docs shared", docs_entry()), Outcome::Done);
    const auto first = catalog.stats();
    EXPECT_EQ(first.generation, 1u);
    EXPECT_EQ(first.characters_indexed, 11u);
    // Grams doc, ocs, sha, har, are, red; tokens docs, shared.
    EXPECT_EQ(first.postings_held, 6u + 2u);
    ASSERT_EQ(catalog.search_limited("shared", 5).size(), 1u);
    EXPECT_EQ(catalog.search_limited("hare", 5).front().icon, "folder");

    // The same entry and text again: nothing changes, not even the generation.
    EXPECT_EQ(upsert_search_entry(catalog, kDocsKey, "docs   SHARED", docs_entry()), Outcome::Done);
    EXPECT_EQ(catalog.stats(), first);

    // A second key gets the next document number.
    const std::string other = place_address("/srv/Music");
    auto music = encode_action_address("music", "Music", place_open_binding("/srv/Music"));
    EXPECT_EQ(upsert_search_entry(catalog, other, "Music", music), Outcome::Done);

    // A changed title replaces the record under the same document number, and the postings of
    // the old text give way to those of the new.
    EXPECT_EQ(upsert_search_entry(catalog, kDocsKey, "Papers", docs_entry("Papers")),
              Outcome::Done);
    EXPECT_EQ(catalog.stats().generation, 3u);
    EXPECT_TRUE(catalog.search_limited("shared", 5).empty());
    ASSERT_EQ(catalog.search_limited("pap", 5).size(), 1u);
    EXPECT_EQ(catalog.search_limited("pap", 5).front().title, "Papers");
    catalog.read([&](const morv_ui::CatalogState& state) {
        EXPECT_EQ(state.entries.at(kDocsKey).document, 0u);
        EXPECT_EQ(state.entries.at(other).document, 1u);
        EXPECT_EQ(state.keys_by_document.at(0), kDocsKey);
        EXPECT_EQ(state.next_document, 2u);
        EXPECT_FALSE(state.token_postings.contains("shared"));
        EXPECT_FALSE(state.gram_postings.contains("doc"));
        return 0;
    });
    EXPECT_EQ(catalog.stats().postings_held, (3u + 1u) + (4u + 1u)); // music, papers
}

TEST(SearchEntries, ExhaustedCountersRefuseAndChangeNothing) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    morv_ui::SearchCatalog catalog("places");
    catalog.write([](morv_ui::CatalogState& state) { state.generation = kMax; });
    EXPECT_EQ(upsert_search_entry(catalog, kDocsKey, "Docs", docs_entry()),
              Outcome::GenerationOverflow);
    catalog.write([](morv_ui::CatalogState& state) {
        state.generation = 0;
        state.next_document = kMax;
    });
    EXPECT_EQ(upsert_search_entry(catalog, kDocsKey, "Docs", docs_entry()),
              Outcome::DocumentsExhausted);
    EXPECT_EQ(catalog.stats(), morv_ui::CatalogStats{});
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
