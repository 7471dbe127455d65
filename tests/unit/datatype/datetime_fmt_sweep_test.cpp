// Sweep of dates 1583..9999 against Python's datetime (the generated
// fixture): every calendar element writes what datetime computes, every
// readable model reads its own text back to the same date, and spelled
// elements never write more than the model's measured length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "datatype/datetime_text.h"
#include "datetime_test_util.h"
#include "fmt_test_util.h"
#include "generated/date_fmt_fixture.h"

namespace {

using datetime_test::text;
using fmt_test::Model;
using Sweep = fmt_test::FmtTest;

// Walks the fixture by index and runs each date through compiled models, comparing with Python's
// numbers, with the date itself after a round trip, or with the measured length. The date of an
// index is unpacked here from one decimal number: 20240229 gives 20240229 / 10000 = 2024, then 2
// and 29, at midnight. The fixture arrays run in parallel, so one index must serve for all of
// them. Failures inside the loops use ASSERT, so a test stops at the first wrong date.
zr_date_t fixture_date(int i) {
    const int32_t ymd = date_fmt_fixture_ymd[i];
    return datetime_test::ymd(ymd / 10000, ymd / 100 % 100, ymd % 100);
}

TEST_F(Sweep, CalendarElementsMatchPythonDatetime) {
    // The blanks between the elements let sscanf split the text into numbers, and %d also takes
    // elements written with leading zeros.
    Model m("DDD D IW IYYY WW W Q J", DT_FMT_TYPE_DATE, 0);
    for (int i = 0; i < date_fmt_fixture_count; ++i) {
        const zr_date_t d = fixture_date(i);
        char buf[80];
        ASSERT_EQ(zr_date_to_str(&d, buf, sizeof buf, m.get()), 0);
        int ddd, dw, iw, iyyy, ww, w, q, j;
        ASSERT_EQ(std::sscanf(buf, "%d %d %d %d %d %d %d %d", &ddd, &dw, &iw, &iyyy, &ww, &w, &q, &j), 8) << buf;
        // The order here must follow the elements of the model and the variables in got, since the
        // comparison is by position.
        const int32_t expected[] = {date_fmt_fixture_ddd[i], date_fmt_fixture_d[i], date_fmt_fixture_iw[i],
                                    date_fmt_fixture_iyyy[i], date_fmt_fixture_ww[i], date_fmt_fixture_w[i],
                                    date_fmt_fixture_q[i], date_fmt_fixture_j[i]};
        const int got[] = {ddd, dw, iw, iyyy, ww, w, q, j};
        for (int k = 0; k < 8; ++k) ASSERT_EQ(got[k], expected[k]) << text(d) << " element " << k << ": " << buf;
    }
}

TEST_F(Sweep, ReadableModelsReadTheirOwnText) {
    const char* const models[] = {
        "YYYY-MM-DD", "YYYY DDD", "J", "DD-MON-YYYY", "Month DD, YYYY AD", "RM/DD/SYYYY", "fmdd.mm.rrrr",
        "YYYYMMDD", "DD.MM.YY",
    };
    for (const char* model : models) {
        // Writing and reading need separate contexts, because the parse flag is fixed when the
        // model is compiled.
        Model out(model, DT_FMT_TYPE_DATE, 0);
        Model in(model, DT_FMT_TYPE_DATE, 1);
        // Both sides get the same language, so the month names written by one are the names the
        // other expects.
        out->date_lang = in->date_lang = 0;
        // Two-digit years come back in the century of the starting year 2000.
        const bool two_digit_year = std::strstr(model, "YY") != nullptr && std::strstr(model, "YYYY") == nullptr;
        for (int i = 0; i < date_fmt_fixture_count; ++i) {
            // Dividing by 1000000 leaves the century digits: 20240229 gives 20 and is kept,
            // 19991231 gives 19 and is skipped.
            if (two_digit_year && date_fmt_fixture_ymd[i] / 1000000 != 20) continue;
            const zr_date_t d = fixture_date(i);
            char buf[80];
            ASSERT_EQ(zr_date_to_str(&d, buf, sizeof buf, out.get()), 0);
            zr_date_t back{};
            ASSERT_EQ(number_test::raised([&] { zr_date_from_str(&back, buf, 0, in.get()); }), 0)
                << model << ": " << buf << " " << message();
            ASSERT_EQ(text(back), text(d)) << model << ": " << buf;
        }
    }
}

TEST_F(Sweep, SpelledElementsStayWithinTheMeasuredLength) {
    const char* const models[] = {"DDSPTH DDDSPTH JSPTH", "DDSP DDDSP JSP WWSPTH IWSP QSPTH WSPTH DSPTH",
                                  "YYYYSP YYYSPTH YYSP YSPTH CCSP MMSPTH", "YEAR Month Day"};
    for (const char* model : models) {
        Model m(model, DT_FMT_TYPE_DATE, 0);
        m->date_lang = 0;
        // The length is measured after the language is set, so it belongs to the same settings as
        // the text written below.
        const uint32_t max_len = dt_fmt_ctx_get_str_len(m.get(), 0);
        for (int i = 0; i < date_fmt_fixture_count; ++i) {
            const zr_date_t d = fixture_date(i);
            // The buffer is meant to exceed the measured length, so text that is too long fails
            // the comparison instead of being cut to fit.
            char buf[512];
            ASSERT_EQ(zr_date_to_str(&d, buf, sizeof buf, m.get()), 0);
            ASSERT_LE(std::strlen(buf), max_len) << model << ": " << buf;
        }
    }
    Model t("HH24SPTH MISP SSSPTH SSSSSSPTH", DT_FMT_TYPE_DATE, 0);
    // 23:57:57 gives long words in each element; as seconds of the day it is 82800 + 3420 + 57 =
    // 86277.
    zr_date_t late = datetime_test::ymd(2024, 12, 31, 23, 57, 57);
    char buf[256];
    ASSERT_EQ(zr_date_to_str(&late, buf, sizeof buf, t.get()), 0);
    EXPECT_LE(std::strlen(buf), dt_fmt_ctx_get_str_len(t.get(), 0)) << buf;
}

}  // namespace
