// TIMESTAMP kinds: bytes and fields, nanosecond carries, interval
// differences (one sign), the fraction cut, seconds and NUMBER round trips
// (before 1582 too), and the zoned kinds across Seoul's 1988 changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "datatype/timestamp.h"
#include "datetime_test_util.h"
#include "number_test_util.h"

namespace {

using number_test::raised;
using datetime_test::zone;
using Timestamp = number_test::NumberTest;

// Exercises the timestamp kinds by building values from fields, doing arithmetic or conversions on
// them and comparing the result as text. ts() supplies the inputs, with time parts defaulting to
// zero, and the text() overloads turn timestamps and both interval kinds into strings that show
// sign, carries and all nine fraction digits. The zoned tests go further: they copy the stored UTC
// bytes out and read them as a plain timestamp. Several tests also check that a call that raises
// leaves its target as it was.
zr_timestamp_t ts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ns = 0) {
    zr_timestamp_t v;
    zr_timestamp_from_fields(&v, y, mo, d, h, mi, s, ns);
    return v;
}

// The year is spread over two offset bytes and the nanoseconds over four, so those go through the
// field getter; the parts from month to second are one plain byte each.
std::string text(const zr_timestamp_t& v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d.%09d", zr_timestamp_get_field(&v, ZR_DT_YEAR),
                  v.bytes[2], v.bytes[3], v.bytes[4], v.bytes[5], v.bytes[6],
                  zr_timestamp_get_field(&v, ZR_DT_NSEC));
    return buf;
}

// Two year digits are asked for, hence "+00-03" for three months.
std::string text(const zr_itv_ytm_t& v) {
    char buf[32];
    zr_itv_ytm_to_str(&v, buf, 2, sizeof buf);
    return buf;
}

std::string text(const zr_itv_dts_t& v) {
    char buf[48];
    zr_itv_dts_to_str(&v, buf, 9, 9, sizeof buf);
    return buf;
}

TEST_F(Timestamp, BytesAndFields) {
    // Century and year of century are each stored plus 100, so 2024 gives 120 and 124. The last
    // four bytes are the nanoseconds, high byte first: 29 205 101 0 is 0x1DCD6500, or 500000000.
    const zr_timestamp_t v = ts(2024, 2, 29, 13, 45, 30, 500000000);
    const uint8_t expect[] = {120, 124, 2, 29, 13, 45, 30, 0, 29, 205, 101, 0};
    EXPECT_EQ(std::memcmp(v.bytes, expect, sizeof expect), 0);
    // Field codes are single bits, from 1 for the year to 64 for nanoseconds, so 0 and 128 below
    // name no field.
    const int codes[] = {64, 32, 16, 8, 4, 2, 1};
    const int32_t values[] = {500000000, 30, 45, 13, 29, 2, 2024};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(zr_timestamp_get_field(&v, codes[i]), values[i]) << codes[i];
    zr_timestamp_t w = v;
    EXPECT_EQ(raised([&] { zr_timestamp_get_field(&v, 128); }), ERROR_DT_INVALID_UNIT);
    EXPECT_EQ(raised([&] { zr_timestamp_set_field(&w, 0, 1, true, true); }), ERROR_DT_INVALID_UNIT);
    EXPECT_EQ(raised([&] { zr_timestamp_set_field(&w, ZR_DT_DAY, 30, true, true); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    zr_date_t d;
    zr_date_from_timestamp(&d, &v);
    // A date is the timestamp's first 8 bytes, without the fraction.
    EXPECT_EQ(std::memcmp(d.bytes, expect, 8), 0);
    const zr_timestamp_t later = ts(2024, 2, 29, 13, 45, 30, 500000001);
    EXPECT_EQ(zr_timestamp_cmp(&v, &later), -1);
}

// The steps build on one another, as v carries over from each to the next. The second addition
// meets a held count of 999999999, and the sum 3000000000 exceeds a signed 32-bit integer; it is
// three seconds, which takes 23:59:59 to 00:00:02.
TEST_F(Timestamp, NanosecondsCarry) {
    zr_timestamp_t v = ts(2000, 1, 1);
    zr_timestamp_add_nsec(&v, -1);
    EXPECT_EQ(text(v), "1999-12-31 23:59:59.999999999");
    zr_timestamp_add_nsec(&v, 2000000001);  // beyond 32 bits with the count it holds
    EXPECT_EQ(text(v), "2000-01-01 00:00:02.000000000");
    zr_timestamp_t last = ts(9999, 12, 31, 23, 59, 59, 999999999);
    EXPECT_EQ(raised([&] { zr_timestamp_add_nsec(&last, 1); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(text(last), "9999-12-31 23:59:59.999999999");
    zr_timestamp_add_nsec(&v, INT64_MAX);  // 292 years in nanoseconds
    EXPECT_EQ(text(v), "2292-04-10 23:47:18.854775807");
    zr_timestamp_add_nsec(&v, -INT64_MAX);
    zr_itv_dts_t dts;
    // The minus covers the whole interval, so adding it takes away one day and 2.5 seconds, not
    // one day less 2.5 seconds.
    zr_itv_dts_from_str(&dts, "-1 00:00:02.5", 0, ZR_ITV_DAY_TO_SECOND, 9, 9);
    zr_timestamp_add_dts(&v, &dts);
    EXPECT_EQ(text(v), "1999-12-30 23:59:59.500000000");
    zr_timestamp_sub_dts(&v, &dts);
    EXPECT_EQ(text(v), "2000-01-01 00:00:02.000000000");
}

// The result is rounded to whole months, with 15 days of difference enough for one more. That goes
// by the day numbers: March 16 00:00 less January 1 12:00 is only 14.5 days past two months, yet
// gives 3. Rounding may carry into the year: 11 months and 19 days become 12 months, written
// "+01-00". Swapping the operands gives the same size with the other sign.
TEST_F(Timestamp, YearToMonthDifferences) {
    struct {
        zr_timestamp_t a, b;
        const char* expect;
    } const cases[] = {
        {ts(2024, 3, 20), ts(2024, 1, 1), "+00-03"},
        {ts(2024, 1, 1), ts(2024, 3, 20), "-00-03"},
        {ts(2024, 3, 16), ts(2024, 1, 1), "+00-03"},          // 15 days count as a month
        {ts(2024, 3, 15, 12), ts(2024, 1, 1), "+00-02"},
        {ts(2024, 3, 15, 0), ts(2024, 1, 1, 12), "+00-02"},   // an earlier time: a day more, over 15
        {ts(2024, 3, 16, 0), ts(2024, 1, 1, 12), "+00-03"},
        {ts(2024, 12, 20), ts(2024, 1, 1), "+01-00"},
        {ts(2024, 1, 1), ts(2024, 12, 20), "-01-00"},  // twelve months, negated, in one sign
        {ts(2024, 3, 2), ts(2024, 1, 30), "+00-01"},
    };
    for (const auto& c : cases) {
        zr_itv_ytm_t v;
        zr_timestamp_diff_ytm(&v, &c.a, &c.b);
        EXPECT_EQ(text(v), c.expect) << text(c.a) << " - " << text(c.b);
    }
}

TEST_F(Timestamp, DayToSecondDifferencesHaveOneSign) {
    const zr_timestamp_t a = ts(2000, 1, 2), b = ts(2000, 1, 1, 0, 0, 0, 500000000);
    zr_itv_dts_t v;
    zr_timestamp_diff_dts(&v, &a, &b);
    EXPECT_EQ(text(v), "+000000000 23:59:59.500000000");
    zr_timestamp_diff_dts(&v, &b, &a);
    EXPECT_EQ(text(v), "-000000000 23:59:59.500000000");
    // The calendar jumps from October 4 to October 15, 1582, so noon on the 4th is just 12 hours
    // before the 15th begins.
    const zr_timestamp_t c = ts(1582, 10, 15), d = ts(1582, 10, 4, 12);
    zr_timestamp_diff_dts(&v, &c, &d);
    EXPECT_EQ(text(v), "+000000000 12:00:00.000000000");
}

// Digits are cut, never rounded, and leading zeros of the fraction count: 40000000 is .040000000,
// so one digit leaves 0 and two digits keep it all. Precision runs from 0 to 9.
TEST_F(Timestamp, FractionCutByItsNineDigits) {
    struct {
        int32_t nsec;
        int precision;
        int32_t expect;
    } const cases[] = {{123456789, 3, 123000000}, {123456789, 0, 0}, {40000000, 1, 0},
                       {40000000, 2, 40000000},   {999999999, 8, 999999990}, {5, 9, 5}};
    for (const auto& c : cases) {
        zr_timestamp_t v = ts(2000, 1, 1, 0, 0, 0, c.nsec);
        zr_timestamp_trim_fsec(&v, c.precision);
        EXPECT_EQ(zr_timestamp_get_field(&v, ZR_DT_NSEC), c.expect) << c.nsec << " " << c.precision;
    }
    zr_timestamp_t v = ts(2000, 1, 1);
    EXPECT_EQ(raised([&] { zr_timestamp_trim_fsec(&v, 10); }), ERROR_DT_INVALID_FRACTION_FMT);
    EXPECT_EQ(raised([&] { zr_timestamp_trim_fsec(&v, -1); }), ERROR_DT_INVALID_FRACTION_FMT);
}

TEST_F(Timestamp, SecondsRoundTripBeforeTheReformToo) {
    // February 29 in 1000 exists only under the Julian rule, since 1000 is not divisible by 400.
    // There is no year 0, so -5 counts as -4 for the leap rule. The fractions are halves, which a
    // double holds exactly.
    const zr_timestamp_t cases[] = {ts(2024, 2, 29, 13, 45, 30, 500000000), ts(1582, 10, 4, 23, 59, 59),
                                    ts(1000, 2, 29, 12), ts(-4712, 1, 1), ts(-4713, 1, 1), ts(-5, 2, 29, 6),
                                    ts(-1, 12, 31, 23, 59, 59),
                                    ts(1, 1, 1), ts(9999, 12, 31, 23, 59, 59, 500000000)};
    for (const auto& c : cases) {
        zr_timestamp_t back;
        zr_timestamp_from_seconds(zr_timestamp_to_seconds(&c), &back);
        EXPECT_EQ(text(back), text(c));
        number_t n;
        zr_timestamp_to_number(&c, &n);
        zr_timestamp_from_number(&n, &back);
        EXPECT_EQ(text(back), text(c));
    }
    // Nine fraction digits go through NUMBER only. Seconds for the year 1500 are near 2e11, where
    // neighbouring doubles lie about 30 microseconds apart.
    const zr_timestamp_t precise = ts(1500, 6, 1, 1, 2, 3, 123456789);
    number_t n;
    zr_timestamp_to_number(&precise, &n);
    zr_timestamp_t back;
    zr_timestamp_from_number(&n, &back);
    EXPECT_EQ(text(back), text(precise));
}

TEST_F(Timestamp, SecondsOutsideTheDaysRaise) {
    // The second before year 1 is the last of -1-12-31: the days run on.
    const zr_timestamp_t first_ad = ts(1, 1, 1);
    zr_timestamp_t v = ts(2000, 1, 1);
    zr_timestamp_from_seconds(zr_timestamp_to_seconds(&first_ad) - 1, &v);
    EXPECT_EQ(text(v), "-1-12-31 23:59:59.000000000");
    v = ts(2000, 1, 1);
    // NaN makes every ordered comparison false, so it passes a check written as "below the minimum
    // or above the maximum". The last value is the first second after 9999-12-31.
    for (double s : {-1.0, double{NAN}, double{INFINITY}, 1e300, 5373485.0 * 86400})
        EXPECT_EQ(raised([&] { zr_timestamp_from_seconds(s, &v); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT) << s;
    number_t n;
    number_from_str_ctx(nullptr, &n, 0, "1E+30");
    EXPECT_EQ(raised([&] { zr_timestamp_from_number(&n, &v); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    // Dropping the fraction first would turn -0.5 into 0, a valid count, so the sign has to be
    // tested on the whole value.
    number_from_str_ctx(nullptr, &n, 0, "-0.5");
    EXPECT_EQ(raised([&] { zr_timestamp_from_number(&n, &v); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(text(v), "2000-01-01 00:00:00.000000000");
}

// The value holds 12 bytes of UTC followed by its zone. On October 9, 1988, 02:30 occurs twice in
// Seoul; with no abbreviation given, the standard time at +9 is taken, which is 17:30 UTC the day
// before.
TEST_F(Timestamp, WithTimeZoneAcrossSeoulsChanges) {
    const timezone_t seoul = zone("Asia/Seoul");
    zr_ts_tz_t v;
    zr_ts_tz_from_fields(&v, 1988, 10, 9, 2, 30, 0, 7, &seoul);
    zr_timestamp_t utc;
    std::memcpy(utc.bytes, v.bytes, 12);
    EXPECT_EQ(text(utc), "1988-10-08 17:30:00.000000007");
    EXPECT_EQ(timezone_get_field(reinterpret_cast<const timezone_t*>(v.bytes + 12), 0), 9);
    zr_timestamp_t local;
    zr_timestamp_from_ts_tz(&local, &v);
    EXPECT_EQ(text(local), "1988-10-09 02:30:00.000000007");
    const zr_ts_tz_t before = v;
    // Clocks skip this 02:30 on May 8, 1988; the raise must leave the earlier value whole, zone
    // included.
    EXPECT_EQ(raised([&] { zr_ts_tz_from_fields(&v, 1988, 5, 8, 2, 30, 0, 0, &seoul); }),
              ERROR_DT_INVALID_DST_PERIOD);
    EXPECT_EQ(std::memcmp(v.bytes, before.bytes, sizeof v.bytes), 0);
    zr_ts_tz_from_fields(&v, 1988, 4, 10, 12, 0, 0, 0, &seoul);
    zr_itv_ytm_t two_months;
    zr_itv_ytm_from_str(&two_months, "+00-02", 0, ZR_ITV_YEAR_TO_MONTH, 9);
    // Months are added to the stored UTC: April 10 12:00 at +9 is 03:00 UTC, and June 10 03:00 UTC
    // reads 13:00 at +10. The zone's offset field has to be refreshed along with it.
    zr_ts_tz_add_ytm(&v, &two_months);
    zr_timestamp_from_ts_tz(&local, &v);
    EXPECT_EQ(text(local), "1988-06-10 13:00:00.000000000");  // now in daylight time
    EXPECT_EQ(timezone_get_field(reinterpret_cast<const timezone_t*>(v.bytes + 12), 0), 10);
}

// Only UTC is stored: 08:00 at +09:00 is 23:00 the day before. The reader supplies the zone, and
// at -03:30 that gives 19:30. The time taken without a zone therefore has the UTC hour, 23.
TEST_F(Timestamp, LocalTimeZoneReadsInTheSessionZone) {
    const timezone_t plus9 = zone("+09:00"), minus330 = zone("-03:30");
    zr_ts_ltz_t v;
    zr_ts_ltz_from_fields(&v, 2024, 1, 1, 8, 0, 0, 0, &plus9);
    zr_timestamp_t local;
    zr_timestamp_from_ts_ltz(&local, &v, &minus330);
    EXPECT_EQ(text(local), "2023-12-31 19:30:00.000000000");
    zr_time_t t;
    zr_time_from_ts_ltz(&t, &v);
    EXPECT_EQ(zr_time_get_field(&t, ZR_DT_HOUR), 23);
    zr_ts_tz_t z;
    zr_ts_tz_from_ts_ltz(&z, &v, &minus330);
    zr_date_t d;
    zr_date_from_ts_tz(&d, &z);
    EXPECT_EQ(d.bytes[3], 31);
    EXPECT_DOUBLE_EQ(zr_ts_ltz_to_seconds(&v, &minus330), zr_timestamp_to_seconds(&local));
}

}  // namespace
