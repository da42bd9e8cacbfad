#include "i18n/system_error.hpp"

#include <morv_base/utf8.hpp>

#include <cctype>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <map>
#include <mutex>
#include <vector>

namespace file_explorer::i18n {

namespace {

// A locale object, freed with its owner.
class LocaleHandle {
public:
    explicit LocaleHandle(locale_t locale) : locale_(locale) {}
    ~LocaleHandle() {
        if (locale_ != static_cast<locale_t>(0)) {
            ::freelocale(locale_);
        }
    }
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

// The highest error number the C library names (errno values stay well below it).
constexpr int kLastErrorNumber = 200;

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Messages and character type from the first installed UTF-8 locale of the language: its own
// region first, then the language's home region ("de_DE"). The character type must be UTF-8,
// or the C library writes every non-ASCII letter of a translation as "?".
locale_t open_messages_locale(const LanguageId& language) {
    std::vector<std::string> names;
    if (!language.region.empty()) {
        names.push_back(language.language + "_" + language.region + ".UTF-8");
    }
    names.push_back(language.language + "_" + upper(language.language) + ".UTF-8");
    for (const std::string& name : names) {
        if (locale_t locale = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name.c_str(),
                                          static_cast<locale_t>(0))) {
            return locale;
        }
    }
    return static_cast<locale_t>(0);
}

// One locale per language for the life of the process (a handful at most); none for English
// and for a language without an installed locale.
locale_t messages_locale(const LanguageId& language) {
    static std::mutex lock;
    static std::map<std::string, LocaleHandle> opened;
    if (language.language == "en" || language.language == "qps" || language.language == "und") {
        return static_cast<locale_t>(0);
    }
    const std::lock_guard guard(lock);
    const std::string key = language.to_string();
    auto it = opened.find(key);
    if (it == opened.end()) {
        it = opened.try_emplace(key, open_messages_locale(language)).first;
    }
    return it->second.get();
}

locale_t c_locale() {
    static const LocaleHandle locale(::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)));
    return locale.get();
}

} // namespace

std::string english_system_error_text(int code) {
    if (locale_t c = c_locale()) {
        return ::strerror_l(code, c);
    }
    return "Unknown error " + std::to_string(code);
}

std::string system_error_text(int code, const LanguageId& language) {
    locale_t locale = messages_locale(language);
    if (locale == static_cast<locale_t>(0)) {
        return english_system_error_text(code);
    }
    std::string text = ::strerror_l(code, locale);
    if (text.empty() || !morv_base::is_valid_utf8(text)) {
        return english_system_error_text(code);
    }
    return text;
}

std::string system_error_text(int code) {
    return system_error_text(code, current_language());
}

std::string system_error_text(const std::error_code& code) {
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        return system_error_text(code.value());
    }
    return code.message();
}

std::string shown_system_error(std::string_view text, const LanguageId& language) {
    if (!text.empty()) {
        for (int code = 1; code <= kLastErrorNumber; ++code) {
            if (english_system_error_text(code) == text) {
                return system_error_text(code, language);
            }
        }
    }
    return std::string(text);
}

std::string shown_system_error(std::string_view text) {
    return shown_system_error(text, current_language());
}

} // namespace file_explorer::i18n
