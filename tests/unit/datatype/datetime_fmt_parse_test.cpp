// Reading text through format models: the gateway's timestamp model, years
// of YY and RR, AM/PM with 12, DDD, J, FX, omitted time elements, names,
// trailing text, the length limits of the input, and zone offsets both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "datatype/datetime_text.h"
#include "datetime_test_util.h"
#include "fmt_test_util.h"

namespace {

using datetime_test::text;
using datetime_test::ymd;
using fmt_test::Model;
using fmt_test::parse_date;
using number_test::raised;
using Parse = fmt_test::FmtTest;

// Feeds text and a format model to the DATE, TIME, TIMESTAMP and zoned readers, then checks either
// the fields of the value or the code of the raise. Plain dates and timestamps go through a model
// compiled for reading by parse_date or parse_ts, while the calls ending in _fmt take the model as
// text. A lambda passed to raised turns a failing read into its error code, so one test can go on
// to the next case. The message helper looks at the top of the session's error stack, so it
// belongs directly after the raise it describes.
constexpr const char* kGatewayModel = "YYYY/MM/DD HH24:MI:SSXFF";

// Compiles the model for this one call with the parse flag set and frees it on return; the result
// is a plain value that outlives it. The length 0 passed to the reader stands for text that ends
// at its NUL, which is how these cases are read in full.
zr_timestamp_t parse_ts(const char* s, const char* model, int32_t prec) {
    Model m(model, DT_FMT_TYPE_TIMESTAMP, 1, fmt_test::kMswin949);
    zr_timestamp_t ts{};
    zr_timestamp_from_str(&ts, s, 0, m.get(), prec);
    return ts;
}

TEST_F(Parse, GatewayModelReadsOracleTimestampText) {
    const zr_timestamp_t ts = parse_ts("2024/02/29 13:45:30.123456789", kGatewayModel, 9);
    EXPECT_EQ(zr_timestamp_get_field(&ts, ZR_DT_YEAR), 2024);
    EXPECT_EQ(zr_timestamp_get_field(&ts, ZR_DT_DAY), 29);
    EXPECT_EQ(zr_timestamp_get_field(&ts, ZR_DT_HOUR), 13);
    EXPECT_EQ(zr_timestamp_get_field(&ts, ZR_DT_NSEC), 123456789);
    // The digits after the point are a fraction and not a count of nanoseconds: a lone 5 becomes
    // 500000000.
    const zr_timestamp_t half = parse_ts("2024/02/29 13:05:09.5", kGatewayModel, 9);
    EXPECT_EQ(zr_timestamp_get_field(&half, ZR_DT_NSEC), 500000000);
    // 2023 is not a leap year, so day 29 of February is refused although 29 is a valid day number
    // by itself.
    EXPECT_EQ(raised([] { parse_ts("2023/02/29 13:45:30.123456789", kGatewayModel, 9); }),
              ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    // The message has to quote the day that was refused, so this line depends on the raise just
    // above still being on top of the error stack.
    EXPECT_NE(message().find("'29'"), std::string::npos) << message();
    // Without a zone element the fraction cannot be left out.
    EXPECT_EQ(raised([] { parse_ts("2024/02/29 13:05:09", kGatewayModel, 9); }), ERROR_DT_FMT_ENDS_BEFORE_CONVERT);
    zr_timestamp_t v{};
    zr_timestamp_from_str_fmt(&v, "2024-01-02 03:04:05.6", 0, "YYYY-MM-DD HH24:MI:SS.FF", 0, 9);
    EXPECT_EQ(zr_timestamp_get_field(&v, ZR_DT_NSEC), 600000000);
}

TEST_F(Parse, TwoDigitYearsFollowTheirCentury) {
    // RR splits at 50: 49 gives 2049 and 50 gives 1950. The shorter Y forms fill the missing
    // digits from the year 2000, so 7 becomes 2007 and 123 becomes 2123. Four digits under YY or
    // RR are taken as the full year, and two digits under RRRR follow the RR rule, so 87 is 1987.
    // The S in SYYYY admits the minus sign.
    struct {
        const char* in;
        const char* model;
        const char* out;
    } const cases[] = {
        {"49-01-02", "RR-MM-DD", "2049-01-02 00:00:00"}, {"50-01-02", "RR-MM-DD", "1950-01-02 00:00:00"},
        {"24-01-02", "YY-MM-DD", "2024-01-02 00:00:00"}, {"2024-01-02", "YY-MM-DD", "2024-01-02 00:00:00"},
        {"1987-01-02", "RR-MM-DD", "1987-01-02 00:00:00"}, {"87-01-02", "RRRR-MM-DD", "1987-01-02 00:00:00"},
        {"7-01-02", "Y-MM-DD", "2007-01-02 00:00:00"}, {"123-01-02", "YYY-MM-DD", "2123-01-02 00:00:00"},
        {"-0044-01-02", "SYYYY-MM-DD", "-44-01-02 00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(parse_date(c.in, c.model)), c.out) << c.in << " " << c.model;
}

TEST_F(Parse, HoursWithMeridiansAndSecondsOfDay) {
    // The meridian in the text decides and not the one in the model: 12 PM read with HH AM is hour
    // 12, and 12 AM read with HH PM is hour 0. PM may come before its hour, so the two can be
    // combined only once both are read. For 1 P.M. the result is 1 + 12 = 13.
    struct {
        const char* in;
        const char* model;
        int hour;
    } const cases[] = {
        {"12 PM", "HH AM", 12}, {"PM 12", "AM HH", 12}, {"12 AM", "HH PM", 0}, {"AM 12", "PM HH12", 0},
        {"1 P.M.", "HH A.M.", 13}, {"11 am", "HH am", 11},
    };
    for (const auto& c : cases) {
        const zr_date_t d = parse_date(c.in, c.model);
        // Byte 4 of a DATE holds the hour as it is, without an offset, so it compares directly
        // with the expected number.
        EXPECT_EQ(d.bytes[4], c.hour) << c.in;
    }
    // 3723 seconds are 1 * 3600 + 2 * 60 + 3, hence 01:02:03; four digits are enough for the
    // five-letter element.
    EXPECT_EQ(text(parse_date("2024-03-04 3723", "YYYY-MM-DD SSSSS")), "2024-03-04 01:02:03");
    // Each of these three values lies just past the top of its range: 12 for HH, 23 for HH24 and
    // 86399, the last second of a day, for SSSSS.
    EXPECT_EQ(raised([] { parse_date("13 PM", "HH AM"); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([] { parse_date("24", "HH24"); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
    EXPECT_EQ(raised([] { parse_date("86400", "SSSSS"); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
}

TEST_F(Parse, DayOfYearAndJulianDay) {
    // January has 31 days, so day 60 of a leap year is 31 + 29, the last day of February.
    EXPECT_EQ(text(parse_date("2024 060", "YYYY DDD")), "2024-02-29 00:00:00");
    // Day 366 exists only in a leap year, so the check needs the year and cannot be made on the
    // number alone.
    EXPECT_EQ(raised([] { parse_date("2023 366", "YYYY DDD"); }), ERROR_DT_INVALID_DT_INPUT);
    // Day 60 of 2024 already fixes the month as February and the day as 29. A month or day given
    // beside DDD must agree with it, and MM and DD report a conflict with separate codes.
    EXPECT_EQ(raised([] { parse_date("2024 060 03", "YYYY DDD MM"); }), ERROR_DT_MONTH_CONFLICT_WITH_DDD);
    EXPECT_EQ(raised([] { parse_date("2024 060 28", "YYYY DDD DD"); }), ERROR_DT_DAY_CONFLICT_WITH_DDD);
    EXPECT_EQ(raised([] { parse_date("2024 367", "YYYY DDD"); }), ERROR_DT_INVALID_DT_INPUT);
    EXPECT_EQ(text(parse_date("2451545", "J")), "2000-01-01 00:00:00");
    // Ten digits are read in 64 bits and refused by range, not wrapped.
    EXPECT_EQ(raised([] { parse_date("9999999999", "J"); }), ERROR_DT_OUT_OF_RANGE_DT_INPUT);
}

TEST_F(Parse, NamesOfTheDateLanguage) {
    // Month names match without regard to letter case. The cases below also show MON taking the
    // full name, MM taking a name in place of digits, and RM taking lower-case Roman numerals.
    EXPECT_EQ(text(parse_date("04-mar-2024", "DD-MON-YYYY")), "2024-03-04 00:00:00");
    EXPECT_EQ(text(parse_date("04 MARCH 2024", "DD MON YYYY")), "2024-03-04 00:00:00");
    EXPECT_EQ(text(parse_date("04-Mar-2024", "DD-MM-YYYY")), "2024-03-04 00:00:00");
    EXPECT_EQ(text(parse_date("04 xii 2024", "DD RM YYYY")), "2024-12-04 00:00:00");
    // The BC element turns the year 44 read before it into -44, the same value that SYYYY reads
    // from a signed year.
    EXPECT_EQ(text(parse_date("44 BC 01 01", "YYYY BC MM DD")), "-44-01-01 00:00:00");
    // Language 1 goes into the compiled model before reading, because the names to match depend on
    // it.
    EXPECT_EQ(text(parse_date("2024 3월 4", "YYYY MON DD", 1)), "2024-03-04 00:00:00");
    EXPECT_EQ(raised([] { parse_date("04-Foo-2024", "DD-MON-YYYY"); }), ERROR_DT_INVALID_DT_INPUT);
    // FX asks for the name in the form the element spells, so the abbreviation MAR does not
    // satisfy MONTH.
    EXPECT_EQ(raised([] { parse_date("04-MAR-2024", "FXDD-MONTH-YYYY"); }), ERROR_DT_INVALID_DT_INPUT);
}

TEST_F(Parse, ExactFormAndOmittedParts) {
    // Under FX the number of digits has to match the element, so a month of one digit fails for
    // MM; a wrong separator, as on the next line, has a code of its own.
    EXPECT_EQ(raised([] { parse_date("2024-3-04", "FXYYYY-MM-DD"); }), ERROR_DT_NUMERIC_DIGITS_MISMATCH);
    EXPECT_EQ(raised([] { parse_date("2024/03-04", "FXYYYY-MM-DD"); }), ERROR_DT_PUNC_CHAR_MISMATCH);
    EXPECT_EQ(text(parse_date("2024-03-04", "FXYYYY-MM-DD")), "2024-03-04 00:00:00");
    // Text may stop before the time elements, which then count as midnight. A missing date element
    // is an error, as the next case shows with DD.
    EXPECT_EQ(text(parse_date("2024-03-04", "YYYY-MM-DD HH24:MI:SS")), "2024-03-04 00:00:00");
    EXPECT_EQ(raised([] { parse_date("2024-03", "YYYY-MM-DD"); }), ERROR_DT_ONLY_TIME_FMT_OMMITTED);
    EXPECT_EQ(text(parse_date("2024-03-04   ", "YYYY-MM-DD")), "2024-03-04 00:00:00");
    EXPECT_EQ(raised([] { parse_date("2024-03-04 x", "YYYY-MM-DD"); }), ERROR_DT_FMT_ENDS_BEFORE_CONVERT);
    // A signed year needs SYYYY; under YYYY the leading minus is not accepted.
    EXPECT_EQ(raised([] { parse_date("-2024-03-04", "YYYY-MM-DD"); }), ERROR_DT_INVALID_DT_INPUT);
    // DY can be written but not read, so the element itself is refused with its own code.
    EXPECT_EQ(raised([] { parse_date("2024", "DY"); }), ERROR_DT_NOT_INPUT_TOKEN);
}

TEST_F(Parse, InputBeyondTheReadLimitMustBeBlank) {
    std::string padded = "2024-03-04";
    // Ten characters of date and 190 blanks make 200, and this still reads as a plain date.
    padded.append(190, ' ');
    EXPECT_EQ(text(parse_date(padded.c_str(), "YYYY-MM-DD")), "2024-03-04 00:00:00");
    std::string tail = padded + "x";
    // The x is character 201. Its code differs from the one for a short text with an x after the
    // date, which tells the length check apart from the check for trailing text.
    EXPECT_EQ(raised([&] { parse_date(tail.c_str(), "YYYY-MM-DD"); }), ERROR_DT_INVALID_STR_LEN);
    zr_time_t t{};
    // Unlike the DATE and TIMESTAMP readers, the TIME reader does not take length 0 as text up to
    // the NUL; it wants the real length.
    EXPECT_EQ(raised([&] { zr_time_from_str_fmt(&t, "10:00", 0, "HH24:MI", 0, 0); }), ERROR_DT_INVALID_STR_LEN);
    // The length 11 covers the whole text: eight characters of time, the point and two digits.
    // With precision 2 the fraction .25 is kept in full.
    zr_time_from_str_fmt(&t, "10:07:08.25", 11, "HH24:MI:SSXFF", 0, 2);
    EXPECT_EQ(zr_time_get_field(&t, ZR_DT_NSEC), 250000000);
    // A date element in the model is refused for a TIME, even though the text itself fits the
    // model.
    EXPECT_EQ(raised([&] { zr_time_from_str_fmt(&t, "2024 10", 7, "YYYY HH24", 0, 0); }), ERROR_DT_NOT_TIME_TOKEN);
}

TEST_F(Parse, ZonedTextTakesItsZoneOrTheSessions) {
    const timezone_t seoul = datetime_test::zone("Asia/Seoul");
    zr_ts_tz_t v{};
    // The text names no zone, so the value takes the zone passed last, and the region name comes
    // back when it is written with TZR.
    zr_ts_tz_from_str_fmt(&v, "2024-03-04 09:00:00", 0, "YYYY-MM-DD HH24:MI:SS", 0, 0, &seoul);
    char buf[64];
    zr_ts_tz_to_str_fmt(&v, buf, sizeof buf, "YYYY-MM-DD HH24:MI TZR", 0, 0);
    EXPECT_STREQ(buf, "2024-03-04 09:00 Asia/Seoul");
    // An offset in the text wins over the session zone: 09:00 at +05:30 is 03:30 in UTC, while
    // Seoul would have given 00:00.
    zr_ts_tz_from_str_fmt(&v, "2024-03-04 09:00 +05:30", 0, "YYYY-MM-DD HH24:MI TZH:TZM", 0, 0, &seoul);
    zr_timestamp_t utc;
    // The first bytes of a zoned value are its timestamp in UTC, so copying them into a plain
    // timestamp lets the ordinary field getter read the instant.
    std::memcpy(utc.bytes, v.bytes, sizeof utc.bytes);
    EXPECT_EQ(zr_timestamp_get_field(&utc, ZR_DT_HOUR), 3);
    EXPECT_EQ(zr_timestamp_get_field(&utc, ZR_DT_MINUTE), 30);
    // The fraction may be left out of a model with a zone element.
    zr_ts_tz_from_str_fmt(&v, "2024-03-04 09:00:00 Asia/Seoul", 0, "YYYY-MM-DD HH24:MI:SS.FF TZR", 0, 6, &seoul);
    const timezone_t ny = datetime_test::zone("America/New_York");
    // New York's clocks went from 02:00 straight to 03:00 on that day, so 02:30 names no instant
    // and is refused rather than moved.
    EXPECT_EQ(raised([&] {
                  zr_ts_tz_from_str_fmt(&v, "2024-03-10 02:30", 0, "YYYY-MM-DD HH24:MI", 0, 0, &ny);
              }),
              ERROR_DT_INVALID_DST_PERIOD);
}

// An offset's sign belongs to the whole offset, also under an hour: read
// with TZH:TZM, each gives its instant in UTC and writes back as read; a
// region in such an offset (Monrovia's -0:44 of 1960) writes its sign too.
TEST_F(Parse, OffsetsUnderAnHourKeepTheirSignBothWays) {
    const timezone_t seoul = datetime_test::zone("Asia/Seoul");
    const char* const model = "YYYY-MM-DD HH24:MI TZH:TZM";
    // The expected UTC time is the local time minus the offset: 12:00 at -00:30 is 12:30. If the
    // sign were kept only on the hour, -00 would become 0 and the result would be 11:30, the
    // answer for +00:30.
    struct {
        const char* text;
        int utc_hour, utc_minute;
        const char* name;
    } const cases[] = {
        {"2000-01-01 12:00 -00:30", 12, 30, "-00:30"}, {"2000-01-01 12:00 -00:44", 12, 44, "-00:44"},
        {"2000-01-01 12:00 +00:30", 11, 30, "+00:30"}, {"2000-01-01 12:00 -01:00", 13, 0, "-01:00"},
    };
    for (const auto& c : cases) {
        zr_ts_tz_t v{};
        // Seoul is passed as the session zone but must not be used; a fallback to it would show as
        // hour 3.
        zr_ts_tz_from_str_fmt(&v, c.text, 0, model, 0, 0, &seoul);
        zr_timestamp_t utc;
        std::memcpy(utc.bytes, v.bytes, sizeof utc.bytes);
        EXPECT_EQ(zr_timestamp_get_field(&utc, ZR_DT_HOUR), c.utc_hour) << c.text;
        EXPECT_EQ(zr_timestamp_get_field(&utc, ZR_DT_MINUTE), c.utc_minute) << c.text;
        char buf[64];
        zr_ts_tz_to_str_fmt(&v, buf, sizeof buf, model, 0, 0);
        EXPECT_STREQ(buf, c.text);
        // For a value read with a bare offset, TZR writes that offset in place of a region name.
        zr_ts_tz_to_str_fmt(&v, buf, sizeof buf, "TZR", 0, 0);
        EXPECT_STREQ(buf, c.name);
    }
    const timezone_t monrovia = datetime_test::zone("Africa/Monrovia");
    zr_ts_tz_t v{};
    zr_ts_tz_from_str_fmt(&v, "1960-06-01 12:00", 0, "YYYY-MM-DD HH24:MI", 0, 0, &monrovia);
    char buf[64];
    zr_ts_tz_to_str_fmt(&v, buf, sizeof buf, model, 0, 0);
    EXPECT_STREQ(buf, "1960-06-01 12:00 -00:44");
    zr_timestamp_t utc;
    std::memcpy(utc.bytes, v.bytes, sizeof utc.bytes);
    // 12:00 plus the 44 minutes that Monrovia was behind UTC gives minute 44; a lost sign would
    // give 16.
    EXPECT_EQ(zr_timestamp_get_field(&utc, ZR_DT_MINUTE), 44);
}

TEST_F(Parse, CanonicalTimestampSyntax) {
    // This check answers 1 or 0 and does not raise. The time part may be missing and blanks may
    // follow, but a letter right after the seconds or in place of the time makes the text invalid.
    struct {
        const char* in;
        int ok;
    } const cases[] = {
        {"2024-03-04 10:11:12.123", 1}, {"2024-03-04", 1}, {"2024-03-04 10:11:12  ", 1},
        {"2024-03-04 10:11:12x", 0}, {"2024-03-04 aa", 0}, {"", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zr_timestamp_check_str(2, c.in, static_cast<int32_t>(std::strlen(c.in))), c.ok) << c.in;
    }
    // A null pointer counts as valid whatever length comes with it.
    EXPECT_EQ(zr_timestamp_check_str(2, nullptr, 5), 1);
}

}  // namespace
