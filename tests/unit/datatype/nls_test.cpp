// NLS settings: the four key=value settings, their refusals, and the
// date-language names converted into the model's character set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "datatype/datetime_fmt_internal.h"
#include "datatype/nls.h"
#include "fmt_test_util.h"

namespace {

using number_test::raised;
using Nls = fmt_test::FmtTest;

TEST_F(Nls, SettingsGiveTheirKindAndValue) {
    uint32_t kind = 0;
    zr_nls_value_t v{};
    // Lower case is accepted for both keyword and value, and the next call shows that blanks
    // around either one are ignored.
    zr_nls_parse("nls_date_language=american", &kind, &v);
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(v.date_lang, 0u);
    zr_nls_parse(" NLS_DATE_LANGUAGE = KOREAN ", &kind, &v);
    EXPECT_EQ(v.date_lang, 1u);
    zr_nls_parse("NLS_CALENDAR=GREGORIAN", &kind, &v);
    EXPECT_EQ(kind, 4u);
    EXPECT_EQ(v.calendar, 0u);
    // The name breaks into three parts: the X prefix sets extended to 1, GERMAN gives the id, and
    // the _CI suffix gives sensitivity 1. In thai_dictionary the underscore belongs to the name,
    // so no suffix is found and sensitivity comes out as 2.
    zr_nls_parse("NLS_SORT=XGERMAN_CI", &kind, &v);
    EXPECT_EQ(kind, 5u);
    EXPECT_EQ(v.sort.sort_id, 2u);
    EXPECT_EQ(v.sort.extended, 1u);
    EXPECT_EQ(v.sort.sensitivity, 1u);
    zr_nls_parse("NLS_SORT=thai_dictionary", &kind, &v);
    EXPECT_EQ(v.sort.sort_id, 5u);
    EXPECT_EQ(v.sort.sensitivity, 2u);
    zr_nls_parse("NLS_NUMERIC_CHARACTERS=',.'", &kind, &v);
    EXPECT_EQ(kind, 9u);
    EXPECT_EQ(v.numeric_chars.decimal, ',');
    EXPECT_EQ(v.numeric_chars.group, '.');
    // The NUMBER text routines read the same record.
    number_t x{};
    // With the comma as decimal character "1,5" is one and a half. It is printed with a null
    // context, which writes a point, so the output shows the value and not an echo of the input.
    number_from_str_ctx(&v.numeric_chars, &x, 0, "1,5");
    char out[16];
    number_to_str_ctx(nullptr, &x, sizeof out, out, nullptr);
    EXPECT_STREQ(out, "1.5");
}

TEST_F(Nls, BadSettingsAreRefused) {
    // The array below keeps only the c_str pointer, so this string has to outlive the loop. The
    // 9-character prefix brings the setting to 257 characters.
    const std::string long_setting = "NLS_SORT=" + std::string(248, 'A');
    const char* const cases[] = {
        "NLS_CALENDAR=JULIAN", "NLS_SORT=XBINARY", "NLS_SORT=THAI", "NLS_SORT=GERMAN_XX",
        "NLS_SORT=A_B_C_D", "NLS_NUMERIC_CHARACTERS=,.", "NLS_NUMERIC_CHARACTERS='..'",
        "NLS_NUMERIC_CHARACTERS='1.'", "NLS_DATE_LANGUAGE=KLINGON", "NLS_DATE_LANGUAGE", "A=B=C",
        "NLS_TERRITORY=KOREA", long_setting.c_str(),
    };
    for (const char* c : cases) {
        uint32_t kind = 0;
        zr_nls_value_t v{};
        EXPECT_EQ(raised([&] { zr_nls_parse(c, &kind, &v); }), ERROR_EXP_INVALID_NLS_PARAM) << c;
    }
    EXPECT_TRUE(zr_nls_territory_is_valid("korea"));
    EXPECT_FALSE(zr_nls_language_is_valid("FRENCH"));
    // Starts at a value the call does not return, so the check proves that comp was written.
    uint32_t comp = 9;
    EXPECT_TRUE(zr_nls_comp_from_str("linguistic", &comp));
    EXPECT_EQ(comp, 1u);
}

TEST_F(Nls, NamesComeOutInTheModelsCharacterSet) {
    fmt_test::Model utf8("DD", DT_FMT_TYPE_DATE, 0, fmt_test::kUtf8);
    utf8->date_lang = ZR_NLS_LANG_AMERICAN;
    dt_parse_ctx_t pctx;
    dt_parse_ctx_init(&pctx, utf8.get(), nullptr, 0, nullptr, 0, 0);
    EXPECT_STREQ(zr_nls_get_month_name(&pctx, 2, 2), "March");
    EXPECT_STREQ(zr_nls_get_meridian_name(&pctx, 3, 1), "p.m.");
    EXPECT_STREQ(zr_nls_get_roman_month(&pctx, 8, 2), "Ix");
    // The context is not initialised again after this change, yet the next name is Vietnamese: the
    // language is read from the model at each lookup. The model must therefore outlive the
    // context.
    utf8->date_lang = ZR_NLS_LANG_VIETNAMESE;
    EXPECT_STREQ(zr_nls_get_day_abbr(&pctx, 4, 1), "thư ?sáu");
    utf8->date_lang = ZR_NLS_LANG_JAPANESE;
    // Day indexes start at Monday, so 6 is Sunday, while month index 2 is March.
    EXPECT_STREQ(zr_nls_get_day_name(&pctx, 6, 0), "日曜日");
    // In MSWIN949 Korean names are native; a name the set lacks is replaced.
    fmt_test::Model mswin("DD", DT_FMT_TYPE_DATE, 0, fmt_test::kMswin949);
    dt_parse_ctx_init(&pctx, mswin.get(), nullptr, 0, nullptr, 0, 0);
    EXPECT_STREQ(zr_nls_get_era_name(&pctx, 2, 0), "\xb1\xe2\xbf\xf8\xc0\xfc");  // 기원전
    mswin->date_lang = ZR_NLS_LANG_BRAZILIAN_PORTUGUESE;
    // Only the letter that MSWIN949 lacks turns into a question mark; the rest of MARÇO stays.
    EXPECT_STREQ(zr_nls_get_month_name(&pctx, 2, 0), "MAR?O");
}

}  // namespace
