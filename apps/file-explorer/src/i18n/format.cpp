/*
 * Turns byte counts and wall-clock date-times into interface text through ICU, with plain
 * fallbacks. Each request maps a LanguageId to an ICU locale through a per-thread cache, then
 * takes a per-thread, per-locale pair of number formatters or a date formatter; nothing is shared
 * between threads, so no locking is needed. format_size picks a power-of-1000 unit and builds
 * exact decimal text before ICU localises its digits. format_local_time turns the fields into
 * milliseconds read as UTC for a UTC formatter, and format_timestamp_ms bounds a timestamp,
 * converts it to local fields, then formats those. Any ICU failure or exception falls back to
 * unlocalised text.
 */
#include "i18n/format.hpp"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>

namespace file_explorer::i18n {

namespace {

// Unit k is 1000^k bytes; format_size never goes past index 6, so exactly seven entries are
// needed.
constexpr std::array<const char*, 7> kUnits = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
constexpr const char* kNoBreakSpace = "\xC2\xA0";
constexpr const char* kEmDash = "\xE2\x80\x94";

// ICU's own limits for a UDate, in milliseconds.
constexpr double kIcuMinMillis = -184303902528000000.0;
// Milliseconds outside [kIcuMinMillis, kIcuMaxMillis] go to the plain pattern instead of ICU; the
// minimum also serves as the Gregorian change date below.
constexpr double kIcuMaxMillis = 183882168921600000.0;
// The proleptic Gregorian calendar of this module represents years up to this one.
constexpr int64_t kMaxYear = 262143;

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Moves January and February to the end of the previous year so the leap day is the last day
    // of the shifted year; 1970-01-01 gives y=1969, era 4, yoe 369, doy 306, doe 135080, and
    // 4*146097+135080-719468 = 0.
    y -= m <= 2;
    // Floor division for negative years, so era -1 covers years -400 to -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool is_leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12; format_local_time checks the month first and relies on && short-circuiting
// before calling this.
unsigned days_in_month(int64_t y, unsigned m) {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// The ICU locale of a language, parsed once per thread and language.
const icu::Locale& cached_locale(const LanguageId& language) {
    // std::map nodes never move, so the returned reference stays valid for the thread's lifetime
    // while other languages are added.
    thread_local std::map<std::string, icu::Locale> cache;
    const std::string key = language.to_string();
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, formatting_locale_for(language)).first;
    }
    return it->second;
}

std::string locale_key(const icu::Locale& locale) {
    return locale.getName();
}

struct NumberFormatters {
    icu::number::LocalizedNumberFormatter whole;
    icu::number::LocalizedNumberFormatter tenths;
};

// Building ICU formatters is slow compared with using them: keep them per thread and locale.
const NumberFormatters* number_formatters(const icu::Locale& locale) {
    thread_local std::map<std::string, std::unique_ptr<NumberFormatters>> cache;
    // Keyed by the ICU locale name rather than the language, so languages mapping to the same
    // locale (qps and en-US) share formatters.
    const std::string key = locale_key(locale);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The whole formatter rounds to integers, for bytes and for values with no tenth; the
        // tenths formatter prints exactly one fraction digit.
        auto base = icu::number::NumberFormatter::withLocale(locale);
        auto f = std::make_unique<NumberFormatters>(NumberFormatters{
            base.precision(icu::number::Precision::integer()),
            base.precision(icu::number::Precision::fixedFraction(1)),
        });
        it = cache.emplace(key, std::move(f)).first;
    }
    return it->second.get();
}

// A formatter for year, month, day, hour and minute that renders UDates in UTC, so the
// wall-clock fields we feed in come out unchanged. Null when the locale has none.
icu::SimpleDateFormat* date_formatter(const icu::Locale& locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    const std::string key = locale_key(locale);
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second.get();
    }
    // A null formatter is cached too, so a locale without a usable pattern is not retried on every
    // call.
    std::unique_ptr<icu::SimpleDateFormat> fmt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_SUCCESS(status) && gen) {
        const icu::UnicodeString pattern =
            gen->getBestPattern(icu::UnicodeString(u"yMdjmm"), status);
        if (U_SUCCESS(status)) {
            fmt = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
            if (U_FAILURE(status)) {
                fmt.reset();
            }
        }
    }
    if (fmt) {
        // The milliseconds passed in are built from wall-clock fields as if they were UTC, so
        // formatting in UTC gives back the same fields.
        fmt->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
        // Dates before 1582 stay Gregorian, as the fields we receive are.
        if (auto* greg = dynamic_cast<icu::GregorianCalendar*>(
                const_cast<icu::Calendar*>(fmt->getCalendar()))) {
            UErrorCode s = U_ZERO_ERROR;
            // Moving the change date to the earliest time ICU handles keeps every date Gregorian;
            // a failing status here is ignored and the formatter is still used.
            greg->setGregorianChange(kIcuMinMillis, s);
        }
    }
    auto* raw = fmt.get();
    cache.emplace(key, std::move(fmt));
    return raw;
}

std::string plain_date_time(const LocalDateTime& t) {
    char year[32];
    // Years 0 to 9999 get four digits, later ones a '+' and their digits, negative ones a '-' and
    // at least four digits: year -44 gives "-0044"; seconds are never shown.
    if (t.year >= 0 && t.year <= 9999) {
        std::snprintf(year, sizeof year, "%04d", t.year);
    } else if (t.year > 9999) {
        std::snprintf(year, sizeof year, "+%d", t.year);
    } else {
        std::snprintf(year, sizeof year, "-%04lld", -static_cast<long long>(t.year));
    }
    char rest[32];
    std::snprintf(rest, sizeof rest, "-%02u-%02u %02u:%02u", unsigned(t.month), unsigned(t.day),
                  unsigned(t.hour), unsigned(t.minute));
    return std::string(year) + rest;
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

icu::Locale formatting_locale_for(const LanguageId& language) {
    // qps only transforms message text; its numbers and dates follow en-US.
    const LanguageId effective = language.language == "qps" ? default_language() : language;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(effective.to_string(), status);
    if (U_FAILURE(status) || locale.isBogus()) {
        // An identifier ICU cannot read falls back to "und" instead of failing.
        return icu::Locale("und");
    }
    return locale;
}

icu::Locale formatting_locale() {
    return formatting_locale_for(current_language());
}

std::string format_size(uint64_t bytes, const LanguageId& language) {
    size_t k = 0;
    uint64_t unit = 1;
    // Stops at EB (k=6), or when the next unit would pass uint64 or the count: 1234 bytes stops at
    // k=1, unit 1000.
    while (k < 6) {
        // 128-bit product, so unit times 1000 cannot wrap before the comparison.
        const unsigned __int128 next = static_cast<unsigned __int128>(unit) * 1000;
        if (next > UINT64_MAX || bytes < static_cast<uint64_t>(next)) {
            break;
        }
        unit = static_cast<uint64_t>(next);
        ++k;
    }
    // The number as exact decimal text: whole bytes, or tenths of the unit rounded half up.
    std::string decimal;
    bool fractional = false;
    if (k == 0) {
        decimal = std::to_string(bytes);
    } else {
        // Adding half a unit before dividing rounds half up: 1234 bytes gives (12340+500)/1000 =
        // 12 tenths, so "1.2"; 1999 gives 20 tenths and prints "2" with the whole formatter.
        const unsigned __int128 tenths = (static_cast<unsigned __int128>(bytes) * 10 + unit / 2) /
                                         static_cast<unsigned __int128>(unit);
        const auto t = static_cast<uint64_t>(tenths); // below 10^5: the unit was chosen first
        if (t % 10 == 0) {
            decimal = std::to_string(t / 10);
        } else {
            decimal = std::to_string(t / 10) + "." + std::to_string(t % 10);
            fractional = true;
        }
    }
    std::string number = decimal;
    try {
        const NumberFormatters* f = number_formatters(cached_locale(language));
        UErrorCode status = U_ZERO_ERROR;
        const auto& formatter = fractional ? f->tenths : f->whole;
        // formatDecimal takes the decimal string, so no binary floating-point rounding comes
        // between this arithmetic and the locale's digits.
        const icu::UnicodeString text = formatter.formatDecimal(decimal, status).toString(status);
        if (U_SUCCESS(status)) {
            number = utf8(text);
        }
    } catch (...) {
        number = decimal;
    }
    // The same order for every locale: number, no-break space, unit.
    return number + kNoBreakSpace + kUnits[k];
}

std::string format_size(uint64_t bytes) {
    return format_size(bytes, current_language());
}

std::string format_local_time(const LocalDateTime& t, const LanguageId& language) {
    // Rejects fields a calendar would roll over (month 13, 30 February, hour 24); second 60 is
    // accepted and only shifts the milliseconds.
    const bool valid_date = t.month >= 1 && t.month <= 12 && t.day >= 1 &&
                            t.day <= days_in_month(t.year, t.month) && t.hour <= 23 &&
                            t.minute <= 59 && t.second <= 60;
    if (valid_date) {
        try {
            if (icu::SimpleDateFormat* fmt = date_formatter(cached_locale(language))) {
                // The wall-clock fields read as UTC milliseconds: 1970-01-02 00:00 gives
                // 86,400,000.
                const double millis =
                    static_cast<double>(days_from_civil(t.year, t.month, t.day)) * 86400000.0 +
                    t.hour * 3600000.0 + t.minute * 60000.0 + t.second * 1000.0;
                // Outside ICU's range the formatter is not called and the plain pattern is
                // returned.
                if (millis >= kIcuMinMillis && millis <= kIcuMaxMillis) {
                    icu::UnicodeString out;
                    icu::FieldPosition pos;
                    UErrorCode status = U_ZERO_ERROR;
                    fmt->format(millis, out, pos, status);
                    if (U_SUCCESS(status) && !out.isBogus()) {
                        return utf8(out);
                    }
                }
            }
        } catch (...) {
            // fall through to the plain pattern
        }
    }
    return plain_date_time(t);
}

std::string format_local_time(const LocalDateTime& time) {
    return format_local_time(time, current_language());
}

std::string format_timestamp_ms(int64_t timestamp_ms, const LanguageId& language) {
    auto unknown = [&] {
        return format_message(language, "files-time-unknown", nullptr);
    };
    // Negative timestamps and those past kMaxTimestampMs show the catalog's unknown-time text, or
    // that id when no catalog has it.
    if (timestamp_ms < 0 || timestamp_ms > kMaxTimestampMs) {
        return unknown();
    }
    const int64_t seconds = timestamp_ms / 1000;
    // Lies in 0 to 999 because negative timestamps were rejected above.
    const auto millis = static_cast<uint32_t>(timestamp_ms % 1000);
    // Our calendar stops at the end of year 262,143; later days cannot be named.
    if (seconds / 86400 > days_from_civil(kMaxYear, 12, 31)) {
        return unknown();
    }
    // The second argument is nanoseconds: at most 999 * 1,000,000, which fits uint32.
    const std::optional<LocalDateTime> local = local_date_time(seconds, millis * 1'000'000u);
    if (!local) {
        return unknown();
    }
    return format_local_time(*local, language);
}

std::string format_timestamp_ms(int64_t timestamp_ms) {
    return format_timestamp_ms(timestamp_ms, current_language());
}

std::string modified_text(const std::optional<LocalDateTime>& modified) {
    // Both column helpers use the current process language.
    return modified ? format_local_time(*modified) : std::string(kEmDash);
}

std::string size_text(bool is_dir, uint64_t size) {
    return is_dir ? std::string(kEmDash) : format_size(size);
}

} // namespace file_explorer::i18n
