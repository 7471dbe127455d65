// The EUCKR and MSWIN949 rows: decode and encode steps at the edges of their
// tables, the loops' partial and replaced cases, the direct cells between the
// Korean rows, the string operations, and every output size of their cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr_test_util.h"

namespace {

using namespace zrstr_test;

// Both flags appear together when a bad byte was replaced and the text then ends on a byte that
// may still begin a pair. For EUCKR, "c9 a1" gives one 0x3F for 0xC9, and 0xA1 is left unread, so
// the read length is 1.
constexpr int32_t kPartialReplaced = ZRSTR_CONV_PARTIAL | ZRSTR_CONV_REPLACED;

// A bad pair gives up its first byte only, so the next character is sought from its second byte.
// In "a2 e8 b0 a1", 0xA2 becomes U+003F, "e8 b0" then decodes to U+761F, and the last 0xA1 has no
// partner and stays unread, which makes the read length 3. A decoder that skipped both bytes would
// give U+AC00 instead.
TEST(ZrstrEuckrRow, UnicodeSlotsDecodeAndEncodeKsX1001Only) {
    // Each row holds the slot, the input bytes, the output room, then the expected output, flags
    // and read length. A trailing 0 selects little-endian units; rows without it use the high byte
    // first. Output is cut at whole units: 3 bytes of room take one UCS-2 unit, and 7 bytes one
    // UCS-4 unit. The U+1AC00 row fails if the encoder drops the upper 16 bits, since that would
    // find U+AC00 and write "b0 a1".
    const SlotCase cases[] = {
        {"Hangul", zrstr_euckr_to_ucs2, "b0 a1 41", 16, "ac 00 00 41", 0, 3},
        {"a bad pair consumes one byte", zrstr_euckr_to_ucs2, "a2 e8 b0 a1", 16, "00 3f 76 1f", kPartialReplaced, 3},
        {"user-defined row is not EUC-KR", zrstr_euckr_to_ucs2, "c9 a1", 16, "00 3f", kPartialReplaced, 1},
        {"stray byte", zrstr_euckr_to_ucs2, "80 41", 16, "00 3f 00 41", ZRSTR_CONV_REPLACED, 2},
        {"output of 3 bytes takes one unit", zrstr_euckr_to_ucs2, "b0 a1 41", 3, "ac 00", ZRSTR_CONV_PARTIAL, 2},
        {"little-endian", zrstr_euckr_to_ucs2, "b0 a1", 4, "00 ac", 0, 2, 0},
        {"to_ucs4 into 7 bytes", zrstr_euckr_to_ucs4, "b0 a1 41", 7, "00 00 ac 00", ZRSTR_CONV_PARTIAL, 2},
        {"from_ucs2 odd length", zrstr_euckr_from_ucs2, "ac 00 00", 8, "b0 a1", ZRSTR_CONV_PARTIAL, 2},
        {"from_ucs2 pair does not fit", zrstr_euckr_from_ucs2, "ac 00 00 41", 1, "", ZRSTR_CONV_PARTIAL, 0},
        {"extension syllable", zrstr_euckr_from_ucs2, "ac 02", 8, "3f", ZRSTR_CONV_REPLACED, 2},
        {"compatibility ideograph", zrstr_euckr_from_ucs2, "f9 00", 8, "cb d0", 0, 2},
        {"from_ucs4", zrstr_euckr_from_ucs4, "00 00 ac 00", 8, "b0 a1", 0, 4},
        {"from_ucs4 above U+FFFF is no Hangul", zrstr_euckr_from_ucs4, "00 01 ac 00", 8, "3f", ZRSTR_CONV_REPLACED, 4},
        {"from_ucs4 cut unit", zrstr_euckr_from_ucs4, "00 00 00", 8, "", ZRSTR_CONV_PARTIAL, 0},
    };
    zrstr_test::expect_slot_cases(cases);
}

// The two extensions run on in code point order: "a0 fe" is U+C8A4 and the next cell, "a1 41", is
// U+C8A5. The user-defined rows hold 94 cells each from U+E000, so 0xFEA1 is 0xE000 + 94 = U+E05E
// and 0xFEFE is 0xE000 + 187 = U+E0BB.
TEST(ZrstrMswin949Row, UnicodeSlotsCoverBothExtensionsAndTheUserDefinedRows) {
    // When the second byte cannot complete a pair, it is judged again as a character of its own.
    // So "c6 53" keeps its 0x53 after the replacement, while "b0 ff 41" gives two replacements
    // because 0xFF starts nothing either. "a2 e8" stops after one byte, as 0xE8 at the end could
    // still be a lead.
    const SlotCase cases[] = {
        {"extension 1 first", zrstr_mswin949_to_ucs2, "81 41", 8, "ac 02", 0, 2},
        {"extension 1 last", zrstr_mswin949_to_ucs2, "a0 fe", 8, "c8 a4", 0, 2},
        {"extension 2 first", zrstr_mswin949_to_ucs2, "a1 41", 8, "c8 a5", 0, 2},
        {"extension 2 last", zrstr_mswin949_to_ucs2, "c6 52", 8, "d7 a3", 0, 2},
        {"past extension 2", zrstr_mswin949_to_ucs2, "c6 53", 8, "00 3f 00 53", ZRSTR_CONV_REPLACED, 2},
        {"user-defined 0xC9", zrstr_mswin949_to_ucs2, "c9 a1", 8, "e0 00", 0, 2},
        {"user-defined 0xFE", zrstr_mswin949_to_ucs2, "fe fe", 8, "e0 bb", 0, 2},
        {"Hangul filler", zrstr_mswin949_to_ucs2, "a4 d4", 8, "31 64", 0, 2},
        {"0xA2E8 is no character", zrstr_mswin949_to_ucs2, "a2 e8", 8, "00 3f", kPartialReplaced, 1},
        {"second byte 0xFF", zrstr_mswin949_to_ucs2, "b0 ff 41", 8, "00 3f 00 3f 00 41", ZRSTR_CONV_REPLACED, 3},
        {"lone lead", zrstr_mswin949_to_ucs2, "41 81", 8, "00 41", ZRSTR_CONV_PARTIAL, 1},
        {"encode extension 1", zrstr_mswin949_from_ucs2, "ac 02", 8, "81 41", 0, 2},
        {"encode KS X 1001 first", zrstr_mswin949_from_ucs2, "ac 00", 8, "b0 a1", 0, 2},
        {"encode user-defined", zrstr_mswin949_from_ucs2, "e0 5e e0 00", 8, "fe a1 c9 a1", 0, 4},
        {"U+327E", zrstr_mswin949_from_ucs2, "32 7e", 8, "3f", ZRSTR_CONV_REPLACED, 2},
        {"euro sign", zrstr_mswin949_from_ucs2, "20 ac", 8, "a2 e6", 0, 2},
        {"from_ucs4 little-endian", zrstr_mswin949_from_ucs4, "a3 d7 00 00", 8, "c6 52", 0, 4, 0},
        {"from_ucs4 above U+FFFF", zrstr_mswin949_from_ucs4, "00 02 e0 00", 8, "3f", ZRSTR_CONV_REPLACED, 4},
    };
    zrstr_test::expect_slot_cases(cases);
}

TEST(ZrstrKoreanCells, DirectCellsCountACodePage949PairAsOneCharacter) {
    // The expected read lengths tell one character from two bad bytes: "81 41 42" into EUCKR gives
    // one 0x3F for the pair, but "81 20" gives 0x3F and keeps the space. EUCKR into MSWIN949
    // cannot be a plain byte copy: "a1 41" is no EUC-KR pair but is a Hangul syllable in code page
    // 949, so 0xA1 has to be replaced before 0x41 is written.
    const CellCase cases[] = {
        {"narrowing", ZRSTR_CS_EUCKR, ZRSTR_CS_ASCII, "b0 a1 41", 8, "3f 41", ZRSTR_CONV_REPLACED, 3},
        {"narrowing stops before a cut pair", ZRSTR_CS_EUCKR, ZRSTR_CS_VN8VN3, "41 b0", 8, "41", ZRSTR_CONV_PARTIAL, 1},
        {"narrowing an extension pair", ZRSTR_CS_MSWIN949, ZRSTR_CS_ASCII, "81 41 42", 8, "3f 42", ZRSTR_CONV_REPLACED, 3},
        {"EUC-KR into code page 949 copies whole characters", ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949, "b0 a1 b0 a1", 3,
         "b0 a1", ZRSTR_CONV_PARTIAL, 2},
        {"a lead without its EUC-KR second byte", ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949, "a1 41 b0 a1", 8, "3f 41 b0 a1",
         ZRSTR_CONV_REPLACED, 4},
        {"bad pairs consume one byte", ZRSTR_CS_MSWIN949, ZRSTR_CS_EUCKR, "b0 a1 a2 e8 41", 8, "b0 a1 3f 3f 41",
         ZRSTR_CONV_REPLACED, 5},
        {"extension pair is one character", ZRSTR_CS_MSWIN949, ZRSTR_CS_EUCKR, "81 41 42", 8, "3f 42",
         ZRSTR_CONV_REPLACED, 3},
        {"extension 2 pair is one character", ZRSTR_CS_MSWIN949, ZRSTR_CS_EUCKR, "a1 61 42", 8, "3f 42",
         ZRSTR_CONV_REPLACED, 3},
        {"user-defined pair is one character", ZRSTR_CS_MSWIN949, ZRSTR_CS_EUCKR, "c9 a1 42", 8, "3f 42",
         ZRSTR_CONV_REPLACED, 3},
        {"lead without a character", ZRSTR_CS_MSWIN949, ZRSTR_CS_EUCKR, "81 20", 8, "3f 20", ZRSTR_CONV_REPLACED, 2},
        {"lone extension lead waits", ZRSTR_CS_MSWIN949, ZRSTR_CS_EUCKR, "41 81", 8, "41", ZRSTR_CONV_PARTIAL, 1},
        {"pair that does not fit", ZRSTR_CS_MSWIN949, ZRSTR_CS_EUCKR, "41 b0 a1", 2, "41", ZRSTR_CONV_PARTIAL, 1},
        {"into UTF16", ZRSTR_CS_MSWIN949, ZRSTR_CS_UTF16, "81 41", 8, "ac 02", 0, 2},
        {"into UTF8 through UCS-2", ZRSTR_CS_MSWIN949, ZRSTR_CS_UTF8, "b0 a1 41", 8, "ea b0 80 41", 0, 3},
        {"from UTF8", ZRSTR_CS_UTF8, ZRSTR_CS_EUCKR, "ea b0 80 ea b0 82", 8, "b0 a1 3f", ZRSTR_CONV_REPLACED, 6},
    };
    expect_cell_cases(cases);
}

// Every lead from 0x80 with every second byte, then "A": the direct cells out
// of MSWIN949 into the other Korean rows give exactly what the generic
// conversion through UCS-2 gives. (The narrowing into ASCII takes a lead and
// the byte after it as one character whatever they are, as counting does.)
TEST(ZrstrKoreanCells, DirectCellsOutOfMswin949AgreeWithTheGenericConversion) {
    for (const int32_t dst : {ZRSTR_CS_EUCKR, ZRSTR_CS_ISO2022KR}) {
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int second = 0; second <= 0xFF; ++second) {
                // The closing 'A' gives the second byte a follower, so no case depends on the text
                // ending there. 0x41 can itself complete a pair: for "80 81 41", 0x80 is replaced
                // and "81 41" must then be taken as one character by both conversions.
                const Bytes in = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second), 'A'};
                const Result direct = zrstr_test::convert(ZRSTR_CS_MSWIN949, dst, in, 16);
                const Result generic = cell(zrstr_convert_via_ucs2, ZRSTR_CS_MSWIN949, dst, in, 16);
                ASSERT_EQ(direct.out, generic.out) << dst << " " << std::hex << lead << " " << second;
                ASSERT_EQ(direct.flags, generic.flags) << dst << " " << std::hex << lead << " " << second;
                ASSERT_EQ(direct.read, generic.read) << dst << " " << std::hex << lead << " " << second;
            }
        }
    }
}

// Characters of every kind of the row: ASCII, KS X 1001 and, in code page
// 949, both extensions and a user-defined cell.
Bytes valid_text(int32_t src) {
    // A source other than EUCKR gets the code page 949 text. Pairs such as "81 41" and "a1 61"
    // have an ASCII letter as second byte, which a cell working byte by byte would let through as
    // a letter. Both texts end in a line feed, so a call with enough room leaves no lead waiting.
    return src == ZRSTR_CS_EUCKR ? hex("41 b0 a1 20 b3 aa ca a1 42 a4 d4 a2 e6 0a")
                                 : hex("41 b0 a1 81 41 20 a1 61 c9 a1 b3 aa ca a1 fe fe 42 c6 52 0a");
}
// The same with stray bytes and pairs without a character among them, and a
// lone lead at the end.
Bytes mixed_mswin949() { return hex("41 b0 a1 81 41 20 a1 61 c9 a1 80 b3 aa a2 e8 ca a1 fe fe 42 c6 52 ff 0a a1"); }

const int32_t kTargets[] = {ZRSTR_CS_ASCII, ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949, ZRSTR_CS_UTF8,
                            ZRSTR_CS_UTF16, ZRSTR_CS_VN8VN3, ZRSTR_CS_ISO2022KR};

// Every output size of every cell out of the two rows. A stream
// (ISO-2022-KR) closes every piece in ASCII, so its pieces hold the whole
// conversion's characters instead of its bytes.
TEST(ZrstrKoreanCells, EveryOutputSizeEqualsOneCall) {
    for (const int32_t src : {ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949}) {
        for (const int32_t dst : kTargets) {
            // The cell is taken from the table, so the loop covers whatever the row holds for that
            // target: the plain copy for the source's own row, a direct cell, or the generic
            // conversion.
            const zrstr_convert_fn fn = zrstr_charsets[src].convert_to[dst];
            if (dst != ZRSTR_CS_ISO2022KR) {
                zrstr_test::expect_every_output_size_matches_one_call(fn, src, dst, valid_text(src),
                                                                      std::to_string(src) + " to " + std::to_string(dst));
                continue;
            }
            // The bytes of a short piece are no prefix of the whole stream, because the piece has
            // a closing shift where the whole one goes on in Korean. Both are therefore decoded to
            // UCS-2 and compared as characters.
            const Result whole = cell(fn, src, dst, valid_text(src), 1000);
            const Bytes all = zrstr_test::unicode(zrstr_iso2022kr_to_ucs2, whole.out, 1000).out;
            for (int32_t size = 0; size <= whole.written; ++size) {
                const Result r = cell(fn, src, dst, valid_text(src), size);
                // The overrun check is fatal and comes before the piece is decoded and compared.
                ASSERT_FALSE(r.overran) << src << " " << size;
                const Bytes piece = zrstr_test::unicode(zrstr_iso2022kr_to_ucs2, r.out, 1000).out;
                // The prefix is taken as long as the decoded piece, so how many characters fit a
                // given size is left open; only their values and order are checked. At size 0 an
                // empty piece equals an empty prefix.
                EXPECT_EQ(piece, Bytes(all.begin(), all.begin() + piece.size())) << src << " " << size;
            }
        }
    }
}

// A byte that starts no character is judged by the byte after it: converted
// in chunks of any size, text with such bytes still gives the one-call output.
TEST(ZrstrKoreanCells, ChunksOfAnySizeOverBadBytesGiveTheOneCallOutput) {
    for (const int32_t src : {ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949}) {
        for (const int32_t dst : kTargets) {
            // ISO-2022-KR returns to ASCII at the end of each chunk, so its joined chunks would
            // not equal the one-call bytes.
            if (dst == ZRSTR_CS_ISO2022KR) continue;
            const zrstr_convert_fn fn = zrstr_charsets[src].convert_to[dst];
            // Both rows read the same code page 949 text. For EUCKR the extension and user-defined
            // pairs in it are further bad bytes, which puts more chunk ends next to a replacement.
            // The lone 0xA1 at the end is not part of the expected output.
            const Result whole = cell(fn, src, dst, mixed_mswin949(), 1000);
            // Sizes start at 4 so that a chunk has room for any single character of these targets;
            // a Hangul syllable takes three bytes in UTF-8.
            for (int32_t size = 4; size <= whole.written; ++size) {
                int32_t replaced = 0;
                bool overran = false;
                EXPECT_EQ(zrstr_test::convert_in_chunks(fn, src, dst, mixed_mswin949(), size, &replaced, &overran),
                          whole.out)
                    << src << " " << dst << " " << size;
                EXPECT_FALSE(overran);
            }
        }
    }
}

TEST(ZrstrKoreanStringOps, CountingAndLocatingFollowTheLeadSet) {
    // The text splits into 41, "b0 a1", 42 and a lone b0, hence 4 characters. Counting bytes goes
    // the other way: the first three characters take 1 + 2 + 1 = 4 bytes.
    const Bytes text = hex("41 b0 a1 42 b0");
    EXPECT_EQ(zrstr_euckr_count_char(text.data(), 5), 4);  // a lead at the end counts whole
    EXPECT_EQ(zrstr_euckr_count_char(text.data(), 0), 0);
    EXPECT_EQ(zrstr_euckr_count_byte(text.data(), 3), 4);
    EXPECT_EQ(zrstr_mswin949_count_char(hex("81 41 41").data(), 3), 2);

    // Character positions count from 1, while start and end are byte offsets from 0, both
    // inclusive. Position 2 of "41 b0 a1 42" is bytes 1 to 2. A position past the end, such as 9,
    // settles on the last character and reports how many there are, 3. Zero, a negative position
    // or an empty text gives -1, -1 and 0.
    struct Locate {
        const char* text;
        int32_t char_pos, start, end, count;
    };
    const Locate cases[] = {
        {"41 b0 a1 42", 2, 1, 2, 2}, {"41 b0 a1 42", 9, 3, 3, 3}, {"41 b0", 2, 1, 1, 2},
        {"41 b0 a1 42", 0, -1, -1, 0}, {"41 b0 a1 42", -3, -1, -1, 0}, {"", 1, -1, -1, 0},
    };
    for (const Locate& c : cases) {
        const Bytes t = hex(c.text);
        // The data pointer of an empty vector may be null, so the empty text is passed as a real
        // address with length 0.
        const uint8_t dummy = 0;
        // No case expects 7, so an output the function fails to set shows up as a mismatch.
        int32_t start = 7, end = 7, count = 7;
        zrstr_euckr_locate_char(t.empty() ? &dummy : t.data(), static_cast<int32_t>(t.size()), c.char_pos, &start,
                                &end, &count);
        EXPECT_EQ(start, c.start) << c.text << " " << c.char_pos;
        EXPECT_EQ(end, c.end) << c.text << " " << c.char_pos;
        EXPECT_EQ(count, c.count) << c.text << " " << c.char_pos;
    }
}

TEST(ZrstrKoreanStringOps, LeadingAndEndingBytes) {
    struct Case {
        bool (*leading)(const uint8_t*, int32_t);
        const char* text;
        const char* expected;  // one letter per byte: L leading, - not
    };
    // A byte's value alone does not settle its role. In "b0 a1 b0 a1" all four bytes lie in the
    // lead range, and only pairing them off from the start of the run shows that offset 2 leads.
    // In "81 41 41" the first 0x41 belongs to the pair and the second stands alone.
    const Case cases[] = {
        {zrstr_euckr_is_char_leading_byte, "b0 a1 b3 aa", "L-L-"},
        {zrstr_euckr_is_char_leading_byte, "41 b0 a1", "LL-"},
        {zrstr_mswin949_is_char_leading_byte, "81 41 41 b0 a1", "L-LL-"},
        {zrstr_mswin949_is_char_leading_byte, "81 30 b0 5b", "LLLL"},  // never second bytes
        {zrstr_mswin949_is_char_leading_byte, "b0 a1 b0 a1", "L-L-"},
    };
    for (const Case& c : cases) {
        const Bytes t = hex(c.text);
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(c.leading(t.data(), static_cast<int32_t>(i)), c.expected[i] == 'L') << c.text << " at " << i;
    }
    EXPECT_EQ(zrstr_mswin949_get_char_leading_byte(hex("81 41").data(), 1), 0);
    const Bytes t = hex("41 42 b0 a1");
    EXPECT_TRUE(zrstr_euckr_is_char_ending_byte(t.data(), 1));
    EXPECT_FALSE(zrstr_euckr_is_char_ending_byte(t.data(), 2));
    EXPECT_TRUE(zrstr_mswin949_is_char_ending_byte(t.data(), 3));
    // With a last argument of 0 the result is the end of the character that holds the offset: 3
    // for both bytes of the pair. With 1 it is the end of the character before, here offset 1.
    EXPECT_EQ(zrstr_euckr_get_char_ending_byte(t.data(), 2, 1), 1);
    EXPECT_EQ(zrstr_euckr_get_char_ending_byte(t.data(), 2, 0), 3);
    EXPECT_EQ(zrstr_euckr_get_char_ending_byte(t.data(), 3, 0), 3);
    EXPECT_TRUE(zrstr_mswin949_isspace(hex("81 20").data(), 1));  // 0x20 is never a second byte
    EXPECT_FALSE(zrstr_euckr_isspace(hex("41 20").data(), 0));
    EXPECT_TRUE(zrstr_euckr_isspace(hex("b0 a1 09").data(), 2));
}

TEST(ZrstrKoreanStringOps, DisplayCutCountsTwoColumnsAPair) {
    struct Case {
        int32_t disp_size, byte_pos, disp_len;
        uint8_t cut;
    };
    const Bytes t = hex("b0 a1 b3 aa b0 a1");
    // A pair is never split to fill the width. Three columns hold one pair, 2 bytes and 2 columns,
    // and leave the third column empty. The cut flag says that text remained when the columns ran
    // out, so it is 1 at exactly 4 columns with a pair still to come, and 0 when all 6 bytes fit.
    const Case cases[] = {{3, 2, 2, 1}, {4, 4, 4, 1}, {10, 6, 6, 0}, {0, 0, 0, 1}};
    for (const Case& c : cases) {
        int32_t byte_pos = -7, disp_len = -7;
        uint8_t cut = 7;
        zrstr_mswin949_get_byte_pos_with_disp_size(t.data(), 6, c.disp_size, &byte_pos, &disp_len, &cut);
        EXPECT_EQ(byte_pos, c.byte_pos) << c.disp_size;
        EXPECT_EQ(disp_len, c.disp_len) << c.disp_size;
        EXPECT_EQ(cut, c.cut) << c.disp_size;
    }
    int32_t byte_pos = -7, disp_len = -7;
    uint8_t cut = 7;
    // With length 5 the third pair has lost its second byte. The scan ends at byte 4 with columns
    // to spare, so the cut flag stays 0 although one byte is left over.
    zrstr_euckr_get_byte_pos_with_disp_size(t.data(), 5, 10, &byte_pos, &disp_len, &cut);  // a cut pair stops it
    EXPECT_EQ(byte_pos, 4);
    EXPECT_EQ(cut, 0);
}

TEST(ZrstrKoreanStringOps, CaseConversionLeavesSecondBytesAlone) {
    // Lowering the second byte of "81 41" would turn it into "81 61", another character. The
    // expected bytes run one past the input length: modes 1 to 3 leave 0x5A there, so they add no
    // terminator. Mode 4 drops the space, capitalises the letter after it, ends with 0x00 and
    // returns the length before that zero, 4 for "61 20 62 b0 a1". In mode 3 a digit belongs to
    // the word, so "1ABC" becomes "1abc", while a pair ends one.
    const CaseConversionCase cases[] = {
        {zrstr_mswin949_convert_case, 1, "81 41 41", 3, "81 41 61 5a", 0},
        {zrstr_mswin949_convert_case, 2, "81 61 61", 3, "81 61 41 5a", 0},
        {zrstr_euckr_convert_case, 3, "31 41 42 43 20 64 45 46", 8, "31 61 62 63 20 44 65 66 5a", 0},
        {zrstr_euckr_convert_case, 3, "61 b0 a1 62", 4, "41 b0 a1 42 5a", 0},
        {zrstr_euckr_convert_case, 4, "61 20 62 b0 a1", 5, "41 42 b0 a1 00 5a", 4},
        {zrstr_mswin949_convert_case, 4, "61 81", 2, "41 81 00", 2},  // a final lead goes alone
        {zrstr_mswin949_convert_case, 4, "", 0, "00", 0},
    };
    expect_case_conversion_cases(cases);
}

// Comparing function pointers catches a slot filled with a neighbour's function, which the output
// alone may not show where two functions agree on the tested text.
TEST(ZrstrKoreanTable, RowsHoldTheirDirectCellsAndTheSharedSlots) {
    const zrstr_charset_t& euckr = zrstr_charsets[ZRSTR_CS_EUCKR];
    const zrstr_charset_t& mswin949 = zrstr_charsets[ZRSTR_CS_MSWIN949];
    const zrstr_charset_t& iso = zrstr_charsets[ZRSTR_CS_ISO2022KR];
    EXPECT_EQ(euckr.convert_to[ZRSTR_CS_VN8VN3], zrstr_euckr_to_ascii);
    EXPECT_EQ(euckr.convert_to[ZRSTR_CS_EUCKR], zrstr_copy_cell);
    EXPECT_EQ(euckr.convert_to[ZRSTR_CS_MSWIN949], zrstr_euckr_to_mswin949);
    EXPECT_EQ(euckr.convert_to[ZRSTR_CS_ISO2022KR], zrstr_euckr_to_iso2022kr);
    EXPECT_EQ(euckr.convert_to[ZRSTR_CS_GBK], zrstr_convert_via_ucs2);
    EXPECT_EQ(mswin949.convert_to[ZRSTR_CS_EUCKR], zrstr_mswin949_to_euckr);
    EXPECT_EQ(mswin949.convert_to[ZRSTR_CS_MSWIN949], zrstr_copy_cell);
    EXPECT_EQ(mswin949.convert_to[ZRSTR_CS_UTF16], zrstr_mswin949_to_utf16);
    // The ASCII function can serve here because 0x20 is never a second byte, so a trailing 0x20 is
    // a real space.
    EXPECT_EQ(mswin949.get_first_trailing_space, zrstr_ascii_get_first_trailing_space);
    EXPECT_EQ(mswin949.is_char_leading_byte, zrstr_mswin949_is_char_leading_byte);
    // The EUCKR function fills the MSWIN949 slot as well, since KS X 1001 pairs have the same
    // bytes in both rows.
    EXPECT_EQ(iso.convert_to[ZRSTR_CS_MSWIN949], zrstr_iso2022kr_to_euckr);
    EXPECT_EQ(iso.convert_to[ZRSTR_CS_VN8VN3], zrstr_iso2022kr_to_ascii);
    EXPECT_EQ(iso.convert_to[ZRSTR_CS_UTF8], zrstr_iso2022kr_convert_via_ucs2);
    EXPECT_EQ(iso.convert_to[ZRSTR_CS_ISO2022KR], zrstr_copy_cell);
    EXPECT_EQ(iso.locate_char, zrstr_iso2022kr_locate_char);
}

}  // namespace
