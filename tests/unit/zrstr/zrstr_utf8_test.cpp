// The UTF-8 row: strict decoding, encoding, the cell into ASCII, string
// operations and the display width.
#include <gtest/gtest.h>

#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_utf8.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;
using zrstr_test::Result;
using zrstr_test::SlotCase;

// Ill-formed input is replaced byte by byte: ed may be followed only by 80 to 9f, so in ed a0 80
// the lead fails alone, then a0 and 80 fail as bytes that lead nothing, making three "?". A
// well-formed four-byte character is different: it is consumed whole and gives one "?" in UCS-2,
// which has no unit for it. A sequence that is merely cut short by the end of input is not
// replaced but left unread with flag 1.
TEST(ZrstrUtf8Row, DecodersAcceptWellFormedAndReplaceEachIllFormedByte) {
    const SlotCase cases[] = {
        {"two bytes", zrstr_utf8_to_ucs2, "c3 a9", 8, "00 e9", 0, 2},
        {"three bytes", zrstr_utf8_to_ucs2, "e2 82 ac", 8, "20 ac", 0, 3},
        {"four bytes are one ? in UCS-2", zrstr_utf8_to_ucs2, "f0 9f 98 80", 8, "00 3f", 2, 4},
        {"a surrogate code point is three ?", zrstr_utf8_to_ucs2, "ed a0 80", 8, "00 3f 00 3f 00 3f", 2, 3},
        {"overlong NUL is two ?", zrstr_utf8_to_ucs2, "c0 80", 8, "00 3f 00 3f", 2, 2},
        {"a bad lead swallows nothing", zrstr_utf8_to_ucs2, "c3 41", 8, "00 3f 00 41", 2, 2},
        {"bad second byte of a long lead", zrstr_utf8_to_ucs2, "e2 41 42", 8, "00 3f 00 41 00 42", 2, 3},
        {"E0 needs A0 and up", zrstr_utf8_to_ucs2, "e0 9f bf", 8, "00 3f 00 3f 00 3f", 2, 3},
        {"F4 90 is past U+10FFFF", zrstr_utf8_to_ucs4, "f4 90 80 80", 16,
         "00 00 00 3f 00 00 00 3f 00 00 00 3f 00 00 00 3f", 2, 4},
        {"F5 leads nothing", zrstr_utf8_to_ucs2, "f5 41", 8, "00 3f 00 41", 2, 2},
        {"incomplete character stays unread", zrstr_utf8_to_ucs2, "41 e2 82", 8, "00 41", 1, 1},
        {"incomplete four-byte character", zrstr_utf8_to_ucs4, "f0 9f 98", 8, "", 1, 0},
        {"a unit that does not fit", zrstr_utf8_to_ucs2, "41 42", 3, "00 41", 1, 1},
        {"UCS-4 keeps four-byte characters", zrstr_utf8_to_ucs4, "f0 9f 98 80", 8, "00 01 f6 00", 0, 4},
        {"UCS-4 edge U+10FFFF", zrstr_utf8_to_ucs4, "f4 8f bf bf", 8, "00 10 ff ff", 0, 4},
    };
    zrstr_test::expect_slot_cases(cases);
}

// Output is written by whole characters. U+20AC needs three bytes, so with room for 2 nothing is
// written or read; in the last row 41 fits, but the next character needs four bytes and 3 remain,
// so reading stops after the first 4 input bytes. UCS-2 input may hold surrogate pairs, which
// become one four-byte sequence and never two three-byte ones.
TEST(ZrstrUtf8Row, EncodersWriteOnlyWellFormedUtf8) {
    const SlotCase cases[] = {
        {"one, two and three bytes", zrstr_utf8_from_ucs2, "00 41 00 e9 20 ac", 16, "41 c3 a9 e2 82 ac", 0, 6},
        {"a unit whose bytes do not fit", zrstr_utf8_from_ucs2, "20 ac", 2, "", 1, 0},
        {"a surrogate pair is one character", zrstr_utf8_from_ucs2, "d8 3d de 00", 8, "f0 9f 98 80", 0, 4},
        {"a lone low surrogate", zrstr_utf8_from_ucs2, "de 00 00 41", 8, "3f 41", 2, 4},
        {"a high surrogate without its pair", zrstr_utf8_from_ucs2, "d8 3d 00 41", 8, "3f 41", 2, 4},
        {"a high surrogate ending the input waits", zrstr_utf8_from_ucs2, "00 41 d8 3d", 8, "41", 1, 2},
        {"UCS-4 four bytes", zrstr_utf8_from_ucs4, "00 01 f6 00", 8, "f0 9f 98 80", 0, 4},
        {"UCS-4 surrogate", zrstr_utf8_from_ucs4, "00 00 d8 00", 8, "3f", 2, 4},
        {"UCS-4 past U+10FFFF", zrstr_utf8_from_ucs4, "00 11 00 00", 8, "3f", 2, 4},
        {"UCS-4 that does not fit", zrstr_utf8_from_ucs4, "00 00 00 41 00 01 f6 00", 4, "41", 1, 4},
    };
    zrstr_test::expect_slot_cases(cases);
    // The closing 0 selects little-endian input, so ac 20 is U+20AC and encodes just as 20 ac does
    // in the rows above.
    const Result le = zrstr_test::unicode(zrstr_utf8_from_ucs2, hex("ac 20"), 8, 0);
    EXPECT_EQ(le.out, hex("e2 82 ac"));
}

struct CellCase {
    const char* what;
    const char* in;
    int32_t out_size;
    const char* out;
    int32_t flags;
    int32_t read;
};

// A well-formed character costs one "?" whatever its length, so c3 a9 gives a single 3f, while a
// broken lead costs one "?" for itself and the 41 after it survives.
TEST(ZrstrUtf8Row, CellIntoAsciiReplacesCharactersAndIllFormedBytesOneByOne) {
    const CellCase cases[] = {
        {"one ? per character", "41 c3 a9 42", 8, "41 3f 42", 2, 4},
        {"an ill-formed lead does not swallow the next byte", "c3 41 42", 8, "3f 41 42", 2, 3},
        {"incomplete character at the end", "41 e2 82", 8, "41", 1, 1},
        {"output full", "41 42 43", 2, "41 42", 1, 2},
    };
    for (const CellCase& c : cases) {
        const Result r = zrstr_test::convert(ZRSTR_CS_UTF8, ZRSTR_CS_ASCII, hex(c.in), c.out_size);
        EXPECT_FALSE(r.overran) << c.what;
        EXPECT_EQ(r.out, hex(c.out)) << c.what;
        EXPECT_EQ(r.flags, c.flags) << c.what;
        // The read count tells a caller where to resume. For 41 e2 82 it is 1, which leaves both
        // bytes of the unfinished character for the next call; flag 1 alone would not tell this
        // from a full output.
        EXPECT_EQ(r.read, c.read) << c.what;
    }
}

// Offsets in the text: A at 0, é at 1, € at 3, the emoji at 6 and B at 10.
TEST(ZrstrUtf8Row, CountsStepByTheAnnouncedLengthWithinTheirBounds) {
    const Bytes text = hex("41 c3 a9 e2 82 ac f0 9f 98 80 42");  // A é € 😀 B
    EXPECT_EQ(zrstr_utf8_count_char(text.data(), 11), 5);
    EXPECT_EQ(zrstr_utf8_count_char(text.data(), 4), 3);  // € begins inside the first 4 bytes
    // Three characters take 1 + 2 + 3 = 6 bytes.
    EXPECT_EQ(zrstr_utf8_count_byte(text.data(), 3), 6);
    EXPECT_TRUE(zrstr_utf8_is_char_leading_byte(text.data(), 3));
    EXPECT_FALSE(zrstr_utf8_is_char_leading_byte(text.data(), 4));
    EXPECT_EQ(zrstr_utf8_get_char_leading_byte(text.data(), 5), 3);
    EXPECT_TRUE(zrstr_utf8_is_char_ending_byte(text.data(), 5));
    EXPECT_FALSE(zrstr_utf8_is_char_ending_byte(text.data(), 4));
    // With 0 the answer is the end of the character that holds the position, so 4 gives 5. With 1
    // it is the last character complete at that position: 4 falls inside € and gives 2, the end of
    // é, while 5 is itself an end and is returned unchanged, as is 0 after the one-byte A.
    EXPECT_EQ(zrstr_utf8_get_char_ending_byte(text.data(), 4, 0), 5);
    EXPECT_EQ(zrstr_utf8_get_char_ending_byte(text.data(), 4, 1), 2);
    EXPECT_EQ(zrstr_utf8_get_char_ending_byte(text.data(), 5, 1), 5);
    EXPECT_EQ(zrstr_utf8_get_char_ending_byte(text.data(), 0, 1), 0);
}

struct LocateCase {
    const char* in;
    int32_t char_pos;
    int32_t start, end, count;
};

// Positions count from 1 and both ends of the range are inclusive, so character 2 of 41 c3 a9 is
// bytes 1 to 2. In the last row e2 announces three bytes but the text has only two of them: the
// character still counts, and its end is held to the last byte, 2.
TEST(ZrstrUtf8Row, LocateCharGivesTheByteRangeOfACharacter) {
    const LocateCase cases[] = {
        {"41 c3 a9 e2 82 ac", 2, 1, 2, 2},
        {"41 c3 a9 e2 82 ac", 3, 3, 5, 3},
        {"41 c3 a9 e2 82 ac", 9, 3, 5, 3},  // fewer characters: the last one
        {"41 c3 a9", 0, -1, -1, 0},          // none: end + 1 is 0 bytes
        {"", 2, -1, -1, 0},                  // no input
        {"41 e2 82", 2, 1, 2, 2},            // cut at the end of the text
    };
    for (const LocateCase& c : cases) {
        Bytes text = hex(c.in);
        text.reserve(1);  // a real pointer also for empty text
        // No row expects a 7, so a result the function failed to write shows up as a mismatch,
        // also in the rows for empty text and position 0.
        int32_t start = 7, end = 7, count = 7;
        zrstr_utf8_locate_char(text.data(), static_cast<int32_t>(text.size()), c.char_pos, &start, &end,
                               &count);
        EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{c.start, c.end, c.count}))
            << c.in << " @" << c.char_pos;
    }
}

// cut reports that the columns stopped the walk, not that bytes remain, so byte_pos has to be
// compared with the text length to learn the latter.
struct WidthCase {
    const char* in;
    int32_t disp_size;
    int32_t byte_pos, disp_len, cut;
};

// With 3 columns the first U+AC00 takes 2 and the second would reach 4, so the walk stops at byte
// 3 with disp_len 2 and cut 1. With 4 columns both fit, and cut is still 1 because the width is
// used up. In 41 e4 b8 the walk ends at byte 1 with cut 0: columns were left, but the last
// character is incomplete.
TEST(ZrstrUtf8Row, DisplayWidthCountsWideCharactersTwice) {
    const WidthCase cases[] = {
        {"ea b0 80 ea b0 80", 3, 3, 2, 1},        // U+AC00 twice, room for one
        {"ea b0 80 ea b0 80", 4, 6, 4, 1},        // exactly full
        {"41 ea b0 80", 10, 4, 3, 0},             // the whole text
        {"e3 80 bf 41", 2, 4, 2, 1},              // U+303F is narrow
        {"c3 a9 f0 9f 98 80", 2, 6, 2, 1},        // two- and four-byte characters: one column
        {"41 e4 b8", 5, 1, 1, 0},                 // a character cut by the end stops the walk
        {"", 3, 0, 0, 0},
    };
    for (const WidthCase& c : cases) {
        Bytes text = hex(c.in);
        text.reserve(1);  // a real pointer also for empty text
        // The starting values are ones no row expects, so an output left unset cannot pass, not
        // even for empty text, where zeros are expected.
        int32_t pos = -7, len = -7;
        uint8_t cut = 7;
        zrstr_utf8_get_byte_pos_with_disp_size(text.data(), static_cast<int32_t>(text.size()), c.disp_size,
                                               &pos, &len, &cut);
        // Comparing the three results as one vector prints them together on a failure; cut widens
        // from uint8_t to int32_t without loss.
        EXPECT_EQ((std::vector<int32_t>{pos, len, cut}), (std::vector<int32_t>{c.byte_pos, c.disp_len, c.cut}))
            << c.in << " in " << c.disp_size;
    }
}

TEST(ZrstrUtf8Row, IsspaceOnlyAtCharacterStarts) {
    const Bytes text = hex("20 c2 a0 09");
    // The second argument is a byte offset, not a character index: the tab is the third character
    // but sits at byte 3, after the two bytes of U+00A0.
    EXPECT_TRUE(zrstr_utf8_isspace(text.data(), 0));
    EXPECT_FALSE(zrstr_utf8_isspace(text.data(), 1));  // U+00A0 is no ASCII blank
    EXPECT_TRUE(zrstr_utf8_isspace(text.data(), 3));
}

}  // namespace
