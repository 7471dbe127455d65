// The ASCII row: its conversion cells and Unicode slots, its string
// operations, case conversion and blanks.
#include <gtest/gtest.h>

#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::bytes;
using zrstr_test::hex;
using zrstr_test::Result;
using zrstr_test::SlotCase;

// Each row holds the input, the output room in bytes, the expected output, the flags and the input
// bytes read. Flag 1 goes with input left unread, flag 2 with a character replaced by "?" (3f).
// With room for 3 bytes, "41 42" yields one 2-byte unit; the odd byte cannot hold the next, so
// only 1 byte counts as read.
TEST(ZrstrAsciiRow, UnicodeSlotsWidenNarrowAndReplace) {
    const SlotCase cases[] = {
        {"to_ucs2 widens every byte", zrstr_ascii_to_ucs2, "41 e9 ff", 16, "00 41 00 e9 00 ff", 0, 3},
        {"to_ucs2 stops before a unit that does not fit", zrstr_ascii_to_ucs2, "41 42", 3, "00 41", 1, 1},
        {"to_ucs4 widens", zrstr_ascii_to_ucs4, "41 80", 8, "00 00 00 41 00 00 00 80", 0, 2},
        {"from_ucs2 keeps units up to ff", zrstr_ascii_from_ucs2, "00 e9 00 41", 4, "e9 41", 0, 4},
        {"from_ucs2 replaces units above ff", zrstr_ascii_from_ucs2, "20 ac", 4, "3f", 2, 2},
        {"from_ucs2 leaves half a unit unread", zrstr_ascii_from_ucs2, "00 41 00", 4, "41", 1, 2},
        {"from_ucs2 stops when the output is full", zrstr_ascii_from_ucs2, "00 41 00 42", 1, "41", 1, 2},
        {"from_ucs4 replaces 0x80 and up", zrstr_ascii_from_ucs4, "00 00 00 e9", 4, "3f", 2, 4},
        // The whole value counts: U+10041 is no "A".
        {"from_ucs4 replaces values above ffff", zrstr_ascii_from_ucs4, "00 01 00 41", 4, "3f", 2, 4},
    };
    zrstr_test::expect_slot_cases(cases);
}

// The fifth argument is the unit width, 2 or 4. The read count may be null, and written is set
// afresh by each call: both calls give 4, not a running total of 8.
TEST(ZrstrAsciiRow, LittleEndianUnitsThroughToUnicode) {
    uint8_t out[8];
    int32_t written = 0;
    const uint8_t in[2] = {'A', 0xE9};
    EXPECT_EQ(zrstr_ascii_to_unicode(in, 2, out, 8, 2, nullptr, &written), 0);
    EXPECT_EQ(Bytes(out, out + written), hex("41 00 e9 00"));
    EXPECT_EQ(zrstr_ascii_to_unicode(in, 1, out, 8, 4, nullptr, &written), 0);
    EXPECT_EQ(Bytes(out, out + written), hex("41 00 00 00"));
}

// The in and out strings are hex, and out_size is the room in bytes given to the conversion, not
// the expected length.
struct CellCase {
    int32_t dst;
    const char* in;
    int32_t out_size;
    const char* out;
    int32_t flags;
};

// In the US8ICL rows flag 2 comes with an output byte 6f even where the input was a genuine "?"
// (3f), so it does not prove that a character was lost.
TEST(ZrstrAsciiRow, CellsCopyMapToUs8iclAndWidenToUtf16) {
    const CellCase cases[] = {
        {ZRSTR_CS_UTF8, "41 e9 42", 8, "41 e9 42", 0},  // identity, no check
        {ZRSTR_CS_GBK, "41 42 43", 2, "41 42", 1},       // identity cut
        {ZRSTR_CS_UTF16, "41 e9", 8, "00 41 00 e9", 0},
        {ZRSTR_CS_US8ICL, "41 3f", 8, "c1 6f", 2},
        {ZRSTR_CS_US8ICL, "41 62 23", 8, "c1 82 6f", 2},  // "#" maps to the US8ICL "?"
        {ZRSTR_CS_US8ICL, "a3", 8, "7b", 0},
        {ZRSTR_CS_US8ICL, "80 7f", 8, "6f 07", 2},
        {ZRSTR_CS_US8ICL, "30 31", 1, "f0", 1},
    };
    for (const CellCase& c : cases) {
        const Result r = zrstr_test::convert(ZRSTR_CS_ASCII, c.dst, hex(c.in), c.out_size);
        EXPECT_FALSE(r.overran) << c.dst << " " << c.in;
        EXPECT_EQ(r.out, hex(c.out)) << c.dst << " " << c.in;
        EXPECT_EQ(r.flags, c.flags) << c.dst << " " << c.in;
    }
}

TEST(ZrstrAsciiRow, StringOperationsStayInsideTheirLengths) {
    const Bytes text = hex("61 62 00 63 64");
    EXPECT_EQ(zrstr_ascii_count_char(text.data(), 5), 2);
    // No NUL within byte_cnt: the count is byte_cnt and nothing behind is read.
    const Bytes unterminated = bytes("abc");
    EXPECT_EQ(zrstr_ascii_count_char(unterminated.data(), 3), 3);

    int32_t start = 0, end = 0, count = 0;
    // Unlike the count above, locating does not stop at the NUL: position 7 is past the end and
    // falls back to the last of all 5 bytes, offset 4. Position 0 and an empty text both give -1,
    // and the count pointer may be null.
    zrstr_ascii_locate_char(text.data(), 5, 7, &start, &end, &count);
    EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{4, 4, 5}));
    zrstr_ascii_locate_char(text.data(), 5, 0, &start, &end, &count);
    EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{-1, -1, 0}));
    zrstr_ascii_locate_char(text.data(), 0, 3, &start, &end, nullptr);
    EXPECT_EQ((std::vector<int32_t>{start, end}), (std::vector<int32_t>{-1, -1}));

    int32_t pos = 0, len = 0;
    // Starts at 9, which neither call expects, so a flag left unwritten shows up.
    uint8_t cut = 9;
    // The text has only 5 bytes, so passing 10 works only while the function answers from the
    // numbers alone. The result is the smaller of the two, and the flag is 1 when the first
    // reaches the second.
    zrstr_ascii_get_byte_pos_with_disp_size(text.data(), 10, 10, &pos, &len, &cut);
    EXPECT_EQ((std::vector<int32_t>{pos, len, cut}), (std::vector<int32_t>{10, 10, 1}));
    zrstr_ascii_get_byte_pos_with_disp_size(text.data(), 4, 10, &pos, &len, &cut);
    EXPECT_EQ((std::vector<int32_t>{pos, len, cut}), (std::vector<int32_t>{4, 4, 0}));
}

// The result is the offset where the closing run of blanks begins, so 0 means all blanks and -1
// means none, as for an empty text.
TEST(ZrstrAsciiRow, TrailingBlanksAndWhiteSpace) {
    EXPECT_EQ(zrstr_ascii_get_first_trailing_space(bytes("ab  ").data(), 4), 2);
    EXPECT_EQ(zrstr_ascii_get_first_trailing_space(bytes("ab").data(), 2), -1);
    EXPECT_EQ(zrstr_ascii_get_first_trailing_space(bytes("   ").data(), 3), 0);
    EXPECT_EQ(zrstr_ascii_get_first_trailing_space(bytes("a\t").data(), 2), -1);  // only 0x20
    EXPECT_EQ(zrstr_ascii_get_first_trailing_space(bytes("").data(), 0), -1);
    // The first six bytes are white space; a0 and 85, blanks in Latin-1, must not count.
    const Bytes ws = hex("20 09 0a 0b 0c 0d 41 a0 85");
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(zrstr_ascii_isspace(ws.data(), i)) << i;
    for (int i = 6; i < 9; ++i) EXPECT_FALSE(zrstr_ascii_isspace(ws.data(), i)) << i;
}

struct CaseCase {
    int32_t mode;
    const char* in;
    const char* out;
};

TEST(ZrstrAsciiRow, CaseModesChangeOnlyAsciiLetters) {
    // A hex escape takes in every hex digit after it, so the letter behind \xC9 or \xE9 must not
    // be a to f. In mode 3 the byte E9 ends a word, which is why the y after it becomes a capital.
    const CaseCase cases[] = {
        {1, "AbC\xC9z", "abc\xC9z"},
        {2, "aBc\xE9z", "ABC\xE9Z"},
        {3, "2nd place", "2nd Place"},     // digits belong to words
        {3, "hELLO wORLD-x\xE9y", "Hello World-X\xE9Y"},
    };
    for (const CaseCase& c : cases) {
        Bytes text = bytes(c.in);
        EXPECT_EQ(zrstr_ascii_convert_case(c.mode, text.data(), static_cast<int32_t>(text.size())), 0);
        EXPECT_EQ(text, bytes(c.out)) << c.in;
    }
    // Mode 4 drops white space, raises letters and returns the new length. 61 and 62 move to
    // offsets 0 and 1 as 41 and 42, and a NUL follows at 2. The 62 and 09 behind it are leftovers,
    // and ee lies outside the 5 bytes passed.
    Bytes text = hex("20 61 20 62 09 ee");
    EXPECT_EQ(zrstr_ascii_convert_case(4, text.data(), 5), 2);
    EXPECT_EQ(text, hex("41 42 00 62 09 ee"));
}

TEST(ZrstrAsciiRowDeathTest, UnknownCaseModeFailsTheAssertion) {
    // The threadsafe style runs the test binary anew for the child process. The pattern "false"
    // must appear in the assertion's message, so the test needs a build with assertions on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t text[2] = {'a', 0};
    EXPECT_DEATH(zrstr_ascii_convert_case(5, text, 1), "false");
}

}  // namespace
