// The Big5 family and GBK rows: decode and encode steps at the edges of their
// tables, the loops' partial and replaced cases, the characters of HKSCS
// beyond U+FFFF, the string operations, and every output size of their cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_chinese.h"
#include "zrstr_iconv.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::CaseConversionCase;
using zrstr_test::CellCase;
using zrstr_test::hex;
using zrstr_test::Result;
using zrstr_test::SlotCase;

// Both flags can come from one call: decoding c6 a1 gives "?" for 0xC6, then leaves 0xA1 unread as
// a lead without its trail.
constexpr int32_t kPartialReplaced = ZRSTR_CONV_PARTIAL | ZRSTR_CONV_REPLACED;
// Set alone, this means the input was consumed to its end, with at least one character turned into
// "?".
constexpr int32_t kReplaced = ZRSTR_CONV_REPLACED;
// Set when input is left unread, whether because the output is full or because the input ends
// inside a character or unit.
constexpr int32_t kPartial = ZRSTR_CONV_PARTIAL;

// Cases every Big5 row shares, run through each row's slots.
TEST(ZrstrBig5Rows, UnicodeSlotsAtTheEdgesOfTheTables) {
    // The four members share one type, so the compiler accepts an initializer in the wrong order.
    // Each row below must list to_ucs2, from_ucs2, to_ucs4, from_ucs4.
    struct Slots {
        zrstr_unicode_fn to_ucs2, from_ucs2, to_ucs4, from_ucs4;
    };
    const Slots rows[] = {
        {zrstr_zht16big5_to_ucs2, zrstr_zht16big5_from_ucs2, zrstr_zht16big5_to_ucs4, zrstr_zht16big5_from_ucs4},
        {zrstr_zht16mswin950_to_ucs2, zrstr_zht16mswin950_from_ucs2, zrstr_zht16mswin950_to_ucs4,
         zrstr_zht16mswin950_from_ucs4},
        {zrstr_mswin950_to_ucs2, zrstr_mswin950_from_ucs2, zrstr_mswin950_to_ucs4, zrstr_mswin950_from_ucs4},
    };
    // One table serves the three rows, so only cells on which they agree belong here; cells that
    // differ go in the next test. A refused pair costs one byte, not two: in c7 40 41 the 0xC7
    // becomes "?" and decoding resumes at 0x40, giving three units. In a3 c0 20 the 0xC0 is tried
    // as a lead in its turn and fails too, hence two "?" before the space.
    for (const Slots& s : rows) {
        // The user-defined cases follow from 157 cells per lead byte (trails 0x40-0x7E and
        // 0xA1-0xFE). Leads 0xFA-0xFE come first: 5 * 157 = 785 = 0x311, so 0x8E40 is U+E311.
        // Leads 0x8E-0xA0 add 19 * 157 = 0xBA7, so 0x8140 is U+EEB8. Leads 0x81-0x8D add 13 * 157
        // = 0x7F9, which makes U+F6B0 the last one and U+F6B1 the first without a cell. The
        // numbers in each case are output size, flags and bytes read.
        const SlotCase cases[] = {
            {"euro sign", s.to_ucs2, "a3 e1", 8, "20 ac", 0, 2},
            {"euro sign back", s.from_ucs2, "20 ac", 8, "a3 e1", 0, 2},
            {"other 0xA3 cell", s.to_ucs2, "a3 c0 20", 8, "00 3f 00 3f 00 20", kReplaced, 3},
            {"code page 950 row 0xA1", s.to_ucs2, "a1 45", 8, "20 27", 0, 2},
            {"U+2027 and U+2022 both", s.from_ucs2, "20 27 20 22", 8, "a1 45 a1 45", 0, 4},
            {"duplicate cell decodes", s.to_ucs2, "a2 cc", 8, "53 41", 0, 2},
            {"duplicate encodes to its main cell", s.from_ucs2, "53 41 53 45", 8, "a4 51 a4 ca", 0, 4},
            {"fixed pairs", s.from_ucs2, "ff 0f 02 cd ff e3", 8, "a1 fe a1 c5 a1 c3", 0, 6},
            {"user-defined 0xFA40", s.to_ucs2, "fa 40", 8, "e0 00", 0, 2},
            {"user-defined 0x8E40", s.to_ucs2, "8e 40", 8, "e3 11", 0, 2},
            {"user-defined 0x8140", s.to_ucs2, "81 40", 8, "ee b8", 0, 2},
            {"user-defined 0xA0FE", s.to_ucs2, "a0 fe", 8, "ee b7", 0, 2},
            {"user-defined 0x8DFE", s.to_ucs2, "8d fe", 8, "f6 b0", 0, 2},
            {"user-defined back", s.from_ucs2, "e0 00 e3 11 ee b8 ee b7 f6 b0", 16, "fa 40 8e 40 81 40 a0 fe 8d fe", 0,
             10},
            {"past the user-defined rows", s.from_ucs2, "f6 b1", 8, "3f", kReplaced, 2},
            {"0xC6A1 refused", s.to_ucs2, "c6 a1", 8, "00 3f", kPartialReplaced, 1},
            {"0xC740 refused", s.to_ucs2, "c7 40 41", 8, "00 3f 00 40 00 41", kReplaced, 3},
            {"kana of 0xC6A5 not encoded", s.from_ucs2, "30 41", 8, "3f", kReplaced, 2},
            {"lone lead", s.to_ucs2, "41 a4", 8, "00 41", kPartial, 1},
            {"lone 0xC8 waits too", s.to_ucs2, "c8", 8, "", kPartial, 0},
            {"lead then 0x7F", s.to_ucs2, "a4 7f", 8, "00 3f 00 7f", kReplaced, 2},
            {"stray bytes", s.to_ucs2, "80 ff", 8, "00 3f 00 3f", kReplaced, 2},
            {"to_ucs4 of two into 6 bytes", s.to_ucs4, "a4 40 a4 40", 6, "00 00 4e 00", kPartial, 2},
            {"from_ucs4 of 6 bytes", s.from_ucs4, "00 00 4e 00 00 00", 8, "a4 40", kPartial, 4},
            {"from_ucs4 above U+FFFF", s.from_ucs4, "00 02 4e 00", 8, "3f", kReplaced, 4},
            {"pair that does not fit", s.from_ucs2, "4e 00 00 41", 1, "", kPartial, 0},
        };
        zrstr_test::expect_slot_cases(cases);
    }
}

TEST(ZrstrBig5Rows, RowsDifferInTheF9CellsAndRow8c) {
    // Where HKSCS has no character in row 0x8C, or UCS-2 cannot hold it, the expected unit is the
    // user-defined one for that position. 0x8C40 would be U+EEB8 + 11 * 157 = U+F577, so 0x8C42
    // gives U+F579 and 0x8CDD, at position 63 + 60 = 123, gives U+F5F2. Encoding from UCS-4 must
    // compare the whole value: U+9C73, U+19C73 and U+29C73 share their low 16 bits and have three
    // different results. A final 0 after the read count selects little-endian units.
    const SlotCase cases[] = {
        {"0xF9D6 not in Big5", zrstr_zht16big5_to_ucs2, "f9 d6", 8, "00 3f", kPartialReplaced, 1},
        {"0xF9D6 then 0xD6 starts a pair", zrstr_zht16big5_to_ucs2, "f9 d6 40", 8, "00 3f 6d d0", kReplaced, 3},
        {"0xF9D6 in 950", zrstr_zht16mswin950_to_ucs2, "f9 d6", 8, "78 81", 0, 2},
        {"0xF9D6 in HKSCS", zrstr_mswin950_to_ucs2, "f9 d6", 8, "78 81", 0, 2},
        {"U+2550 in Big5", zrstr_zht16big5_from_ucs2, "25 50", 8, "a2 a4", 0, 2},
        {"U+2550 in 950", zrstr_zht16mswin950_from_ucs2, "25 50", 8, "f9 f9", 0, 2},
        {"U+2550 in HKSCS", zrstr_mswin950_from_ucs2, "25 50", 8, "f9 f9", 0, 2},
        {"0xA2A4 still decodes in 950", zrstr_zht16mswin950_to_ucs2, "a2 a4", 8, "25 50", 0, 2},
        {"row 0x8C BMP", zrstr_mswin950_to_ucs2, "8c 40", 8, "50 3b", 0, 2},
        {"row 0x8C BMP in UCS-4", zrstr_mswin950_to_ucs4, "8c 40", 8, "00 00 50 3b", 0, 2},
        {"row 0x8C beyond U+FFFF in UCS-2", zrstr_mswin950_to_ucs2, "8c 42", 8, "f5 79", 0, 2},
        {"row 0x8C beyond U+FFFF in UCS-4", zrstr_mswin950_to_ucs4, "8c 42", 8, "00 02 9c 73", 0, 2},
        {"little-endian UCS-4", zrstr_mswin950_to_ucs4, "8c 42", 8, "73 9c 02 00", 0, 2, 0},
        {"past the row's cells", zrstr_mswin950_to_ucs2, "8c dd", 8, "f5 f2", 0, 2},
        {"masked cell", zrstr_mswin950_to_ucs2, "8c 62", 8, "f5 99", 0, 2},
        {"row 0x8C in 950 is user-defined", zrstr_zht16mswin950_to_ucs2, "8c 40", 8, "f5 77", 0, 2},
        {"U+503B from UCS-2", zrstr_mswin950_from_ucs2, "50 3b", 8, "8c 40", 0, 2},
        {"U+503B from UCS-4", zrstr_mswin950_from_ucs4, "00 00 50 3b", 8, "8c 40", 0, 4},
        {"U+29C73 from UCS-4", zrstr_mswin950_from_ucs4, "00 02 9c 73", 8, "8c 42", 0, 4},
        {"U+29C73 little-endian", zrstr_mswin950_from_ucs4, "73 9c 02 00", 8, "8c 42", 0, 4, 0},
        {"U+9C73 is not U+29C73", zrstr_mswin950_from_ucs2, "9c 73", 8, "f9 78", 0, 2},
        {"another plane's U+29C73", zrstr_mswin950_from_ucs4, "00 01 9c 73", 8, "3f", kReplaced, 4},
        {"U+24E00 has no character", zrstr_mswin950_from_ucs4, "00 02 4e 00", 8, "3f", kReplaced, 4},
        {"U+503B not in 950", zrstr_zht16mswin950_from_ucs2, "50 3b", 8, "3f", kReplaced, 2},
        {"masked U+20A6F", zrstr_mswin950_from_ucs4, "00 02 0a 6f", 8, "3f", kReplaced, 4},
    };
    zrstr_test::expect_slot_cases(cases);
}

TEST(ZrstrGbkRow, UnicodeSlotsAtTheEdgesOfTheTables) {
    const zrstr_unicode_fn to = zrstr_mswin936_to_ucs2;
    const zrstr_unicode_fn from = zrstr_mswin936_from_ucs2;
    // The user-defined areas run on from each other. Area 1 has 6 rows of 94 cells, 564 = 0x234,
    // so it ends at U+E233; area 2 has 7 rows, 658 = 0x292, and ends at U+E4C5. Area 3 uses trails
    // 0x40-0xA0 without 0x7F, 96 = 0x60 cells a row, so its second row starts at U+E526 and U+E586
    // is the first value past it. The one-byte euro matters for output room too: it still fits
    // when a single byte is left.
    const SlotCase cases[] = {
        {"euro sign is one byte", to, "80 41", 8, "20 ac 00 41", 0, 2},
        {"euro sign back", from, "20 ac 00 41", 8, "80 41", 0, 4},
        {"euro sign into the last byte", from, "00 41 20 ac", 2, "41 80", 0, 4},
        {"0xA1A4 by rule", to, "a1 a4 a1 aa", 8, "00 b7 20 14", 0, 4},
        {"middle dot and em dash back", from, "00 b7 20 14", 8, "a1 a4 a1 aa", 0, 4},
        {"U+30FB is not code page 936", from, "30 fb", 8, "3f", kReplaced, 2},
        {"U+2015 from the extension", from, "20 15", 8, "a8 44", 0, 2},
        {"0xA844 decodes to it", to, "a8 44", 8, "20 15", 0, 2},
        {"small Roman numerals", to, "a2 a1 a2 aa", 8, "21 70 21 79", 0, 4},
        {"and back", from, "21 70 21 79", 8, "a2 a1 a2 aa", 0, 4},
        {"area 3 first", to, "a1 40 a1 a0", 8, "e4 c6 e5 25", 0, 4},
        {"area 3 second row", to, "a2 40 a2 a0", 8, "e5 26 e5 85", 0, 4},
        {"area 3 back", from, "e4 c6 e5 25 e5 26 e5 85", 16, "a1 40 a1 a0 a2 40 a2 a0", 0, 8},
        {"0xA340 decodes to nothing", to, "a3 40", 8, "00 3f 00 40", kReplaced, 2},
        {"areas 1 and 2", to, "aa a1 af fe f8 a1 fe fe", 16, "e0 00 e2 33 e2 34 e4 c5", 0, 8},
        {"areas 1 and 2 back", from, "e0 00 e2 33 e2 34 e4 c5", 16, "aa a1 af fe f8 a1 fe fe", 0, 8},
        {"past area 3", from, "e5 86", 8, "3f", kReplaced, 2},
        {"0xFE4F decodes", to, "fe 4f", 8, "fa 29", 0, 2},
        {"0xFE50 does not", to, "fe 50", 8, "00 3f 00 50", kReplaced, 2},
        {"addition 0xA6E0", to, "a6 e0 a6 f5", 8, "fe 35 fe 34", 0, 4},
        {"addition back", from, "fe 35 01 44 02 61", 8, "a6 e0 a8 bd a8 c0", 0, 6},
        {"empty addition cell", to, "a6 ec 20", 8, "00 3f 00 3f 00 20", kReplaced, 3},
        {"GB 2312 and the extension", to, "b0 a1 81 40", 8, "55 4a 4e 02", 0, 4},
        {"lone lead", to, "41 b0", 8, "00 41", kPartial, 1},
        {"0xFF", to, "ff 41", 8, "00 3f 00 41", kReplaced, 2},
        {"from_ucs4 above U+FFFF", zrstr_mswin936_from_ucs4, "00 01 55 4a", 8, "3f", kReplaced, 4},
    };
    zrstr_test::expect_slot_cases(cases);
}

// UTF-8 and ZHT16HKSCS convert through UCS-4 both ways: the 29 characters of
// row 0x8C beyond U+FFFF arrive whole and come back whole (through UCS-2 they
// would come back as the user-defined cells of their pairs). The UTF16 row's
// cell is the row's from_ucs2 on big-endian units.
TEST(ZrstrChineseCells, Utf8CarriesHkscsCharactersBeyondTheBmp) {
    // Built from the decoder itself, then checked against iconv below, so an error in the
    // decoder's characters shows up as a UTF-8 mismatch.
    Bytes row;  // every character of row 0x8C
    int beyond = 0;
    // Stops at 0xDC because from 0x8CDD on the row decodes to user-defined values.
    for (int trail = 0x40; trail <= 0xDC; ++trail) {
        // 0x7F-0xA0 are not trail bytes. What remains is 63 + 60 = 123 candidate cells.
        if (trail > 0x7E && trail < 0xA1) continue;
        const Bytes pair = {0x8C, static_cast<uint8_t>(trail)};
        // Four bytes of output hold exactly one UCS-4 unit.
        const Result r = zrstr_test::unicode(zrstr_mswin950_to_ucs4, pair, 4);
        // The units are big-endian, and the top byte is left out since it is zero for every
        // Unicode code point.
        const uint32_t cp = static_cast<uint32_t>(r.out[1] << 16 | r.out[2] << 8 | r.out[3]);
        // A user-defined result means HKSCS has no character there. Keeping such cells would put
        // characters into the row that the comparison with iconv is not about.
        if (cp >= 0xE000 && cp <= 0xF8FF) continue;  // an empty cell
        beyond += cp > 0xFFFF;
        row.insert(row.end(), pair.begin(), pair.end());
    }
    EXPECT_EQ(beyond, 29);
    // Of the 123 candidates 7 are empty, 0x8C62 among them, and each of the other 116 takes two
    // bytes.
    EXPECT_EQ(row.size(), 2u * 116);
    zrstr_test::Iconv to_utf8("UTF-8", "BIG5-HKSCS");
    Bytes utf8;
    // Fatal on failure, since the checks after it compare against utf8.
    ASSERT_TRUE(to_utf8.convert(row, &utf8));
    // Large enough both ways: a non-ASCII character takes at least two bytes in UTF-8, so utf8 is
    // no shorter than row.
    const int32_t big = static_cast<int32_t>(utf8.size() + 16);
    Result r = zrstr_test::convert(ZRSTR_CS_UTF8, ZRSTR_CS_ZHT16HKSCS, utf8, big);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out, row);
    r = zrstr_test::convert(ZRSTR_CS_ZHT16HKSCS, ZRSTR_CS_UTF8, row, big);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out, utf8);
    // Through UTF16 only the characters of the BMP have a pair.
    r = zrstr_test::convert(ZRSTR_CS_UTF16, ZRSTR_CS_ZHT16HKSCS, hex("50 3b d8 67 dc 73 00 41"), 16);
    // d8 67 dc 73 is the surrogate pair of U+29C73, which has the cell 0x8C42. This path works on
    // 16-bit units, so each half becomes its own "?".
    EXPECT_EQ(r.out, hex("8c 40 3f 3f 41"));
    EXPECT_EQ(r.flags, kReplaced);
    EXPECT_EQ(r.read, 8);
    r = zrstr_test::convert(ZRSTR_CS_UTF16, ZRSTR_CS_ZHT16HKSCS, hex("4e 00 00"), 16);
    EXPECT_EQ(r.out, hex("a4 40"));
    EXPECT_EQ(r.flags, kPartial);
    // The odd third byte is half a unit and stays unread.
    EXPECT_EQ(r.read, 2);
}

TEST(ZrstrChineseCells, NarrowingCopyAndGenericCells) {
    // Narrowing splits text by lead and trail bytes without looking the pair up: c6 a1 is one "?"
    // with both bytes read, where decoding to UCS-2 refuses 0xC6 alone. 0xC7 is not a lead, so the
    // 0x41 after it survives. The copy cell ignores characters and may end inside a pair, as three
    // bytes of b0 a1 b0 a1 show. In the last Big5 case 0x8C40 decodes to U+F577, beyond GBK's
    // user-defined range, so it gives a single "?".
    const CellCase cases[] = {
        {"narrowing a stray byte", ZRSTR_CS_ZHT16BIG5, ZRSTR_CS_ASCII, "80 41", 8, "3f 41", kReplaced, 2},
        {"narrowing a pair, mapped or not", ZRSTR_CS_ZHT16MSWIN950, ZRSTR_CS_VN8VN3, "a4 40 41 c6 a1", 8, "3f 41 3f",
         kReplaced, 5},
        {"narrowing 0xC7 alone", ZRSTR_CS_ZHT16HKSCS, ZRSTR_CS_ASCII, "c7 41", 8, "3f 41", kReplaced, 2},
        {"narrowing stops before a cut pair", ZRSTR_CS_GBK, ZRSTR_CS_ASCII, "41 b0", 8, "41", kPartial, 1},
        {"narrowing the euro byte", ZRSTR_CS_GBK, ZRSTR_CS_ASCII, "80 41", 8, "3f 41", kReplaced, 2},
        {"own cell copies", ZRSTR_CS_GBK, ZRSTR_CS_GBK, "b0 a1 b0 a1", 3, "b0 a1 b0", kPartial, 3},
        {"into UTF16", ZRSTR_CS_ZHT16BIG5, ZRSTR_CS_UTF16, "a4 40", 8, "4e 00", 0, 2},
        {"GBK into Big5", ZRSTR_CS_GBK, ZRSTR_CS_ZHT16BIG5, "d2 bb 80", 8, "a4 40 a3 e1", 0, 3},
        {"Big5 into GBK", ZRSTR_CS_ZHT16MSWIN950, ZRSTR_CS_GBK, "a4 40 f9 f9 8c 40", 8, "d2 bb a8 54 3f", kReplaced,
         6},
        {"UTF8 into GBK", ZRSTR_CS_UTF8, ZRSTR_CS_GBK, "e4 b8 80 e2 82 ac", 8, "d2 bb 80", 0, 6},
    };
    zrstr_test::expect_cell_cases(cases);
}

// Characters of every kind of each row: ASCII, the main tables, the euro
// sign, user-defined cells, and the rows' own additions.
Bytes valid_text(int32_t src) {
    // Each string has to suit its row, because a pair that one row maps may be refused by another:
    // 0xF9D6 belongs to the 950 rows, while plain Big5 stops at 0xF9D5.
    switch (src) {
    case ZRSTR_CS_GBK:
        return hex("41 b0 a1 80 81 40 a1 a4 20 a2 a1 a6 e0 aa a1 a1 40 fe 4f 0a");
    case ZRSTR_CS_ZHT16BIG5:
        return hex("41 a4 40 a3 e1 a1 45 20 fa 40 8e 40 81 40 f9 d5 a2 cc 0a");
    default:  // the 950 rows; 0x8C40 is HKSCS's or a user-defined cell
        return hex("41 a4 40 a3 e1 a1 45 20 fa 40 8c 40 f9 d6 f9 f9 0a");
    }
}

// The four source sets are targets as well, so the loops below also run each set's copy into
// itself.
const int32_t kTargets[] = {ZRSTR_CS_ASCII, ZRSTR_CS_UTF8,          ZRSTR_CS_UTF16,         ZRSTR_CS_GBK,
                            ZRSTR_CS_ZHT16BIG5, ZRSTR_CS_ZHT16MSWIN950, ZRSTR_CS_ZHT16HKSCS, ZRSTR_CS_MSWIN949};

TEST(ZrstrChineseCells, EveryOutputSizeEqualsOneCall) {
    for (const int32_t src : {ZRSTR_CS_GBK, ZRSTR_CS_ZHT16BIG5, ZRSTR_CS_ZHT16MSWIN950, ZRSTR_CS_ZHT16HKSCS}) {
        for (const int32_t dst : kTargets) {
            // The cell is taken from the table rather than named, so the test follows whichever
            // function the table holds for that pair. The label carries the numeric ids to tell
            // the 32 combinations apart.
            zrstr_test::expect_every_output_size_matches_one_call(zrstr_charsets[src].convert_to[dst], src, dst,
                                                                  valid_text(src),
                                                                  std::to_string(src) + " to " + std::to_string(dst));
        }
    }
    // Into HKSCS from UTF-8 (through UCS-4, with a character beyond U+FFFF)
    // and from UTF16 (its direct cell).
    zrstr_test::expect_every_output_size_matches_one_call(zrstr_charsets[ZRSTR_CS_UTF8].convert_to[ZRSTR_CS_ZHT16HKSCS],
                                                          ZRSTR_CS_UTF8, ZRSTR_CS_ZHT16HKSCS,
                                                          hex("41 e5 80 bb f0 a9 b1 b3 e2 95 90 e4 b8 80"), "UTF8 to 13");
    // The five characters become 41, 8c 40, f9 f9, a4 40 and a3 e1, nine bytes in all, so sizes 2,
    // 4, 6 and 8 end inside a pair.
    zrstr_test::expect_every_output_size_matches_one_call(
        zrstr_charsets[ZRSTR_CS_UTF16].convert_to[ZRSTR_CS_ZHT16HKSCS], ZRSTR_CS_UTF16, ZRSTR_CS_ZHT16HKSCS,
        hex("00 41 50 3b 25 50 4e 00 20 ac"), "UTF16 to 13");
}

TEST(ZrstrChineseStringOps, LeadingEndingAndLocating) {
    struct Case {
        bool (*leading)(const uint8_t*, int32_t);
        const char* text;
        const char* expected;  // one letter per byte: L leading, - not
    };
    // A byte such as 0xA4 can be lead or trail, so its role depends on the bytes before it. In 41
    // a4 a4 40 the two 0xA4 form a pair, which leaves 0x40 as a character of its own.
    const Case cases[] = {
        {zrstr_zht16big5_is_char_leading_byte, "a4 40 a4 a4", "L-L-"},
        {zrstr_zht16big5_is_char_leading_byte, "a4 30 41", "LLL"},  // no trail below 0x40
        {zrstr_zht16mswin950_is_char_leading_byte, "c7 a4 40", "LL-"},  // 0xC7 is one byte
        {zrstr_mswin950_is_char_leading_byte, "41 a4 a4 40", "LL-L"},
        {zrstr_mswin936_is_char_leading_byte, "41 42", "LL"},
        {zrstr_mswin936_is_char_leading_byte, "b0 41", "L-"},
        {zrstr_mswin936_is_char_leading_byte, "b0 7f 80 b0", "LLLL"},  // 0x7F is never a trail
    };
    for (const Case& c : cases) {
        const Bytes t = hex(c.text);
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(c.leading(t.data(), static_cast<int32_t>(i)), c.expected[i] == 'L') << c.text << " at " << i;
    }
    // The result is the offset of the lead byte, here 0 for the trail at offset 1.
    EXPECT_EQ(zrstr_zht16big5_get_char_leading_byte(hex("a4 40").data(), 1), 0);
    EXPECT_TRUE(zrstr_zht16big5_is_char_ending_byte(hex("a4 40").data(), 1));  // 0x40 is below 0x80
    const Bytes run = hex("41 a4 a4");
    // The first 0xA4 takes the second as its trail, so the character ends at offset 2, not 1.
    EXPECT_FALSE(zrstr_mswin950_is_char_ending_byte(run.data(), 1));
    EXPECT_TRUE(zrstr_mswin950_is_char_ending_byte(run.data(), 2));
    // Offset 2 is the lead of b0 a1. With a last argument of 1 the answer is the end of the
    // character before it, offset 1; with 0 it is the end of its own character, offset 3.
    EXPECT_EQ(zrstr_mswin936_get_char_ending_byte(hex("41 42 b0 a1").data(), 2, 1), 1);
    EXPECT_EQ(zrstr_mswin936_get_char_ending_byte(hex("41 42 b0 a1").data(), 2, 0), 3);
    EXPECT_EQ(zrstr_mswin936_count_char(hex("80 b0 a1 41").data(), 4), 3);
    // 0xC7 and 0xC8 count as one character each, even though 0xC8 is followed by a possible trail.
    EXPECT_EQ(zrstr_zht16big5_count_char(hex("c7 c8 a4 40").data(), 4), 3);
    // Two characters, 0xC7 alone and then a4 40, cover three bytes.
    EXPECT_EQ(zrstr_zht16big5_count_byte(hex("c7 a4 40 41").data(), 2), 3);
    EXPECT_TRUE(zrstr_mswin936_isspace(hex("b0 20").data(), 1));  // 0x20 is never a trail
    EXPECT_FALSE(zrstr_mswin936_isspace(hex("41 20").data(), 0));
    EXPECT_EQ(zrstr_charsets[ZRSTR_CS_ZHT16BIG5].isspace, zrstr_ascii_isspace);

    struct Locate {
        const char* text;
        int32_t char_pos, start, end, count;
    };
    // Positions count from 1 and offsets from 0: character 2 of 41 a4 40 42 covers offsets 1 to 2.
    // A position past the end yields the last character and the total count, a position below 1
    // yields -1, -1 and 0, and a lone final lead is a character of one byte.
    const Locate locates[] = {
        {"41 a4 40 42", 2, 1, 2, 2}, {"41 a4 40 42", 9, 3, 3, 3}, {"41 a4", 2, 1, 1, 2},
        {"41 a4 40 42", 0, -1, -1, 0}, {"41 a4 40 42", -1, -1, -1, 0}, {"c7 40", 1, 0, 0, 1},
    };
    for (const Locate& c : locates) {
        const Bytes t = hex(c.text);
        // No case expects 7, so an output the function fails to set is noticed.
        int32_t start = 7, end = 7, count = 7;
        zrstr_zht16big5_locate_char(t.data(), static_cast<int32_t>(t.size()), c.char_pos, &start, &end, &count);
        EXPECT_EQ(start, c.start) << c.text << " " << c.char_pos;
        EXPECT_EQ(end, c.end) << c.text << " " << c.char_pos;
        EXPECT_EQ(count, c.count) << c.text << " " << c.char_pos;
    }
}

TEST(ZrstrChineseStringOps, DisplayWidthAndCase) {
    // Start values that differ from the expected results, so each output must really be written.
    int32_t byte_pos = -7, disp_len = -7;
    uint8_t cut = 7;
    zrstr_mswin936_get_byte_pos_with_disp_size(hex("b0 a1 80 b0 a1").data(), 5, 3, &byte_pos, &disp_len, &cut);
    // Three columns hold b0 a1 (two) and 0x80 (one), which ends at byte 3 and leaves the second b0
    // a1 out.
    EXPECT_EQ(byte_pos, 3);  // the euro byte is one column
    EXPECT_EQ(disp_len, 3);
    EXPECT_EQ(cut, 1);
    // Trail bytes that look like letters must stay: a4 41 keeps its 0x41 while the next 0x41
    // becomes 0x61. After the one-byte 0x80 the 0x61 is a real letter and does change. Mode 4
    // uppercases, drops the space, ends with a zero byte and returns the length without it: 61 20
    // 62 gives 41 42 00 and 2.
    const CaseConversionCase cases[] = {
        {zrstr_zht16big5_convert_case, 1, "a4 41 41", 3, "a4 41 61 5a", 0},
        {zrstr_mswin936_convert_case, 2, "80 61 b0 61", 4, "80 41 b0 61 5a", 0},
        {zrstr_zht16mswin950_convert_case, 4, "61 20 62", 3, "41 42 00 5a", 2},
        {zrstr_mswin950_convert_case, 4, "61 a4", 2, "41 a4 00", 2},  // a final lead goes alone
        {zrstr_mswin936_convert_case, 4, "", 0, "00", 0},
    };
    zrstr_test::expect_case_conversion_cases(cases);
}

TEST(ZrstrChineseTable, RowsHoldTheirOwnCellsAndTheSharedSlots) {
    const zrstr_charset_t& gbk = zrstr_charsets[ZRSTR_CS_GBK];
    const zrstr_charset_t& hkscs = zrstr_charsets[ZRSTR_CS_ZHT16HKSCS];
    // The VN8VN3 target shares the function that narrows to ASCII.
    EXPECT_EQ(gbk.convert_to[ZRSTR_CS_VN8VN3], zrstr_mswin936_to_ascii);
    EXPECT_EQ(gbk.convert_to[ZRSTR_CS_GBK], zrstr_copy_cell);
    EXPECT_EQ(gbk.convert_to[ZRSTR_CS_UTF16], zrstr_mswin936_to_utf16);
    // GBK to Big5 has no function of its own and goes through the generic UCS-2 path.
    EXPECT_EQ(gbk.convert_to[ZRSTR_CS_ZHT16BIG5], zrstr_convert_via_ucs2);
    // GBK has its own isspace but takes the ASCII search for trailing spaces, so the two slots
    // must be checked separately.
    EXPECT_EQ(gbk.isspace, zrstr_mswin936_isspace);
    EXPECT_EQ(gbk.get_first_trailing_space, zrstr_ascii_get_first_trailing_space);
    EXPECT_EQ(hkscs.convert_to[ZRSTR_CS_ZHT16HKSCS], zrstr_copy_cell);
    EXPECT_EQ(hkscs.from_ucs2, zrstr_mswin950_from_ucs2);
    EXPECT_EQ(zrstr_charsets[ZRSTR_CS_ZHT16MSWIN950].convert_to[ZRSTR_CS_ZHT16MSWIN950], zrstr_copy_cell);
    EXPECT_EQ(zrstr_charsets[ZRSTR_CS_ZHT16MSWIN950].isspace, zrstr_ascii_isspace);
    EXPECT_EQ(zrstr_charsets[ZRSTR_CS_ZHT16BIG5].convert_to[ZRSTR_CS_ASCII], zrstr_zht16big5_to_ascii);
}

}  // namespace
