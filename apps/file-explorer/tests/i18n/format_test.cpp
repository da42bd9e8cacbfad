// Size and date-time texts for English and German, their fallbacks and the column texts.
#include "folder/listing.hpp"
#include "i18n/format.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

using namespace file_explorer;
using file_explorer::folder::FileEntry;
using namespace file_explorer::i18n;

namespace {

LanguageId lang(const char* tag) {
    return *LanguageId::parse(tag);
}

// Sizes join number and unit with a no-break space so the unit cannot wrap onto another line away
// from its number; every expected size below is built with it.
const std::string kNbsp = "\u00A0";

// ICU chooses the kind of space inside dates (U+202F before AM/PM, U+00A0 elsewhere); compare
// dates with every such space read as a plain one.
std::string plain_spaces(std::string s) {
    for (const std::string ws : {"\u202F", "\u00A0", "\u2009"}) {
        // Each kind of space is replaced at every position where it occurs before the next kind is
        // tried.
        for (size_t p; (p = s.find(ws)) != std::string::npos;) {
            s.replace(p, ws.size(), " ");
        }
    }
    return s;
}

// TZ is pinned to UTC and tzset reapplies it, so turning a timestamp into local time gives the
// same wall clock on any machine; timestamp 0 reads as 1970-01-01 00:00.
class I18nFormat : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// Only the wall-clock fields are set; second, nanos and utc_offset_seconds keep LocalDateTime's
// defaults, and the fields are not checked here, which lets the fallback test pass hour 24 or
// month 13.
LocalDateTime wall(int32_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi) {
    LocalDateTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    return t;
}

} // namespace

TEST_F(I18nFormat, SizeTable) {
    struct Case {
        uint64_t bytes;
        const char* en;
        const char* de;
    };
    // Units step by 1000 and show one decimal, dropped when it is zero: 1049 bytes is 1.049 kB and
    // prints "1", 1050 is 1.05 kB and prints "1.1"; 999950 is below a million, so it stays in kB
    // and rounds to "1,000". Separators follow the language, "," against ".".
    const std::vector<Case> cases = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1'000, "1", "1"},
        {1'049, "1", "1"},
        {1'050, "1.1", "1,1"},
        {999'950, "1,000", "1.000"}, // the unit is chosen before rounding
        {1'000'000, "1", "1"},
        {1'500'000, "1.5", "1,5"},
        {std::numeric_limits<uint64_t>::max(), "18.4", "18,4"},
    };
    // Units pair with the cases by index; the uint64_t maximum, about 1.8447e19 bytes, is 18.4 EB.
    const char* units_by_case[] = {"B", "B", "kB", "kB", "kB", "kB", "MB", "MB", "EB"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(format_size(c.bytes, lang("en-US")), c.en + kNbsp + units_by_case[i]) << c.bytes;
        EXPECT_EQ(format_size(c.bytes, lang("de-DE")), c.de + kNbsp + units_by_case[i]) << c.bytes;
    }
}

TEST_F(I18nFormat, SizeUnitsStepByPowersOfThousand) {
    const char* units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    uint64_t unit = 1;
    for (const char* u : units) {
        EXPECT_EQ(format_size(unit, lang("en-US")), "1" + kNbsp + u);
        // From MB upward, one byte below the unit rounds up to "1,000" in the unit below: 999999
        // bytes is 999.999 kB and shows as "1,000 kB". For kB, 999 bytes is shown as a whole
        // number of bytes and never rounds, so the check starts at a million.
        if (unit >= 1'000'000) {
            // One byte short of the unit stays in the unit below, rounded.
            const std::string below = format_size(unit - 1, lang("en-US"));
            EXPECT_EQ(below.substr(0, 5), "1,000") << below;
        }
        // The guard stops at 10^18, since one more step would exceed the uint64_t maximum; the EB
        // pass leaves unit unchanged.
        if (unit <= std::numeric_limits<uint64_t>::max() / 1000) {
            unit *= 1000;
        }
    }
    // Pseudo-locale numbers are English ones.
    EXPECT_EQ(format_size(1'050, lang("qps")), "1.1" + kNbsp + "kB");
}

TEST_F(I18nFormat, TimestampTexts) {
    // Negative values, the int64_t minimum and anything above kMaxTimestampMs all give the
    // language's "unknown time" text instead of a date.
    EXPECT_EQ(format_timestamp_ms(-1, lang("en-US")), "unknown time");
    EXPECT_EQ(format_timestamp_ms(std::numeric_limits<int64_t>::min(), lang("de-DE")),
              "unbekannter Zeitpunkt");
    EXPECT_EQ(format_timestamp_ms(kMaxTimestampMs + 1, lang("en-US")), "unknown time");
    EXPECT_EQ(format_timestamp_ms(std::numeric_limits<int64_t>::max(), lang("en-US")),
              "unknown time");
    // Worked example: 1709647659999 ms is 2024-03-05 14:07:39.999 in UTC, which prints as 2:07 PM,
    // with seconds and milliseconds dropped.
    EXPECT_EQ(plain_spaces(format_timestamp_ms(0, lang("en-US"))), "1/1/1970, 12:00 AM");
    EXPECT_EQ(plain_spaces(format_timestamp_ms(0, lang("de-DE"))), "1.1.1970, 00:00");
    EXPECT_EQ(plain_spaces(format_timestamp_ms(0, lang("qps"))), "1/1/1970, 12:00 AM");
    // Milliseconds and seconds never show; minutes do.
    EXPECT_EQ(plain_spaces(format_timestamp_ms(1'709'647'659'999, lang("en-US"))),
              "3/5/2024, 2:07 PM");
}

TEST_F(I18nFormat, GermanDateText) {
    // German omits leading zeros on day and month but pads the hour: 9:30 prints as "09:30".
    EXPECT_EQ(plain_spaces(format_local_time(wall(2024, 3, 5, 14, 7), lang("de-DE"))),
              "5.3.2024, 14:07");
    EXPECT_EQ(plain_spaces(format_local_time(wall(2024, 12, 24, 9, 30), lang("de-AT"))),
              "24.12.2024, 09:30");
    // The region's own data is used: British English orders day before month.
    EXPECT_EQ(plain_spaces(format_local_time(wall(2025, 1, 2, 9, 30), lang("en-GB"))),
              "02/01/2025, 09:30");
}

TEST_F(I18nFormat, LocalTimeUsesTheValuesOwnWallClock) {
    LocalDateTime t = wall(2024, 3, 5, 14, 7);
    t.utc_offset_seconds = 3600;
    t.second = 59;
    t.nanos = 999'999'999;
    // utc_offset_seconds is 3600, yet the text still reads 14:07, so the stored fields print as
    // given with no shift; 59.999999999 seconds does not round the minute up to 14:08.
    EXPECT_EQ(plain_spaces(format_local_time(t, lang("en-US"))), "3/5/2024, 2:07 PM");
    // Dates before the Julian-Gregorian switch keep their Gregorian fields.
    EXPECT_EQ(plain_spaces(format_local_time(wall(1000, 1, 1, 0, 0), lang("en-US"))),
              "1/1/1000, 12:00 AM");
}

TEST_F(I18nFormat, LocalTimeFallsBackToThePlainPattern) {
    // Values the calendar refuses (29 February 2021, hour 24, month 13, a year of two billion)
    // skip the language's pattern and print as zero-padded YYYY-MM-DD HH:MM, the same for every
    // language; a year longer than four digits gets a leading "+".
    EXPECT_EQ(format_local_time(wall(2021, 2, 29, 10, 5), lang("en-US")), "2021-02-29 10:05");
    EXPECT_EQ(format_local_time(wall(2024, 1, 1, 24, 0), lang("de-DE")), "2024-01-01 24:00");
    EXPECT_EQ(format_local_time(wall(2024, 13, 1, 1, 0), lang("en-US")), "2024-13-01 01:00");
    EXPECT_EQ(format_local_time(wall(2'000'000'000, 1, 1, 0, 0), lang("en-US")),
              "+2000000000-01-01 00:00");
}

TEST_F(I18nFormat, ColumnTexts) {
    // A missing modification time shows an em dash.
    EXPECT_EQ(modified_text(std::nullopt), "\u2014");
    const auto t = local_date_time(0, 0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(modified_text(t), format_local_time(*t));
    FileEntry folder;
    folder.is_dir = true;
    folder.size = 4096;
    // A folder's size shows as an em dash; its 4096 bytes are ignored because is_dir is set.
    EXPECT_EQ(size_text(folder.is_dir, folder.size), "\u2014");
    FileEntry file;
    file.size = 1'050;
    EXPECT_EQ(size_text(file.is_dir, file.size), format_size(1'050));
    EXPECT_NE(size_text(file.is_dir, file.size).find(kNbsp), std::string::npos);
}

// The pseudo-locale formats as en_US, and a script subtag survives into the ICU name, as in
// sr_Latn_RS.
TEST(I18nFormatLocale, FormattingLocale) {
    EXPECT_STREQ(formatting_locale_for(lang("de-DE")).getName(), "de_DE");
    EXPECT_STREQ(formatting_locale_for(lang("qps")).getName(), "en_US");
    EXPECT_STREQ(formatting_locale_for(lang("sr-Latn-RS")).getName(), "sr_Latn_RS");
}
