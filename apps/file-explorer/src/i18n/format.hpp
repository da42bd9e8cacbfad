#pragma once
// Sizes and date-times as the interface language writes them: decimal byte units (1 kB is
// 1,000 bytes) and local date-times to the minute, with the locale's digits, separators and
// date pattern. Every function falls back to a plainer text instead of failing.
#include "i18n/i18n.hpp"
#include "i18n/local_time.hpp"

#include <unicode/locid.h>

#include <cstdint>
#include <optional>
#include <string>

namespace file_explorer::i18n {

// The locale for numbers and dates: the current language, en-US for "qps", "und" when ICU
// cannot read the identifier.
icu::Locale formatting_locale();
icu::Locale formatting_locale_for(const LanguageId& language);

// "1.1 kB": the number, a no-break space (U+00A0), the unit (B, kB, MB, GB, TB, PB, EB).
std::string format_size(uint64_t bytes);
std::string format_size(uint64_t bytes, const LanguageId& language);

// Year, month, day, hour and minute of the value's own wall clock, in the locale's pattern;
// "%Y-%m-%d %H:%M" when the locale cannot format it.
std::string format_local_time(const LocalDateTime& time);
std::string format_local_time(const LocalDateTime& time, const LanguageId& language);

// Milliseconds since the epoch as a local date-time text; "files-time-unknown" for negative
// and unrepresentable times.
std::string format_timestamp_ms(int64_t timestamp_ms);
std::string format_timestamp_ms(int64_t timestamp_ms, const LanguageId& language);

// The modified column: the local date-time, or an em dash when the time is unknown.
std::string modified_text(const std::optional<LocalDateTime>& modified);

// The size column: an em dash for a folder, else format_size of the entry's size.
std::string size_text(bool is_dir, uint64_t size);

// The largest timestamp whose day count from 0001-01-01 still fits a signed 32-bit number.
inline constexpr int64_t kMaxTimestampMs = 185'480'451'503'999'999;

} // namespace file_explorer::i18n
