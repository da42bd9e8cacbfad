// The catalog's own operations: ranked search over the posting lists, pages with cursors that
// know the generation they were made at, removal and statistics.
//
// Ranking: every word of the query must occur in the entry's normalized text. A word that
// opens the text scores 3, one that opens a later word 2, one inside a word 1; the sum is
// weighed first, then shorter texts, then the older document. Candidates come from the
// shortest posting list among the grams of the query's words (a query of single letters walks
// every entry), and each is checked against the whole text, so grams only narrow the walk.
#include <morv_ui/search.hpp>

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_set>

namespace morv_ui {

namespace {

struct Ranked {
    uint32_t score = 0;
    uint64_t doc = 0;
    const SearchCatalogState::Slot* slot = nullptr;
};

bool better(const Ranked& a, const Ranked& b) {
    return a.score != b.score ? a.score > b.score : a.doc < b.doc;
}

uint32_t score_of(std::string_view text, const std::vector<std::string>& words) {
    uint32_t weight = 0;
    for (const auto& word : words) {
        const size_t at = text.find(word);
        if (at == std::string_view::npos) {
            return 0;
        }
        weight += at == 0 ? 3 : text[at - 1] == ' ' ? 2 : 1;
    }
    // The weight decides; among equal weights the shorter text is the closer match.
    weight = std::min<uint32_t>(weight, 0xFFFF);
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(text.size(), 0xFFFF));
    return (weight << 16) | (0xFFFF - length);
}

// Every hit of a query, unordered.
std::vector<Ranked> matches(const SearchCatalogState& state, std::string_view normalized) {
    std::vector<Ranked> out;
    const std::vector<std::string> words = index_tokens(normalized);
    if (words.empty()) {
        return out;
    }
    const PostingList* narrowest = nullptr;
    for (const auto& word : words) {
        for (SearchGram gram : index_grams(word)) {
            auto it = state.gram_postings.find(gram);
            if (it == state.gram_postings.end()) {
                return out; // no entry holds this pair of letters
            }
            if (narrowest == nullptr || it->second.size() < narrowest->size()) {
                narrowest = &it->second;
            }
        }
    }
    auto consider = [&](uint64_t doc, const SearchCatalogState::Slot* slot) {
        if (const uint32_t score = score_of(slot->second.normalized, words); score != 0) {
            out.push_back({score, doc, slot});
        }
    };
    if (narrowest != nullptr) {
        out.reserve(narrowest->size());
        narrowest->for_each([&](uint64_t doc) {
            if (auto it = state.keys_by_doc.find(doc); it != state.keys_by_doc.end()) {
                consider(doc, it->second);
            }
        });
    } else {
        for (const auto& [doc, slot] : state.keys_by_doc) {
            consider(doc, slot);
        }
    }
    return out;
}

// Orders the best `count` hits to the front.
void rank_front(std::vector<Ranked>& hits, size_t count) {
    count = std::min(count, hits.size());
    if (count < hits.size()) {
        std::nth_element(hits.begin(), hits.begin() + static_cast<ptrdiff_t>(count), hits.end(),
                         better);
    }
    std::sort(hits.begin(), hits.begin() + static_cast<ptrdiff_t>(count), better);
}

SearchHit hit_of(const Ranked& r) {
    return SearchHit{r.slot->first, r.slot->second.entry, r.score};
}

void erase_from(PostingList& list, const std::unordered_set<uint64_t>& docs, uint64_t& removed) {
    removed += list.erase_if([&](uint64_t doc) { return docs.contains(doc); });
}

} // namespace

std::string SearchResult::action_text(const morv_actions::ActionAddress& address) {
    return morv_actions::action_text(address);
}

std::optional<morv_actions::ActionAddress> SearchResult::action_address() const {
    return morv_actions::action_address_from_text(action);
}

SearchCatalog::SearchCatalog(std::string name)
    : name_(std::make_shared<const std::string>(std::move(name))),
      shared_(std::make_shared<SearchCatalogShared>()) {}

SearchCatalog::WriteGuard::WriteGuard(const SearchCatalog& catalog)
    : shared_(catalog.shared_), lock_(shared_->mutex),
      exceptions_at_start_(std::uncaught_exceptions()) {}

SearchCatalog::WriteGuard::~WriteGuard() {
    if (std::uncaught_exceptions() > exceptions_at_start_) {
        shared_->poisoned.store(true);
    }
}

SearchCatalog::ReadGuard::ReadGuard(const SearchCatalog& catalog)
    : shared_(catalog.shared_), lock_(shared_->mutex) {}

CatalogStats SearchCatalog::stats() const {
    ReadGuard guard(*this);
    const SearchCatalogState& s = guard.state();
    return CatalogStats{s.entries.size(), s.characters, s.postings,
                        s.generation,     s.next_doc,   shared_->poisoned.load()};
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
    ReadGuard guard(*this);
    return cursor.generation == guard.state().generation;
}

std::vector<SearchHit> SearchCatalog::search_limited(std::string_view query, size_t limit) const {
    const std::string normalized = normalize_search_text(query);
    ReadGuard guard(*this);
    std::vector<Ranked> ranked = matches(guard.state(), normalized);
    rank_front(ranked, limit);
    std::vector<SearchHit> out;
    out.reserve(std::min(limit, ranked.size()));
    for (size_t i = 0; i < ranked.size() && i < limit; ++i) {
        out.push_back(hit_of(ranked[i]));
    }
    return out;
}

SearchPage SearchCatalog::query_page(std::string_view query,
                                     const std::optional<SearchCursor>& cursor, size_t page_size,
                                     size_t further) const {
    const std::string normalized = normalize_search_text(query);
    ReadGuard guard(*this);
    const SearchCatalogState& state = guard.state();
    SearchPage page;
    uint64_t offset = 0;
    if (cursor) {
        if (cursor->generation == state.generation && cursor->query == normalized) {
            offset = cursor->offset;
        } else {
            page.restarted = true;
        }
    }
    std::vector<Ranked> ranked = matches(state, normalized);
    const size_t total = ranked.size();
    const size_t begin = static_cast<size_t>(std::min<uint64_t>(offset, total));
    const size_t end = begin + std::min(page_size, total - begin);
    rank_front(ranked, end);
    for (size_t i = begin; i < end; ++i) {
        page.hits.push_back(hit_of(ranked[i]));
    }
    page.further = std::min<uint64_t>(total - end, further);
    if (end < total) {
        page.next = SearchCursor{state.generation, normalized, end};
    }
    return page;
}

bool SearchCatalog::remove(std::string_view key) const {
    const std::string one(key);
    return remove(std::span<const std::string>(&one, 1)) == 1;
}

size_t SearchCatalog::remove(std::span<const std::string> keys) const {
    WriteGuard guard(*this);
    SearchCatalogState& state = guard.state();
    std::unordered_set<uint64_t> docs;
    std::unordered_set<SearchGram> grams;
    std::unordered_set<std::string> tokens;
    // A few entries leave their lists by binary search; many leave in one pass per list.
    const bool few = keys.size() <= 4;
    for (const auto& key : keys) {
        auto it = state.entries.find(key);
        if (it == state.entries.end()) {
            continue;
        }
        const CatalogRecord& record = it->second;
        docs.insert(record.doc);
        if (few) {
            remove_postings(state, record);
        } else {
            for (SearchGram gram : index_grams(record.normalized)) {
                grams.insert(gram);
            }
            for (auto& token : index_tokens(record.normalized)) {
                tokens.insert(std::move(token));
            }
        }
        state.keys_by_doc.erase(record.doc);
        state.entries.erase(it);
    }
    if (docs.empty()) {
        return 0;
    }
    // One pass over each touched list, however many of its documents go.
    uint64_t removed = 0;
    for (SearchGram gram : grams) {
        if (auto it = state.gram_postings.find(gram); it != state.gram_postings.end()) {
            erase_from(it->second, docs, removed);
            if (it->second.empty()) {
                state.gram_postings.erase(it);
            }
        }
    }
    for (const auto& token : tokens) {
        if (auto it = state.token_postings.find(token); it != state.token_postings.end()) {
            erase_from(it->second, docs, removed);
            if (it->second.empty()) {
                state.token_postings.erase(it);
            }
        }
    }
    state.postings = state.postings >= removed ? state.postings - removed : 0;
    if (state.generation != std::numeric_limits<uint64_t>::max()) {
        ++state.generation;
    }
    return docs.size();
}

} // namespace morv_ui
