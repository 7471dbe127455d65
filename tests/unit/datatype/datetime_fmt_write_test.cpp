// Writing through format models: numbers with TH and SP, spelled years,
// names in each letter case, FM, the 12-hour clock, X with FF, the cut
// report, and TRUNC/ROUND per unit.
#include <gtest/gtest.h>

#include <string>

#include "common/sys/zr_err_codes.h"
#include "datatype/datetime_text.h"
#include "datetime_test_util.h"
#include "fmt_test_util.h"

namespace {

using datetime_test::text;
using datetime_test::ymd;
using fmt_test::date_text;
using fmt_test::ts_text;
using number_test::raised;
using Write = fmt_test::FmtTest;

// Builds DATE and TIMESTAMP values from fields, writes them through models and compares the exact
// text, padding and letter case included. The helpers date_text and ts_text compile a model, set
// its language and also fail if the text was cut; tests of cutting therefore call the writers
// directly with small buffers. The default language is 1 in date_text and 0 in ts_text, so tests
// that depend on English names pass 0 explicitly. TRUNC, ROUND and next-day calls change the date
// they are given, so later checks see the changed value.
zr_timestamp_t ts(int y, int m, int d, int h, int mi, int s, int ns) {
    zr_timestamp_t v;
    zr_timestamp_from_fields(&v, y, m, d, h, mi, s, ns);
    return v;
}

TEST_F(Write, NumbersWithSuffixes) {
    // The suffix follows the number: 1, 2, 3 and 21 take ST, ND, RD and ST, but 11 to 13 take TH.
    // FM drops the leading zero and keeps the suffix. SPTH and THSP mean the same, and the tens
    // change their ending, as in TWENTIETH.
    struct {
        int day;
        const char* model;
        const char* out;
    } const cases[] = {
        {1, "DDTH", "01ST"}, {2, "DDTH", "02ND"}, {3, "DDTH", "03RD"}, {4, "DDTH", "04TH"},
        {11, "DDTH", "11TH"}, {12, "DDTH", "12TH"}, {13, "DDTH", "13TH"}, {21, "DDTH", "21ST"},
        {1, "FMDDTH", "1ST"}, {1, "ddth", "01st"}, {21, "DDSP", "TWENTY-ONE"},
        {21, "DDSPTH", "TWENTY-FIRST"}, {21, "Ddsp", "twenty-one"}, {4, "DDSPTH", "FOURTH"},
        {20, "DDSPTH", "TWENTIETH"}, {30, "DDTHSP", "THIRTIETH"}, {9, "DDTHSP", "NINTH"},
    };
    for (const auto& c : cases) EXPECT_EQ(date_text(ymd(2024, 1, c.day), c.model), c.out) << c.model;
    // Day of year 100 and the ordinal tens of each decade.
    EXPECT_EQ(date_text(ymd(2024, 4, 9), "DDDSP"), "ONE HUNDRED");
    // April 9 of a leap year is day 31 + 29 + 31 + 9 = 100, and the ending goes on the last word
    // only.
    EXPECT_EQ(date_text(ymd(2024, 4, 9), "DDDTHSP"), "ONE HUNDREDTH");
    // February 9 is day 31 + 9 = 40; March 31 of 2023, below, is day 31 + 28 + 31 = 90.
    EXPECT_EQ(date_text(ymd(2023, 2, 9), "DDDSPTH"), "FORTIETH");
    EXPECT_EQ(date_text(ymd(2023, 3, 31), "DDDSPTH"), "NINETIETH");
    // Zero has a word of its own.
    EXPECT_EQ(date_text(ymd(2024, 1, 1, 0, 0, 0), "MISP SSSPTH"), "ZERO ZEROTH");
    // The model reads as SSSSS followed by SP, and 23:59:59 is second 86399, the largest value the
    // element can have.
    EXPECT_EQ(date_text(ymd(2024, 1, 1, 23, 59, 59), "SSSSSSP"), "EIGHTY-SIX THOUSAND THREE HUNDRED NINETY-NINE");
    EXPECT_EQ(date_text(ymd(2000, 1, 1), "JSPTH"), "TWO MILLION FOUR HUNDRED FIFTY-ONE THOUSAND FIVE HUNDRED FORTY-FIFTH");
}

TEST_F(Write, SpelledYearsAndSigns) {
    // 1999 is spelled as two pairs, 19 and 99, while 2005 is spelled as a whole number.
    EXPECT_EQ(date_text(ymd(1999, 1, 1), "YEAR"), "NINETEEN NINETY-NINE");
    EXPECT_EQ(date_text(ymd(2005, 1, 1), "YEAR"), "TWO THOUSAND FIVE");
    // Mixed case gives a capital to each word, also to the part after a hyphen.
    EXPECT_EQ(date_text(ymd(1999, 1, 1), "Year"), "Nineteen Ninety-Nine");
    EXPECT_EQ(date_text(ymd(-44, 1, 1), "SYEAR"), "-FORTY-FOUR");
    // The sign stands before the four padded digits. A year after Christ gets neither a sign nor a
    // blank in its place, as the next line shows.
    EXPECT_EQ(date_text(ymd(-44, 3, 15), "SYYYY BC B.C.", fmt_test::kUtf8, 0), "-0044 BC B.C.");
    EXPECT_EQ(date_text(ymd(2024, 3, 15), "SYYYY ad", fmt_test::kUtf8, 0), "2024 ad");
}

TEST_F(Write, NamesInTheirLanguageAndLetterCase) {
    const zr_date_t d = ymd(2024, 3, 4);  // a Monday
    // Without FM the name is padded to nine characters, the length of September: March gets four
    // blanks. Day names are padded to nine as well, which is the length of Wednesday.
    EXPECT_EQ(date_text(d, "Month", fmt_test::kUtf8, 0), "March    ");
    EXPECT_EQ(date_text(d, "FMMonth", fmt_test::kUtf8, 0), "March");
    EXPECT_EQ(date_text(d, "MON mon Mon", fmt_test::kUtf8, 0), "MAR mar Mar");
    EXPECT_EQ(date_text(d, "DAY|DY|Dy", fmt_test::kUtf8, 0), "MONDAY   |MON|Mon");
    // Roman months are padded to four characters, the length of VIII, so III is followed by its
    // own blank and then by the blank of the model.
    EXPECT_EQ(date_text(d, "RM rm", fmt_test::kUtf8, 0), "III  iii ");
    EXPECT_EQ(date_text(d, "FMMONTH DAY", fmt_test::kUtf8, 1), "3월 월요일");
    // Letter case applies to letters outside ASCII too: only the first Cyrillic letter is a
    // capital.
    EXPECT_EQ(date_text(d, "FMMonth", fmt_test::kUtf8, 6), "Март");
    EXPECT_EQ(date_text(d, "FMDAY", fmt_test::kUtf8, 4), "SEGUNDA-FEIRA");
    EXPECT_EQ(date_text(ymd(2024, 1, 4), "FMMONTH", fmt_test::kUtf8, 3), "THANG MÔ?T");
    // MSWIN949: 3월 is 0x33 0xbf 0xf9.
    EXPECT_EQ(date_text(d, "FMMONTH", fmt_test::kMswin949, 1), "3\xbf\xf9");
    // Russian in MSWIN949 is written as the set's conversion writes it.
    EXPECT_EQ(date_text(d, "FMMON", fmt_test::kMswin949, 6).size(), 6u);
}

TEST_F(Write, ClockFractionAndRadix) {
    // Five minutes past midnight is hour 12 on the 12-hour clock but 00 for HH24.
    EXPECT_EQ(ts_text(ts(2024, 1, 1, 0, 5, 0, 0), "HH HH12 HH24 AM", 0), "12 12 00 AM");
    // The time chooses between AM and PM, while the model gives only the form: dots from A.M. and
    // small letters from pm.
    EXPECT_EQ(ts_text(ts(2024, 1, 1, 13, 0, 0, 0), "HH A.M. pm", 0), "01 P.M. pm");
    EXPECT_EQ(ts_text(ts(2024, 1, 1, 12, 0, 0, 0), "AM", 0), "PM");
    // FF3 carries its own digit count and writes 123 although the precision passed is 0; the 3723
    // seconds are padded to five digits.
    EXPECT_EQ(ts_text(ts(2024, 1, 1, 1, 2, 3, 123456789), "SSSSS FF3", 0), "03723 123");
    // FF without a count follows the precision, so at 0 it writes nothing and the blank of the
    // model remains. With X in front, the next case drops the point as well.
    EXPECT_EQ(ts_text(ts(2024, 1, 1, 1, 2, 3, 123456789), "SS FF", 0), "03 ");
    EXPECT_EQ(ts_text(ts(2024, 1, 1, 1, 2, 3, 123456789), "SSXFF", 0), "03");
    EXPECT_EQ(ts_text(ts(2024, 1, 1, 1, 2, 3, 123456789), "SSXFF3", 0), "03.123");
    EXPECT_EQ(ts_text(ts(2024, 2, 29, 13, 45, 30, 123456000), "YYYY/MM/DD HH24:MI:SSXFF", 6),
              "2024/02/29 13:45:30.123456");
}

TEST_F(Write, DateCalendarElements) {
    struct {
        int y, m, d;
        const char* model;
        const char* out;
    } const cases[] = {
        {2024, 3, 4, "D DD DDD WW W Q IW", "2 04 064 10 1 1 10"},
        {2021, 1, 3, "IYYY IW IYY IY I D", "2020 53 020 20 0 1"},
        {2000, 6, 1, "CC SCC", "20 20"}, {2001, 6, 1, "CC", "21"},
        {1582, 10, 15, "J DDD", "2299161 288"}, {2024, 3, 4, "YYY YY Y RR RRRR", "024 24 4 24 2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(date_text(ymd(c.y, c.m, c.d), c.model), c.out) << c.model;
}

TEST_F(Write, CutTextIsReportedAndTerminated) {
    const zr_date_t d = ymd(2024, 3, 4);
    char buf[8];
    fmt_test::Model m("YYYY-MM-DD", DT_FMT_TYPE_DATE, 0);
    // Eight bytes hold seven characters and the NUL; the result 1 reports that the rest was lost.
    EXPECT_EQ(zr_date_to_str(&d, buf, sizeof buf, m.get()), 1);
    EXPECT_STREQ(buf, "2024-03");
    // Exactly filling the buffer leaves no room for the terminator: cut.
    char exact[10];
    // The text has ten characters and needs eleven bytes, so the last digit gives way to the NUL.
    EXPECT_EQ(zr_date_to_str(&d, exact, sizeof exact, m.get()), 1);
    EXPECT_STREQ(exact, "2024-03-0");
    // A literal cut short reports too.
    fmt_test::Model lit("YYYY\"-long literal\"", DT_FMT_TYPE_DATE, 0);
    EXPECT_EQ(zr_date_to_str(&d, buf, sizeof buf, lit.get()), 1);
    EXPECT_STREQ(buf, "2024-lo");
    // With size 0 there is no room even for the NUL, so this raises instead of reporting a cut.
    EXPECT_EQ(raised([&] { zr_date_to_str(&d, buf, 0, m.get()); }), ERROR_DT_INVALID_STR_LEN);
    // The NULL date writes nothing.
    const zr_date_t null_date{};
    EXPECT_EQ(zr_date_to_str(&null_date, buf, sizeof buf, m.get()), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(zr_date_to_str_fmt(&d, buf, sizeof buf, "HH24MI", 0), 0);
    EXPECT_STREQ(buf, "0000");
    // FF is refused for a DATE, which has no fraction of a second.
    EXPECT_EQ(raised([&] { zr_date_to_str_fmt(&d, buf, sizeof buf, "HH:MI:FF", 0); }), ERROR_DT_NOT_DATE_TOKEN);
}

TEST_F(Write, TruncAndRoundPerUnit) {
    // ROUND goes up from the middle of a unit: the 16th for a month, July 1 for a year, the 16th
    // of the second month for a quarter, noon for a day. Centuries begin in years ending in 01, so
    // 1950 goes down to 1901 and 1951 up to 2001. DAY weeks start on Sunday, so Wednesday noon is
    // exactly half and goes up, and 11:00 goes down. WW weeks count from January 1 and W weeks
    // from the first of the month.
    struct {
        zr_date_t in;
        const char* unit;
        const char* trunc;
        const char* round;
    } const cases[] = {
        {ymd(2024, 12, 16, 13, 40, 31), "MONTH", "2024-12-01 00:00:00", "2025-01-01 00:00:00"},
        {ymd(2024, 3, 15), "MM", "2024-03-01 00:00:00", "2024-03-01 00:00:00"},
        {ymd(2024, 7, 1), "YYYY", "2024-01-01 00:00:00", "2025-01-01 00:00:00"},
        {ymd(2000, 5, 5), "CC", "1901-01-01 00:00:00", "2001-01-01 00:00:00"},
        {ymd(1950, 5, 5), "SCC", "1901-01-01 00:00:00", "1901-01-01 00:00:00"},
        {ymd(1951, 5, 5), "CC", "1901-01-01 00:00:00", "2001-01-01 00:00:00"},
        {ymd(2024, 5, 16), "Q", "2024-04-01 00:00:00", "2024-07-01 00:00:00"},
        {ymd(2024, 11, 16), "q", "2024-10-01 00:00:00", "2025-01-01 00:00:00"},
        {ymd(2024, 1, 12), "WW", "2024-01-08 00:00:00", "2024-01-15 00:00:00"},
        {ymd(2024, 3, 10), "W", "2024-03-08 00:00:00", "2024-03-08 00:00:00"},
        {ymd(2024, 3, 8), "IW", "2024-03-04 00:00:00", "2024-03-11 00:00:00"},
        {ymd(2024, 3, 6, 12), "DAY", "2024-03-03 00:00:00", "2024-03-10 00:00:00"},
        {ymd(2024, 3, 6, 11), "D", "2024-03-03 00:00:00", "2024-03-03 00:00:00"},
        {ymd(2021, 8, 1), "IYYY", "2021-01-04 00:00:00", "2022-01-03 00:00:00"},
        {ymd(2021, 1, 2), "IYYY", "2019-12-30 00:00:00", "2019-12-30 00:00:00"},
        {ymd(2024, 3, 6, 12), "DD", "2024-03-06 00:00:00", "2024-03-07 00:00:00"},
        {ymd(2024, 3, 6, 23, 30), "HH24", "2024-03-06 23:00:00", "2024-03-07 00:00:00"},
        {ymd(2024, 3, 6, 23, 59, 30), "MI", "2024-03-06 23:59:00", "2024-03-07 00:00:00"},
    };
    for (const auto& c : cases) {
        // Both calls overwrite their argument, so each works on its own copy and the input stays
        // available for the failure text.
        zr_date_t t = c.in, r = c.in;
        zr_date_trunc(&t, c.unit, 0);
        zr_date_round(&r, c.unit, 0);
        EXPECT_EQ(text(t), c.trunc) << c.unit << " " << text(c.in);
        EXPECT_EQ(text(r), c.round) << c.unit << " " << text(c.in);
    }
    zr_date_t d = ymd(2024, 3, 6, 13);
    zr_date_trunc(&d, "", 0);
    EXPECT_EQ(text(d), "2024-03-06 00:00:00");
    // The unit has to match as a whole: a letter left after MONTH is not skipped. Seconds are not
    // a unit either, and a negative length is refused with the same code.
    EXPECT_EQ(raised([&] { zr_date_trunc(&d, "MONTHS", 0); }), ERROR_DT_INVALID_FORMAT_TOKEN);
    EXPECT_EQ(raised([&] { zr_date_trunc(&d, "SS", 0); }), ERROR_DT_INVALID_FORMAT_TOKEN);
    EXPECT_EQ(raised([&] { zr_date_trunc(&d, "DD", -1); }), ERROR_DT_INVALID_FORMAT_TOKEN);
    // One unit is allowed; anything after it is refused even if it is only punctuation, with
    // separate codes for ROUND and TRUNC.
    EXPECT_EQ(raised([&] { zr_date_round(&d, "DD .", 0); }), ERROR_DT_TOO_MANY_ROUND_FMT);
    EXPECT_EQ(raised([&] { zr_date_trunc(&d, "DD .", 0); }), ERROR_DT_TOO_MANY_TRUNC_FMT);
}

TEST_F(Write, NextDayNamesADayOfTheLanguage) {
    zr_date_t d = ymd(2024, 3, 4);  // Monday
    // The date changes in place and moves to the next such day after it: from a Monday, asking for
    // Monday gives a week later, not the same day. Each call below starts from the result of the
    // one before.
    zr_date_next_day(&d, "monday", 0, 0, fmt_test::kUtf8);
    EXPECT_EQ(text(d), "2024-03-11 00:00:00");
    zr_date_next_day(&d, "Fri", 0, 0, fmt_test::kUtf8);
    EXPECT_EQ(text(d), "2024-03-15 00:00:00");
    zr_date_next_day(&d, "\xbf\xf9", 0, 1, fmt_test::kMswin949);  // 월 (Monday) in MSWIN949
    EXPECT_EQ(text(d), "2024-03-18 00:00:00");
    // A digit names the day by number with Sunday as 1, so Monday the 18th moves to Sunday the
    // 24th.
    zr_date_next_day(&d, "1", 0, 0, fmt_test::kUtf8);  // Sunday
    EXPECT_EQ(text(d), "2024-03-24 00:00:00");
    EXPECT_EQ(raised([&] { zr_date_next_day(&d, "someday", 0, 0, fmt_test::kUtf8); }), ERROR_DT_INVALID_DT_INPUT);
}

}  // namespace
