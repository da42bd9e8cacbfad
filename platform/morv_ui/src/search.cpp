// Search catalogs: text normalization, tokens and grams, postings, and searching and paging over
// a catalog's entries.
#include "morv_ui/search.hpp"

#include <morv_base/utf8.hpp>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

namespace morv_ui {

namespace {

// Letters and digits count as word characters, and so do combining marks, so a letter followed by
// a separate accent stays in one word.
bool is_word_char(UChar32 c) {
    if (u_isalnum(c)) {
        return true;
    }
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_ENCLOSING_MARK;
}

// The words of a normalized text: it holds only words and single spaces.
std::vector<std::string_view> words_of(std::string_view normalized) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < normalized.size()) {
        size_t end = normalized.find(' ', start);
        if (end == std::string_view::npos) {
            end = normalized.size();
        }
        if (end > start) {
            out.push_back(normalized.substr(start, end - start));
        }
        // Skipping a single space after each word works because normalized text never has runs of
        // spaces. For example, "ab cd" gives "ab", "cd".
        start = end + 1;
    }
    return out;
}

// The byte offsets at which the UTF-8 characters of valid text begin, and the end.
std::vector<size_t> char_starts(std::string_view text) {
    std::vector<size_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have top bits 10, so only lead bytes open a character. For
        // example, "né" (n, C3, A9) gives starts [0, 1, 3].
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            out.push_back(i);
        }
    }
    out.push_back(text.size());
    return out;
}

void push_distinct(std::vector<std::string>& out, std::set<std::string_view>& seen,
                   std::string_view item) {
    // Results keep first-seen order. seen holds views into the caller's text, so that text must
    // outlive the call.
    if (seen.insert(item).second) {
        out.emplace_back(item);
    }
}

template <class Set> void intersect(std::optional<Set>& into, const Set& with) {
    // An empty optional means no set has been met yet and the first set is adopted. This is
    // different from a present but empty set, which means nothing matched.
    if (!into) {
        into = with;
        return;
    }
    std::erase_if(*into, [&](const auto& key) { return !with.contains(key); });
}

} // namespace

std::optional<morv_actions::ActionAddress> SearchResult::action_address() const {
    return morv_actions::action_address_from_text(action_text);
}

// Bad UTF-8 is replaced, the text is case-folded, and each run of word characters is kept with one
// space between runs. Punctuation and whitespace act only as separators, so "  Open-File!" becomes
// "open file".
std::string normalize_search_text(std::string_view text) {
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(morv_base::lossy_utf8(text));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString joined;
    bool in_word = false;
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        if (is_word_char(c)) {
            if (!in_word && !joined.isEmpty()) {
                joined.append(UChar32(' '));
            }
            joined.append(c);
            in_word = true;
        } else {
            in_word = false;
        }
    }
    std::string out;
    joined.toUTF8String(out);
    return out;
}

std::vector<std::string> index_tokens(std::string_view normalized) {
    std::vector<std::string> out;
    std::set<std::string_view> seen;
    for (std::string_view word : words_of(normalized)) {
        push_distinct(out, seen, word);
    }
    return out;
}

std::vector<std::string> index_grams(std::string_view normalized) {
    std::vector<std::string> out;
    std::set<std::string_view> seen;
    for (std::string_view word : words_of(normalized)) {
        const std::vector<size_t> starts = char_starts(word);
        // starts ends with the word's byte length, so the character count is one less than its
        // size.
        const size_t chars = starts.size() - 1;
        // Words under three characters go in whole. Longer words give every three-character
        // window: "file" gives "fil" and "ile".
        if (chars < 3) {
            push_distinct(out, seen, word);
            continue;
        }
        for (size_t i = 0; i + 3 <= chars; ++i) {
            push_distinct(out, seen, word.substr(starts[i], starts[i + 3] - starts[i]));
        }
    }
    return out;
}

// Returns how many postings were removed. A term whose set becomes empty is erased, so prefix
// scans never visit dead terms.
uint64_t remove_postings(Postings& postings, const std::vector<std::string>& terms,
                         std::string_view key) {
    uint64_t removed = 0;
    for (const auto& term : terms) {
        auto it = postings.find(term);
        if (it == postings.end()) {
            continue;
        }
        if (auto at = it->second.find(key); at != it->second.end()) {
            it->second.erase(at);
            ++removed;
        }
        if (it->second.empty()) {
            postings.erase(it);
        }
    }
    return removed;
}

SearchCatalog::SearchCatalog(std::string name)
    : name_(std::make_shared<const std::string>(std::move(name))),
      shared_(std::make_shared<Shared>()) {}

// Every query word must match: by word prefix through the token postings, or inside a word through
// the grams, then checked against the text. Sets from each word are intersected, and the search
// stops as soon as none remain.
std::vector<SearchResult> SearchCatalog::ranked(const CatalogState& state,
                                                std::string_view query) const {
    const std::string normalized = normalize_search_text(query);
    const std::vector<std::string> words = index_tokens(normalized);
    if (words.empty()) {
        return {};
    }
    using Keys = std::set<std::string_view>;
    std::optional<Keys> keys;
    for (const std::string& word : words) {
        Keys found;
        // Words that begin with the query's word.
        for (auto it = state.token_postings.lower_bound(word);
             it != state.token_postings.end() && it->first.starts_with(word); ++it) {
            found.insert(it->second.begin(), it->second.end());
        }
        // Words that hold it further in: every gram must be there, then the text is checked.
        if (morv_base::utf8_length(word) >= 3) {
            std::optional<Keys> with_grams;
            for (const std::string& gram : index_grams(word)) {
                auto posting = state.gram_postings.find(gram);
                if (posting == state.gram_postings.end()) {
                    with_grams = Keys{};
                    break;
                }
                intersect(with_grams, Keys(posting->second.begin(), posting->second.end()));
            }
            for (std::string_view key : with_grams.value_or(Keys{})) {
                auto record = state.entries.find(key);
                if (record != state.entries.end() &&
                    record->second.normalized.find(word) != std::string::npos) {
                    found.insert(key);
                }
            }
        }
        intersect(keys, found);
        if (keys->empty()) {
            return {};
        }
    }
    // The text that begins with the whole query first, then texts holding every word whole,
    // then the rest; older entries before newer ones.
    struct Hit {
        int score;
        const CatalogRecord* record;
    };
    std::vector<Hit> hits;
    for (std::string_view key : *keys) {
        const CatalogRecord& record = state.entries.find(key)->second;
        // Score 0 for a text starting with the whole normalized query, 1 when every query word is
        // one of the record's tokens, else 2.
        int score = 2;
        if (record.normalized.starts_with(normalized)) {
            score = 0;
        } else if (std::ranges::all_of(words, [&](const std::string& w) {
                       return std::ranges::find(record.tokens, w) != record.tokens.end();
                   })) {
            score = 1;
        }
        hits.push_back({score, &record});
    }
    std::ranges::sort(hits, [](const Hit& a, const Hit& b) {
        return a.score != b.score ? a.score < b.score : a.record->document < b.record->document;
    });
    std::vector<SearchResult> out;
    out.reserve(hits.size());
    for (const Hit& hit : hits) {
        out.push_back(hit.record->entry);
    }
    return out;
}

std::vector<SearchResult> SearchCatalog::search_limited(std::string_view query,
                                                        size_t limit) const {
    // The whole ranked list is built before truncating, so a limit saves no ranking work.
    auto all = read([&](const CatalogState& state) { return ranked(state, query); });
    if (all.size() > limit) {
        all.resize(limit);
    }
    return all;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                     size_t limit) const {
    return read([&](const CatalogState& state) {
        std::vector<SearchResult> all = ranked(state, query);
        // A cursor from another generation restarts at the first result. For example, 25 results
        // with limit 10 and offset 10 give results 10 to 19 and a next offset of 20. Offset 20
        // gives the last five and no next.
        const uint64_t from = cursor && cursor->generation == state.generation ? cursor->offset : 0;
        SearchPage page;
        if (from >= all.size()) {
            return page;
        }
        const size_t to = static_cast<size_t>(std::min<uint64_t>(from + limit, all.size()));
        page.results.assign(std::make_move_iterator(all.begin() + static_cast<ptrdiff_t>(from)),
                            std::make_move_iterator(all.begin() + static_cast<ptrdiff_t>(to)));
        if (to < all.size()) {
            page.next = SearchCursor{state.generation, to};
        }
        return page;
    });
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
    return read([&](const CatalogState& state) { return cursor.generation == state.generation; });
}

CatalogStats SearchCatalog::stats() const {
    // The poisoned flag is read under the same shared lock as the counts.
    std::shared_lock lock(shared_->mutex);
    const CatalogState& state = shared_->state;
    return {state.entries.size(), state.characters_indexed, state.postings_held, state.generation,
            shared_->poisoned};
}

bool SearchCatalog::remove(std::string_view key) {
    return write([&](CatalogState& state) {
        auto it = state.entries.find(key);
        if (it == state.entries.end()) {
            return false;
        }
        const CatalogRecord& record = it->second;
        const uint64_t removed = remove_postings(state.gram_postings, record.grams, key) +
                                 remove_postings(state.token_postings, record.tokens, key);
        // The postings count is lowered with saturation so it never wraps below zero.
        state.postings_held -= std::min(state.postings_held, removed);
        // record refers into the entry, so its document is used before the entry is erased.
        state.keys_by_document.erase(record.document);
        state.entries.erase(it);
        // Each removal advances the generation, saturating at the maximum, so cursors issued
        // earlier stop being current.
        if (state.generation < std::numeric_limits<uint64_t>::max()) {
            ++state.generation;
        }
        return true;
    });
}

} // namespace morv_ui
