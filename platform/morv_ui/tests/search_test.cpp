// Search catalogs: normalizing and indexing texts, action addresses in entries, ranked search,
// pages and their cursors, removal and the poison mark.
#include <morv_ui/search.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

using namespace morv_ui;
using morv_actions::ActionAddress;

namespace {

// Puts an entry under a key the way a publisher does, through the write guard.
void put(const SearchCatalog& catalog, const std::string& key, std::string_view text) {
    // The record is filled in before the lock is taken, so the write guard is held only while the
    // shared state changes.
    CatalogRecord record;
    record.normalized = normalize_search_text(text);
    record.entry.title = std::string(text);
    record.entry.action = SearchResult::action_text({key, "open"});
    auto guard = catalog.write();
    SearchCatalogState& s = guard.state();
    // Replacing a key first removes its old postings so stale words stop matching, and keeps its
    // document number so that number stays tied to the key.
    if (auto old = s.entries.find(key); old != s.entries.end()) {
        remove_postings(s, old->second);
        record.doc = old->second.doc;
        s.entries.erase(old);
    } else {
        // A new key takes the next free document number, and the counter moves past it.
        record.doc = s.next_doc++;
    }
    // add_postings returns how many postings it added; summing them keeps `postings` equal to what
    // stats() reports, e.g. 9 for "alpha beta".
    s.postings += add_postings(s, record);
    auto [slot, inserted] = s.entries.emplace(key, std::move(record));
    // Maps the document number back to the key's entry, which the search code uses to turn hits
    // into keys.
    s.keys_by_doc[slot->second.doc] = &*slot;
    // One generation per put, so a cursor made before it no longer counts as current.
    ++s.generation;
}

// Keeps the hits in their ranked order, so the comparisons below check the ranking, not only the
// set of keys.
std::vector<std::string> keys_of(const std::vector<SearchHit>& hits) {
    std::vector<std::string> keys;
    for (const auto& h : hits) {
        keys.push_back(h.key);
    }
    return keys;
}

TEST(SearchText, NormalizesCaseAccentsWidthAndSeparators) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Report.PDF", "report pdf"},
        {"  --a__b--  ", "a b"},
        {"Café Crème", "cafe creme"},
        {"Stra\xC3\x9F"
         "e",
         "strasse"},
        {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", "abc"},                          // full-width ABC
        {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0"}, // Ёлка -> елка
        {"a\x1F/w/b", "a w b"}, // unit separator splits
        {"x\xFFy", "x y"},      // invalid byte: U+FFFD
        {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
         "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"}, // marks kept
        {"", ""},
    };
    // Separators such as dots, dashes and underscores collapse into single spaces and are trimmed
    // at both ends; an invalid byte becomes U+FFFD, which splits words like a separator ("x\xFFy"
    // gives "x y").
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_search_text(c.in), c.out) << c.in;
    }
}

TEST(SearchText, TokensAndGramsAreDistinctAndStayInsideWords) {
    // Repeated words are listed once, in the order they first appear: "ab cd ab e" gives ab, cd,
    // e.
    EXPECT_EQ(index_tokens("ab cd ab e"), (std::vector<std::string>{"ab", "cd", "e"}));
    EXPECT_TRUE(index_tokens("").empty());
    // A gram packs the first code point above the low 21 bits, which hold the second; 21 bits fit
    // any Unicode code point.
    const auto gram = [](char32_t a, char32_t b) {
        return (SearchGram(a) << 21) | b;
    };
    // "abab c": ab, ba (once each); nothing across the space, nothing for the single c.
    EXPECT_EQ(index_grams("abab c"), (std::vector<SearchGram>{gram('a', 'b'), gram('b', 'a')}));
    // Grams come out sorted by their packed value rather than by position: 't' is 0x74 and 'é' is
    // 0xE9, so gram(t, é) comes before gram(é, t).
    EXPECT_EQ(index_grams("\xC3\xA9t\xC3\xA9"),
              (std::vector<SearchGram>{gram(U't', U'\u00E9'), gram(U'\u00E9', U't')}));
}

TEST(SearchResultAction, AddressRoundTripsThroughTheActionText) {
    const ActionAddress addresses[] = {
        {"files.record:0f0e0d0c-0000-4000-8000-000000000001", "reveal"},
        {"a#b%c", "x#%23"},
        {"", ""},
    };
    // Addresses holding '#' and '%', and the empty address, must all survive encoding; every
    // action text starts with the 8-byte prefix of 0x01, "action" and 0x1F.
    for (const auto& a : addresses) {
        SearchResult r;
        r.action = SearchResult::action_text(a);
        ASSERT_TRUE(r.action.starts_with(std::string_view("\x01"
                                                          "action\x1F",
                                                          8)));
        EXPECT_EQ(r.action_address(), a);
    }
    // Rejected: an empty text, a text without the leading 0x01, one with no '#' between the parts,
    // one with two, and one with a '%' sequence that action_address does not accept.
    const std::string bad[] = {"",
                               "action\x1F"
                               "a#b",
                               std::string("\x01"
                                           "action\x1F",
                                           8) +
                                   "ab",
                               std::string("\x01"
                                           "action\x1F",
                                           8) +
                                   "a#b#c",
                               std::string("\x01"
                                           "action\x1F",
                                           8) +
                                   "a%41#b"};
    for (const auto& text : bad) {
        SearchResult r;
        r.action = text;
        EXPECT_FALSE(r.action_address()) << text;
    }
}

TEST(SearchCatalog, RanksOpeningWordsFirstAndRequiresEveryWord) {
    SearchCatalog catalog("places");
    put(catalog, "inside", "Careports");        // "re" inside a word
    put(catalog, "word", "Old reports");        // opens a later word
    put(catalog, "opening", "Reports archive"); // opens the text
    put(catalog, "short", "Re");                // opens the text, shorter
    put(catalog, "other", "Music");
    // For "re", "Re" and "Reports archive" both open the text and the shorter title ranks first; a
    // later word opening with it comes next, a match inside a word comes last, and "Music" does
    // not match.
    EXPECT_EQ(keys_of(catalog.search_limited("re", 10)),
              (std::vector<std::string>{"short", "opening", "word", "inside"}));
    // The query is normalized and every word in it must match, in any order, so only "Old reports"
    // qualifies.
    EXPECT_EQ(keys_of(catalog.search_limited("REPORTS old", 10)),
              (std::vector<std::string>{"word"}));
    // A one-letter query still finds its entry, though every gram holds two characters.
    EXPECT_EQ(keys_of(catalog.search_limited("m", 10)), (std::vector<std::string>{"other"}));
    EXPECT_TRUE(catalog.search_limited("zq", 10).empty());
    // " . " normalizes to nothing, which leaves no words and so no hits.
    EXPECT_TRUE(catalog.search_limited(" . ", 10).empty());
    EXPECT_EQ(catalog.search_limited("re", 2).size(), 2u);
    EXPECT_TRUE(catalog.search_limited("re", 0).empty());
    EXPECT_EQ(catalog.name(), "places");
}

TEST(SearchCatalog, PagesFollowTheRankingAndCursorsGoStale) {
    SearchCatalog catalog("records");
    for (int i = 0; i < 25; ++i) {
        put(catalog, "k" + std::to_string(i), "note " + std::string(static_cast<size_t>(i), 'x'));
    }
    const auto all = keys_of(catalog.search_limited("note", 100));
    ASSERT_EQ(all.size(), 25u);

    std::vector<std::string> paged;
    std::optional<SearchCursor> cursor;
    std::vector<uint64_t> furthers;
    do {
        // Ten hits per page and `further` capped at 3: after the first page 15 hits remain
        // (reported as 3), after the second 5 remain (3), after the third none (0), hence {3, 3,
        // 0}.
        SearchPage page = catalog.query_page("note", cursor, 10, 3);
        EXPECT_FALSE(page.restarted);
        for (const auto& k : keys_of(page.hits)) {
            paged.push_back(k);
        }
        furthers.push_back(page.further);
        // The last page has no next cursor, which ends the loop.
        cursor = page.next;
        if (cursor) {
            EXPECT_TRUE(catalog.cursor_is_current(*cursor));
        }
    } while (cursor);
    EXPECT_EQ(paged, all);
    EXPECT_EQ(furthers, (std::vector<uint64_t>{3, 3, 0}));

    // Any change makes an old cursor stale; a stale cursor or another query starts over.
    SearchPage first = catalog.query_page("note", std::nullopt, 10, 0);
    ASSERT_TRUE(first.next);
    // A cursor made for another query is not followed; that page starts over.
    EXPECT_TRUE(catalog.query_page("not", first.next, 10, 0).restarted);
    // The removal bumps the generation, which makes every earlier cursor stale.
    ASSERT_TRUE(catalog.remove("k0"));
    EXPECT_FALSE(catalog.cursor_is_current(*first.next));
    SearchPage again = catalog.query_page("note", first.next, 10, 0);
    EXPECT_TRUE(again.restarted);
    EXPECT_EQ(again.hits.front().key, all[1]);
}

TEST(SearchCatalog, RemovalDropsPostingsAndCountsOneGeneration) {
    SearchCatalog catalog("c");
    put(catalog, "a", "alpha beta");
    put(catalog, "b", "beta gamma");
    put(catalog, "c", "gamma");
    const CatalogStats before = catalog.stats();
    EXPECT_EQ(before.entries, 3u);
    // "alpha beta": 4 grams plus 3 grams plus 2 words is 9; "beta gamma": 3 + 4 + 2 is 9; "gamma":
    // 4 grams plus 1 word is 5.
    EXPECT_EQ(before.postings, 9u + 9u + 5u); // each entry: its grams and its words

    const std::vector<std::string> keys{"a", "b", "missing"};
    // Keys that are missing are skipped; the count covers only the removed entries, and the whole
    // batch bumps the generation once.
    EXPECT_EQ(catalog.remove(keys), 2u);
    const CatalogStats after = catalog.stats();
    EXPECT_EQ(after.entries, 1u);
    EXPECT_EQ(after.generation, before.generation + 1);
    EXPECT_EQ(after.postings, 5u); // ga am mm ma, gamma
    EXPECT_TRUE(catalog.search_limited("beta", 5).empty());
    EXPECT_EQ(keys_of(catalog.search_limited("amm", 5)), (std::vector<std::string>{"c"}));
    {
        auto guard = catalog.read();
        // Postings whose list becomes empty are dropped from the maps, not left behind empty; "et"
        // and "beta" occurred only in the removed entries.
        EXPECT_FALSE(guard.state().gram_postings.contains((SearchGram('e') << 21) | 't'));
        EXPECT_FALSE(guard.state().token_postings.contains("beta"));
    }
    EXPECT_FALSE(catalog.remove("a"));
    EXPECT_EQ(catalog.stats().generation, after.generation); // nothing removed, no change
}

TEST(SearchCatalog, CopiesShareTheStateAndAnAbandonedWritePoisonsIt) {
    SearchCatalog catalog("shared");
    // The copy shares the state, so entries put through either object show up in both.
    SearchCatalog copy = catalog;
    put(catalog, "x", "xylophone");
    EXPECT_EQ(copy.stats().entries, 1u);
    try {
        // The guard is destroyed during unwinding without finishing its write, which marks the
        // shared state poisoned; later writes still work.
        auto guard = copy.write();
        throw std::runtime_error("stopped while writing");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(catalog.stats().poisoned);
    put(catalog, "y", "yak"); // still usable
    EXPECT_EQ(keys_of(copy.search_limited("ya", 5)), (std::vector<std::string>{"y"}));
}

} // namespace

namespace {

// A posting list against a plain ordered set under one long mixed run of additions and
// removals: in order, out of order (splitting blocks in the middle), repeated, absent.
TEST(PostingList, AgreesWithAnOrderedSetThroughSplitsAndRemovals) {
    PostingList list;
    std::set<uint64_t> model;
    std::mt19937_64 random(7);
    // The even numbers below `span` fill three blocks' worth of entries, leaving every odd number
    // free to land inside them.
    const uint64_t span = 6 * PostingList::kBlock;
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(list.size(), model.size());
        ASSERT_EQ(list.to_vector(), std::vector<uint64_t>(model.begin(), model.end()));
    };
    // Even numbers in order: several full blocks.
    for (uint64_t d = 0; d < span; d += 2) {
        // insert reports true only for a number not already present, matching
        // `std::set::insert(...).second`.
        ASSERT_EQ(list.insert(d), model.insert(d).second);
    }
    check("appended in order");
    // The odd numbers in random order land inside existing blocks, which split.
    std::vector<uint64_t> odd;
    for (uint64_t d = 1; d < span; d += 2) {
        odd.push_back(d);
    }
    std::shuffle(odd.begin(), odd.end(), random);
    for (uint64_t d : odd) {
        ASSERT_EQ(list.insert(d), model.insert(d).second);
    }
    check("filled in at random");
    for (int i = 0; i < 4000; ++i) {
        // Draws run 50 past the span, so some numbers fall beyond every block; repeats make
        // inserts return false, and erasing an absent number returns false.
        const uint64_t d = random() % (span + 50);
        if (random() % 3 == 0) {
            ASSERT_EQ(list.erase(d), model.erase(d) == 1) << d;
        } else {
            ASSERT_EQ(list.insert(d), model.insert(d).second) << d;
        }
    }
    check("mixed");
    // erase_if returns how many it removed; here every number not divisible by 5 goes.
    const size_t removed = list.erase_if([](uint64_t d) { return d % 5 != 0; });
    EXPECT_EQ(removed, std::erase_if(model, [](uint64_t d) { return d % 5 != 0; }));
    check("most removed at once");
    // Iterating over a copy of the model, every number left in the list must erase exactly once
    // before the list is empty.
    for (uint64_t d : std::vector<uint64_t>(model.begin(), model.end())) {
        ASSERT_TRUE(list.erase(d));
    }
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.erase(5));
    EXPECT_TRUE(list.insert(5)); // an emptied list takes documents again
    EXPECT_EQ(list.to_vector(), std::vector<uint64_t>{5});
}

} // namespace
