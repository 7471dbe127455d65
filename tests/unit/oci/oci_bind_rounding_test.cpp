// Bound datetimes and intervals round half up at a column's digits, carry
// along the database's calendar and stop where it and the gateway's label a
// day apart; the text the layer reads is only the forms it knows.
#include <gtest/gtest.h>

#include "oci/oci_bind_rounding.h"

namespace {

using oci::Rounding;

TEST(OciBindRounding, DatetimesRoundHalfUpAndStopAtDaysLabelledApart) {
    struct Case {
        const char* bound;
        int digits;
        // Anything but kept still leaves the carried date in the value, so a caller must look at
        // the outcome and not at the text.
        Rounding outcome;
        const char* rounded;   // the value after, as the server reads it
    };
    // At 6 digits .5117455 has a 5 in seventh place, which lifts 511745 to 511746; the text then
    // shows nine digits, or no fraction at all when it is zero. 1500 is a leap year by the Julian
    // rule only, so its February 29 is an unheld_day, while 1200 is leap by both rules. 101 BC
    // counts as year -100 and behaves like 1500.
    const Case cases[] = {
        {"2020-01-01 00:00:00.5117455", 6, Rounding::kept, "2020-01-01 00:00:00.511746000"},
        {"1990-01-01 00:00:00.5", 0, Rounding::kept, "1990-01-01 00:00:01"},
        {"1990-01-01 00:00:00.4999999", 0, Rounding::kept, "1990-01-01 00:00:00"},
        {"1990-01-01 00:00:00.0005", 3, Rounding::kept, "1990-01-01 00:00:00.001000000"},
        {"2023-12-31 23:59:59.9999995", 6, Rounding::kept, "2024-01-01 00:00:00"},
        {"0001-12-31 23:59:59.5 BC", 0, Rounding::kept, "0001-01-01 00:00:00"},   // no year 0
        {"1200-02-28 23:59:59.5", 0, Rounding::kept, "1200-02-29 00:00:00"},      // leap in both calendars
        {"1900-02-28 23:59:59.5", 0, Rounding::kept, "1900-03-01 00:00:00"},      // common in both
        {"1500-02-28 23:59:59.9999995", 6, Rounding::unheld_day, "1500-02-29 00:00:00"},
        {"0101-02-28 23:59:59.6 BC", 0, Rounding::unheld_day, "0101-02-29 00:00:00 BC"},
        {"1582-10-04 23:59:59.6", 0, Rounding::unheld_day, "1582-10-05 00:00:00"},
        {"9999-12-31 23:59:59.9999995", 6, Rounding::past_last_year, "10000-01-01 00:00:00"},
        {"9999-12-31 23:59:59.9999994", 6, Rounding::kept, "9999-12-31 23:59:59.999999000"},
    };
    for (const Case& c : cases) {
        oci::DateTime value;
        ASSERT_TRUE(oci::datetime_read_bound(c.bound, value)) << c.bound;
        EXPECT_EQ(oci::datetime_round(value, c.digits), c.outcome) << c.bound;
        // Checked for refused outcomes too, which pins the carry itself: the last second of 9999
        // becomes year 10000 instead of being cut back.
        EXPECT_EQ(oci::datetime_to_server(value), c.rounded) << c.bound;
    }
}

TEST(OciBindRounding, OnlyTheFormsTheLayerKnowsAreRead) {
    oci::DateTime value;
    // Reading is wider than rounding. 1500-02-29 and 1300/02/29 pass because the Julian rule makes
    // both years leap, although a carry onto such a day is reported as unheld_day.
    for (const char* text : {"1500/02/28 23:59:59.6", "1500-2-3", "1500-02-29", "2020-01-01 10:00:00+05:30",
                             "4712-01-01 00:00:00 BC", "4712-01-01 BC", "4713-01-01 BC", "10000-01-01",
                             "1300/02/29"})
        EXPECT_TRUE(oci::datetime_read_bound(text, value)) << text;
    // A near miss is refused as a whole: mixed separators, a T between date and time, hour 24,
    // seconds in the offset, or an AD suffix, although BC is read.
    for (const char* text : {"Feb 28 1500", "20-01-01", "2020-01-01T10:00:00", "2020/01-01", "2020-02-30",
                             "2020-01-01 24:00:00", "2020-01-01 10:00:00+05:30:15",
                             "infinity", "2020-01-01 10:00:00 AD", ""})
        EXPECT_FALSE(oci::datetime_read_bound(text, value)) << text;
}

TEST(OciBindRounding, IntervalsRoundHalfUpAndCarryUpTo24Hours) {
    struct Case {
        const char* bound;
        int digits;
        const char* rounded;   // nullptr: not read
    };
    // Half up works on the size of the value, so -0.0000005 seconds becomes -0.000001, away from
    // zero. A carry out of the last second may stop at 24:00:00 instead of raising the day, as
    // 999999999 days already fill nine digits.
    const Case cases[] = {
        {"1 00:00:00.0000025", 6, "+000000001 00:00:00.000003"},
        {"-1 00:00:00.0000005", 6, "-000000001 00:00:00.000001"},
        {"+999999999 23:59:59.9999999", 6, "+999999999 24:00:00.000000"},
        {"0 00:00:00.5", 0, "+000000000 00:00:01"},
        {"1000000000 00:00:00", 6, nullptr},
        {"+40000000-00", 6, nullptr},
        {"1 day", 6, nullptr},
    };
    for (const Case& c : cases) {
        oci::Interval value;
        const bool read = oci::interval_read_bound(c.bound, value);
        ASSERT_EQ(read, c.rounded != nullptr) << c.bound;
        // A text that is not read has a null expected string, which the comparison below must
        // never reach.
        if (!read) continue;
        oci::interval_round(value, c.digits);
        // The 9 matches the nine day digits of the expected text, and the digits rounded to are
        // also the digits written.
        EXPECT_EQ(oci::interval_to_oracle(value, false, 9, c.digits), c.rounded) << c.bound;
    }
}

}  // namespace
