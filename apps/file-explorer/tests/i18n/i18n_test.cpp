// Language choice from the environment and message lookup through the per-thread formatter.
// The process language is fixed once per process, so language-dependent output is checked
// through format_message / Localizer with an explicit language.
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace file_explorer::i18n;

namespace {

LanguageId lang(const char* tag) {
    return *LanguageId::parse(tag);
}

// Passing an args pointer formats with those arguments; the overload below passes nullptr, meaning
// no arguments at all, which is how messages that need arguments fall back to their id.
std::string fmt(const char* tag, std::string_view id, const MessageArgs& args) {
    return format_message(lang(tag), id, &args);
}
std::string fmt(const char* tag, std::string_view id) {
    return format_message(lang(tag), id, nullptr);
}

// The fake environment keeps its own copy of the map; a name not in the map gives std::nullopt, so
// an unset variable differs from one set to an empty string, as in the LANGUAGE="" case.
EnvLookup table(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

} // namespace

TEST(I18nLanguage, ParsesStrictIdentifiers) {
    struct Case {
        const char* in;
        const char* out; // nullptr: refused
    };
    // Input is case-blind and accepts "_" for "-"; output lowercases the language, title-cases a
    // script and uppercases a region ("DE_de" becomes "de-DE"). Refused are an empty tag, a
    // language of one or four letters, empty subtags, extensions such as "-x-" and "-u-", spaces,
    // a numeric language and the variant given twice.
    const std::vector<Case> cases = {
        {"de-DE", "de-DE"},
        {"DE_de", "de-DE"},
        {"sr-latn-rs", "sr-Latn-RS"},
        {"en-419", "en-419"},
        {"de-CH-1901", "de-CH-1901"},
        {"qps", "qps"},
        {"und", "und"},
        {"", nullptr},
        {"d", nullptr},
        {"deut", nullptr},
        {"de-", nullptr},
        {"de--DE", nullptr},
        {"de-DE-x-private", nullptr},
        {"en-US-u-ca-gregory", nullptr},
        {"de DE", nullptr},
        {"123", nullptr},
        {"de-DE-1901-1901", nullptr},
    };
    for (const auto& c : cases) {
        const auto id = LanguageId::parse(c.in);
        if (c.out == nullptr) {
            EXPECT_FALSE(id.has_value()) << c.in;
        } else {
            ASSERT_TRUE(id.has_value()) << c.in;
            EXPECT_EQ(id->to_string(), c.out) << c.in;
        }
    }
    // Equality compares the canonical form, so "de-DE" and "de_de" are the same language.
    EXPECT_EQ(LanguageId::parse("de-DE"), LanguageId::parse("de_de"));
    EXPECT_NE(LanguageId::parse("de-DE"), LanguageId::parse("de-AT"));
}

TEST(I18nLanguage, ParsesOneEnvironmentValue) {
    // One value is reduced to a language by dropping the encoding after "." and the modifier after
    // "@", trimming spaces and keeping the first entry of a colon list. "C" and "POSIX", even with
    // an encoding, give no language, and an empty first entry (":de") gives none too rather than
    // moving on to "de".
    EXPECT_EQ(parse_locale_value("de_DE.UTF-8@euro"), lang("de-DE"));
    EXPECT_EQ(parse_locale_value(" de:en "), lang("de"));
    EXPECT_EQ(parse_locale_value("C"), std::nullopt);
    EXPECT_EQ(parse_locale_value("POSIX.UTF-8"), std::nullopt);
    EXPECT_EQ(parse_locale_value(":de"), std::nullopt);
    EXPECT_EQ(parse_locale_value("   "), std::nullopt);
    EXPECT_EQ(parse_locale_value("en_US@x=1"), lang("en-US"));
}

TEST(I18nLanguage, ChoosesFromTheEnvironmentInOrder) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* expected;
    };
    // LC_ALL is tried first, then LANGUAGE, then LANG, and en-US is used when none give a
    // language. C or POSIX in LC_ALL ends the search with en-US even if later variables are set,
    // while a blank, unparseable or non-Unicode value is skipped, so the next variable decides.
    // LANGUAGE ":de" therefore yields nothing and LANG's fr-FR wins.
    const std::vector<Case> cases = {
        {{}, "en-US"},
        {{{"LANG", "de_DE.UTF-8"}}, "de-DE"},
        {{{"LANGUAGE", ""}, {"LANG", "de_AT.UTF-8"}}, "de-AT"},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, "en-US"},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "en-US"},
        {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de"}}, "en-US"},
        {{{"LC_ALL", "c"}, {"LANG", "de_DE.UTF-8"}}, "de-DE"}, // "c" is neither C nor a language
        {{{"LC_ALL", "  fr_FR  "}}, "fr-FR"},
        {{{"LC_ALL", " \t "}, {"LANG", "de_DE.UTF-8"}}, "de-DE"},
        {{{"LC_ALL", "de_DE.UTF-8@euro"}}, "de-DE"},
        {{{"LANGUAGE", "de:fr"}, {"LANG", "fr_FR"}}, "de"},
        {{{"LANGUAGE", ":de"}, {"LANG", "fr_FR"}}, "fr-FR"},
        {{{"LC_ALL", "not a locale!"}, {"LANGUAGE", "de"}}, "de"},
        {{{"LC_ALL", "\xff\xfe"}, {"LANG", "de_CH"}}, "de-CH"}, // not valid Unicode: skipped
        {{{"LANG", "qps"}}, "qps"},
        {{{"LANG", "POSIX"}}, "en-US"},
        {{{"LANG", "garbage-value-here"}}, "en-US"},
    };
    for (const auto& c : cases) {
        std::string desc;
        for (const auto& [k, v] : c.env) {
            desc += k + "='" + v + "' ";
        }
        // desc lists the environment of the case so a failure shows which variables were set.
        EXPECT_EQ(language_from_env(table(c.env)).to_string(), c.expected) << desc;
    }
}

TEST(I18nLanguage, ProcessLanguageIsStableAndDefaultIsEnglish) {
    EXPECT_EQ(default_language().to_string(), "en-US");
    // current_language returns the same value on repeated calls, and it matches what
    // language_from_env reads from the real environment.
    const LanguageId first = current_language();
    EXPECT_EQ(current_language(), first);
    EXPECT_EQ(first, language_from_env());
}

TEST(I18nLookup, FallsBackToEnglishThenToTheId) {
    // Same id in both catalogs.
    EXPECT_EQ(fmt("en-US", "files-app-title"), "Files");
    EXPECT_EQ(fmt("de-DE", "files-app-title"), "Dateien");
    EXPECT_EQ(fmt("de-AT", "files-time-unknown"), "unbekannter Zeitpunkt");
    EXPECT_EQ(fmt("fr-FR", "files-app-title"), "Files");
    // The window's title takes the application's name from that message.
    EXPECT_EQ(fmt("en-US", "files-window-title", {{"folder", "Documents"}}), "Documents — Files");
    EXPECT_EQ(fmt("de-DE", "files-window-title", {{"folder", "Dokumente"}}), "Dokumente — Dateien");
    EXPECT_EQ(fmt("en-US", "files-no-such-message"), "files-no-such-message");
    EXPECT_EQ(fmt("de-DE", "files-no-such-message"), "files-no-such-message");
    // A message that needs arguments shows its id without them.
    EXPECT_EQ(fmt("en-US", "files-item-count"), "files-item-count");
    EXPECT_EQ(fmt("de-DE", "files-name-exists", {{"other", "x"}}), "files-name-exists");
    EXPECT_EQ(fmt("en-US", "files-load-error-detail", {{"path", "/x"}}), "files-load-error-detail");
}

TEST(I18nLookup, EnglishOnlyIdIsShownInEnglishUnderGerman) {
    constexpr std::string_view english = "both = Both\n"
                                         "english-only = Only in English\n"
                                         "needs-arg = Hello { $name }\n";
    constexpr std::string_view german =
        "both = Beide\n"
        "needs-arg = Hallo { $nom }\n"; // wrong variable: falls back
    // Localizer is built from explicit English and German sources. German needs-arg uses $nom, so
    // with "name" given it fails and the English "Hello Ann" is used; with no arguments both fail,
    // and Localizer reports std::nullopt where format_message would show the id.
    const Localizer de(lang("de-DE"), english, german);
    const MessageArgs args = {{"name", "Ann"}};
    EXPECT_EQ(de.format("both", nullptr), "Beide");
    EXPECT_EQ(de.format("english-only", nullptr), "Only in English");
    EXPECT_EQ(de.format("needs-arg", &args), "Hello Ann");
    EXPECT_EQ(de.format("needs-arg", nullptr), std::nullopt);
    EXPECT_EQ(de.format("nowhere", nullptr), std::nullopt);
    // The real German formatter.
    const Localizer real(lang("de-DE"));
    EXPECT_EQ(real.format("files-menu-open", nullptr), "Öffnen");
}

TEST(I18nLookup, PinnedTextsAndPlurals) {
    struct Case {
        const char* lang;
        const char* id;
        MessageArgs args;
        const char* expected;
    };
    // Plural variants follow each language's rules, and a size_t count works like an int. French
    // has no catalog of its own here, so it gets English text chosen by French plural rules.
    const std::vector<Case> cases = {
        {"en-US", "files-archive-extracted", {{"count", 0}}, "Extracted 0 files"},
        {"en-US", "files-archive-extracted", {{"count", 1}}, "Extracted 1 file"},
        {"en-US", "files-archive-extracted", {{"count", 2}}, "Extracted 2 files"},
        {"de-DE", "files-archive-extracted", {{"count", 0}}, "0 Dateien entpackt"},
        {"de-DE", "files-archive-extracted", {{"count", 1}}, "1 Datei entpackt"},
        {"de-DE", "files-archive-extracted", {{"count", 2}}, "2 Dateien entpackt"},
        {"en-US", "files-pasted", {{"count", 1}}, "Pasted 1 item"},
        {"en-US", "files-pasted", {{"count", size_t{3}}}, "Pasted 3 items"},
        {"de-DE", "files-pasted", {{"count", 1}}, "1 Element wurde eingefügt"},
        {"de-DE", "files-pasted", {{"count", 2}}, "2 Elemente wurden eingefügt"},
        {"en-US",
         "files-empty-trash-summary",
         {{"count", 1}},
         "1 item will be removed from Trash."},
        {"en-US",
         "files-empty-trash-summary",
         {{"count", 4}},
         "All 4 items will be removed from Trash."},
        {"de-DE",
         "files-permanent-delete-summary",
         {{"count", 1}},
         "1 ausgewähltes Element wird aus dem Papierkorb entfernt."},
        {"en-US",
         "files-property-history",
         {{"versions", 1}, {"conflicts", 0}},
         "History: 1 version, 0 open conflicts"},
        {"de-DE",
         "files-history-summary",
         {{"versions", 2}, {"heads", 1}},
         "2 Versionen, 1 aktuelle Spitze"},
        {"en-US",
         "files-replica-counts",
         {{"reachable", 3}, {"durable", 1}},
         "3 reachable, 1 durable replica"},
        {"en-US",
         "files-selected-count",
         {{"base", "5 items"}, {"count", 2}},
         "5 items  ·  2 selected"},
        {"en-US", "files-drag-items", {{"count", 3}}, "3 items"},
        {"en-US",
         "files-moved-to-folder",
         {{"count", 2}, {"destination", "Docs"}},
         "Moved 2 items to “Docs”"},
        {"de-DE",
         "files-moved-to-folder",
         {{"count", 1}, {"destination", "Docs"}},
         "1 Element wurde nach „Docs“ verschoben"},
        {"en-US", "files-name-exists", {{"name", "a.txt"}}, "“a.txt” already exists"},
        {"en-US", "files-new-from-template", {{"name", "Letter"}}, "New Letter"},
        {"en-US", "files-menu-new-file", {}, "New File  ›"},
        {"en-US", "files-time-unknown", {}, "unknown time"},
        {"en-US",
         "files-merge-review-checking-detail",
         {},
         "Morv is comparing both changes with their shared base. Nothing is changed while this "
         "runs."},
        // French puts 0 in "one": the count is still printed, never a literal "1".
        {"fr-FR", "files-archive-extracted", {{"count", 0}}, "Extracted 0 file"},
        {"fr-FR", "files-pasted", {{"count", 0}}, "Pasted 0 item"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt(c.lang, c.id, c.args), c.expected) << c.lang << " " << c.id;
    }
}

TEST(I18nLookup, NoIsolationMarksInOutput) {
    const std::string text = fmt("en-US", "files-name-exists", {{"name", "x"}});
    // These are the directional isolate marks FSI and PDI; argument text must be inserted without
    // them.
    EXPECT_EQ(text.find("\u2068"), std::string::npos);
    EXPECT_EQ(text.find("\u2069"), std::string::npos);
}

TEST(I18nPseudo, TransformsWordsButKeepsArguments) {
    // Letters with an accented form are replaced (x, y, z have none and stay), and the result is
    // wrapped in brackets with " !!" appended. Argument text is left untouched: "notes.txt" keeps
    // its plain letters, and with name "New" both the template's own "New" and the argument stay
    // unaccented.
    EXPECT_EQ(pseudo_localize("Open"), "[Ópéñ !!]");
    EXPECT_EQ(pseudo_localize("ACEINOU acinou xyz"), "[ÁÇÉÍÑÓÚ áçíñóú xyz !!]");
    EXPECT_EQ(fmt("qps", "files-menu-open"), "[Ópéñ !!]");
    EXPECT_EQ(fmt("qps", "files-name-exists", {{"name", "notes.txt"}}),
              "[“notes.txt” álréády éxísts !!]");
    // A count is a number and gets no protection; it has no letters to change anyway.
    EXPECT_EQ(fmt("qps", "files-pasted", {{"count", 2}}), "[Pástéd 2 ítéms !!]");
    // Every occurrence of an argument's text is protected, inside the message's words too.
    EXPECT_EQ(fmt("qps", "files-new-from-template", {{"name", "New"}}), "[New New !!]");
    EXPECT_EQ(fmt("qps", "files-moved-with-failures",
                  {{"moved", 1}, {"destination", "Inbox"}, {"failed", 2}}),
              "[Móvéd 1 tó “Inbox” (2 fáíléd) !!]");
}

TEST(I18nLookup, EachThreadHasItsOwnLocalizer) {
    std::string de_text;
    std::string en_text;
    // Two threads format in different languages at the same time and each gets its own text, so a
    // thread's localizer is not shared with the other.
    std::thread a([&] { de_text = fmt("de-DE", "files-menu-copy"); });
    std::thread b([&] { en_text = fmt("en-US", "files-menu-copy"); });
    a.join();
    b.join();
    EXPECT_EQ(de_text, "Kopieren");
    EXPECT_EQ(en_text, "Copy");
    // The same thread switching languages rebuilds its formatter.
    EXPECT_EQ(fmt("de-DE", "files-menu-paste"), "Einfügen");
    EXPECT_EQ(fmt("en-US", "files-menu-paste"), "Paste");
    // with_localizer hands the callback the calling thread's localizer set to the requested
    // language.
    with_localizer(lang("de-CH"), [](Localizer& l) { EXPECT_EQ(l.language(), lang("de-CH")); });
}
