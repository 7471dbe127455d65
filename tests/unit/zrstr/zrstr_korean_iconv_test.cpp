// The EUCKR and MSWIN949 rows against glibc iconv (CP949, EUC-KR): every lead
// and second byte decoded, every BMP code point encoded, and all of code page
// 949 through the table's cells. The differences are listed: glibc refuses
// the user-defined rows of code page 949 (checked against ICU's
// windows-949-2000 instead); glibc's EUC-KR maps 0xA2E8 to U+327E, which
// KS X 1001 as code page 949 maps it lacks, and passes the C1 controls
// 0x80-0x9F through as single bytes, which EUCKR holds for stray bytes, and
// encodes U+20A9 one way as the full-width won sign.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr_cp949_user_defined_fixture.h"
#include "zrstr_dbcs_sweep.h"
#include "zrstr_iconv.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::Iconv;
using zrstr_test::Result;

using zrstr_test::decode_differences;
using zrstr_test::encode_differences;
using zrstr_test::Pair;
using Row = zrstr_test::DbcsRow;

const Row kMswin949 = {"CP949", zrstr_mswin949_to_ucs2, zrstr_mswin949_from_ucs2};
const Row kEuckr = {"EUC-KR", zrstr_euckr_to_ucs2, zrstr_euckr_from_ucs2};

bool is_user_defined(int lead, int second) { return (lead == 0xC9 || lead == 0xFE) && second >= 0xA1 && second <= 0xFE; }

TEST(ZrstrKoreanIconv, Mswin949DecodesEveryPairAsIconvCp949ButTheUserDefinedRows) {
    int decoded = 0;
    const std::vector<Pair> differ = decode_differences(kMswin949, &decoded);
    EXPECT_EQ(decoded, 17048 + 188);
    ASSERT_EQ(differ.size(), 188u);
    for (const Pair& p : differ) EXPECT_TRUE(is_user_defined(p.first, p.second)) << std::hex << p.first << p.second;
}

TEST(ZrstrKoreanIconv, Mswin949EncodesEveryCodePointAsIconvCp949ButTheUserDefinedRows) {
    int encoded = 0;
    const std::vector<int> differ = encode_differences(kMswin949, &encoded);
    EXPECT_EQ(encoded, 17048 + 188);
    ASSERT_EQ(differ.size(), 188u);
    EXPECT_EQ(differ.front(), 0xE000);
    EXPECT_EQ(differ.back(), 0xE0BB);
}

TEST(ZrstrKoreanIconv, EuckrMatchesIconvEucKrButForC1ControlsWonSignAndU327E) {
    int decoded = 0;
    EXPECT_EQ(decode_differences(kEuckr, &decoded), (std::vector<Pair>{{0xA2, 0xE8}}));
    EXPECT_EQ(decoded, 8226);
    int encoded = 0;
    std::vector<int> expected;
    for (int c1 = 0x80; c1 <= 0x9F; ++c1) expected.push_back(c1);
    expected.push_back(0x20A9);  // glibc: one way to 0xA3DC, the full-width won sign
    expected.push_back(0x327E);
    EXPECT_EQ(encode_differences(kEuckr, &encoded), expected);
    EXPECT_EQ(encoded, 8226);
}

// The user-defined rows both ways against ICU's windows-949-2000.
TEST(ZrstrKoreanIconv, UserDefinedRowsMatchIcuWindows949) {
    int k = 0;
    for (const int lead : {0xC9, 0xFE}) {
        for (int second = 0xA1; second <= 0xFE; ++second, ++k) {
            const uint16_t cp = zrstr_test::kIcuWindows949UserDefined[k];
            const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second)};
            const Bytes unit = {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
            EXPECT_EQ(zrstr_test::unicode(zrstr_mswin949_to_ucs2, pair, 2).out, unit) << std::hex << lead << second;
            EXPECT_EQ(zrstr_test::unicode(zrstr_mswin949_from_ucs2, unit, 2).out, pair) << std::hex << cp;
        }
    }
}

// Every character of code page 949 in one text, through the table's cells
// into UTF-8 and back (several passes of the generic conversion).
TEST(ZrstrKoreanIconv, AllOfCodePage949ThroughTheCellsAsIconvConverts) {
    Bytes text;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int second = 0x41; second <= 0xFE; ++second) {
            if (is_user_defined(lead, second)) continue;
            const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second)};
            if (zrstr_test::unicode(zrstr_mswin949_to_ucs2, pair, 2).read == 2) text.insert(text.end(), pair.begin(), pair.end());
        }
        text.push_back('\n');
    }
    Iconv to_utf8("UTF-8", "CP949");
    Bytes utf8;
    ASSERT_TRUE(to_utf8.convert(text, &utf8));
    const int32_t big = static_cast<int32_t>(utf8.size() + 16);
    Result r = zrstr_test::convert(ZRSTR_CS_MSWIN949, ZRSTR_CS_UTF8, text, big);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out, utf8);
    r = zrstr_test::convert(ZRSTR_CS_UTF8, ZRSTR_CS_MSWIN949, utf8, big);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out, text);
}

}  // namespace
