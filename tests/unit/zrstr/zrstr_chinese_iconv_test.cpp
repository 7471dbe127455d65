// The Chinese rows against glibc iconv: every lead and trail decoded, every
// BMP code point encoded. ZHT16BIG5 against BIG5, ZHT16MSWIN950 and
// ZHT16HKSCS against CP950, HKSCS's row 0x8C against BIG5-HKSCS, GBK against
// GBK and CP936. The differences are listed by kind:
// - glibc refuses the user-defined rows (checked against ICU's
//   windows-950-2000 and windows-936-2000 instead, which map them as ours
//   do; ICU's windows-936-2000 also maps 0xA340-0xA7A0 and 0xFE50-0xFEA0,
//   which GBK refuses);
// - glibc maps the Big5 cells 0xC6A1-0xC8FE onto U+F6B1-F848, which ours
//   refuse both ways; it passes U+0080 as the byte 0x80;
// - ZHT16BIG5 lacks the cells 0xF9D6-0xF9FE of the code page 950 rows;
// - the nine code points of the older Big5 mapping encode one way, and the
//   code page 950 rows encode eight box-drawing characters that rows 0xA2
//   also hold to their 0xF9 cells, where glibc gives the 0xA2 ones;
// - ZHT16HKSCS adds 116 characters of row 0x8C (HKSCS-2004 without 0x8C62
//   and 0x8CDB), 87 of them in the BMP.
// The euro sign (0xA3E1 in the Big5 rows, the byte 0x80 in GBK) and GBK's
// 0xA1A4 and 0xA1AA agree with glibc and so are not among the differences.
#include <gtest/gtest.h>

#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_chinese.h"
#include "zrstr_chinese_user_defined_fixture.h"
#include "zrstr_dbcs_sweep.h"
#include "zrstr_iconv.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::DbcsRow;
using zrstr_test::hex;
using zrstr_test::Iconv;
using zrstr_test::Pair;
using zrstr_test::Result;

const DbcsRow kBig5 = {"BIG5", zrstr_zht16big5_to_ucs2, zrstr_zht16big5_from_ucs2};
const DbcsRow kMswin950 = {"CP950", zrstr_zht16mswin950_to_ucs2, zrstr_zht16mswin950_from_ucs2};
const DbcsRow kHkscsAsCp950 = {"CP950", zrstr_mswin950_to_ucs2, zrstr_mswin950_from_ucs2};

bool is_big5_trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }
bool is_big5_user_defined(int lead, int trail) {
    return ((lead >= 0x81 && lead <= 0xA0) || lead >= 0xFA) && lead <= 0xFE && is_big5_trail(trail);
}
// glibc's 0xC6A1-0xC8FE, which the Big5 rows refuse.
bool is_big5_refused(int lead, int trail) {
    return is_big5_trail(trail) && ((lead == 0xC6 && trail >= 0xA1) || lead == 0xC7 || lead == 0xC8);
}
bool is_f9_cell(int lead, int trail) { return lead == 0xF9 && trail >= 0xD6 && trail <= 0xFE; }

// Code points of the older Big5 rows that encode one way, and the box
// drawing that the 950 rows give their 0xF9 cells.
const std::vector<int> kOlderCodePoints = {0x00A2, 0x00A3, 0x00A5, 0x2022, 0x203E,
                                           0x223C, 0x2609, 0x2641, 0xFF64};
const std::vector<int> kBoxDrawingToF9 = {0x2550, 0x255E, 0x2561, 0x256A, 0x256D, 0x256E, 0x256F, 0x2570};

bool contains(const std::vector<int>& list, int cp) {
    for (const int v : list)
        if (v == cp) return true;
    return false;
}
bool is_big5_user_defined_cp(int cp) { return cp >= 0xE000 && cp <= 0xF6B0; }
bool is_glibc_c6_c8_cp(int cp) { return cp >= 0xF6B1 && cp <= 0xF848; }

// The code points of the code page 950 cells 0xF9D6-0xF9FE.
std::vector<int> f9_code_points() {
    std::vector<int> cps;
    for (int trail = 0xD6; trail <= 0xFE; ++trail) {
        const Result r = zrstr_test::unicode(zrstr_zht16mswin950_to_ucs2, {0xF9, static_cast<uint8_t>(trail)}, 2);
        cps.push_back(r.out[0] << 8 | r.out[1]);
    }
    return cps;
}

TEST(ZrstrChineseIconv, Big5RowsDecodeEveryPairAsIconvButUserDefinedAndC6ToC8) {
    struct Case {
        const DbcsRow& row;
        bool has_f9;
    };
    for (const Case& c : {Case{kBig5, false}, Case{kMswin950, true}, Case{kHkscsAsCp950, true}}) {
        int decoded = 0;
        const std::vector<Pair> differ = decode_differences(c.row, &decoded);
        for (const Pair& p : differ) {
            const bool listed = is_big5_user_defined(p.first, p.second) || is_big5_refused(p.first, p.second) ||
                                (!c.has_f9 && is_f9_cell(p.first, p.second));
            EXPECT_TRUE(listed) << c.row.iconv_name << " " << std::hex << p.first << " " << p.second;
        }
        const size_t expected = 37 * 157 + (94 + 157 + 157) + (c.has_f9 ? 0 : 41);
        EXPECT_EQ(differ.size(), expected) << c.row.iconv_name;
        // 13,710 cells of the main and 0xA1-0xA2 tables less the 249 refused,
        // the euro sign, 5,809 user-defined cells, the 0xF9 cells of the 950 rows.
        EXPECT_EQ(decoded, 13710 - 249 + 1 + 5809 + (c.has_f9 ? 41 : 0)) << c.row.iconv_name;
    }
}

TEST(ZrstrChineseIconv, Big5RowsEncodeEveryCodePointAsIconvButTheListedOnes) {
    const std::vector<int> f9 = f9_code_points();
    struct Case {
        const DbcsRow& row;
        bool has_f9;
        int hkscs_bmp;  // row 0x8C characters in the BMP
    };
    for (const Case& c : {Case{kBig5, false, 0}, Case{kMswin950, true, 0}, Case{kHkscsAsCp950, true, 87}}) {
        int encoded = 0;
        const std::vector<int> differ = encode_differences(c.row, &encoded);
        int hkscs = 0;
        int missing_f9 = 0;
        for (const int cp : differ) {
            const bool listed = cp == 0x80 || contains(kOlderCodePoints, cp) || is_big5_user_defined_cp(cp) ||
                                is_glibc_c6_c8_cp(cp) || (c.has_f9 && contains(kBoxDrawingToF9, cp));
            if (listed) continue;
            const Bytes unit = {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
            const Result r = zrstr_test::unicode(c.row.from_ucs2, unit, 2);
            if (r.out.size() == 2 && r.out[0] == 0x8C) {
                ++hkscs;
            } else if (!c.has_f9 && contains(f9, cp) && !contains(kBoxDrawingToF9, cp)) {
                ++missing_f9;
            } else {
                ADD_FAILURE() << c.row.iconv_name << " " << std::hex << cp;
            }
        }
        EXPECT_EQ(hkscs, c.hkscs_bmp) << c.row.iconv_name;
        EXPECT_EQ(missing_f9, c.has_f9 ? 0 : 33) << c.row.iconv_name;
        const size_t listed = 1 + 9 + 5809 + 408 + (c.has_f9 ? 8 : 0);
        EXPECT_EQ(differ.size(), listed + hkscs + missing_f9) << c.row.iconv_name;
    }
}

// Row 0x8C of ZHT16HKSCS through UCS-4 against glibc's BIG5-HKSCS: equal but
// for the two cells it leaves empty (0x8C62 U+20A6F, 0x8CDB U+66E7), the
// five that glibc has no character for either, and the cells past 0x8CDC:
// all user-defined cells here.
TEST(ZrstrChineseIconv, HkscsRow8cMatchesIconvBig5HkscsThroughUcs4) {
    Iconv to_ucs4("UCS-4BE", "BIG5-HKSCS");
    Iconv from_ucs4("BIG5-HKSCS", "UCS-4BE");
    ASSERT_TRUE(to_ucs4.ok() && from_ucs4.ok());
    std::vector<int> differ;
    int characters = 0;
    for (int trail = 0; trail <= 0xFF; ++trail) {
        if (!is_big5_trail(trail)) continue;
        const Bytes pair = {0x8C, static_cast<uint8_t>(trail)};
        Bytes expected;
        const bool valid = to_ucs4.convert(pair, &expected) && expected.size() == 4;
        const Result r = zrstr_test::unicode(zrstr_mswin950_to_ucs4, pair, 4);
        ASSERT_EQ(r.read, 2);
        const uint32_t ours = static_cast<uint32_t>(r.out[1] << 16 | r.out[2] << 8 | r.out[3]);
        if (ours < 0xE000 || ours > 0xF8FF) {
            ++characters;
            Bytes back;
            ASSERT_TRUE(from_ucs4.convert(r.out, &back));
            EXPECT_EQ(zrstr_test::unicode(zrstr_mswin950_from_ucs4, r.out, 2).out, back) << std::hex << trail;
        }
        if (!valid || r.out != expected) differ.push_back(trail);
    }
    EXPECT_EQ(characters, 116);
    // The two masked cells and the five empty ones are user-defined cells here.
    std::vector<int> expected = {0x62, 0xA6, 0xC6, 0xC7, 0xC8, 0xCD, 0xDB};
    for (int trail = 0xDD; trail <= 0xFE; ++trail) expected.push_back(trail);
    EXPECT_EQ(differ, expected);
}

TEST(ZrstrChineseIconv, GbkMatchesIconvGbkAndCp936ButTheUserDefinedAreas) {
    for (const char* name : {"GBK", "CP936"}) {
        const DbcsRow row = {name, zrstr_mswin936_to_ucs2, zrstr_mswin936_from_ucs2};
        int decoded = 0;
        const std::vector<Pair> differ = decode_differences(row, &decoded);
        int user_defined = 0;
        for (const Pair& p : differ) {
            const int lead = p.first, trail = p.second;
            if (lead == 0x80) continue;  // the euro sign is one byte: below
            const bool area12 = ((lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8) && trail >= 0xA1 && trail <= 0xFE;
            const bool area3 = (lead == 0xA1 || lead == 0xA2) && trail >= 0x40 && trail <= 0xA0 && trail != 0x7F;
            EXPECT_TRUE(area12 || area3) << name << " " << std::hex << lead << " " << trail;
            ++user_defined;
        }
        EXPECT_EQ(user_defined, 1414) << name;
        EXPECT_EQ(decoded, 21791 + 1414) << name;
        int encoded = 0;
        const std::vector<int> not_encoded = encode_differences(row, &encoded);
        ASSERT_EQ(not_encoded.size(), 1414u) << name;
        EXPECT_EQ(not_encoded.front(), 0xE000) << name;
        EXPECT_EQ(not_encoded.back(), 0xE585) << name;
        EXPECT_EQ(encoded, 21791 + 1 + 1414) << name;  // and the euro sign
        Bytes euro;
        Iconv to_ucs2("UCS-2BE", name);
        ASSERT_TRUE(to_ucs2.convert({0x80}, &euro));
        EXPECT_EQ(zrstr_test::unicode(zrstr_mswin936_to_ucs2, {0x80}, 2).out, euro) << name;
    }
}

// The user-defined pairs both ways against ICU: windows-950-2000 for the
// three Big5 rows (but for HKSCS's row 0x8C characters), windows-936-2000
// for GBK, whose area 3 stops after lead 0xA2 and whose row 0xFE stops at
// 0xFE4F where ICU goes on.
TEST(ZrstrChineseIconv, UserDefinedPairsMatchIcu) {
    const int big5_leads[] = {0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95,
                              0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0x81, 0x82,
                              0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D};
    int k = 0;
    for (const int lead : big5_leads) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!is_big5_trail(trail)) continue;
            const uint16_t cp = zrstr_test::kIcuWindows950UserDefined[k++];
            const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            const Bytes unit = {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
            for (const DbcsRow* row : {&kBig5, &kMswin950, &kHkscsAsCp950}) {
                const Result decoded = zrstr_test::unicode(row->to_ucs2, pair, 2);
                if (row == &kHkscsAsCp950 && lead == 0x8C && decoded.out != unit) continue;  // an HKSCS character
                EXPECT_EQ(decoded.out, unit) << row->iconv_name << std::hex << lead << trail;
                EXPECT_EQ(zrstr_test::unicode(row->from_ucs2, unit, 2).out, pair) << row->iconv_name << std::hex << cp;
            }
        }
    }
    EXPECT_EQ(k, 5809);
    k = 0;
    int refused = 0;
    const Pair areas12[] = {{0xAA, 0xAF}, {0xF8, 0xFE}};
    for (const Pair& leads : areas12) {
        for (int lead = leads.first; lead <= leads.second; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                const uint16_t cp = zrstr_test::kIcuWindows936UserDefined[k++];
                const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
                const Bytes unit = {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
                EXPECT_EQ(zrstr_test::unicode(zrstr_mswin936_to_ucs2, pair, 2).out, unit) << std::hex << lead << trail;
                EXPECT_EQ(zrstr_test::unicode(zrstr_mswin936_from_ucs2, unit, 2).out, pair) << std::hex << cp;
            }
        }
    }
    const auto low_half = [](int lead, int first_trail, auto&& check) {
        for (int trail = first_trail; trail <= 0xA0; ++trail)
            if (trail != 0x7F) check(lead, trail);
    };
    const auto against_icu = [&](int lead, int trail) {
        const uint16_t cp = zrstr_test::kIcuWindows936UserDefined[k++];
        const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
        const Bytes unit = {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
        const Result r = zrstr_test::unicode(zrstr_mswin936_to_ucs2, pair, 2);
        if (lead <= 0xA2) {
            EXPECT_EQ(r.out, unit) << std::hex << lead << trail;
            EXPECT_EQ(zrstr_test::unicode(zrstr_mswin936_from_ucs2, unit, 2).out, pair) << std::hex << cp;
        } else {
            EXPECT_EQ(r.read, 1) << std::hex << lead << trail;  // "?" for the lead alone
            EXPECT_EQ(r.out, hex("00 3f"));
            EXPECT_EQ(zrstr_test::unicode(zrstr_mswin936_from_ucs2, unit, 2).out, hex("3f")) << std::hex << cp;
            ++refused;
        }
    };
    for (int lead = 0xA1; lead <= 0xA7; ++lead) low_half(lead, 0x40, against_icu);
    low_half(0xFE, 0x50, against_icu);
    EXPECT_EQ(k, 1974);
    EXPECT_EQ(refused, 5 * 96 + 80);
}

}  // namespace
