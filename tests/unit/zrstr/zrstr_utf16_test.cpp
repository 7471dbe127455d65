// The UTF-16 row: unit copies, surrogate pairs through UCS-4, the direct
// cells, string operations, display width, case and blanks.
#include <gtest/gtest.h>

#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_search.h"
#include "zrstr/zrstr_utf16.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;
using zrstr_test::Result;
using zrstr_test::SlotCase;

// Rows hold the slot, hex input, output room, expected bytes, flags, bytes read and the byte order
// of the Unicode side, where 1 is big-endian and 0 little-endian. The UTF-16 side is big-endian in
// both. Flag 1 goes with input left unread, for lack of room or of a low surrogate, and flag 2
// with a replacement by "?". The pair d8 3d de 00 joins as 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. A high surrogate that ends the input is not replaced: 0 bytes are read, so the caller
// can offer it again with more text.
TEST(ZrstrUtf16Row, UnicodeSlotsCopyJoinAndSplitPairs) {
    const SlotCase cases[] = {
        {"to_ucs2 copies whole units", zrstr_utf16_to_ucs2, "00 41 d8 3d 00", 16, "00 41 d8 3d", 1, 4, 1},
        {"to_ucs2 swaps for little-endian", zrstr_utf16_to_ucs2, "00 41 20 ac", 16, "41 00 ac 20", 0, 4, 0},
        {"to_ucs2 odd output room", zrstr_utf16_to_ucs2, "00 41 00 42", 3, "00 41", 1, 2, 1},
        {"from_ucs2 from little-endian", zrstr_utf16_from_ucs2, "41 00", 4, "00 41", 0, 2, 0},
        {"to_ucs4 joins a pair", zrstr_utf16_to_ucs4, "d8 3d de 00", 8, "00 01 f6 00", 0, 4, 1},
        {"to_ucs4 lone low surrogate", zrstr_utf16_to_ucs4, "de 00", 8, "00 00 00 3f", 2, 2, 1},
        {"to_ucs4 high surrogate not followed by a low one", zrstr_utf16_to_ucs4, "d8 3d 00 41", 8,
         "00 00 00 3f 00 00 00 41", 2, 4, 1},
        {"to_ucs4 high surrogate at the end waits", zrstr_utf16_to_ucs4, "d8 3d", 8, "", 1, 0, 1},
        {"to_ucs4 little-endian units", zrstr_utf16_to_ucs4, "20 ac", 8, "ac 20 00 00", 0, 2, 0},
        {"from_ucs4 makes a pair", zrstr_utf16_from_ucs4, "00 01 f6 00", 8, "d8 3d de 00", 0, 4, 1},
        {"from_ucs4 pair that does not fit", zrstr_utf16_from_ucs4, "00 01 f6 00", 3, "", 1, 0, 1},
        {"from_ucs4 past U+10FFFF", zrstr_utf16_from_ucs4, "00 11 00 00", 8, "00 3f", 2, 4, 1},
        {"from_ucs4 surrogate value", zrstr_utf16_from_ucs4, "00 00 dc 00", 8, "00 3f", 2, 4, 1},
    };
    zrstr_test::expect_slot_cases(cases);
}

struct CellCase {
    int32_t dst;
    const char* in;
    int32_t out_size;
    const char* out;
    int32_t flags;
};

// The target decides what happens to a unit. ASCII takes U+00E9 as the single byte e9 but replaces
// U+20AC, while UTF-16 to UTF-16 is a plain byte copy that keeps even an odd last byte and raises
// no flag. The UTF-8 target joins surrogates first, so the pair becomes one four-byte character
// and not two replacements.
TEST(ZrstrUtf16Row, DirectCellsEncodeUnitsStraightIntoTheTargetSet) {
    const CellCase cases[] = {
        {ZRSTR_CS_ASCII, "00 e9 20 ac", 8, "e9 3f", 2},
        {ZRSTR_CS_UTF16, "00 41 00", 8, "00 41 00", 0},
        {ZRSTR_CS_WE8MSWIN1252, "20 ac 00 e9 01 60 04 10", 8, "80 e9 8a 3f", 2},
        {ZRSTR_CS_CL8MSWIN1251, "04 10 04 51 21 16 00 e9", 8, "c0 b8 b9 3f", 2},
        {ZRSTR_CS_VN8VN3, "1e a1 00 41 01 02 00 3f 1e a0", 8, "b9 41 a1 3f 3f", 2},
        {ZRSTR_CS_VN8VN3, "00 3f", 8, "3f", 0},  // "?" itself is no replacement
        {ZRSTR_CS_CL8MSWIN1251, "04 10 04 11", 1, "c0", 1},
        {ZRSTR_CS_UTF8, "00 41 d8 3d de 00", 16, "41 f0 9f 98 80", 0},
    };
    for (const CellCase& c : cases) {
        const Result r = zrstr_test::convert(ZRSTR_CS_UTF16, c.dst, hex(c.in), c.out_size);
        EXPECT_FALSE(r.overran) << c.dst << " " << c.in;
        EXPECT_EQ(r.out, hex(c.out)) << c.dst << " " << c.in;
        // The flags are the one thing that tells a "?" in the source from a replacement: U+003F
        // gives 3f with flags 0, an unmapped unit gives 3f with flags 2.
        EXPECT_EQ(r.flags, c.flags) << c.dst << " " << c.in;
    }
}

// A character here is one two-byte unit, so the surrogate pair counts as two. The nine bytes hold
// four whole units and a dangling byte that is not counted.
TEST(ZrstrUtf16Row, StringOperationsCountUnits) {
    const Bytes text = hex("00 41 d8 3d de 00 00 42 00");
    EXPECT_EQ(zrstr_utf16_count_char(text.data(), 9), 4);
    EXPECT_EQ(zrstr_utf16_count_byte(text.data(), 3), 6);
    EXPECT_TRUE(zrstr_utf16_is_char_leading_byte(text.data(), 2));
    EXPECT_FALSE(zrstr_utf16_is_char_leading_byte(text.data(), 3));
    EXPECT_EQ(zrstr_utf16_get_char_leading_byte(text.data(), 5), 4);
    EXPECT_TRUE(zrstr_utf16_is_char_ending_byte(text.data(), 5));
    // The last argument picks the unit. With 0 it is the unit that holds the position, so 4 gives
    // 5; with 1 it is the last unit already complete at that position, so 4 gives 3, and position
    // 0 gives -1 because no unit has ended yet.
    EXPECT_EQ(zrstr_utf16_get_char_ending_byte(text.data(), 4, 0), 5);
    EXPECT_EQ(zrstr_utf16_get_char_ending_byte(text.data(), 4, 1), 3);
    EXPECT_EQ(zrstr_utf16_get_char_ending_byte(text.data(), 0, 1), -1);

    struct Locate {
        int32_t len, char_pos, start, end, count;
    };
    // Positions count from 1, and start and end are inclusive byte offsets. A position past the
    // text, 9 of 4, settles on the last unit at bytes 6 to 7. Position 0, empty text and a single
    // byte, which is no whole unit, give -1, -1 and count 0.
    const Locate cases[] = {{8, 2, 2, 3, 2}, {8, 9, 6, 7, 4}, {9, 0, -1, -1, 0}, {0, 3, -1, -1, 0}, {1, 1, -1, -1, 0}};
    for (const Locate& c : cases) {
        int32_t start = 7, end = 7, count = 7;
        zrstr_utf16_locate_char(text.data(), c.len, c.char_pos, &start, &end, &count);
        EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{c.start, c.end, c.count}))
            << c.len << " @" << c.char_pos;
    }
}

// byte_pos is how many bytes fit, disp_len the columns they take. cut is 1 when the columns
// stopped the walk and 0 when the text ran out first.
struct WidthCase {
    const char* in;
    int32_t disp_size;
    int32_t byte_pos, disp_len, cut;
};

// UTF-16 and UCS-2 text is cut where its UTF-8 form would be.
TEST(ZrstrUtf16Row, DisplayWidthUsesTheWideRangesAndKeepsPairsWhole) {
    // Filling the width exactly also sets cut, even with no text left: 4e 00 00 41 in 3 columns
    // takes 2 + 1, reaches byte 4 of 4 and still reports 1.
    const WidthCase cases[] = {
        {"ac 00 ac 00", 3, 2, 2, 1},
        {"4e 00 00 41", 3, 4, 3, 1},        // CJK ideograph: two columns
        {"00 e9 03 b1 04 10", 3, 6, 3, 1},  // Latin, Greek, Cyrillic above 0x7F: one column each
        {"30 3f 00 41", 5, 4, 2, 0},
        {"d8 3d de 00 00 41", 1, 4, 1, 1},  // the pair is one column, never split
        {"00 41 d8 3d de 00", 1, 2, 1, 1},
        {"00 41 00", 5, 2, 1, 0},           // an odd last byte is not counted
        {"", 2, 0, 0, 0},
    };
    for (const WidthCase& c : cases) {
        Bytes text = hex(c.in);
        text.reserve(1);  // a real pointer also for empty text
        int32_t pos = -7, len = -7;
        uint8_t cut = 7;
        zrstr_utf16_get_byte_pos_with_disp_size(text.data(), static_cast<int32_t>(text.size()), c.disp_size,
                                                &pos, &len, &cut);
        EXPECT_EQ((std::vector<int32_t>{pos, len, cut}), (std::vector<int32_t>{c.byte_pos, c.disp_len, c.cut}))
            << c.in << " in " << c.disp_size;
        // The UCS-2 function must agree on pairs too: in one column it passes all 4 bytes of d8 3d
        // de 00, not just the first unit.
        zrstr_ucs2_get_byte_pos_with_disp_size(text.data(), static_cast<int32_t>(text.size()), c.disp_size,
                                               &pos, &len, &cut);
        EXPECT_EQ((std::vector<int32_t>{pos, len, cut}), (std::vector<int32_t>{c.byte_pos, c.disp_len, c.cut}))
            << c.in << " in " << c.disp_size;
    }
}

// Mode 1 lowers and mode 2 raises ASCII letters in place; U+00E9 and U+00C9 stay as they are in
// both.
TEST(ZrstrUtf16Row, CaseModesTouchOnlyAsciiUnits) {
    Bytes text = hex("00 41 00 62 00 e9 00 c9");
    zrstr_utf16_convert_case(1, text.data(), 8);
    EXPECT_EQ(text, hex("00 61 00 62 00 e9 00 c9"));
    zrstr_utf16_convert_case(2, text.data(), 8);
    EXPECT_EQ(text, hex("00 41 00 42 00 e9 00 c9"));
    text = hex("00 68 00 49 4e 00 00 61 00 20 00 32 00 6e 00 44");  // "hI一a 2nD"
    // Mode 3 raises the first letter of a word and lowers the rest. A non-ASCII unit ends a word,
    // so the "a" after U+4E00 becomes "A", but a digit belongs to its word, so "2nD" becomes
    // "2nd".
    zrstr_utf16_convert_case(3, text.data(), 16);
    EXPECT_EQ(text, hex("00 48 00 69 4e 00 00 41 00 20 00 32 00 6e 00 64"));
    text = hex("00 20 00 61 00 09 4e 00 00 62 ee");
    // Mode 4 capitalizes in the same way and also drops blanks, so the text shrinks and the new
    // byte length is returned: five units lose a space and a tab, leaving 6 bytes. Byte 6 then
    // reads 00 where the input had 4e, and the check covers it as the seventh byte.
    EXPECT_EQ(zrstr_utf16_convert_case(4, text.data(), 10), 6);
    EXPECT_EQ(Bytes(text.begin(), text.begin() + 7), hex("00 41 4e 00 00 42 00"));
}

TEST(ZrstrUtf16Row, TrailingBlanksAndWhiteSpaceAreUnits) {
    // The result is the byte offset where the trailing run of blanks starts, 0 if the text is all
    // blanks and -1 if it does not end in one. Because it is an offset and not a pointer, the
    // temporary from hex() may die at the end of the statement.
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("00 41 00 20 00 20").data(), 6), 2);
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("00 41").data(), 2), -1);
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("00 20 00 20").data(), 4), 0);
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("20 20").data(), 2), -1);  // U+2020 is no blank
    // An odd length from a caller: the dangling byte is passed over.
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("00 41 00 20 00").data(), 5), 2);
    // The dangling 20 is half a unit and does not count as a blank; lengths without a whole unit,
    // including a negative one, give -1.
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("00 41 20").data(), 3), -1);
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("00").data(), 1), -1);
    EXPECT_EQ(zrstr_utf16_get_first_trailing_space(hex("00 20").data(), -1), -1);
    const Bytes ws = hex("00 20 20 00");
    EXPECT_TRUE(zrstr_utf16_isspace(ws.data(), 0));
    // Byte 1 is 20 but lies inside a unit, and the unit at byte 2 is U+2000, which merely begins
    // with 20. Testing a single byte would get both wrong.
    EXPECT_FALSE(zrstr_utf16_isspace(ws.data(), 1));
    EXPECT_FALSE(zrstr_utf16_isspace(ws.data(), 2));
}

}  // namespace
