/*
 * Converts an instant, given as Unix seconds and nanoseconds, into local calendar and clock fields
 * with localtime_r, and orders such values by those local fields.
 */
#include "i18n/local_time.hpp"

#include <ctime>
#include <tuple>

namespace file_explorer::i18n {

// Compares as a tuple from year down to nanos, leaving out unix_seconds and the offset, so equal
// local fields in a repeated hour give 0 even though == is false.
int LocalDateTime::compare_local(const LocalDateTime& other) const {
    auto key = [](const LocalDateTime& t) {
        return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.nanos);
    };
    auto a = key(*this);
    auto b = key(other);
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::optional<LocalDateTime> local_date_time(int64_t unix_seconds, uint32_t nanos) {
    if (nanos >= 1'000'000'000u) {
        return std::nullopt;
    }
    const time_t t = static_cast<time_t>(unix_seconds);
    if (static_cast<int64_t>(t) != unix_seconds) {
        return std::nullopt;
    }
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr) {
        return std::nullopt;
    }
    LocalDateTime out;
    out.unix_seconds = unix_seconds;
    out.nanos = nanos;
    out.year = tm.tm_year + 1900;
    out.month = static_cast<uint8_t>(tm.tm_mon + 1);
    out.day = static_cast<uint8_t>(tm.tm_mday);
    out.hour = static_cast<uint8_t>(tm.tm_hour);
    out.minute = static_cast<uint8_t>(tm.tm_min);
    // A leap second, which localtime_r may report as 60, is held at 59.
    out.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    out.utc_offset_seconds = static_cast<int32_t>(tm.tm_gmtoff);
    return out;
}

} // namespace file_explorer::i18n
