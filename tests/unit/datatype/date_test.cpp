// DATE and TIME: byte forms, the calendar around 1582 and at both ends, leap
// rules, year 0 refused, the years before 1 day by day, field and month
// arithmetic (across year 1 too), months between, and a sweep of 1583..9999
// against Python's datetime (the generated fixture).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "datatype/datetime.h"
#include "datetime_test_util.h"
#include "generated/date_fixture.h"
#include "number_test_util.h"

namespace {

using number_test::raised;
using datetime_test::text;
using datetime_test::ymd;
using Date = number_test::NumberTest;

// Exercises the DATE and TIME functions on values built mainly with ymd, then compares raw bytes,
// single fields, zr_date_cmp results or the string that text gives. Calls that may fail run inside
// raised, which yields the error code, or 0 when nothing was raised. No date is shared between
// tests, but within a test a value is often changed step by step, so later expectations depend on
// the calls before them. Years before 1 are negative, -1 stands directly before 1, and the
// accepted range runs from -4713-01-01 to 9999-12-31.
TEST_F(Date, YearBytesKeepTheYearsSignAndOrder) {
    struct {
        int year;
        // Both halves of the year carry an offset of 100, which keeps negative years in unsigned
        // bytes: 2024 splits into 20 and 24 and gives 120, 124, while -4713 splits into -47 and
        // -13 and gives 53, 87.
        uint8_t b0, b1;
    } const cases[] = {{2024, 120, 124}, {1, 100, 101}, {-1, 100, 99}, {-4712, 53, 88}, {-4713, 53, 87},
                       {9999, 199, 199}};
    for (const auto& c : cases) {
        const zr_date_t v = ymd(c.year, 1, 1);
        EXPECT_EQ(v.bytes[0], c.b0) << c.year;
        EXPECT_EQ(v.bytes[1], c.b1) << c.year;
        EXPECT_EQ(zr_date_get_field(&v, ZR_DT_YEAR), c.year);
    }
    // The year bytes here are 100 99, 100 101 and 99 100, so comparing from the left already gives
    // time order, also across the missing year 0.
    const zr_date_t a = ymd(-1, 12, 31), b = ymd(1, 1, 1), c = ymd(-100, 6, 1);
    EXPECT_EQ(zr_date_cmp(&c, &a), -1);
    EXPECT_EQ(zr_date_cmp(&a, &b), -1);
    // A null date sorts before a real one, and two nulls are equal.
    EXPECT_EQ(zr_date_cmp(nullptr, &a), -1);
    EXPECT_EQ(zr_date_cmp(nullptr, nullptr), 0);
}

TEST_F(Date, FieldChecksRaiseOutOfRange) {
    zr_date_t v = ymd(2000, 1, 1);
    EXPECT_EQ(raised([&] { zr_date_set_field(&v, ZR_DT_YEAR, 0, true, false); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    // The accepted -4713 is stored, so v lies in the first year of the range from here on.
    EXPECT_EQ(raised([&] { zr_date_set_field(&v, ZR_DT_YEAR, -4713, true, false); }), 0);
    EXPECT_EQ(raised([&] { zr_date_set_field(&v, ZR_DT_YEAR, -4714, true, false); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    // -9999 would fit the two year bytes (1 and 1); it is the calendar's lower end that refuses
    // it, not the encoding.
    EXPECT_EQ(raised([&] { zr_date_set_field(&v, ZR_DT_YEAR, -9999, true, false); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { ymd(2023, 2, 29); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { ymd(2024, 13, 1); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { ymd(2024, 1, 1, 24); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { zr_date_get_field(&v, ZR_DT_NSEC); }), ERROR_DT_INVALID_UNIT);
    // A month has no fixed length, so it is no unit for zr_date_add_field; month steps go through
    // zr_date_add_month.
    EXPECT_EQ(raised([&] { zr_date_add_field(&v, ZR_DT_MONTH, 1); }), ERROR_DT_INVALID_UNIT);
}

// Up to the reform centuries are no exception, so 1500 has a 29 February and 1900 has none. With
// no year 0, a negative year is leap when year + 1 divides by 4: -1, -5, -45 and -4713 are leap,
// -4 and -4712 are not.
TEST_F(Date, LeapRulesOfBothCalendars) {
    struct {
        int year;
        int feb;
    } const cases[] = {{1900, 28}, {2000, 29}, {1500, 29}, {1582, 28}, {1600, 29}, {-45, 29},
                       {-46, 28}, {-9, 29}, {-4, 28}, {-48, 28}, {-1, 29}, {-2, 28},
                       {-5, 29}, {-8, 28}, {-101, 29}, {-4712, 28}, {-4713, 29}};
    for (const auto& c : cases) {
        zr_date_t last{};
        const zr_date_t v = ymd(c.year, 2, 1);
        zr_date_last_day(&v, &last);
        // Byte 3 holds the day of the month.
        EXPECT_EQ(last.bytes[3], c.feb) << c.year;
    }
}

// Day numbers run on without a gap over the reform: 1582-10-04 is 2299160 and 1582-10-15 is the
// next. The ten dates between do not exist, and 10-10, one of them, is taken as 10-15 instead of
// being refused.
TEST_F(Date, JulianDaysAroundTheReformAndAtBothEnds) {
    struct {
        int y, m, d;
        int32_t day;
    } const cases[] = {{1582, 10, 4, 2299160}, {1582, 10, 15, 2299161}, {1582, 10, 10, 2299161},
                       {-4713, 1, 1, 0},       {9999, 12, 31, 5373484}, {2000, 1, 1, 2451545},
                       {1, 1, 1, 1721424}};
    for (const auto& c : cases) {
        const zr_date_t v = ymd(c.y, c.m, c.d);
        EXPECT_EQ(zr_date_get_julian_day(&v), c.day) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(text(ymd(1582, 10, 10)), "1582-10-15 00:00:00");
    // Setting a day number replaces the date and keeps the time of day: the noon given here is
    // still there after both conversions.
    zr_date_t v = ymd(2000, 1, 1, 12);
    zr_date_from_julian_day(&v, 2299160);
    EXPECT_EQ(text(v), "1582-10-04 12:00:00");
    zr_date_from_julian_day(&v, 0);
    EXPECT_EQ(text(v), "-4713-01-01 12:00:00");
    // One past each end: 5373484 is 9999-12-31 and 0 is -4713-01-01.
    EXPECT_EQ(raised([&] { zr_date_from_julian_day(&v, 5373485); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { zr_date_from_julian_day(&v, -1); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
}

// Julian days of the Julian calendar carried back before year 1, counted
// independently (the astronomers' day numbers: day 0 is 1 January 4713 BC,
// the Ides of March of 44 BC day 1705426).
TEST_F(Date, JulianDaysBeforeYearOneAreTheAstronomersDays) {
    // -4713 is leap, so its 366 days take the numbers 0 to 365 and -4712 starts at 366. The last
    // two rows are neighbours, which shows that no number is spent on a year 0.
    struct {
        int y, m, d;
        int32_t day;
    } const cases[] = {{-4713, 1, 1, 0},          {-4713, 12, 31, 365},     {-4712, 1, 1, 366},
                       {-44, 3, 15, 1705426},     {-5, 2, 29, 1719656},     {-13, 2, 29, 1716734},
                       {-1, 12, 31, 1721423},     {1, 1, 1, 1721424}};
    for (const auto& c : cases) {
        const zr_date_t v = ymd(c.y, c.m, c.d);
        EXPECT_EQ(zr_date_get_julian_day(&v), c.day) << c.y << "-" << c.m << "-" << c.d;
        // An unrelated start date makes a conversion that left the year, month or day unwritten
        // show up in the text.
        zr_date_t back = ymd(2000, 1, 1);
        zr_date_from_julian_day(&back, c.day);
        EXPECT_EQ(text(back), text(v)) << c.day;
    }
}

// Every day the check accepts (each month up to its last day, which the
// check refuses to pass) from -4713-01-01 to the last Julian day,
// 1582-10-04, has the next day number, and that number reads back to it:
// the check's leap years and the formulas' agree, and days 0..2299160 are
// all dates.
TEST_F(Date, EveryDayBeforeTheReformHasTheNextDayNumber) {
    int32_t next = 0;
    for (int y = -4713; y <= 1582; ++y) {
        // ymd would raise on year 0.
        if (y == 0) continue;
        // 1582 stops in October, and below at day 4, because the next day number belongs to 10-15.
        for (int m = 1; m <= (y == 1582 ? 10 : 12); ++m) {
            zr_date_t last{};
            const zr_date_t first = ymd(y, m, 1);
            zr_date_last_day(&first, &last);
            // The day after the last one must be refused, otherwise the loop below would miss a
            // date that the check accepts.
            if (last.bytes[3] < 31) {
                ASSERT_NE(raised([&] { ymd(y, m, last.bytes[3] + 1); }), 0) << y << "-" << m;
            }
            for (int d = 1; d <= (y == 1582 && m == 10 ? 4 : last.bytes[3]); ++d) {
                const zr_date_t v = ymd(y, m, d);
                // ASSERT and not EXPECT, since next is counted on from day to day and one wrong
                // month length would make the days after it fail as well.
                ASSERT_EQ(zr_date_get_julian_day(&v), next) << text(v);
                zr_date_t back = first;
                zr_date_from_julian_day(&back, next);
                ASSERT_EQ(zr_date_cmp(&back, &v), 0) << text(v);
                ++next;
            }
        }
    }
    // The counter ends one past the last day it matched, 2299160, and so on 2299161, the number of
    // 1582-10-15.
    EXPECT_EQ(next, ZR_JULIAN_DAY_GREGORIAN);
}

// A day after 28 February and after the last day of February of every year
// before 1: the date the check accepts, never one it refuses, and back.
TEST_F(Date, DayArithmeticAcrossEveryFebruaryBeforeYearOne) {
    for (int y = -4713; y <= -1; ++y) {
        // The date check itself decides what is leap, so the arithmetic is held against it and not
        // against a second leap rule written here.
        const bool leap = raised([&] { ymd(y, 2, 29); }) == 0;
        zr_date_t v = ymd(y, 2, 28, 12);
        zr_date_add_days(&v, 1);
        ASSERT_EQ(text(v), text(leap ? ymd(y, 2, 29, 12) : ymd(y, 3, 1, 12))) << y;
        // Brings both kinds of year to 1 March at noon: a leap year stands on 29 February and
        // needs 24 more hours, any other is there already and adds 0. The step back below then has
        // one starting point.
        zr_date_add_field(&v, ZR_DT_HOUR, leap ? 24 : 0);
        ASSERT_EQ(text(v), text(ymd(y, 3, 1, 12))) << y;
        zr_date_add_days(&v, -1);
        ASSERT_EQ(text(v), text(ymd(y, 2, leap ? 29 : 28, 12))) << y;
    }
}

// Day, month and month-difference arithmetic run on from -1-12-31 to
// 1-01-01 (there is no year 0); the range ends where the check's does.
TEST_F(Date, ArithmeticRunsOnAcrossYearOneAndEndsWithTheRange) {
    zr_date_t v = ymd(-1, 12, 31, 23, 59, 59);
    zr_date_add_field(&v, ZR_DT_SECOND, 1);
    EXPECT_EQ(text(v), "1-01-01 00:00:00");
    // One day back from 1-01-01 00:00 is -1-12-31 00:00, and the half day takes it to noon on the
    // 30th.
    zr_date_add_days(&v, -1.5);
    EXPECT_EQ(text(v), "-1-12-30 12:00:00");
    // Years count on from 1 straight to -1: 24 months before 1-03 is -2-03, and the 25th gives
    // -2-02. 29 February of -1 plus 12 months is cut to the 28th, because year 1 is not leap.
    struct {
        int y, m, d;
        int64_t n;
        const char* expect;
    } const months[] = {
        {-1, 12, 15, 1, "1-01-15 00:00:00"},   {1, 1, 31, -1, "-1-12-31 00:00:00"},
        {-1, 6, 1, 12, "1-06-01 00:00:00"},    {-1, 2, 29, 12, "1-02-28 00:00:00"},
        {1, 3, 1, -25, "-2-02-01 00:00:00"},   {-4713, 1, 31, 1, "-4713-02-29 00:00:00"},
    };
    for (const auto& c : months) {
        zr_date_t w = ymd(c.y, c.m, c.d);
        zr_date_add_month(&w, c.n, false);
        EXPECT_EQ(text(w), c.expect) << c.y << "-" << c.m << "-" << c.d << " " << c.n;
    }
    const zr_date_t jan_ad = ymd(1, 1, 1), dec_bc = ymd(-1, 12, 1), jun_bc = ymd(-1, 6, 15), jun_ad = ymd(1, 6, 15);
    // December to January counts as one month although the year number jumps by 2; in days it is
    // the 31 of December.
    EXPECT_EQ(zr_date_months_between(&jan_ad, &dec_bc), 1.0);
    EXPECT_EQ(zr_date_months_between(&jun_ad, &jun_bc), 12.0);
    EXPECT_EQ(zr_date_diff_days(&jan_ad, &dec_bc), 31.0);

    // A refused step must leave the date as it was, so v is read again after both failures.
    v = ymd(-4713, 1, 1);
    EXPECT_EQ(raised([&] { zr_date_add_days(&v, -1); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { zr_date_add_month(&v, -1, false); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(text(v), "-4713-01-01 00:00:00");
    EXPECT_EQ(raised([&] { ymd(-4714, 12, 31); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
}

TEST_F(Date, AddDaysRefusesHugeAndNotANumber) {
    zr_date_t v = ymd(2000, 1, 1);
    // NaN, infinity and 1e300 have to be caught while still a double, as converting them to an
    // integer is undefined. 4e6 converts well, but 2451545 + 4000000 lies past the last day,
    // 5373484.
    for (double days : {1e300, -1e300, double{NAN}, double{INFINITY}, 4e6})
        EXPECT_EQ(raised([&] { zr_date_add_days(&v, days); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT) << days;
    EXPECT_EQ(raised([&] { zr_date_add_field(&v, ZR_DT_SECOND, INT64_MAX); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    // INT64_MIN has no positive counterpart, so code that negated the month count would overflow
    // here.
    EXPECT_EQ(raised([&] { zr_date_add_month(&v, INT64_MIN, false); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(text(v), "2000-01-01 00:00:00");
    v = ymd(9999, 12, 31, 12);
    // Noon plus 18 hours is 06:00 on the next day, so even a part of a day can leave the range;
    // the carry from the time of day has to count in the check.
    EXPECT_EQ(raised([&] { zr_date_add_days(&v, 0.75); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(text(v), "9999-12-31 12:00:00");
}

TEST_F(Date, FieldArithmeticCarries) {
    zr_date_t v = ymd(2024, 12, 31, 23, 30);
    zr_date_add_field(&v, ZR_DT_SECOND, 3600);
    EXPECT_EQ(text(v), "2025-01-01 00:30:00");
    v = ymd(2000, 1, 1);
    zr_date_add_field(&v, ZR_DT_SECOND, -1);
    EXPECT_EQ(text(v), "1999-12-31 23:59:59");
    v = ymd(2000, 1, 1, 12);
    // One day and 12 hours: noon plus 12 hours carries into a further day, which gives the 3rd and
    // not the 2nd.
    zr_date_add_days(&v, 1.5);
    EXPECT_EQ(text(v), "2000-01-03 00:00:00");
    v = ymd(2000, 3, 1, 6);
    zr_date_add_days(&v, -0.25);
    EXPECT_EQ(text(v), "2000-03-01 00:00:00");
    // 24 hours before 1 March is 29 February, as 2000 is leap, and the 25th hour reaches 23:00 on
    // the 28th.
    zr_date_add_field(&v, ZR_DT_HOUR, -25);
    EXPECT_EQ(text(v), "2000-02-28 23:00:00");
}

// The last day of a month moves to the last day of the target month, even with strict, so 30 April
// gives 31 May. A day the target month lacks is cut to its last day without strict and raises with
// it; 31 January plus 1 therefore fails in strict mode although it is a month end.
TEST_F(Date, AddMonthsAtMonthEnds) {
    struct {
        int y, m, d;
        // A negative count borrows years: January 2000 less 13 months is December 1998.
        int64_t n;
        bool strict;
        const char* expect;  // nullptr: ERROR_DT_INVALID_DATE
    } const cases[] = {
        {2023, 1, 31, 1, false, "2023-02-28 00:00:00"}, {2024, 1, 31, 1, false, "2024-02-29 00:00:00"},
        {2024, 1, 31, 1, true, nullptr},                {2024, 4, 30, 1, true, "2024-05-31 00:00:00"},
        {2024, 4, 30, 1, false, "2024-05-31 00:00:00"}, {2023, 1, 30, 1, true, nullptr},
        {2023, 1, 30, 1, false, "2023-02-28 00:00:00"}, {2000, 1, 15, -1, true, "1999-12-15 00:00:00"},
        {2000, 1, 15, -13, true, "1998-12-15 00:00:00"}, {2000, 2, 29, 12, false, "2001-02-28 00:00:00"},
        {2000, 12, 15, 1, true, "2001-01-15 00:00:00"},
    };
    for (const auto& c : cases) {
        zr_date_t v = ymd(c.y, c.m, c.d);
        const int32_t code = raised([&] { zr_date_add_month(&v, c.n, c.strict); });
        if (c.expect == nullptr) {
            EXPECT_EQ(code, ERROR_DT_INVALID_DATE) << c.y << "-" << c.m << "-" << c.d << " " << c.n;
            EXPECT_EQ(text(v), text(ymd(c.y, c.m, c.d)));  // left as it was
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(text(v), c.expect);
        }
    }
}

TEST_F(Date, MonthsBetween) {
    // Two month ends are whole months apart whatever their day numbers, so no fraction is left for
    // 31 against 28.
    const zr_date_t mar31 = ymd(2023, 3, 31), feb28 = ymd(2023, 2, 28);
    EXPECT_EQ(zr_date_months_between(&mar31, &feb28), 1.0);
    const zr_date_t mar15 = ymd(2024, 3, 15), jan15 = ymd(2024, 1, 15);
    EXPECT_EQ(zr_date_months_between(&mar15, &jan15), 2.0);
    EXPECT_EQ(zr_date_months_between(&jan15, &mar15), -2.0);
    // The rest is counted in days over 31, although February 2024 has 29, and includes the time:
    // from 15 February to 16 March 12:00 is 1 month and 1.5 days.
    const zr_date_t a = ymd(2024, 3, 16, 12), b = ymd(2024, 2, 15);
    EXPECT_DOUBLE_EQ(zr_date_months_between(&a, &b), 1 + 1.5 / 31);
}

TEST_F(Date, IntervalsMoveDates) {
    zr_itv_ytm_t ytm;
    zr_itv_ytm_from_str(&ytm, "+01-01", 0, ZR_ITV_YEAR_TO_MONTH, 9);
    zr_date_t v = ymd(2023, 1, 31);
    // 13 months after 31 January 2023 would be 31 February 2024: the checked form raises, and the
    // nocheck form below cuts it to the 29th.
    EXPECT_EQ(raised([&] { zr_date_add_ytm(&v, &ytm); }), ERROR_DT_INVALID_DATE);
    v = ymd(2023, 1, 31);
    zr_date_add_ytm_nocheck(&v, &ytm);
    EXPECT_EQ(text(v), "2024-02-29 00:00:00");
    // 29 February is a month end here, so going back gives the month end 31 January and not the
    // 29th.
    zr_date_sub_ytm(&v, &ytm);
    EXPECT_EQ(text(v), "2023-01-31 00:00:00");
    zr_itv_dts_t dts;
    // The .9 second is dropped in both directions: adding gives 01:00:00 sharp, and subtracting
    // borrows nothing, so the date returns to midnight.
    zr_itv_dts_from_str(&dts, "+1 01:00:00.9", 0, ZR_ITV_DAY_TO_SECOND, 9, 9);
    zr_date_add_dts(&v, &dts);
    EXPECT_EQ(text(v), "2023-02-01 01:00:00");
    zr_date_sub_dts(&v, &dts);
    EXPECT_EQ(text(v), "2023-01-31 00:00:00");
}

TEST_F(Date, TimeFieldsAndBytes) {
    zr_time_t t{};
    zr_time_from_hmsn(&t, 13, 45, 30, 500000000);
    // Hour, minute, second and a zero byte, then the nanoseconds with the high byte first: 29 *
    // 16777216 + 205 * 65536 + 101 * 256 is 500000000.
    const uint8_t expect[] = {13, 45, 30, 0, 29, 205, 101, 0};
    EXPECT_EQ(std::memcmp(t.bytes, expect, 8), 0);
    EXPECT_EQ(zr_time_get_field(&t, ZR_DT_NSEC), 500000000);
    EXPECT_EQ(raised([&] { zr_time_get_field(&t, ZR_DT_DAY); }), ERROR_DT_INVALID_UNIT);
    // A full second of nanoseconds is refused, not carried into the seconds.
    EXPECT_EQ(raised([&] { zr_time_from_hmsn(&t, 1, 2, 3, 1000000000); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    zr_time_t u{};
    // One nanosecond more changes just the last byte, so the comparison has to reach all eight.
    zr_time_from_hmsn(&u, 13, 45, 30, 500000001);
    EXPECT_EQ(zr_time_cmp(&t, &u), -1);
}

TEST_F(Date, TimeTRoundTripsInLocalTime) {
    zr_date_t v{};
    zr_date_from_time_t_wday(86400 * 3, &v);  // a Sunday in every zone west of +21h
    // The local zone decides which date v holds, so no fixed text is expected; the value must come
    // back equal after the trip through time_t.
    const time_t back = zr_date_to_time_t(&v);
    zr_date_t again{};
    zr_date_from_time_t(back, &again);
    EXPECT_EQ(zr_date_cmp(&v, &again), 0);
    EXPECT_LE(v.bytes[7], 6);
}

// Every row: the date builds, gives Python's Julian day, its weekday is the
// day number modulo 7 (0 = Monday) and the day number reads back to it.
TEST_F(Date, CalendarSweepMatchesPythonDatetime) {
    for (int32_t i = 0; i < date_fixture_count; ++i) {
        // Packed as year * 10000 + month * 100 + day: 20240229 gives 2024, 2 and 29.
        const int32_t packed = date_fixture_ymd[i];
        const zr_date_t v = ymd(packed / 10000, packed / 100 % 100, packed % 100);
        const int32_t day = zr_date_get_julian_day(&v);
        ASSERT_EQ(day, date_fixture_julian_day[i]) << packed;
        // Day number 0 is a Monday; for 2000-01-01, 2451545 % 7 is 5, a Saturday.
        ASSERT_EQ(day % 7, date_fixture_weekday[i]) << packed;
        zr_date_t back = ymd(2000, 1, 1);
        zr_date_from_julian_day(&back, day);
        ASSERT_EQ(zr_date_cmp(&back, &v), 0) << packed;
    }
}

}  // namespace
