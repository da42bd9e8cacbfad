#pragma once
// A modification time as the file view shows and sorts it: the instant (for equality) and
// its local clock fields (for ordering by date, then time of day, then fraction).
#include <cstdint>
#include <optional>

namespace file_explorer::i18n {

struct LocalDateTime {
    int64_t unix_seconds = 0;
    uint32_t nanos = 0;
    // Local calendar and clock fields.
    int32_t year = 1970;
    uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int32_t utc_offset_seconds = 0;

    // Two times are equal when they denote the same instant.
    bool operator==(const LocalDateTime& other) const {
        return unix_seconds == other.unix_seconds && nanos == other.nanos;
    }
    // Orders by local date, then time of day, then the fraction of a second.
    int compare_local(const LocalDateTime& other) const;
};

// The local date-time of an instant; none when the platform cannot convert it (absurd times).
std::optional<LocalDateTime> local_date_time(int64_t unix_seconds, uint32_t nanos);

} // namespace file_explorer::i18n
