// The Japanese rows: the decode and encode steps at the edges of their
// tables (JIS X 0201, JIS X 0208, JIS X 0212, JIS X 0213 with its composed
// pairs and characters beyond U+FFFF, code page 932, the user-defined areas),
// the tilde rows, the loops' partial and replaced cases, and the cells that
// copy between a base row and its tilde row.
#include <gtest/gtest.h>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_japanese.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;
using zrstr_test::Result;
using zrstr_test::SlotCase;

// Expected when input stays unread, either because the next character does not fit in the output
// or because the input ends inside a character. It is not an error on its own: the bytes counted
// as read were fully converted, so a caller can go on from there.
constexpr int32_t kPartial = ZRSTR_CONV_PARTIAL;
constexpr int32_t kReplaced = ZRSTR_CONV_REPLACED;
constexpr int32_t kPartialReplaced = ZRSTR_CONV_PARTIAL | ZRSTR_CONV_REPLACED;

// Two kinds of failure consume different amounts. A well-formed code whose character lies beyond
// U+FFFF is replaced as a whole, so 87 a0 41 gives one U+FF1F and then A. A lead with an
// impossible trail loses the lead alone, so 81 20 gives U+FF1F and then keeps the space.
// Swallowing the trail there would lose a valid character.
TEST(ZrstrSjisRow, DecodesJisX0201JisX0208AndJisX0213) {
    // Each row holds a label, the step, the input, the output capacity in bytes, the expected
    // output, the flags and the count of input bytes read. Units are big-endian unless a final 0
    // asks for little-endian. A composed pair is written whole or not at all: with capacity 4, "41
    // 82 f5" writes 00 41, finds two bytes left for a pair that needs four, and stops with one
    // byte read.
    const SlotCase cases[] = {
        {"yen sign and overline", zrstr_sjis_to_ucs2, "5c 7e 41", 16, "00 a5 20 3e 00 41", 0, 3},
        {"halfwidth katakana", zrstr_sjis_to_ucs2, "b1 df", 16, "ff 71 ff 9f", 0, 2},
        {"hiragana", zrstr_sjis_to_ucs2, "82 a0", 16, "30 42", 0, 2},
        {"JIS X 0208 symbols", zrstr_sjis_to_ucs2, "81 5c 81 5f 81 60 81 61 81 7c", 16,
         "20 15 ff 3c 30 1c 20 16 22 12", 0, 10},
        {"JIS X 0213 tilde and brackets", zrstr_sjis_to_ucs2, "81 b0 81 d4 81 d5", 16, "ff 5e ff 5f ff 60", 0, 6},
        {"composed pair", zrstr_sjis_to_ucs2, "82 f5", 16, "30 4b 30 9a", 0, 2},
        {"composed pair little-endian", zrstr_sjis_to_ucs2, "82 f5", 16, "4b 30 9a 30", 0, 2, 0},
        {"tone letters", zrstr_sjis_to_ucs2, "86 85 86 86", 16, "02 e9 02 e5 02 e5 02 e9", 0, 4},
        {"composed pair needs four bytes", zrstr_sjis_to_ucs2, "82 f5", 3, "", kPartial, 0},
        {"composed pair after a unit", zrstr_sjis_to_ucs2, "41 82 f5", 4, "00 41", kPartial, 1},
        {"composed pair into UCS-4", zrstr_sjis_to_ucs4, "82 f5", 8, "00 00 30 4b 00 00 30 9a", 0, 2},
        {"composed pair into UCS-4 needs eight bytes", zrstr_sjis_to_ucs4, "82 f5", 7, "", kPartial, 0},
        {"beyond U+FFFF: both bytes replaced", zrstr_sjis_to_ucs2, "87 a0 41", 16, "ff 1f 00 41", kReplaced, 3},
        {"beyond U+FFFF in UCS-4", zrstr_sjis_to_ucs4, "87 a0", 16, "00 00 ff 1f", kReplaced, 2},
        {"user-defined first", zrstr_sjis_to_ucs2, "f0 40", 16, "e0 00", 0, 2},
        {"user-defined last", zrstr_sjis_to_ucs2, "f9 fc", 16, "e7 57", 0, 2},
        {"plane 2 on a user-defined lead", zrstr_sjis_to_ucs2, "f0 41", 16, "e0 01", 0, 2},
        {"plane 2 past the user-defined leads", zrstr_sjis_to_ucs2, "fa 40", 16, "8c 57", 0, 2},
        {"lone lead at the end", zrstr_sjis_to_ucs2, "41 81", 16, "00 41", kPartial, 1},
        {"bad trail: lead alone", zrstr_sjis_to_ucs2, "81 20", 16, "ff 1f 00 20", kReplaced, 2},
        {"stray 0x80", zrstr_sjis_to_ucs2, "80 41", 16, "ff 1f 00 41", kReplaced, 2},
        {"0xFD then a byte", zrstr_sjis_to_ucs2, "fd 41", 16, "ff 1f 00 41", kReplaced, 2},
        {"lone 0xFD", zrstr_sjis_to_ucs2, "fd", 16, "ff 1f", kReplaced, 1},
        {"output of 3 bytes takes one unit", zrstr_sjis_to_ucs2, "82 a0 41", 3, "30 42", kPartial, 2},
    };
    zrstr_test::expect_slot_cases(cases);
}

// The encoder has to look at the following unit before it settles a base: 30 4b alone gives 82 a9,
// but with 30 9a after it the two become 82 f5 and four input bytes are read. The UCS-4 rows check
// that the comparison uses the full value, since 0001309a cut to 16 bits would wrongly pass for
// the mark 309a.
TEST(ZrstrSjisRow, EncodesWithCompositionAndItsReplacement) {
    // Several of these mappings do not round-trip. U+4E02 encodes to f0 41, which decodes to
    // U+E001, and U+FF5E shares 81 60 with U+301C. The user-defined area is linear: ten leads f0
    // to f9 with 188 trails each make 1880 codes, so U+E000 starts at f0 40, U+E757 ends at f9 fc,
    // and U+E758 is replaced.
    const SlotCase cases[] = {
        {"backslash and tilde have no code", zrstr_sjis_from_ucs2, "00 5c 00 7e", 8, "81 48 81 48", kReplaced, 4},
        {"yen sign and overline", zrstr_sjis_from_ucs2, "00 a5 20 3e", 8, "5c 7e", 0, 4},
        {"base and mark compose", zrstr_sjis_from_ucs2, "30 4b 30 9a", 8, "82 f5", 0, 4},
        {"base alone", zrstr_sjis_from_ucs2, "30 4b", 8, "82 a9", 0, 2},
        {"base before another unit", zrstr_sjis_from_ucs2, "30 4b 00 41", 8, "82 a9 41", 0, 4},
        {"tone letters compose", zrstr_sjis_from_ucs2, "02 e9 02 e5", 8, "86 85", 0, 4},
        {"wave dash and fullwidth tilde", zrstr_sjis_from_ucs2, "30 1c ff 5e", 8, "81 60 81 60", 0, 4},
        {"em dash and horizontal bar", zrstr_sjis_from_ucs2, "20 14 20 15", 8, "81 5c 81 5c", 0, 4},
        {"plane 2 onto a user-defined lead", zrstr_sjis_from_ucs2, "4e 02", 8, "f0 41", 0, 2},
        {"user-defined", zrstr_sjis_from_ucs2, "e0 00 e7 57", 8, "f0 40 f9 fc", 0, 4},
        {"past the user-defined area", zrstr_sjis_from_ucs2, "e7 58", 8, "81 48", kReplaced, 2},
        {"pair does not fit", zrstr_sjis_from_ucs2, "30 42 00 41", 1, "", kPartial, 0},
        {"replacement does not fit", zrstr_sjis_from_ucs2, "00 5c", 1, "", kPartial, 0},
        {"odd length", zrstr_sjis_from_ucs2, "30 42 00", 8, "82 a0", kPartial, 2},
        {"UCS-4 base and mark", zrstr_sjis_from_ucs4, "00 00 30 4b 00 00 30 9a", 8, "82 f5", 0, 8},
        {"UCS-4 above U+FFFF", zrstr_sjis_from_ucs4, "00 01 30 4b 00 00 00 41", 8, "81 48 41", kReplaced, 8},
        {"UCS-4 mark above U+FFFF does not compose", zrstr_sjis_from_ucs4, "00 00 30 4b 00 01 30 9a", 8,
         "82 a9 81 48", kReplaced, 8},
    };
    zrstr_test::expect_slot_cases(cases);
}

// Decoding and encoding are deliberately checked with different tables, because the row is not
// symmetric: 81 61 decodes to U+2016 while U+2225 encodes to 81 61, and ed 8d decodes to U+5BD8
// while U+4264 encodes to ed 8d. Deriving one direction from the other would break these cells.
TEST(ZrstrMswin932Row, CodePage932WithJisX0208AndJisX0213Cells) {
    // Where a character has two codes, the encoder's choice is fixed: 87 54 decodes to U+2160, but
    // U+2160 encodes to fa 4a. A final 0xFD counts as an unfinished lead in this row and stays
    // unread, whereas the SJIS row replaces it at once.
    const SlotCase cases[] = {
        {"backslash and tilde are ASCII", zrstr_mswin932_to_ucs2, "5c 7e", 8, "00 5c 00 7e", 0, 2},
        {"JIS X 0208 cells, not code page 932's", zrstr_mswin932_to_ucs2, "81 60 81 61 81 7c 81 91 81 92 81 ca",
         16, "30 1c 20 16 22 12 00 a2 00 a3 00 ac", 0, 12},
        {"NEC row 13", zrstr_mswin932_to_ucs2, "87 40 87 54", 8, "24 60 21 60", 0, 4},
        {"IBM extension", zrstr_mswin932_to_ucs2, "fa 40", 8, "21 70", 0, 2},
        {"NEC-selected kanji", zrstr_mswin932_to_ucs2, "ed 8d", 8, "5b d8", 0, 2},
        {"empty cell from JIS X 0213", zrstr_mswin932_to_ucs2, "82 f5", 8, "30 4b 30 9a", 0, 2},
        {"user-defined", zrstr_mswin932_to_ucs2, "f0 40 f9 fc", 8, "e0 00 e7 57", 0, 4},
        {"lone 0xFD waits for a trail", zrstr_mswin932_to_ucs2, "41 fd", 8, "00 41", kPartial, 1},
        {"0xFD then a byte", zrstr_mswin932_to_ucs2, "fd 41", 8, "ff 1f 00 41", kReplaced, 2},
        {"stray 0x80 and 0xA0", zrstr_mswin932_to_ucs2, "80 a0", 8, "ff 1f ff 1f", kReplaced, 2},
        {"yen sign, backslash", zrstr_mswin932_from_ucs2, "00 a5 00 5c 00 7e", 8, "5c 5c 7e", 0, 6},
        {"IBM codes first", zrstr_mswin932_from_ucs2, "21 60 ff e2 21 16", 8, "fa 4a fa 54 fa 59", 0, 6},
        {"NEC row 13 alone", zrstr_mswin932_from_ucs2, "24 60", 8, "87 40", 0, 2},
        {"code page 932 forms", zrstr_mswin932_from_ucs2, "ff 5e 22 25 ff 0d ff e0 ff e1", 16,
         "81 60 81 61 81 7c 81 91 81 92", 0, 10},
        {"JIS X 0213 onto a NEC-selected lead", zrstr_mswin932_from_ucs2, "42 64", 8, "ed 8d", 0, 2},
        {"composition", zrstr_mswin932_from_ucs2, "30 4b 30 9a", 8, "82 f5", 0, 4},
        {"replacement", zrstr_mswin932_from_ucs2, "e7 58", 8, "81 48", kReplaced, 2},
    };
    zrstr_test::expect_slot_cases(cases);
}

// The first byte sets the length: 8e opens a two-byte katakana and 8f a three-byte character.
// After a bad sequence one byte is dropped and decoding starts again at the next, so 8e e0 a1
// gives U+FF1F for 8e and then reads e0 a1 as a kanji.
TEST(ZrstrEucjpRow, DecodesTwoAndThreeByteCharacters) {
    // The user-defined area runs on from the two-byte codes into the three-byte ones. Rows f5 to
    // fe with 94 cells each hold 940 characters, U+E000 to U+E3AB, and 8f f5 a1 takes over at
    // U+E3AC. That area wins over JIS X 0213 in decoding: f5 c9 is cell 40 of the first row, hence
    // U+E028.
    const SlotCase cases[] = {
        {"ASCII", zrstr_eucjp_to_ucs2, "5c 7e", 8, "00 5c 00 7e", 0, 2},
        {"JIS X 0208", zrstr_eucjp_to_ucs2, "a4 a2 a1 c1", 8, "30 42 30 1c", 0, 4},
        {"katakana", zrstr_eucjp_to_ucs2, "8e b1", 8, "ff 71", 0, 2},
        {"JIS X 0212", zrstr_eucjp_to_ucs2, "8f b0 a1 8f a2 b7", 8, "4e 02 ff 5e", 0, 6},
        {"composed pair", zrstr_eucjp_to_ucs2, "a4 f7", 8, "30 4b 30 9a", 0, 2},
        {"composed pair little-endian", zrstr_eucjp_to_ucs2, "a4 f7", 8, "4b 30 9a 30", 0, 2, 0},
        {"composed pair needs four bytes", zrstr_eucjp_to_ucs2, "41 a4 f7", 5, "00 41", kPartial, 1},
        {"composed pair into UCS-4", zrstr_eucjp_to_ucs4, "a4 f7", 8, "00 00 30 4b 00 00 30 9a", 0, 2},
        {"plane 2 of JIS X 0213", zrstr_eucjp_to_ucs2, "8f a1 a2", 8, "4e 02", 0, 3},
        {"plane 2 beyond U+FFFF", zrstr_eucjp_to_ucs2, "8f a1 a1 41", 8, "ff 1f 00 41", kReplaced, 4},
        {"beyond U+FFFF", zrstr_eucjp_to_ucs2, "cf d4 41", 8, "ff 1f 00 41", kReplaced, 3},
        {"beyond U+FFFF in UCS-4", zrstr_eucjp_to_ucs4, "cf d4", 8, "00 00 ff 1f", kReplaced, 2},
        {"user-defined two bytes", zrstr_eucjp_to_ucs2, "f5 a1 fe fe", 8, "e0 00 e3 ab", 0, 4},
        {"user-defined three bytes", zrstr_eucjp_to_ucs2, "8f f5 a1 8f fe fe", 8, "e3 ac e7 57", 0, 6},
        {"U+3B22's code is user-defined", zrstr_eucjp_to_ucs2, "f5 c9", 8, "e0 28", 0, 2},
        {"bad second byte", zrstr_eucjp_to_ucs2, "a1 41", 8, "ff 1f 00 41", kReplaced, 2},
        {"bad katakana resynchronises", zrstr_eucjp_to_ucs2, "8e e0 a1", 8, "ff 1f 71 f9", kReplaced, 3},
        {"stray byte", zrstr_eucjp_to_ucs2, "80", 8, "ff 1f", kReplaced, 1},
        {"cut pair", zrstr_eucjp_to_ucs2, "41 b0", 8, "00 41", kPartial, 1},
        {"cut triple", zrstr_eucjp_to_ucs2, "41 8f b0", 8, "00 41", kPartial, 1},
        {"SS3 with a bad second byte", zrstr_eucjp_to_ucs2, "8f 41", 8, "ff 1f 00 41", kReplaced, 2},
    };
    zrstr_test::expect_slot_cases(cases);
}

// A base that has a plain JIS X 0208 code is written before composition is tried, so 30 4b becomes
// a4 ab and the mark after it, having no code of its own, is replaced. U+0254 is outside those
// tables and does compose with U+0300 to ab c8. Changing the lookup order would change both
// results.
TEST(ZrstrEucjpRow, EncodesInTheOrderOfItsTables) {
    // U+FF5E is found in JIS X 0212 and takes three bytes, 8f a2 b7, while U+301C keeps a1 c1. A
    // three-byte code is not split: with room for two bytes nothing is written and nothing is
    // read.
    const SlotCase cases[] = {
        {"kana do not compose", zrstr_eucjp_from_ucs2, "30 4b 30 9a", 8, "a4 ab a1 a9", kReplaced, 4},
        {"IPA base and grave", zrstr_eucjp_from_ucs2, "02 54 03 00", 8, "ab c8", 0, 4},
        {"small fu and mark", zrstr_eucjp_from_ucs2, "31 f7 30 9a", 8, "a6 f8", 0, 4},
        {"IPA base last", zrstr_eucjp_from_ucs2, "02 54", 8, "ab b8", 0, 2},
        {"fullwidth tilde by JIS X 0212", zrstr_eucjp_from_ucs2, "ff 5e 30 1c", 8, "8f a2 b7 a1 c1", 0, 4},
        {"yen sign and overline", zrstr_eucjp_from_ucs2, "00 a5 20 3e", 8, "5c 7e", 0, 4},
        {"em dash and horizontal bar", zrstr_eucjp_from_ucs2, "20 14 20 15", 8, "a1 bd a1 bd", 0, 4},
        {"JIS X 0212", zrstr_eucjp_from_ucs2, "4e 02", 8, "8f b0 a1", 0, 2},
        {"JIS X 0213 onto a user-defined row", zrstr_eucjp_from_ucs2, "3b 22", 8, "f5 c9", 0, 2},
        {"katakana", zrstr_eucjp_from_ucs2, "ff 71", 8, "8e b1", 0, 2},
        {"user-defined", zrstr_eucjp_from_ucs2, "e0 00 e3 ab e3 ac e7 57", 16, "f5 a1 fe fe 8f f5 a1 8f fe fe", 0,
         8},
        {"past the user-defined area", zrstr_eucjp_from_ucs2, "e7 58", 8, "a1 a9", kReplaced, 2},
        {"three bytes do not fit", zrstr_eucjp_from_ucs2, "4e 02", 2, "", kPartial, 0},
        {"UCS-4 above U+FFFF", zrstr_eucjp_from_ucs4, "00 01 4e 02", 8, "a1 a9", kReplaced, 4},
        {"UCS-4 composition", zrstr_eucjp_from_ucs4, "00 00 02 54 00 00 03 00", 8, "ab c8", 0, 8},
    };
    zrstr_test::expect_slot_cases(cases);
}

// The unit size argument picks the width: 2 gives two-byte units, while 3 and 4 both mean
// four-byte units. These entry points put the low byte first, unlike the default of the tables
// above.
TEST(ZrstrJapaneseRows, UnicodeWrappersAreLittleEndianBySize) {
    for (const zrstr_charset_t* row : {&zrstr_charsets[ZRSTR_CS_SJIS], &zrstr_charsets[ZRSTR_CS_JA16EUCTILDE]}) {
        Bytes out(8, 0);
        int32_t read = 0;
        int32_t written = 0;
        // Both inputs are the code of U+3042 in their own row, so the same expected units serve
        // both rows and the encoder must return these exact bytes.
        const Bytes in = hex(row == &zrstr_charsets[ZRSTR_CS_SJIS] ? "82 a0" : "a4 a2");
        EXPECT_EQ(row->to_unicode(in.data(), 2, out.data(), 8, 2, &read, &written), 0);
        // The buffer is reused by the three calls, so only the first `written` bytes are compared;
        // what follows may be left from an earlier call.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), hex("42 30")) << row->name;
        EXPECT_EQ(row->to_unicode(in.data(), 2, out.data(), 8, 3, &read, &written), 0);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), hex("42 30 00 00")) << row->name;
        const Bytes units = hex("42 30 00 00");
        EXPECT_EQ(row->from_unicode(units.data(), 4, out.data(), 8, 4, &read, &written), 0);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), in) << row->name;
    }
}

// Each tilde row through each of its decoders and through the cells.
TEST(ZrstrJapaneseTildeRows, DecodeTheWaveDashCellsToFullwidthForms) {
    // The tilde rows differ in how much they change. SJISTILDE moves all three cells to fullwidth
    // forms, whereas JA16SJISTILDE and JA16EUCTILDE move only the wave dash and leave the next
    // cells as in their base rows. Each tilde row is paired with its base row to show the
    // difference.
    struct Case {
        int32_t row;
        const char* in;
        const char* ucs2;
    } const cases[] = {
        {ZRSTR_CS_SJISTILDE, "81 60 81 61 81 7c", "ff 5e 22 25 ff 0d"},
        {ZRSTR_CS_SJIS, "81 60 81 61 81 7c", "30 1c 20 16 22 12"},
        {ZRSTR_CS_JA16SJISTILDE, "81 60 81 61 81 7c", "ff 5e 20 16 22 12"},
        {ZRSTR_CS_JA16SJIS, "81 60 81 61 81 7c", "30 1c 20 16 22 12"},
        {ZRSTR_CS_JA16EUCTILDE, "a1 c1 a1 c2", "ff 5e 20 16"},
        {ZRSTR_CS_JA16EUC, "a1 c1 a1 c2", "30 1c 20 16"},
    };
    for (const Case& c : cases) {
        const zrstr_charset_t& row = zrstr_charsets[c.row];
        const Bytes in = hex(c.in);
        const Bytes units = hex(c.ucs2);
        EXPECT_EQ(zrstr_test::unicode(row.to_ucs2, in, 16).out, units) << row.name;
        Bytes ucs4;
        // The UCS-4 expectation is the same text with each unit widened by two leading zero bytes,
        // so ff 5e becomes 00 00 ff 5e. This works because the listed units are whole characters,
        // not surrogates.
        for (size_t i = 0; i < units.size(); i += 2) ucs4.insert(ucs4.end(), {0, 0, units[i], units[i + 1]});
        EXPECT_EQ(zrstr_test::unicode(row.to_ucs4, in, 32).out, ucs4) << row.name;
        Bytes utf8;
        for (size_t i = 0; i < units.size(); i += 2) {
            // Each big-endian unit is joined back into a code point before it is encoded: ff and
            // 5e give U+FF5E, which is ef bd 9e in UTF-8.
            const Bytes one = zrstr_test::utf8_of(static_cast<uint32_t>(units[i] << 8 | units[i + 1]));
            utf8.insert(utf8.end(), one.begin(), one.end());
        }
        // This goes through the conversion table instead of a decoder called directly, so a cell
        // wired to the base row's decoder would fail here even if the two checks before it pass.
        EXPECT_EQ(zrstr_test::convert(c.row, ZRSTR_CS_UTF8, in, 32).out, utf8) << row.name;
    }
}

// Between a row and its tilde row a character keeps its bytes (the tilde
// forms too), and a lead cut by the end of the input stays unread, as in
// every other cell.
TEST(ZrstrJapaneseTildeRows, CellFourIsTheBaseRowsAndTheCellsBetweenCopyWholeCharacters) {
    // The UTF-16 cell of a tilde row gives U+301C where the same row's to_ucs2 gives U+FF5E. The
    // two paths are meant to disagree, so neither can stand in for the other.
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_SJISTILDE, ZRSTR_CS_UTF16, hex("81 60 81 61"), 8).out,
              hex("30 1c 20 16"));
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_JA16SJISTILDE, ZRSTR_CS_UTF16, hex("81 60"), 8).out, hex("30 1c"));
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_UTF16, hex("a1 c1"), 8).out, hex("30 1c"));
    const struct {
        int32_t rows[2];
        const char* cut;  // the tilde character and a lead without its second byte
    } pairs[] = {{{ZRSTR_CS_SJIS, ZRSTR_CS_SJISTILDE}, "81 60 82"},
                 {{ZRSTR_CS_JA16SJIS, ZRSTR_CS_JA16SJISTILDE}, "81 60 82"},
                 {{ZRSTR_CS_JA16EUC, ZRSTR_CS_JA16EUCTILDE}, "a1 c1 a4"}};
    for (const auto& p : pairs) {
        const Bytes cut = hex(p.cut);
        // The second round swaps source and target, so copying is checked both from the base row
        // to the tilde row and back.
        for (int k = 0; k < 2; ++k) {
            const int32_t src = p.rows[k];
            const int32_t dst = p.rows[1 - k];
            const Result r = zrstr_test::convert(src, dst, cut, 8);
            EXPECT_EQ(r.out, Bytes(cut.begin(), cut.begin() + 2)) << src << " " << dst;
            EXPECT_EQ(r.flags, kPartial);
            EXPECT_EQ(r.read, 2);
            // Here the output is exactly full after the tilde character. The result is still
            // partial with two bytes read, because the cut lead remains.
            const Result full = zrstr_test::convert(src, dst, cut, 2);
            EXPECT_EQ(full.flags, kPartial);
            EXPECT_EQ(full.read, 2);
        }
    }
}

// The bytes agree although the character changes on the way: 81 60 decodes to U+FF5E in the tilde
// row, and the Shift-JIS encoders put U+FF5E back on 81 60. From EUC-JP, a1 c1 takes the same
// route to 81 60.
TEST(ZrstrJapaneseTildeRows, ConversionsThroughUcs2TakeTheFullwidthForms) {
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_SJISTILDE, ZRSTR_CS_JA16SJIS, hex("81 60"), 8).out, hex("81 60"));
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_JA16SJISTILDE, ZRSTR_CS_SJIS, hex("81 60"), 8).out, hex("81 60"));
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_JA16SJIS, hex("a1 c1"), 8).out, hex("81 60"));
    // U+FF5E goes to JIS X 0212 in EUC-JP.
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_UTF8, hex("a1 c1"), 8).out, hex("ef bd 9e"));
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_SJIS, hex("a1 c1"), 8).out, hex("81 60"));
    // The complete A is delivered and the trailing lead 81 is left unread without a replacement,
    // even though the output has room for one.
    const Result lone = zrstr_test::convert(ZRSTR_CS_SJISTILDE, ZRSTR_CS_UTF8, hex("41 81"), 8);
    EXPECT_EQ(lone.out, hex("41"));
    EXPECT_EQ(lone.flags, kPartial);
    EXPECT_EQ(lone.read, 1);
}

// Narrowing writes one question mark for each character, not for each byte: 41 8f b0 a1 a4 a2 is
// six bytes read and three written. Bytes 5c and 7e show the row's own meaning: SJIS decodes them
// to the yen sign and overline, which ASCII lacks, while JA16SJIS keeps them.
TEST(ZrstrJapaneseRows, AsciiNarrowingTakesWholeCharacters) {
    struct Case {
        int32_t row;
        const char* in;
        int32_t out_size;
        const char* out;
        int32_t flags;
        int32_t read;
    } const cases[] = {
        {ZRSTR_CS_SJIS, "5c 7e 41 82 a0 b1", 8, "3f 3f 41 3f 3f", kReplaced, 6},
        {ZRSTR_CS_JA16SJIS, "5c 7e 82 a0 80", 8, "5c 7e 3f 3f", kReplaced, 5},
        {ZRSTR_CS_JA16SJIS, "41 fd", 8, "41", kPartial, 1},
        {ZRSTR_CS_SJIS, "41 82", 8, "41", kPartial, 1},
        {ZRSTR_CS_JA16EUC, "41 8f b0 a1 a4 a2", 8, "41 3f 3f", kReplaced, 6},
        {ZRSTR_CS_JA16EUC, "41 8f b0", 8, "41", kPartial, 1},
        {ZRSTR_CS_JA16EUC, "8e b1 80", 8, "3f 3f", kReplaced, 3},
    };
    for (const Case& c : cases) {
        // Both targets must give identical bytes, flags and read counts, so one expectation covers
        // the two cells.
        for (int32_t dst : {ZRSTR_CS_ASCII, ZRSTR_CS_VN8VN3}) {
            const Result r = zrstr_test::convert(c.row, dst, hex(c.in), c.out_size);
            EXPECT_EQ(r.out, hex(c.out)) << c.in;
            EXPECT_EQ(r.flags, c.flags) << c.in;
            EXPECT_EQ(r.read, c.read) << c.in;
        }
    }
}

}  // namespace
