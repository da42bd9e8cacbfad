#pragma once
// Localisation: the interface language (chosen once per process from the environment), the
// per-thread message formatter and message lookup with named arguments.
//
// Lookup order: the language's catalog, then English, then the id itself. A message whose
// placeables do not all resolve (a missing argument, for instance) counts as not found in that
// catalog, so a caller that forgets an argument sees the id rather than half a sentence.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace file_explorer::i18n {

// A BCP 47 language identifier: language, optional script, optional region, variants.
// Subtags are stored in canonical case (language and variants lower, script title, region
// upper); two identifiers are equal when all four parts are equal.
struct LanguageId {
    std::string language = "und";
    std::string script;
    std::string region;
    std::vector<std::string> variants;

    // Strict parse of one identifier with '-' (or '_') separators; none on any malformed
    // subtag, on extensions and on private-use parts.
    static std::optional<LanguageId> parse(std::string_view text);
    // "de-DE", "sr-Latn-RS", "und".
    std::string to_string() const;
    bool operator==(const LanguageId&) const = default;
};

// A message argument value: text, a number, or nothing.
struct FluentNone {
    bool operator==(const FluentNone&) const = default;
};
using FluentValue = std::variant<std::string, double, int64_t, uint64_t, FluentNone>;

// One named argument. Counts go in as numbers (plural selectors need them), names, paths and
// error texts as text; every common integer, floating and text type converts implicitly.
struct MessageArg {
    std::string name;
    FluentValue value;

    MessageArg(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    MessageArg(std::string n, std::string_view v) : name(std::move(n)), value(std::string(v)) {}
    MessageArg(std::string n, const char* v) : name(std::move(n)), value(std::string(v ? v : "")) {}
    MessageArg(std::string n, FluentNone v) : name(std::move(n)), value(v) {}
    // A path shows as lossy UTF-8 of its bytes (display only).
    MessageArg(std::string n, const std::filesystem::path& v);
    template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
        MessageArg(std::string n, T v)
        : name(std::move(n)) {
        if constexpr (std::is_signed_v<T>) {
            value = static_cast<int64_t>(v);
        } else {
            value = static_cast<uint64_t>(v);
        }
    }
    template <typename T>
    requires std::floating_point<T> MessageArg(std::string n, T v)
        : name(std::move(n)), value(static_cast<double>(v)) {}
};
using MessageArgs = std::vector<MessageArg>;

// The two entry points the rest of the program uses: the message for the current language.
std::string message(std::string_view id);
std::string message_with_args(std::string_view id, const MessageArgs& args);

// en-US.
LanguageId default_language();
// A copy of the process language (computed once, on first use, from the environment).
LanguageId current_language();

// Reads one environment variable: none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The language chosen from LC_ALL, LANGUAGE and LANG (in that order) of the process.
LanguageId language_from_env();
// The same choice over any variable source (tests pass a table).
LanguageId language_from_env(const EnvLookup& lookup);
// Parses one environment value such as "de_DE.UTF-8@euro" or "de:en"; none for an empty
// value, "C", "POSIX" and anything that is not a language identifier.
std::optional<LanguageId> parse_locale_value(std::string_view value);

// Looks a message up for `language` through this thread's Localizer and applies the "qps"
// pseudo-locale when that is the language.
std::string format_message(const LanguageId& language, std::string_view id,
                           const MessageArgs* args);
// The "qps" transformation: accented vowels and n/c, wrapped in "[" and " !!]".
std::string pseudo_localize(std::string_view text);

class FluentBundle; // i18n_fluent.hpp

// Builds one bundle for `language` from catalog text; entries that fail to parse are left
// out, the rest are used.
std::shared_ptr<const FluentBundle> load_bundle(const LanguageId& language,
                                                std::string_view catalog);

// The message formatter of one thread: the English bundle and, for German, the German one,
// both built with the plural rules of `language`.
class Localizer {
public:
    explicit Localizer(const LanguageId& language);
    // The same over given catalog texts; an empty localized text means no localized bundle.
    Localizer(const LanguageId& language, std::string_view english_catalog,
              std::string_view localized_catalog);
    const LanguageId& language() const { return language_; }
    // The message text, or none when neither catalog can format it with these arguments.
    std::optional<std::string> format(std::string_view id, const MessageArgs* args) const;

private:
    std::shared_ptr<const FluentBundle> english_;
    std::shared_ptr<const FluentBundle> localized_;
    LanguageId language_;
};

// Runs `action` with this thread's Localizer, first rebuilt for `language` when it was built
// for another one.
void with_localizer(const LanguageId& language, const std::function<void(Localizer&)>& action);

// The catalog text embedded for a language folder ("en-US", "de-DE"); empty when missing.
std::string_view embedded_catalog(std::string_view folder);

} // namespace file_explorer::i18n
