/*
 * Formats a millisecond Unix timestamp as local "YYYY-MM-DD HH:MM" text. A negative time, a failed
 * local conversion or a year outside 0..9999 gives the localised unknown-time message instead.
 */
#include "text_lookup.hpp"

#include "i18n.hpp"
#include "local_time.hpp"

#include <cstdio>

namespace file_explorer::text_lookup {

std::string format_timestamp_ms(int64_t timestamp_ms) {
    if (timestamp_ms < 0) {
        return i18n::message("files-time-unknown");
    }
    // Negative times returned above, so the remainder is not negative; 1500 ms becomes 1 s and
    // 500,000,000 ns.
    const auto local = local_date_time(timestamp_ms / 1000,
                                       static_cast<uint32_t>(timestamp_ms % 1000) * 1'000'000u);
    // The year bound keeps the year field to four digits.
    if (!local || local->year < 0 || local->year > 9999) {
        return i18n::message("files-time-unknown");
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u", local->year,
                  unsigned(local->month), unsigned(local->day), unsigned(local->hour),
                  unsigned(local->minute));
    return text;
}

} // namespace file_explorer::text_lookup
