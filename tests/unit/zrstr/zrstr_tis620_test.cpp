// The TIS-620 row's string operations, in which a byte 0x0E and the byte
// after it are one character, and its case conversion, which skips them.
#include <gtest/gtest.h>

#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;

// Tests the TIS-620 row through the function pointers that this accessor's table row holds. The
// string operations must agree on where a character begins and ends: 0x0E takes the next byte with
// it, a final 0x0E stands alone, and a run of them is paired from its first byte. Counting,
// boundaries, locating, display width and case conversion are each checked against that rule. The
// last test checks the opposite for the conversions, which give every byte its own unit.
const zrstr_charset_t& tis620() {
    return zrstr_charsets[ZRSTR_CS_TH8TISASCII];
}

TEST(ZrstrTis620Row, CountsTakeAUnitOf0x0EAndTheByteAfterIt) {
    const Bytes text = hex("0e 31 41");
    EXPECT_EQ(tis620().count_char(text.data(), 3), 2);
    EXPECT_EQ(tis620().count_char(text.data(), 1), 1);  // the unit begins within the count
    EXPECT_EQ(tis620().count_char(text.data(), 0), 0);
    // This differs from the ASCII row's count_char, which stops at a NUL.
    EXPECT_EQ(tis620().count_char(hex("61 00 62").data(), 3), 3);  // NUL counts like any byte
    // The argument is a number of characters, not bytes: the first two take 2 + 1 = 3 bytes.
    EXPECT_EQ(tis620().count_byte(text.data(), 2), 3);
    EXPECT_EQ(tis620().count_byte(text.data(), 0), 0);
}

// The last three fields are byte offsets. ending_backward is -1 when no character ends at or
// before the offset.
struct BoundaryCase {
    const char* text;
    int32_t offset;
    bool leading;
    bool ending;
    int32_t leading_byte;
    int32_t ending_forward;
    int32_t ending_backward;
};

// A run of 0x0E bytes pairs up from its start, however long it is.
TEST(ZrstrTis620Row, CharacterBoundariesFollowTheRunOf0x0EBytes) {
    // In 41 0e 0e 0e 41 the run starts at offset 1, so the pairs are 1-2 and 3-4. Offset 3
    // therefore leads a character although it follows another 0e, and the 41 at offset 4 only ends
    // one. Looking at the previous byte alone would get this wrong; the start of the run has to be
    // found.
    const BoundaryCase cases[] = {
        {"0e 31 41", 0, true, false, 0, 1, -1},      {"0e 31 41", 1, false, true, 0, 1, 1},
        {"0e 31 41", 2, true, true, 2, 2, 2},        {"0e 0e 41", 1, false, true, 0, 1, 1},
        {"0e 0e 41", 2, true, true, 2, 2, 2},        {"41 0e 0e 0e 41", 3, true, false, 3, 4, 2},
        {"41 0e 0e 0e 41", 4, false, true, 3, 4, 4}, {"0e 0e 0e 0e 0e 41", 5, false, true, 4, 5, 5},
    };
    for (const BoundaryCase& c : cases) {
        const Bytes text = hex(c.text);
        EXPECT_EQ(tis620().is_char_leading_byte(text.data(), c.offset), c.leading)
            << c.text << " @" << c.offset;
        EXPECT_EQ(tis620().is_char_ending_byte(text.data(), c.offset), c.ending)
            << c.text << " @" << c.offset;
        EXPECT_EQ(tis620().get_char_leading_byte(text.data(), c.offset), c.leading_byte)
            << c.text << " @" << c.offset;
        EXPECT_EQ(tis620().get_char_ending_byte(text.data(), c.offset, 0), c.ending_forward)
            << c.text << " @" << c.offset;
        // The last argument picks the direction: 0 gives the end of the character that holds the
        // offset, 1 the nearest end at or before it. At offset 3 of the four-byte run case that is
        // 4 against 2.
        EXPECT_EQ(tis620().get_char_ending_byte(text.data(), c.offset, 1), c.ending_backward)
            << c.text << " @" << c.offset;
    }
}

// A negative offset is the caller's error, caught before any byte is read.
TEST(ZrstrTis620RowDeathTest, BoundaryOperationsRefuseANegativeOffset) {
    // This style runs the test binary again for the child process instead of continuing from a
    // fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes text = hex("0e 31 41");
    // The pointer is moved two bytes in, so offset -1 still lies inside the buffer. The death must
    // then come from the check whose text is matched, not from a bad read.
    EXPECT_DEATH(tis620().is_char_ending_byte(text.data() + 2, -1), "byte_offset >= 0");
    EXPECT_DEATH(tis620().get_char_ending_byte(text.data() + 2, -1, 0), "byte_offset >= 0");
}

// char_pos counts from 1; start and end are the offsets of the character's first and last byte,
// and count is the number of characters reached.
struct LocateCase {
    const char* text;
    int32_t len;
    int32_t char_pos;
    int32_t start;
    int32_t end;
    int32_t count;
};

TEST(ZrstrTis620Row, LocateCharGivesTheBytesOfACharacter) {
    const LocateCase cases[] = {
        {"41 0e 31 42", 4, 2, 1, 2, 2},
        {"41 0e 31 42", 4, 9, 3, 3, 3},    // fewer characters: the last one
        {"41 0e", 2, 2, 1, 1, 2},          // a final 0x0E is a character of its own
        {"41 0e 31 42", 4, 0, -1, -1, 0},  // no character asked for
        {"41 0e 31 42", 4, -3, -1, -1, 0},
        {"41", 0, 1, -1, -1, 0},  // empty text
    };
    for (const LocateCase& c : cases) {
        const Bytes text = hex(c.text);
        int32_t start = 7, end = 7, count = 7;
        tis620().locate_char(text.data(), c.len, c.char_pos, &start, &end, &count);
        EXPECT_EQ((std::vector<int32_t>{start, end, count}),
                  (std::vector<int32_t>{c.start, c.end, c.count}))
            << c.text << " " << c.char_pos;
    }
}

// disp_size is the number of columns allowed; byte_pos is how many bytes fit in them and disp_len
// the columns those bytes use. cut is 1 once the columns are used up, even if the text ends there
// too, as with 41 in one column; it is 0 when the text runs out first.
struct DisplayCase {
    const char* text;
    int32_t disp_size;
    int32_t byte_pos;
    int32_t disp_len;
    uint8_t cut;
};

// Units of combining marks take no column and stay with the character
// before them.
TEST(ZrstrTis620Row, DisplayCutCountsCombiningMarkUnitsAsNoColumn) {
    // In a1 0e 31 a2 with one column, a1 fills it and the unit 0e 31 adds none, so 3 bytes are
    // kept. The other second bytes test the limits: 3f and 4e take no column, while 01, 30 and 4f
    // take one. A final 0e without a partner takes one as well.
    const DisplayCase cases[] = {
        {"a1 0e 31 a2", 1, 3, 1, 1}, {"a1 0e 31 a2", 2, 4, 2, 1}, {"a1 0e 31 a2", 5, 4, 2, 0},
        {"a1 0e 01 a2", 2, 3, 2, 1}, {"a1 0e 30 a2", 2, 3, 2, 1}, {"a1 0e 3f a2", 1, 3, 1, 1},
        {"a1 0e 4e a2", 1, 3, 1, 1}, {"a1 0e 4f a2", 1, 1, 1, 1}, {"41", 1, 1, 1, 1},
        {"41", 0, 0, 0, 1},
        {"41 0e", 5, 2, 2, 0},
    };
    for (const DisplayCase& c : cases) {
        const Bytes text = hex(c.text);
        int32_t byte_pos = -7, disp_len = -7;
        uint8_t cut = 7;
        tis620().get_byte_pos_with_disp_size(text.data(), static_cast<int32_t>(text.size()),
                                             c.disp_size, &byte_pos, &disp_len, &cut);
        EXPECT_EQ((std::vector<int32_t>{byte_pos, disp_len, cut}),
                  (std::vector<int32_t>{c.byte_pos, c.disp_len, c.cut}))
            << c.text << " " << c.disp_size;
    }
}

// Mode 1 lowers, 2 raises and 3 capitalizes words, each answering 0. Mode 4 capitalizes and also
// removes white space, ends the text with a zero byte and answers the new length.
struct CaseCase {
    int32_t mode;
    const char* in;
    const char* out;
    int32_t result;
};

TEST(ZrstrTis620Row, CaseConversionSkips0x0EUnitsAndThaiBytes) {
    // In the mode 3 case the 63 after 0e 31 stays small: a unit does not start a new word, unlike
    // the byte a1. In mode 4 the 20 and 09 outside the unit go, which leaves 5 of 7 bytes and the
    // zero.
    const CaseCase cases[] = {
        {2, "0e 61 62", "0e 61 42", 0},
        {1, "0e 41 42 c1", "0e 41 62 c1", 0},
        {3, "61 a1 62 0e 31 63 20 64", "41 a1 42 0e 31 63 20 44",
         0},                                                  // a Thai byte separates words
        {4, "20 0e 20 61 09 a1 62", "0e 20 41 a1 42 00", 5},  // white space inside a unit stays
        {2, "61 0e", "41 0e", 0},
    };
    for (const CaseCase& c : cases) {
        Bytes text = hex(c.in);
        text.push_back(0xEE);
        EXPECT_EQ(tis620().convert_case(c.mode, text.data(), static_cast<int32_t>(text.size()) - 1),
                  c.result)
            << c.in;
        const Bytes expected = hex(c.out);
        // Only as many bytes as expected are compared, because mode 4 shortens the text and what
        // lies behind its zero byte is not specified here.
        EXPECT_EQ(Bytes(text.begin(), text.begin() + static_cast<long>(expected.size())), expected)
            << c.in;
        // Modes 1 to 3 keep the length, so the byte behind the text must survive. Mode 4 writes a
        // zero behind its result and is left out.
        if (c.mode != 4) {
            EXPECT_EQ(text.back(), 0xEE) << c.in;
        }
    }
}

TEST(ZrstrTis620Row, ConversionsTakeEveryByteAlone) {
    // The first case starts with 0e 41, which the string operations would take as one character,
    // and expects two units, 000e and 0041. Thai bytes map by a fixed distance: a1 is U+0E01 and
    // fb is U+0E5B, 5a further on. U+0E3B falls on db, which has no character, so it comes back as
    // 3f.
    const zrstr_test::SlotCase cases[] = {
        {"0x0E is a character of its own", tis620().to_ucs2, "0e 41 a1 fb df", 16,
         "00 0e 00 41 0e 01 0e 5b 0e 3f", 0, 5},
        {"bytes without a character", tis620().to_ucs2, "a0 db de fc", 16,
         "00 3f 00 3f 00 3f 00 3f", 2, 4},
        {"units without a byte", tis620().from_ucs2, "0e 3b 0e 5b 00 00", 4, "3f fb 00", 2, 6},
    };
    zrstr_test::expect_slot_cases(cases);
}

}  // namespace
