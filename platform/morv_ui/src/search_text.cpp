// The text side of search: normalizing a search text, splitting it into words and grams, and
// keeping the posting lists of a catalog in step with its records. ASCII text, the common case
// for file names, is folded byte by byte; anything else goes through ICU's compatibility case
// folding, with accents dropped from Latin, Greek and Cyrillic letters so that "cafe" finds
// "Café".
#include <morv_ui/search.hpp>

#include <morv_base/utf8.hpp>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>

namespace morv_ui {

namespace {

// True when every byte is below 0x80, so the text can be folded byte by byte; an empty text counts
// as ASCII.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Keeps ASCII letters and digits, lowercased, and turns each run of anything else into one space.
// A space is written only before a later word once output exists, so leading and trailing runs
// vanish: "  Hello--World!" gives "hello world".
std::string normalize_ascii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool word =
            (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        if (!word) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) {
            out += ' ';
        }
        gap = false;
        out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    }
    return out;
}

// Judged by the script of the letter the mark sits on; a failed script lookup keeps the mark.
bool strips_accents(UChar32 base) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(base, &status);
    return U_SUCCESS(status) &&
           (script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC);
}

std::string normalize_unicode(std::string_view valid) {
    UErrorCode status = U_ZERO_ERROR;
    // All three lookups share one status, so a failure in any of them sends the text down the
    // ASCII path.
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return normalize_ascii(valid); // no Unicode data: keep what ASCII gives
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    // Case-fold with compatibility mappings, then decompose so accents become separate marks the
    // loop can drop: "Café" folds to "café", splits into "cafe" plus a combining acute, and leaves
    // as "cafe".
    icu::UnicodeString folded = fold->normalize(text, status);
    icu::UnicodeString split = nfd->normalize(folded, status);
    if (U_FAILURE(status)) {
        return normalize_ascii(valid);
    }
    // Words: letters, digits and the marks on them; an accent goes when its base is Latin,
    // Greek or Cyrillic.
    icu::UnicodeString words;
    bool gap = false;
    UChar32 base = 0;
    for (int32_t i = 0; i < split.length();) {
        const UChar32 c = split.char32At(i);
        i += U16_LENGTH(c);
        const int8_t type = u_charType(c);
        const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
                          type == U_ENCLOSING_MARK;
        // A mark joins only a word it directly follows; a mark at the start or after a gap falls
        // through, fails u_isalnum and counts as a gap.
        if (mark && !gap && !words.isEmpty()) {
            if (!(type == U_NON_SPACING_MARK && strips_accents(base))) {
                words.append(c);
            }
            continue;
        }
        if (!u_isalnum(c)) {
            gap = true;
            continue;
        }
        if (gap && !words.isEmpty()) {
            words.append(static_cast<UChar>(' '));
        }
        gap = false;
        base = c;
        words.append(c);
    }
    // Recomposes the kept letter-and-mark pairs; if that fails the decomposed text is returned as
    // is.
    icu::UnicodeString composed = nfc->normalize(words, status);
    if (U_FAILURE(status)) {
        composed = words;
    }
    std::string out;
    composed.toUTF8String(out);
    return out;
}

// Decodes one code point of valid UTF-8 at i and moves i past it.
char32_t next_code_point(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // The lead byte gives the length and the mask keeps its payload bits: for 0xC3 0xA9, n is 2,
    // the mask is 0x1F giving 0x03, and (0x03 << 6) | 0x29 is 0xE9.
    const size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    char32_t c = b0 & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && i + k < s.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    return c;
}

// Works on both posting maps, drops a list once empty, and returns 1 only when doc was really
// there, so removal counts stay exact.
template <class Map, class Key> uint64_t erase_doc(Map& postings, const Key& key, uint64_t doc) {
    auto it = postings.find(key);
    if (it == postings.end() || !it->second.erase(doc)) {
        return 0;
    }
    if (it->second.empty()) {
        postings.erase(it);
    }
    return 1;
}

} // namespace

std::string normalize_search_text(std::string_view text) {
    // Invalid UTF-8 is repaired lossily before the Unicode path, so ICU is only handed valid
    // UTF-8.
    if (is_ascii(text)) {
        return normalize_ascii(text);
    }
    if (morv_base::is_valid_utf8(text)) {
        return normalize_unicode(text);
    }
    return normalize_unicode(morv_base::lossy_utf8(text));
}

// Splits on single spaces, skips empty pieces and keeps each word once in first-seen order: "a b
// a" gives {"a", "b"}.
std::vector<std::string> index_tokens(std::string_view normalized) {
    std::vector<std::string> tokens;
    tokens.reserve(8);
    size_t start = 0;
    while (start < normalized.size()) {
        size_t end = normalized.find(' ', start);
        if (end == std::string_view::npos) {
            end = normalized.size();
        }
        if (end > start) {
            std::string_view word = normalized.substr(start, end - start);
            if (std::find(tokens.begin(), tokens.end(), word) == tokens.end()) {
                tokens.emplace_back(word);
            }
        }
        start = end + 1;
    }
    return tokens;
}

// Pairs each code point with the next one inside a word, the first shifted above 21 bits since
// code points fit in 21; a space resets the pair, so one-letter words add nothing. Sorted and
// unique: "ab ab" gives one gram.
std::vector<SearchGram> index_grams(std::string_view normalized) {
    std::vector<SearchGram> grams;
    grams.reserve(normalized.size());
    char32_t previous = 0;
    bool have_previous = false;
    for (size_t i = 0; i < normalized.size();) {
        const char32_t c = next_code_point(normalized, i);
        if (c == U' ') {
            have_previous = false;
            continue;
        }
        if (have_previous) {
            grams.push_back((static_cast<SearchGram>(previous) << 21) | c);
        }
        previous = c;
        have_previous = true;
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): a two-byte letter counts
// once.
uint64_t indexed_characters(std::string_view normalized) {
    uint64_t count = 0;
    for (char c : normalized) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Returns how many insertions were new, so a doc already in a list is not counted twice.
uint64_t add_postings(SearchCatalogState& state, const CatalogRecord& record) {
    uint64_t added = 0;
    for (SearchGram gram : index_grams(record.normalized)) {
        added += state.gram_postings[gram].insert(record.doc) ? 1 : 0;
    }
    for (auto& token : index_tokens(record.normalized)) {
        auto it = state.token_postings.find(token);
        if (it == state.token_postings.end()) {
            it = state.token_postings.emplace(std::move(token), PostingList{}).first;
        }
        added += it->second.insert(record.doc) ? 1 : 0;
    }
    return added;
}

// Subtracts what erase_doc really removed from state.postings, stopping at zero rather than
// wrapping.
void remove_postings(SearchCatalogState& state, const CatalogRecord& record) {
    uint64_t removed = 0;
    for (SearchGram gram : index_grams(record.normalized)) {
        removed += erase_doc(state.gram_postings, gram, record.doc);
    }
    for (const auto& token : index_tokens(record.normalized)) {
        removed += erase_doc(state.token_postings, token, record.doc);
    }
    state.postings = state.postings >= removed ? state.postings - removed : 0;
}

} // namespace morv_ui
