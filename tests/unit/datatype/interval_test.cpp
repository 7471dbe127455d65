// Intervals: byte forms, the thirteen qualifiers, parse errors, carries and
// one sign after arithmetic, printing and buffer cuts, precision checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "datatype/interval.h"
#include "number_test_util.h"

namespace {

using number_test::num;
using number_test::raised;
using Interval = number_test::NumberTest;

// Parses interval text into two value types, years with months and days with seconds, and checks
// their stored bytes, their fields, the printed form or the code raised. The helpers ytm and dts
// parse with leading precision 9, and the two text_of overloads print the result, so most
// arithmetic is checked as text with one sign in front. Bytes are compared through the hex string
// built here, which puts a blank before each byte but the first. The arithmetic functions change
// their first argument, so the order of calls within a test matters.
std::string hex_of(const uint8_t* b, size_t n) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, i ? " %02x" : "%02x", b[i]);
        out += two;
    }
    return out;
}

// The leading precision 9 accepts up to nine digits of years, so these cases are not stopped by
// the precision check, which has a test of its own.
zr_itv_ytm_t ytm(const char* text, int qualifier = ZR_ITV_YEAR_TO_MONTH) {
    zr_itv_ytm_t v;
    zr_itv_ytm_from_str(&v, text, 0, qualifier, 9);
    return v;
}

// Here fprec is the number of fraction digits kept; a shorter precision rounds while parsing,
// before the value reaches the caller.
zr_itv_dts_t dts(const char* text, int qualifier = ZR_ITV_DAY_TO_SECOND, int fprec = 9) {
    zr_itv_dts_t v;
    zr_itv_dts_from_str(&v, text, 0, qualifier, 9, fprec);
    return v;
}

// The 64 bytes are ample: at full precision the text has a sign, nine digits, a blank, eight
// characters of time, a point and nine digits, 29 in all. The cut report can therefore be ignored
// here.
std::string text_of(const zr_itv_dts_t& v, int lead = 9, int frac = 9) {
    char buf[64];
    zr_itv_dts_to_str(&v, buf, lead, frac, sizeof buf);
    return buf;
}

std::string text_of(const zr_itv_ytm_t& v, int lead = 9) {
    char buf[64];
    zr_itv_ytm_to_str(&v, buf, lead, sizeof buf);
    return buf;
}

TEST_F(Interval, YearToMonthBytesAndText) {
    const zr_itv_ytm_t plus = ytm("+05-03");
    // The year is stored as four bytes, high byte first, with 0x40000000 added, and the month as
    // one byte with 11 added: 3 + 11 = 14 is 0e.
    EXPECT_EQ(hex_of(plus.bytes, 5), "40 00 00 05 0e");
    const zr_itv_ytm_t minus = ytm("-05-03");
    // For a negative interval both fields are negative: 0x40000000 - 5 is 3ffffffb, and -3 + 11 =
    // 8. The offsets keep the stored numbers positive, so they order as the values do.
    EXPECT_EQ(hex_of(minus.bytes, 5), "3f ff ff fb 08");
    EXPECT_EQ(text_of(plus, 2), "+05-03");
    EXPECT_EQ(text_of(minus, 2), "-05-03");
    EXPECT_EQ(text_of(plus), "+000000005-03");
    EXPECT_EQ(text_of(ytm("0-07"), 0), "+0-07");  // precision 0 still prints a digit
    zr_itv_ytm_t zero;
    zr_itv_ytm_init(&zero);
    EXPECT_EQ(hex_of(zero.bytes, 5), "40 00 00 00 0b");
    EXPECT_EQ(zr_itv_ytm_cmp(&minus, &plus), -1);
    EXPECT_EQ(zr_itv_ytm_cmp(&minus, &zero), -1);
    // A null pointer sorts before a real interval, even a zero one, and two nulls are equal.
    EXPECT_EQ(zr_itv_ytm_cmp(nullptr, &zero), -1);
    EXPECT_EQ(zr_itv_ytm_cmp(nullptr, nullptr), 0);
}

TEST_F(Interval, DayToSecondBytesAndText) {
    const zr_itv_dts_t v = dts("  +3 04:05:06.5");
    EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_DAY), 3);
    // The second field holds the whole time of day and not just the last part: 4 * 3600 + 5 * 60 +
    // 6 = 14706.
    EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_SECOND), 14706);
    EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_NSEC), 500000000);
    EXPECT_EQ(text_of(v), "+000000003 04:05:06.500000000");
    // With no fraction digits the point disappears too.
    EXPECT_EQ(text_of(v, 9, 0), "+000000003 04:05:06");
    EXPECT_EQ(text_of(dts("-3 04:05:06.5"), 2, 3), "-03 04:05:06.500");
    EXPECT_EQ(text_of(dts("0 04:05:06"), 0, 0), "+0 04:05:06");
    // The day is 0 here and cannot carry a sign, so the printer has to take it from the seconds or
    // nanoseconds.
    EXPECT_EQ(text_of(dts("-0 04:05:06.5"), 0, 1), "-0 04:05:06.5");
    zr_itv_dts_t zero;
    zr_itv_dts_from_str(&zero, "0 0:0:0", 0, ZR_ITV_DAY_TO_SECOND, 9, 9);
    // Days, seconds and nanoseconds each take four bytes with the same 0x40000000 offset, which is
    // why zero is not stored as zero bytes.
    EXPECT_EQ(hex_of(zero.bytes, 12), "40 00 00 00 40 00 00 00 40 00 00 00");
    const zr_itv_dts_t minus_day = dts("-1", ZR_ITV_DAY), plus_day = dts("1", ZR_ITV_DAY);
    EXPECT_EQ(zr_itv_dts_cmp(&minus_day, &plus_day), -1);
    EXPECT_EQ(zr_itv_dts_cmp(&plus_day, nullptr), 1);
}

struct QualifierCase {
    int qualifier;
    const char* text;
    const char* printed;  // day to second at precisions 9 and 3, or year to month
};

TEST_F(Interval, EveryQualifierParses) {
    // A lone MONTH may exceed 11 and is carried into years: 14 is 1 year 2 months, and -25 is
    // minus 2 years 1 month.
    const QualifierCase ytm_cases[] = {
        {ZR_ITV_YEAR_TO_MONTH, "1-2", "+000000001-02"},
        {ZR_ITV_YEAR, "-7", "-000000007-00"},
        {ZR_ITV_MONTH, "14", "+000000001-02"},
        {ZR_ITV_MONTH, "-25", "-000000002-01"},
    };
    for (const auto& c : ytm_cases) EXPECT_EQ(text_of(ytm(c.text, c.qualifier)), c.printed) << c.text;
    // The first field of a qualifier may exceed its usual range and is carried upward: 49 hours
    // are 2 days 1 hour, 1441 minutes are 1 day 1 minute, and 61:01 in minutes and seconds is
    // 01:01:01. The sign covers the whole value, so -25:30 is minus 1 day, 1 hour and 30 minutes.
    const QualifierCase dts_cases[] = {
        {ZR_ITV_DAY, "12", "+000000012 00:00:00.000"},
        {ZR_ITV_DAY_TO_HOUR, "1 23", "+000000001 23:00:00.000"},
        {ZR_ITV_DAY_TO_MINUTE, "1 2:3", "+000000001 02:03:00.000"},
        {ZR_ITV_DAY_TO_SECOND, "1 2:3:4.25", "+000000001 02:03:04.250"},
        {ZR_ITV_HOUR, "49", "+000000002 01:00:00.000"},
        {ZR_ITV_HOUR_TO_MINUTE, "-25:30", "-000000001 01:30:00.000"},
        {ZR_ITV_HOUR_TO_SECOND, "1:2:3.456", "+000000000 01:02:03.456"},
        {ZR_ITV_MINUTE, "1441", "+000000001 00:01:00.000"},
        {ZR_ITV_MINUTE_TO_SECOND, "61:01", "+000000000 01:01:01.000"},
        {ZR_ITV_SECOND, "86401.5", "+000000001 00:00:01.500"},
        {ZR_ITV_SECOND, "-0.5", "-000000000 00:00:00.500"},
    };
    for (const auto& c : dts_cases) {
        char buf[64];
        const zr_itv_dts_t v = dts(c.text, c.qualifier);
        zr_itv_dts_to_str(&v, buf, 9, 3, sizeof buf);
        EXPECT_STREQ(buf, c.printed) << c.text;
    }
}

// The flag day_to_second selects which of the two parsers gets the text, which also allows a
// qualifier of the wrong family to be tried.
struct ErrorCase {
    bool day_to_second;
    int qualifier;
    const char* text;
    int32_t code;
};

TEST_F(Interval, ParseErrors) {
    // This string is 238 characters long, more than the parsers' working copy takes. It must live
    // as long as the table, which keeps only a pointer to its characters.
    const std::string long_text = "1 " + std::string(230, '0') + ":00:00";
    // Fields after the first keep to their ranges: months 0 to 11, hours to 23, minutes and
    // seconds to 59. Text that stops early, a wrong separator and trailing text are told apart by
    // code, and the two parsers differ on trailing text. Nine fraction digits are read, so a tenth
    // counts as text after the end.
    const ErrorCase cases[] = {
        {false, ZR_ITV_YEAR_TO_MONTH, "1-12", ERROR_ITV_INVALID_MONTH_RANGE},
        {false, ZR_ITV_YEAR_TO_MONTH, "+05-03 x", ERROR_DT_FMT_ENDS_BEFORE_CONVERT},
        {false, ZR_ITV_YEAR_TO_MONTH, "5", ERROR_DT_INPUT_STR_ENDS_BEFORE_CONVERT},
        {false, ZR_ITV_YEAR_TO_MONTH, "5:03", ERROR_ITV_INVALID_INPUT_STR},
        {false, ZR_ITV_YEAR_TO_MONTH, "   ", ERROR_ITV_INVALID_INPUT_STR},
        {false, ZR_ITV_YEAR_TO_MONTH, "x-1", ERROR_ITV_INVALID_INPUT_STR},
        {false, ZR_ITV_DAY_TO_SECOND, "1 00:00:00", ERROR_ITV_INVALID_FMT},
        {true, ZR_ITV_DAY_TO_SECOND, "3 04:05", ERROR_DT_INPUT_STR_ENDS_BEFORE_CONVERT},
        {true, ZR_ITV_DAY_TO_SECOND, "3 24:00:00", ERROR_ITV_INVALID_HOUR_RANGE},
        {true, ZR_ITV_DAY_TO_SECOND, "3 04:60:00", ERROR_ITV_INVALID_MINUTE_RANGE},
        {true, ZR_ITV_DAY_TO_SECOND, "3 04:05:60", ERROR_ITV_INVALID_SECOND_RANGE},
        {true, ZR_ITV_DAY_TO_SECOND, "3 04:05:06 x", ERROR_ITV_INVALID_INPUT_STR},
        {true, ZR_ITV_DAY_TO_SECOND, "3 04:05:06.1234567891", ERROR_DT_FMT_ENDS_BEFORE_CONVERT},
        {true, ZR_ITV_DAY_TO_SECOND, "3-04:05:06", ERROR_ITV_INVALID_INPUT_STR},
        {true, ZR_ITV_DAY_TO_SECOND, long_text.c_str(), ERROR_ITV_INVALID_INPUT_STR},
        {true, ZR_ITV_DAY, "", ERROR_ITV_INVALID_INPUT_STR},
    };
    // Both parsers report through raised, so the two branches end in one comparison, and the
    // failing text is printed with it.
    for (const auto& c : cases) {
        int32_t code;
        if (c.day_to_second) {
            zr_itv_dts_t v;
            code = raised([&] { zr_itv_dts_from_str(&v, c.text, 0, c.qualifier, 9, 9); });
        } else {
            zr_itv_ytm_t v;
            code = raised([&] { zr_itv_ytm_from_str(&v, c.text, 0, c.qualifier, 9); });
        }
        EXPECT_EQ(code, c.code) << c.text;
    }
    // Text that ends with the seconds, or with a bare point, is complete.
    EXPECT_EQ(text_of(dts("3 04:05:06")), "+000000003 04:05:06.000000000");
    EXPECT_EQ(text_of(dts("3 04:05:06.")), "+000000003 04:05:06.000000000");
    // A NUL inside the given length is blank, and what follows it is checked.
    zr_itv_ytm_t y;
    // The length 6 takes in the NUL and the x behind it, so the x is found although a C string
    // would end before it.
    EXPECT_EQ(raised([&] { zr_itv_ytm_from_str(&y, "5-03\0x", 6, 0, 9); }), ERROR_DT_FMT_ENDS_BEFORE_CONVERT);
    EXPECT_EQ(raised([&] { zr_itv_ytm_from_str(&y, "5-03\0 ", 6, 0, 9); }), 0);
    // A length shorter than the text ends it.
    zr_itv_dts_t v;
    // Twelve characters end right after .5, so the word behind it is not seen by the check for
    // trailing text.
    zr_itv_dts_from_str(&v, "3 04:05:06.5 trailing", 12, ZR_ITV_DAY_TO_SECOND, 9, 9);
    EXPECT_EQ(text_of(v), "+000000003 04:05:06.500000000");
}

TEST_F(Interval, LeadingPrecisionIsCheckedOnTheMagnitude) {
    zr_itv_ytm_t y;
    // The limit is on digits and not on the signed value: 123 is too wide for precision 2 with
    // either sign, while -12 fits because the minus is not counted.
    EXPECT_EQ(raised([&] { zr_itv_ytm_from_str(&y, "-123-01", 0, 0, 2); }), ERROR_ITV_EXCEEDS_PRECISION);
    EXPECT_EQ(raised([&] { zr_itv_ytm_from_str(&y, "123-01", 0, 0, 2); }), ERROR_ITV_EXCEEDS_PRECISION);
    EXPECT_EQ(raised([&] { zr_itv_ytm_from_str(&y, "-12-01", 0, 0, 2); }), 0);
    zr_itv_dts_t d;
    EXPECT_EQ(raised([&] { zr_itv_dts_from_str(&d, "-100 0:0:0", 0, 6, 2, 9); }), ERROR_ITV_EXCEEDS_PRECISION);
    // Precision 9 is the most that is accepted for the leading field; 10 and a negative fraction
    // precision are refused before they can be applied.
    EXPECT_EQ(raised([&] { zr_itv_dts_from_str(&d, "1 0:0:0", 0, 6, 10, 9); }), ERROR_ITV_INVALID_PREC_INPUT);
    EXPECT_EQ(raised([&] { zr_itv_dts_from_str(&d, "1 0:0:0", 0, 6, 9, -1); }), ERROR_ITV_INVALID_PREC_INPUT);
}

TEST_F(Interval, FractionRoundsToItsPrecision) {
    const zr_itv_dts_t cut = dts("0 0:0:0.1234", 6, 2);
    EXPECT_EQ(zr_itv_dts_get_field(&cut, ZR_ITV_FIELD_NSEC), 120000000);
    // At two digits .995 rounds up to 1.00, so the nanoseconds become 0 and the second field takes
    // the carry.
    const zr_itv_dts_t carried = dts("0 0:0:0.995", 6, 2);
    EXPECT_EQ(zr_itv_dts_get_field(&carried, ZR_ITV_FIELD_SECOND), 1);
    EXPECT_EQ(zr_itv_dts_get_field(&carried, ZR_ITV_FIELD_NSEC), 0);
    const zr_itv_dts_t negative = dts("-0 0:0:0.995", 6, 2);
    EXPECT_EQ(zr_itv_dts_get_field(&negative, ZR_ITV_FIELD_NSEC), -990000000);  // cut toward zero
    // The second argument is the number of low digits to clear: 2 turns 1234 into 1200. A half
    // goes up, 1250 to 1300, and for negatives toward zero, -1250 to -1200, which is why -0.995
    // above becomes -0.99.
    EXPECT_EQ(zr_itv_round_digits(1234, 2), 1200);
    EXPECT_EQ(zr_itv_round_digits(1250, 2), 1300);
    EXPECT_EQ(zr_itv_round_digits(-1250, 2), -1200);
    EXPECT_EQ(zr_itv_round_digits(7, 0), 7);
}

TEST_F(Interval, ArithmeticKeepsOneSign) {
    zr_itv_dts_t v = dts("1", ZR_ITV_DAY);
    // Taking a second from one day must borrow from the day: 86400 - 1 leaves day 0 and second
    // 86399, not day 1 with second -1.
    zr_itv_dts_add_sec(&v, -1);
    EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_DAY), 0);
    EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_SECOND), 86399);
    zr_itv_dts_t day = dts("1", ZR_ITV_DAY);
    const zr_itv_dts_t half = dts("0.5", ZR_ITV_SECOND);
    zr_itv_dts_sub(&day, &half);
    EXPECT_EQ(text_of(day), "+000000000 23:59:59.500000000");
    zr_itv_dts_t w = dts("0.5", ZR_ITV_SECOND);
    // 0.5 s less 1.5 s is -1 s; the nanoseconds pass zero and the whole value turns negative.
    zr_itv_dts_add_nsec(&w, -1.5e9);
    EXPECT_EQ(text_of(w), "-000000000 00:00:01.000000000");
    zr_itv_dts_t x = dts("23:59:59.9", ZR_ITV_HOUR_TO_SECOND);
    // The last tenth of a second carries through the seconds into the day, since 23:59:59.9 + 0.1
    // s is exactly 24 hours.
    zr_itv_dts_add_nsec(&x, 1e8);
    EXPECT_EQ(text_of(x), "+000000001 00:00:00.000000000");
    zr_itv_dts_t sum = dts("1 12:00:00");
    const zr_itv_dts_t other = dts("-2 13:00:00.25");
    // 36 hours less 61 hours and a quarter second is -25:00:00.25, printed as minus 1 day
    // 01:00:00.25.
    zr_itv_dts_add(&sum, &other);
    EXPECT_EQ(text_of(sum), "-000000001 01:00:00.250000000");
    // The value climbs from -25:00:00.25 to -23:00:00.25, falls to -23:30:00.25, and with one more
    // day crosses zero to 00:29:59.75.
    zr_itv_dts_add_hour(&sum, 2);
    zr_itv_dts_add_min(&sum, -30);
    zr_itv_dts_add_day(&sum, 1);
    EXPECT_EQ(text_of(sum), "+000000000 00:29:59.750000000");

    zr_itv_ytm_t y = ytm("1-06");
    // 18 months less 20 is -2. The year is then 0, so the minus printed comes from the month.
    zr_itv_ytm_add_month(&y, -20);
    EXPECT_EQ(text_of(y), "-000000000-02");
    zr_itv_ytm_add_year(&y, 1);
    EXPECT_EQ(text_of(y), "+000000000-10");
    const zr_itv_ytm_t b = ytm("2-03");
    // 10 months less 27 is -17, which is minus 1 year 5 months; adding the same interval back
    // restores 10.
    zr_itv_ytm_sub(&y, &b);
    EXPECT_EQ(text_of(y), "-000000001-05");
    zr_itv_ytm_add(&y, &b);
    EXPECT_EQ(zr_itv_ytm_get_total_month(&y), 10);
    zr_itv_ytm_mul(&y, 2.5);
    EXPECT_EQ(zr_itv_ytm_get_total_month(&y), 25);
    // 25 / -2 is -12.5, and the result is cut toward zero to -12.
    zr_itv_ytm_div(&y, -2);
    EXPECT_EQ(zr_itv_ytm_get_total_month(&y), -12);
    EXPECT_EQ(raised([&] { zr_itv_ytm_div(&y, 0.0); }), ERROR_ITV_DIVIDE_BY_ZERO);
    EXPECT_EQ(raised([&] { zr_itv_ytm_mul(&y, 1e300); }), ERROR_ITV_EXCEEDS_PRECISION);
    // A NaN compares false with any limit, so a plain test for too large would let it through; it
    // must end in the same code as an overflow.
    EXPECT_EQ(raised([&] { zr_itv_ytm_mul(&y, __builtin_nan("")); }), ERROR_ITV_EXCEEDS_PRECISION);
}

TEST_F(Interval, TotalsAndRanges) {
    zr_itv_dts_t v = dts("0", ZR_ITV_DAY);
    zr_itv_dts_set_total_sec(&v, 86400.0);
    EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_DAY), 1);
    EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_SECOND), 0);
    // The fraction of a second is dropped toward zero, so the total comes back as -90061, which is
    // minus 1 day 01:01:01.
    zr_itv_dts_set_total_sec(&v, -90061.7);
    EXPECT_EQ(zr_itv_dts_get_total_sec(&v), -90061);
    EXPECT_EQ(raised([&] { zr_itv_dts_set_total_sec(&v, 1e20); }), ERROR_ITV_INVALID_DAY_RANGE);
    EXPECT_EQ(raised([&] { zr_itv_dts_set_total_sec(&v, __builtin_nan("")); }), ERROR_ITV_INVALID_DAY_RANGE);
    EXPECT_EQ(raised([&] { zr_itv_dts_add_nsec(&v, 1e300); }), ERROR_ITV_INVALID_DAY_RANGE);
    zr_itv_dts_t big = dts("999999999", ZR_ITV_DAY);
    // The sum 1999999998 still fits in 32 bits, so the refusal comes from the range of days and
    // not from an overflow of the integer.
    EXPECT_EQ(raised([&] { zr_itv_dts_add_day(&big, 999999999); }), ERROR_ITV_INVALID_DAY_RANGE);
    zr_itv_ytm_t y;
    // Thirteen months below zero split into -1 year and -1 month; both fields take the sign.
    zr_itv_ytm_set_total_month(&y, -13);
    EXPECT_EQ(zr_itv_ytm_get_field(&y, ZR_ITV_FIELD_YEAR), -1);
    EXPECT_EQ(zr_itv_ytm_get_field(&y, ZR_ITV_FIELD_MONTH), -1);
    uint8_t field[4];
    // The stored form of -1 is 0x40000000 - 1, and decoding takes the same offset off again.
    zr_itv_encode_int(-1, field);
    EXPECT_EQ(hex_of(field, 4), "3f ff ff ff");
    EXPECT_EQ(zr_itv_decode_int(field), -1);
}

TEST_F(Interval, MultiplyAndDivideByNumber) {
    zr_itv_dts_t v = dts("1 00:00:01.5");
    const number_t three = num("3");
    // One day and 1.5 s are 86401.5 s, and a third of that is 28800.5 s, or 08:00:00.5; the day
    // has to be broken down into seconds first.
    zr_itv_dts_div(&v, &three);
    EXPECT_EQ(text_of(v), "+000000000 08:00:00.500000000");
    const number_t factor = num("-2.5");
    // 28800.5 * -2.5 = -72001.25 s, which is minus 20:00:01.25, so the factor's sign passes to the
    // whole interval.
    zr_itv_dts_mul(&v, &factor);
    EXPECT_EQ(text_of(v), "-000000000 20:00:01.250000000");
    // The nanoseconds are cut, not rounded: 2/3 s is .666666666.
    zr_itv_dts_t two = dts("0 00:00:02");
    zr_itv_dts_div(&two, &three);
    EXPECT_EQ(text_of(two), "+000000000 00:00:00.666666666");
    EXPECT_EQ(raised([&] { zr_itv_dts_div(&v, &NUMBER_ZERO); }), ERROR_ITV_DIVIDE_BY_ZERO);
    // The product has far more days than nine digits can hold, so it ends in the day range code.
    const number_t huge = num("1e20");
    EXPECT_EQ(raised([&] { zr_itv_dts_mul(&v, &huge); }), ERROR_ITV_INVALID_DAY_RANGE);
}

TEST_F(Interval, TextHelpersReadNineDigitsAndCopyWithinTheWorkingSize) {
    int32_t v = -1;
    // The reader stops after nine digits, the most that surely fit in 32 bits, and returns how
    // many it took, so the caller can see that a digit is left.
    EXPECT_EQ(zr_itv_parse_digits("1234567890", &v), 9);
    EXPECT_EQ(v, 123456789);
    // A count of 0 means that no digit stood at the start; this is how the caller notices it,
    // since nothing is raised.
    EXPECT_EQ(zr_itv_parse_digits("x1", &v), 0);
    EXPECT_EQ(zr_itv_parse_digits("07:", &v), 2);
    EXPECT_EQ(v, 7);
    char dst[4];
    // Leading blanks and tabs are dropped before the size is checked, so three characters and the
    // NUL just fill the four bytes.
    EXPECT_EQ(zr_itv_copy_trimmed(dst, sizeof dst, " \t1-2", 5), 3);
    EXPECT_STREQ(dst, "1-2");
    EXPECT_EQ(zr_itv_copy_trimmed(dst, sizeof dst, "  1-23", 6), -1);  // no room for the NUL
    EXPECT_EQ(zr_itv_copy_trimmed(dst, sizeof dst, " \n ", 3), 0);
    // The parsers' working copy holds 223 characters after the leading blanks.
    const std::string fits = "  1-2" + std::string(220, ' ');
    const zr_itv_ytm_t parsed = ytm(fits.c_str());
    // One year and two months are 14. The text after the two leading blanks is 3 + 220 = 223
    // characters, exactly the most that is taken.
    EXPECT_EQ(zr_itv_ytm_get_total_month(&parsed), 14);
    const std::string too_long = fits + " ";
    zr_itv_ytm_t y;
    // One more blank makes 224, and the text is refused although the extra character means
    // nothing.
    EXPECT_EQ(raised([&] { zr_itv_ytm_from_str(&y, too_long.c_str(), 0, ZR_ITV_YEAR_TO_MONTH, 9); }),
              ERROR_ITV_INVALID_INPUT_STR);
}

TEST_F(Interval, TrimFractionByValue) {
    // The nanoseconds are a number and not a string of digits: 5000 is .000005 s, so three digits
    // leave 0 and six digits keep it. Negative values are cut toward zero, and nothing is rounded
    // up, as 999999999 at precision 0 shows.
    const struct {
        int32_t ns;
        int precision;
        int32_t trimmed;
    } cases[] = {
        {123456789, 3, 123000000}, {5000, 3, 0},        {5000, 6, 5000},  {-123456789, 2, -120000000},
        {999999999, 0, 0},         {120, 9, 120},       {1, 8, 0},
    };
    for (const auto& c : cases) {
        zr_itv_dts_t v = dts("0", ZR_ITV_DAY);
        // Setting the field directly gets around the rounding done while parsing, so only the trim
        // itself is measured.
        zr_itv_dts_set_field(&v, ZR_ITV_FIELD_NSEC, c.ns);
        zr_itv_dts_trim_fsec(&v, c.precision);
        EXPECT_EQ(zr_itv_dts_get_field(&v, ZR_ITV_FIELD_NSEC), c.trimmed) << c.ns << " at " << c.precision;
    }
    zr_itv_dts_t v = dts("0", ZR_ITV_DAY);
    EXPECT_EQ(raised([&] { zr_itv_dts_trim_fsec(&v, 10); }), ERROR_DT_INVALID_FSEC_PREC_SPECIFIED);
}

TEST_F(Interval, PrintingCutsToTheBuffer) {
    const zr_itv_dts_t v = dts("+3 04:05:06.5");
    char buf[16];
    // The fill makes a write past the given size visible: the printer is told 10 bytes, and byte
    // 10 must still be x afterwards.
    std::memset(buf, 'x', sizeof buf);
    // Ten bytes leave nine characters and the NUL, so only the sign and eight digits of the day
    // remain, and 1 reports the cut.
    EXPECT_EQ(zr_itv_dts_to_str(&v, buf, 9, 9, 10), 1);
    EXPECT_STREQ(buf, "+00000000");
    EXPECT_EQ(buf[10], 'x');
    const zr_itv_ytm_t y = ytm("+05-03");
    // The text has six characters and needs seven bytes with the NUL. Seven is therefore no cut,
    // and six loses the last digit.
    EXPECT_EQ(zr_itv_ytm_to_str(&y, buf, 2, 7), 0);
    EXPECT_STREQ(buf, "+05-03");
    EXPECT_EQ(zr_itv_ytm_to_str(&y, buf, 2, 6), 1);
    EXPECT_STREQ(buf, "+05-0");
    // Precisions outside 0 to 9 raise instead of being clipped, for the leading field and for the
    // fraction alike.
    EXPECT_EQ(raised([&] { zr_itv_ytm_to_str(&y, buf, 10, sizeof buf); }), ERROR_ITV_INVALID_PREC_INPUT);
    EXPECT_EQ(raised([&] { zr_itv_dts_to_str(&v, buf, 9, 10, sizeof buf); }), ERROR_ITV_INVALID_PREC_INPUT);
    EXPECT_EQ(raised([&] { zr_itv_dts_to_str(&v, buf, -1, 9, sizeof buf); }), ERROR_ITV_INVALID_PREC_INPUT);
}

}  // namespace
