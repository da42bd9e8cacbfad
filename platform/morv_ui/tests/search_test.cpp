// Search catalogs: normalization, tokens and grams, postings removal, ranking, paging with a
// cursor that a change makes stale, and removal.
#include "morv_ui/search.hpp"

#include <gtest/gtest.h>

namespace morv_ui {
namespace {

TEST(SearchText, NormalizesIntoWordsAndGrams) {
    struct Case {
        std::string text;
        std::string normalized;
        std::vector<std::string> tokens;
        std::vector<std::string> grams;
    };
    const Case cases[] = {
        {"", "", {}, {}},
        {"  --  ", "", {}, {}},
        {"Straße  Plan",
         "strasse plan",
         {"strasse", "plan"},
         {"str", "tra", "ras", "ass", "sse", "pla", "lan"}},
        {"a-b a", "a b a", {"a", "b"}, {"a", "b"}},
        {"Ünïcode", "ünïcode", {"ünïcode"}, {"ünï", "nïc", "ïco", "cod", "ode"}},
        {"bad\xff"
         "byte",
         "bad byte",
         {"bad", "byte"},
         {"bad", "byt", "yte"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string n = normalize_search_text(c.text);
        EXPECT_EQ(n, c.normalized);
        EXPECT_EQ(index_tokens(n), c.tokens);
        EXPECT_EQ(index_grams(n), c.grams);
    }
}

TEST(SearchText, RemovingPostingsDropsEmptySets) {
    Postings postings{{"abc", {"k1", "k2"}}, {"xyz", {"k1"}}};
    EXPECT_EQ(remove_postings(postings, {"abc", "xyz", "missing"}, "k1"), 2u);
    EXPECT_EQ(postings, (Postings{{"abc", {"k2"}}}));
    EXPECT_EQ(remove_postings(postings, {"abc"}, "k1"), 0u);
}

// Files an entry by hand, the way a window's upsert does.
void file(SearchCatalog& catalog, const std::string& key, const std::string& text) {
    catalog.write([&](CatalogState& state) {
        CatalogRecord record;
        record.normalized = normalize_search_text(text);
        record.grams = index_grams(record.normalized);
        record.tokens = index_tokens(record.normalized);
        record.entry.title = text;
        record.document = state.next_document++;
        for (const auto& g : record.grams) {
            state.gram_postings[g].insert(key);
        }
        for (const auto& t : record.tokens) {
            state.token_postings[t].insert(key);
        }
        state.keys_by_document[record.document] = key;
        state.entries[key] = std::move(record);
        ++state.generation;
    });
}

std::vector<std::string> titles(const std::vector<SearchResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results) {
        out.push_back(r.title);
    }
    return out;
}

TEST(SearchCatalog, FindsByPrefixInnerTextAndEveryWord) {
    SearchCatalog catalog("places");
    file(catalog, "a", "Project Reports");
    file(catalog, "b", "Reports 2023");
    file(catalog, "c", "Old reportsarchive");
    file(catalog, "d", "Music");
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"reports", {"Reports 2023", "Project Reports", "Old reportsarchive"}},
        {"PORT", {"Project Reports", "Reports 2023", "Old reportsarchive"}},
        {"rep proj", {"Project Reports"}},
        {"2023 rep", {"Reports 2023"}},
        {"mu", {"Music"}},
        {"us", {}}, // two characters match only at a word's start
        {"", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(catalog.search_limited(c.query, 10)), c.titles) << c.query;
    }
    EXPECT_EQ(catalog.search_limited("reports", 1).size(), 1u);
}

TEST(SearchCatalog, PagesContinueUntilTheCatalogChanges) {
    SearchCatalog catalog("records");
    for (int i = 0; i < 5; ++i) {
        file(catalog, "k" + std::to_string(i), "note " + std::to_string(i));
    }
    SearchCatalog holder = catalog; // a second holder sees the same entries
    auto first = holder.query_page("note", std::nullopt, 2);
    EXPECT_EQ(titles(first.results), (std::vector<std::string>{"note 0", "note 1"}));
    ASSERT_TRUE(first.next);
    EXPECT_TRUE(catalog.cursor_is_current(*first.next));
    auto second = catalog.query_page("note", first.next, 2);
    EXPECT_EQ(titles(second.results), (std::vector<std::string>{"note 2", "note 3"}));
    auto last = catalog.query_page("note", second.next, 2);
    EXPECT_EQ(titles(last.results), (std::vector<std::string>{"note 4"}));
    EXPECT_FALSE(last.next);

    EXPECT_TRUE(catalog.remove("k0"));
    EXPECT_FALSE(catalog.remove("k0"));
    EXPECT_FALSE(catalog.cursor_is_current(*second.next));
    // A stale cursor starts again from the first hit.
    EXPECT_EQ(titles(catalog.query_page("note", second.next, 1).results),
              (std::vector<std::string>{"note 1"}));
    catalog.read([](const CatalogState& state) {
        EXPECT_FALSE(state.keys_by_document.contains(0));
        EXPECT_FALSE(state.token_postings.at("note").contains("k0"));
        return 0;
    });
    EXPECT_EQ(catalog.stats().entries, 4u);
}

TEST(SearchCatalog, AChangeThatThrowsPoisonsTheLockAndTheCatalogGoesOn) {
    SearchCatalog catalog("places");
    EXPECT_THROW(catalog.write([](CatalogState&) { throw std::runtime_error("stopped"); }),
                 std::runtime_error);
    EXPECT_TRUE(catalog.stats().poisoned);
    file(catalog, "a", "still works");
    EXPECT_EQ(catalog.search_limited("works", 1).size(), 1u);
}

} // namespace
} // namespace morv_ui
