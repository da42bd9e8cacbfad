/*
 * Chooses the process language from the environment and turns message ids into text for it. The
 * language is read once, on first use, into a static guarded by a shared mutex. Each thread keeps
 * one Localizer in a thread_local cell, replaced when another language is asked for and marked
 * borrowed while one lookup runs. Lookup tries the German catalog (for language "de"), then
 * English, then returns the id itself. For the qps pseudo-locale, text arguments are hidden behind
 * private-use markers while the message is pseudo-localised, then put back.
 */
#include "i18n/i18n.hpp"

#include "i18n/fluent.hpp"

#include <morv_base/utf8.hpp>

#include <array>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace file_explorer::i18n {

// Generated at build time from locales/<folder>/*.ftl (cmake/embed_catalogs.cmake).
extern const std::array<std::pair<std::string_view, std::string_view>, 2> kEmbeddedCatalogs;

namespace {

// Decodes one scalar value of valid UTF-8 at `i`; returns its byte length.
size_t utf8_len_at(std::string_view s, size_t i, uint32_t& cp) {
    // Precondition: i < s.size() and the text is valid UTF-8; the lead byte alone decides the
    // length.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // Keeps the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for three, 0x07 for
    // four; lead 0xE2 contributes 0x2.
    cp = b & (0x3F >> (n - 1));
    // Stops at the end of the text, so a cut-off sequence is never read past; the full length n is
    // still returned.
    for (size_t k = 1; k < n && i + k < s.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    return n;
}

bool is_white_space(uint32_t cp) {
    // The code points of Unicode's White_Space property, including no-break and ideographic
    // spaces.
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Trims Unicode white space from both ends of valid UTF-8 text.
std::string_view trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        uint32_t cp = 0;
        const size_t n = utf8_len_at(s, begin, cp);
        if (!is_white_space(cp)) {
            break;
        }
        begin += n;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t start = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character.
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        uint32_t cp = 0;
        utf8_len_at(s, start, cp);
        if (!is_white_space(cp)) {
            break;
        }
        end = start;
    }
    return s.substr(begin, end - begin);
}

// The first ':'-separated item, trimmed, cut before its encoding or modifier.
std::string_view locale_piece(std::string_view value) {
    // "de_DE.UTF-8@euro:en" keeps "de_DE.UTF-8@euro", then "de_DE"; a value starting with ':'
    // gives an empty piece.
    std::string_view first = trim(value.substr(0, value.find(':')));
    return first.substr(0, first.find_first_of(".@"));
}

struct ProcessLanguage {
    std::shared_mutex lock;
    LanguageId language;
};

ProcessLanguage& process_language() {
    // Built on first use from the environment; never written afterwards.
    static ProcessLanguage instance{{}, [] {
                                        try {
                                            return language_from_env();
                                        } catch (...) {
                                            return default_language();
                                        }
                                    }()};
    return instance;
}

struct LocalizerCell {
    std::optional<Localizer> localizer;
    // True while a with_localizer action runs on this thread.
    bool borrowed = false;
};
thread_local LocalizerCell t_localizer;

const std::string kMarkerOpen = "\xEE\x80\x80";  // U+E000
const std::string kMarkerClose = "\xEE\x80\x81"; // U+E001

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without advancing, so it is a no-op.
    if (from.empty()) {
        return;
    }
    std::string out;
    size_t pos = 0;
    while (true) {
        // Matches are non-overlapping and taken left to right; inserted text is never rescanned,
        // so a replacement that contains the pattern cannot loop.
        const size_t hit = text.find(from, pos);
        if (hit == std::string::npos) {
            out.append(text, pos);
            break;
        }
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    text = std::move(out);
}

} // namespace

MessageArg::MessageArg(std::string n, const std::filesystem::path& v)
    : name(std::move(n)), value(morv_base::lossy_utf8(v.native())) {}

LanguageId default_language() {
    return *LanguageId::parse("en-US");
}

LanguageId current_language() {
    try {
        auto& pl = process_language();
        // A shared lock: readers never block each other, and the value is only copied out.
        std::shared_lock guard(pl.lock);
        return pl.language;
    } catch (...) {
        return default_language();
    }
}

std::optional<LanguageId> parse_locale_value(std::string_view value) {
    const std::string_view piece = locale_piece(value);
    // C and POSIX name no language; language_from_env handles them itself.
    if (piece.empty() || piece == "C" || piece == "POSIX") {
        return std::nullopt;
    }
    return LanguageId::parse(piece);
}

LanguageId language_from_env(const EnvLookup& lookup) {
    // The first usable variable wins. Unset, invalid UTF-8 or blank values are skipped, and an
    // unparseable value falls through to the next variable, except C or POSIX, which ends the
    // search with en-US: LANGUAGE=C with LANG=de_DE.UTF-8 gives en-US.
    for (const char* name : {"LC_ALL", "LANGUAGE", "LANG"}) {
        const std::optional<std::string> raw = lookup(name);
        if (!raw || !morv_base::is_valid_utf8(*raw) || trim(*raw).empty()) {
            continue;
        }
        if (auto id = parse_locale_value(*raw)) {
            return *id;
        }
        const std::string_view piece = locale_piece(*raw);
        if (piece == "C" || piece == "POSIX") {
            return default_language();
        }
    }
    return default_language();
}

LanguageId language_from_env() {
    return language_from_env([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (v == nullptr) {
            return std::nullopt;
        }
        return std::string(v);
    });
}

std::string_view embedded_catalog(std::string_view folder) {
    // Linear search over the two embedded catalogs; an unknown folder gives an empty view.
    for (const auto& [name, text] : kEmbeddedCatalogs) {
        if (name == folder) {
            return text;
        }
    }
    return {};
}

std::shared_ptr<const FluentBundle> load_bundle(const LanguageId& language,
                                                std::string_view catalog) {
    auto bundle = std::make_shared<FluentBundle>(language);
    // Entries that failed to parse and ids defined twice are left out; the rest is usable.
    bundle->add_resource(parse_fluent(catalog));
    return bundle;
}

Localizer::Localizer(const LanguageId& language)
    : Localizer(language, embedded_catalog("en-US"),
                language.language == "de" ? embedded_catalog("de-DE") : std::string_view{}) {}

Localizer::Localizer(const LanguageId& language, std::string_view english_catalog,
                     std::string_view localized_catalog)
    : language_(language) {
    if (!localized_catalog.empty()) {
        localized_ = load_bundle(language, localized_catalog);
    }
    english_ = load_bundle(language, english_catalog);
}

std::optional<std::string> Localizer::format(std::string_view id, const MessageArgs* args) const {
    // Converted once and used for both bundles.
    const FluentArgs fluent_args = args ? to_fluent_args(*args) : FluentArgs{};
    if (localized_) {
        // A message missing from the localized catalog, or failing there on an unresolved
        // reference, is retried in English.
        if (auto text = localized_->format(id, fluent_args)) {
            return text;
        }
    }
    return english_->format(id, fluent_args);
}

void with_localizer(const LanguageId& language, const std::function<void(Localizer&)>& action) {
    LocalizerCell& cell = t_localizer;
    // A nested call on the same thread would otherwise reuse the Localizer the outer action is
    // still working with.
    if (cell.borrowed) {
        // A lookup from inside a lookup on the same thread: use a private formatter rather
        // than share the one in use.
        Localizer temporary(language);
        action(temporary);
        return;
    }
    cell.borrowed = true;
    struct Release {
        LocalizerCell& c;
        // Clears the flag on every exit, also when action throws, so a failed lookup does not
        // leave later calls building temporaries.
        ~Release() { c.borrowed = false; }
    } release{cell};
    if (!cell.localizer) {
        cell.localizer.emplace(default_language());
    }
    // One Localizer per thread, replaced whenever the language differs, so alternating languages
    // rebuild the bundles each time.
    if (cell.localizer->language() != language) {
        cell.localizer.emplace(language);
    }
    action(*cell.localizer);
}

std::string pseudo_localize(std::string_view text) {
    std::string out = "[";
    // Each mapped letter grows to two bytes; the extra 5 covers "[" and " !!]".
    out.reserve(text.size() * 2 + 5);
    // Works byte by byte: only the listed ASCII letters change, and bytes of multi-byte characters
    // pass unchanged, so UTF-8 input stays valid; "Open" becomes "[Ópéñ !!]".
    for (const char c : text) {
        switch (c) {
        case 'a':
            out += "á";
            break;
        case 'A':
            out += "Á";
            break;
        case 'c':
            out += "ç";
            break;
        case 'C':
            out += "Ç";
            break;
        case 'e':
            out += "é";
            break;
        case 'E':
            out += "É";
            break;
        case 'i':
            out += "í";
            break;
        case 'I':
            out += "Í";
            break;
        case 'n':
            out += "ñ";
            break;
        case 'N':
            out += "Ñ";
            break;
        case 'o':
            out += "ó";
            break;
        case 'O':
            out += "Ó";
            break;
        case 'u':
            out += "ú";
            break;
        case 'U':
            out += "Ú";
            break;
        default:
            out += c;
            break;
        }
    }
    out += " !!]";
    return out;
}

std::string format_message(const LanguageId& language, std::string_view id,
                           const MessageArgs* args) {
    std::string text;
    try {
        with_localizer(language,
                       [&](Localizer& l) { text = l.format(id, args).value_or(std::string(id)); });
    } catch (...) {
        text = std::string(id);
    }
    if (language.language != "qps") {
        return text;
    }
    if (args == nullptr) {
        return pseudo_localize(text);
    }
    // Argument texts (names, paths, errors) must come out unchanged: hide them behind
    // private-use markers while the message's own words are transformed.
    std::vector<std::string> protect;
    for (const auto& [name, value] : to_fluent_args(*args)) {
        // Numbers and empty texts are not protected: digits pass pseudo_localize unchanged, and
        // replace_all ignores an empty pattern.
        if (const auto* s = std::get_if<std::string>(&value); s && !s->empty()) {
            protect.push_back(*s);
        }
    }
    // U+E000, the decimal index, U+E001: none of these bytes is a letter pseudo_localize maps, so
    // the marker survives the transformation.
    auto marker = [](size_t i) {
        return kMarkerOpen + std::to_string(i) + kMarkerClose;
    };
    for (size_t i = 0; i < protect.size(); ++i) {
        // Runs in argument-name order; "Delete notes?" with the argument "notes" becomes "Delete "
        // plus marker 0 plus "?", then "[Délété notes? !!]" once restored.
        replace_all(text, protect[i], marker(i));
    }
    text = pseudo_localize(text);
    for (size_t i = 0; i < protect.size(); ++i) {
        replace_all(text, marker(i), protect[i]);
    }
    return text;
}

std::string message(std::string_view id) {
    return format_message(current_language(), id, nullptr);
}

std::string message_with_args(std::string_view id, const MessageArgs& args) {
    return format_message(current_language(), id, &args);
}

} // namespace file_explorer::i18n
