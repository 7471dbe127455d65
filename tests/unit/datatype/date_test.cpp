// DATE and TIME: byte forms, the calendar around 1582 and at both ends, leap
// rules, year 0 refused, field and month arithmetic, months between, and a
// sweep of 1583..9999 against Python's datetime (the generated fixture).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/zr_err_codes.h"
#include "datatype/datetime.h"
#include "datetime_test_util.h"
#include "generated/date_fixture.h"
#include "number_test_util.h"

namespace {

using number_test::raised;
using datetime_test::text;
using datetime_test::ymd;
using Date = number_test::NumberTest;

TEST_F(Date, YearBytesKeepTheYearsSignAndOrder) {
    struct {
        int year;
        uint8_t b0, b1;
    } const cases[] = {{2024, 120, 124}, {1, 100, 101}, {-1, 100, 99}, {-4712, 53, 88}, {-9999, 1, 1},
                       {9999, 199, 199}};
    for (const auto& c : cases) {
        const zr_date_t v = ymd(c.year, 1, 1);
        EXPECT_EQ(v.bytes[0], c.b0) << c.year;
        EXPECT_EQ(v.bytes[1], c.b1) << c.year;
        EXPECT_EQ(zr_date_get_field(&v, ZR_DT_YEAR), c.year);
    }
    const zr_date_t a = ymd(-1, 12, 31), b = ymd(1, 1, 1), c = ymd(-100, 6, 1);
    EXPECT_EQ(zr_date_cmp(&c, &a), -1);
    EXPECT_EQ(zr_date_cmp(&a, &b), -1);
    EXPECT_EQ(zr_date_cmp(nullptr, &a), -1);
    EXPECT_EQ(zr_date_cmp(nullptr, nullptr), 0);
}

TEST_F(Date, FieldChecksRaiseOutOfRange) {
    zr_date_t v = ymd(2000, 1, 1);
    EXPECT_EQ(raised([&] { zr_date_set_field(&v, ZR_DT_YEAR, 0, true, false); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { zr_date_set_field(&v, ZR_DT_YEAR, -9999, true, false); }), 0);
    EXPECT_EQ(raised([&] { ymd(2023, 2, 29); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { ymd(2024, 13, 1); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { ymd(2024, 1, 1, 24); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { zr_date_get_field(&v, ZR_DT_NSEC); }), ERROR_DT_INVALID_UNIT);
    EXPECT_EQ(raised([&] { zr_date_add_field(&v, ZR_DT_MONTH, 1); }), ERROR_DT_INVALID_UNIT);
}

TEST_F(Date, LeapRulesOfBothCalendars) {
    struct {
        int year;
        int feb;
    } const cases[] = {{1900, 28}, {2000, 29}, {1500, 29}, {1582, 28}, {1600, 29}, {-45, 29},
                       {-46, 28}, {-9, 29}, {-4, 28}, {-48, 28}};
    for (const auto& c : cases) {
        zr_date_t last{};
        const zr_date_t v = ymd(c.year, 2, 1);
        zr_date_last_day(&v, &last);
        EXPECT_EQ(last.bytes[3], c.feb) << c.year;
    }
}

TEST_F(Date, JulianDaysAroundTheReformAndAtBothEnds) {
    struct {
        int y, m, d;
        int32_t day;
    } const cases[] = {{1582, 10, 4, 2299160}, {1582, 10, 15, 2299161}, {1582, 10, 10, 2299161},
                       {-4712, 1, 1, 0},       {9999, 12, 31, 5373484}, {2000, 1, 1, 2451545},
                       {1, 1, 1, 1721424}};
    for (const auto& c : cases) {
        const zr_date_t v = ymd(c.y, c.m, c.d);
        EXPECT_EQ(zr_date_get_julian_day(&v), c.day) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(text(ymd(1582, 10, 10)), "1582-10-15 00:00:00");
    zr_date_t v = ymd(2000, 1, 1, 12);
    zr_date_from_julian_day(&v, 2299160);
    EXPECT_EQ(text(v), "1582-10-04 12:00:00");
    zr_date_from_julian_day(&v, 0);
    EXPECT_EQ(text(v), "-4712-01-01 12:00:00");
    EXPECT_EQ(raised([&] { zr_date_from_julian_day(&v, 5373485); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { zr_date_from_julian_day(&v, -1); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
}

// The day-number formulas count the year before 1 as their year 0; those days
// have no DATE, so reading them back raises instead of writing year 0.
TEST_F(Date, DaysOfTheFormulasYearZeroRaise) {
    const zr_date_t last_bc = ymd(-1, 12, 31), first_ad = ymd(1, 1, 1);
    const int32_t bc = zr_date_get_julian_day(&last_bc), ad = zr_date_get_julian_day(&first_ad);
    ASSERT_GT(ad - bc, 1);
    zr_date_t v = first_ad;
    for (int32_t day = bc + 1; day < ad; ++day)
        EXPECT_EQ(raised([&] { zr_date_from_julian_day(&v, day); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    zr_date_from_julian_day(&v, bc);
    EXPECT_EQ(text(v), "-1-12-31 00:00:00");
    v = first_ad;
    EXPECT_EQ(raised([&] { zr_date_add_days(&v, -1); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(text(v), "1-01-01 00:00:00");
    v = ymd(-1, 6, 1);
    EXPECT_EQ(raised([&] { zr_date_add_month(&v, 12, false); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
}

TEST_F(Date, AddDaysRefusesHugeAndNotANumber) {
    zr_date_t v = ymd(2000, 1, 1);
    for (double days : {1e300, -1e300, double{NAN}, double{INFINITY}, 4e6})
        EXPECT_EQ(raised([&] { zr_date_add_days(&v, days); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT) << days;
    EXPECT_EQ(raised([&] { zr_date_add_field(&v, ZR_DT_SECOND, INT64_MAX); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([&] { zr_date_add_month(&v, INT64_MIN, false); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(text(v), "2000-01-01 00:00:00");
    v = ymd(9999, 12, 31, 12);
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
    zr_date_add_days(&v, 1.5);
    EXPECT_EQ(text(v), "2000-01-03 00:00:00");
    v = ymd(2000, 3, 1, 6);
    zr_date_add_days(&v, -0.25);
    EXPECT_EQ(text(v), "2000-03-01 00:00:00");
    zr_date_add_field(&v, ZR_DT_HOUR, -25);
    EXPECT_EQ(text(v), "2000-02-28 23:00:00");
}

TEST_F(Date, AddMonthsAtMonthEnds) {
    struct {
        int y, m, d;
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
    const zr_date_t mar31 = ymd(2023, 3, 31), feb28 = ymd(2023, 2, 28);
    EXPECT_EQ(zr_date_months_between(&mar31, &feb28), 1.0);
    const zr_date_t mar15 = ymd(2024, 3, 15), jan15 = ymd(2024, 1, 15);
    EXPECT_EQ(zr_date_months_between(&mar15, &jan15), 2.0);
    EXPECT_EQ(zr_date_months_between(&jan15, &mar15), -2.0);
    const zr_date_t a = ymd(2024, 3, 16, 12), b = ymd(2024, 2, 15);
    EXPECT_DOUBLE_EQ(zr_date_months_between(&a, &b), 1 + 1.5 / 31);
}

TEST_F(Date, IntervalsMoveDates) {
    zr_itv_ytm_t ytm;
    zr_itv_ytm_from_str(&ytm, "+01-01", 0, ZR_ITV_YEAR_TO_MONTH, 9);
    zr_date_t v = ymd(2023, 1, 31);
    EXPECT_EQ(raised([&] { zr_date_add_ytm(&v, &ytm); }), ERROR_DT_INVALID_DATE);
    v = ymd(2023, 1, 31);
    zr_date_add_ytm_nocheck(&v, &ytm);
    EXPECT_EQ(text(v), "2024-02-29 00:00:00");
    zr_date_sub_ytm(&v, &ytm);
    EXPECT_EQ(text(v), "2023-01-31 00:00:00");
    zr_itv_dts_t dts;
    zr_itv_dts_from_str(&dts, "+1 01:00:00.9", 0, ZR_ITV_DAY_TO_SECOND, 9, 9);
    zr_date_add_dts(&v, &dts);
    EXPECT_EQ(text(v), "2023-02-01 01:00:00");
    zr_date_sub_dts(&v, &dts);
    EXPECT_EQ(text(v), "2023-01-31 00:00:00");
}

TEST_F(Date, TimeFieldsAndBytes) {
    zr_time_t t{};
    zr_time_from_hmsn(&t, 13, 45, 30, 500000000);
    const uint8_t expect[] = {13, 45, 30, 0, 29, 205, 101, 0};
    EXPECT_EQ(std::memcmp(t.bytes, expect, 8), 0);
    EXPECT_EQ(zr_time_get_field(&t, ZR_DT_NSEC), 500000000);
    EXPECT_EQ(raised([&] { zr_time_get_field(&t, ZR_DT_DAY); }), ERROR_DT_INVALID_UNIT);
    EXPECT_EQ(raised([&] { zr_time_from_hmsn(&t, 1, 2, 3, 1000000000); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    zr_time_t u{};
    zr_time_from_hmsn(&u, 13, 45, 30, 500000001);
    EXPECT_EQ(zr_time_cmp(&t, &u), -1);
}

TEST_F(Date, TimeTRoundTripsInLocalTime) {
    zr_date_t v{};
    zr_date_from_time_t_wday(86400 * 3, &v);  // a Sunday in every zone west of +21h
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
        const int32_t packed = date_fixture_ymd[i];
        const zr_date_t v = ymd(packed / 10000, packed / 100 % 100, packed % 100);
        const int32_t day = zr_date_get_julian_day(&v);
        ASSERT_EQ(day, date_fixture_julian_day[i]) << packed;
        ASSERT_EQ(day % 7, date_fixture_weekday[i]) << packed;
        zr_date_t back = ymd(2000, 1, 1);
        zr_date_from_julian_day(&back, day);
        ASSERT_EQ(zr_date_cmp(&back, &v), 0) << packed;
    }
}

}  // namespace
