// System error texts in the window's language: the C library's translation where a locale of
// that language is installed and glibc's catalog translates the text, else English.
#include "i18n/system_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <locale.h>

using namespace file_explorer::i18n;

namespace {

LanguageId lang(const char* tag) {
    return *LanguageId::parse(tag);
}

// Whether this machine has what the German texts come from: the de_DE.UTF-8 locale
// (scripts/setup-deps.sh generates it) and glibc's German catalog (package libc-l10n).
bool german_system_texts_installed() {
    locale_t locale = ::newlocale(LC_MESSAGES_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return false;
    }
    ::freelocale(locale);
    std::error_code ec;
    return std::filesystem::exists("/usr/share/locale/de/LC_MESSAGES/libc.mo", ec);
}

} // namespace

TEST(SystemErrorText, EnglishAndUntranslatedLanguagesGetTheCLibraryEnglishText) {
    struct Case {
        const char* language;
        int code;
        const char* expected;
    };
    const Case cases[] = {
        {"en-US", ENOENT, "No such file or directory"},
        {"en-GB", ENOSPC, "No space left on device"},
        {"qps", EACCES, "Permission denied"},
        // No locale of this language is installed anywhere we run.
        {"tlh", ENOENT, "No such file or directory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(system_error_text(c.code, lang(c.language)), c.expected) << c.language;
    }
    EXPECT_EQ(english_system_error_text(ENOENT), "No such file or directory");
    // Another category keeps its own message.
    const std::error_code broken = std::make_error_code(std::future_errc::broken_promise);
    EXPECT_EQ(system_error_text(broken), broken.message());
}

TEST(SystemErrorText, GermanWindowGetsTheCLibraryGermanText) {
    if (!german_system_texts_installed()) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale or glibc's German catalog (libc-l10n) is not "
                        "installed here; scripts/setup-deps.sh installs both";
    }
    struct Case {
        const char* language;
        int code;
        const char* expected;
    };
    const Case cases[] = {
        {"de-DE", ENOENT, "Datei oder Verzeichnis nicht gefunden"},
        // Without a region the language's home region is used; letters beyond ASCII stay whole.
        {"de", EINVAL, "Das Argument ist ungültig"},
        {"de-DE", ENOSPC, "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(system_error_text(c.code, lang(c.language)), c.expected) << c.language;
    }
    EXPECT_EQ(shown_system_error("No such file or directory", lang("de-DE")),
              "Datei oder Verzeichnis nicht gefunden");
    // Only a whole system text is translated.
    EXPECT_EQ(shown_system_error("the opener ended with status 4", lang("de-DE")),
              "the opener ended with status 4");
    EXPECT_EQ(shown_system_error("/tmp/x: No such file or directory", lang("de-DE")),
              "/tmp/x: No such file or directory");
}
