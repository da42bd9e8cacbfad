// Strict BCP 47 language identifiers (the unicode_language_id subset: language, script,
// region, variants; no extensions, no private use).
#include "i18n/i18n.hpp"

#include <morv_base/ascii.hpp>

#include <algorithm>

namespace file_explorer::i18n {

namespace {

bool all_of(std::string_view s, bool (*pred)(char)) {
    // False on an empty string, so an empty subtag ("de--DE", a trailing '-') fails every check.
    return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}
bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool alnum(char c) {
    return alpha(c) || digit(c);
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// 2-3 or 5-8 letters ("und" included); 4 letters are reserved.
bool is_language(std::string_view s) {
    return (s.size() == 2 || s.size() == 3 || (s.size() >= 5 && s.size() <= 8)) && all_of(s, alpha);
}
bool is_script(std::string_view s) {
    return s.size() == 4 && all_of(s, alpha);
}
bool is_region(std::string_view s) {
    return (s.size() == 2 && all_of(s, alpha)) || (s.size() == 3 && all_of(s, digit));
}
// Five to eight letters or digits, or four starting with a digit ("1996").
bool is_variant(std::string_view s) {
    return ((s.size() >= 5 && s.size() <= 8) && all_of(s, alnum)) ||
           (s.size() == 4 && digit(s[0]) && all_of(s, alnum));
}

} // namespace

std::optional<LanguageId> LanguageId::parse(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        // '-' and '_' both split, so "sr_latn_rs" parses like "sr-Latn-RS"; parts always holds at
        // least one entry, even for empty text.
        const size_t sep = text.find_first_of("-_", start);
        parts.push_back(text.substr(start, sep == std::string_view::npos ? std::string_view::npos
                                                                         : sep - start));
        if (sep == std::string_view::npos) {
            break;
        }
        start = sep + 1;
    }
    size_t i = 0;
    if (!is_language(parts[i])) {
        return std::nullopt;
    }
    LanguageId id;
    id.language = morv_base::lower_ascii(parts[i++]);
    // Script and region are each optional and taken only in this order; anything left must be a
    // variant, so extensions and private use fail on their one-letter singleton.
    if (i < parts.size() && is_script(parts[i])) {
        id.script = morv_base::lower_ascii(parts[i++]);
        // is_script ensured letters and lower_ascii made them lower case, so this title-cases the
        // script.
        id.script[0] = static_cast<char>(id.script[0] - 'a' + 'A');
    }
    if (i < parts.size() && is_region(parts[i])) {
        id.region = upper(parts[i++]);
    }
    while (i < parts.size()) {
        if (!is_variant(parts[i])) {
            return std::nullopt;
        }
        std::string v = morv_base::lower_ascii(parts[i++]);
        if (std::find(id.variants.begin(), id.variants.end(), v) != id.variants.end()) {
            return std::nullopt; // a repeated variant is not well-formed
        }
        id.variants.push_back(std::move(v));
    }
    // Sorted so identifiers differing only in variant order compare equal and print alike.
    std::sort(id.variants.begin(), id.variants.end());
    return id;
}

std::string LanguageId::to_string() const {
    std::string out = language;
    // An empty script or region is skipped: "und" stays "und".
    for (const auto* part : {&script, &region}) {
        if (!part->empty()) {
            out += '-';
            out += *part;
        }
    }
    for (const auto& v : variants) {
        out += '-';
        out += v;
    }
    return out;
}

} // namespace file_explorer::i18n
