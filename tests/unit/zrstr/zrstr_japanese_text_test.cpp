// The Japanese rows' string operations (the Shift-JIS rows' counting lead
// set and forward scan, EUC-JP's three-byte characters and resynchronising
// boundary tests) and their cells at every output size and in chunks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_generic_convert.h"
#include "zrstr/zrstr_japanese.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::concat;
using zrstr_test::hex;

// EUC-JP: A, a JIS X 0212 kanji (three bytes), a hiragana.
const Bytes kEucText = hex("41 8f b0 a1 a4 a2");

TEST(ZrstrEucjpText, BoundaryTestsResynchroniseOnThreeByteCharacters) {
    const uint8_t* s = kEucText.data();
    EXPECT_EQ(zrstr_eucjp_count_char(s, 6), 3);
    EXPECT_EQ(zrstr_eucjp_count_byte(s, 2), 4);
    EXPECT_EQ(zrstr_eucjp_get_char_leading_byte(s, 3), 1);
    EXPECT_EQ(zrstr_eucjp_get_char_leading_byte(s, 2), 1);
    EXPECT_EQ(zrstr_eucjp_get_char_leading_byte(s, 5), 4);
    const bool leading[] = {true, true, false, false, true, false};
    const bool ending[] = {true, false, false, true, false, true};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(zrstr_eucjp_is_char_leading_byte(s, i), leading[i]) << i;
        EXPECT_EQ(zrstr_eucjp_is_char_ending_byte(s, i), ending[i]) << i;
        EXPECT_EQ(zrstr_eucjp_isspace(s, i), false) << i;
    }
    EXPECT_EQ(zrstr_eucjp_get_char_ending_byte(s, 2, 1), 0);
    EXPECT_EQ(zrstr_eucjp_get_char_ending_byte(s, 2, 0), 3);
    EXPECT_EQ(zrstr_eucjp_get_char_ending_byte(s, 1, 0), 3);
    EXPECT_EQ(zrstr_eucjp_get_char_ending_byte(s, 4, 1), 3);
    EXPECT_EQ(zrstr_eucjp_get_char_ending_byte(s, 4, 0), 5);
    EXPECT_EQ(zrstr_eucjp_get_char_ending_byte(s, 3, 0), 3);
    // A katakana after SS2 and stray bytes: the step back stops at SS2.
    const Bytes kana = hex("8e b1 a4 a2 20 80");
    EXPECT_EQ(zrstr_eucjp_get_char_leading_byte(kana.data(), 1), 0);
    EXPECT_EQ(zrstr_eucjp_get_char_leading_byte(kana.data(), 3), 2);
    EXPECT_TRUE(zrstr_eucjp_isspace(kana.data(), 4));
    EXPECT_TRUE(zrstr_eucjp_is_char_ending_byte(kana.data(), 5));
}

TEST(ZrstrEucjpText, LocatingCountingWidthAndCaseTakeClassLengths) {
    int32_t start = 0;
    int32_t end = 0;
    int32_t count = 0;
    zrstr_eucjp_locate_char(kEucText.data(), 6, 2, &start, &end, &count);
    EXPECT_EQ(std::make_tuple(start, end, count), std::make_tuple(1, 3, 2));
    zrstr_eucjp_locate_char(kEucText.data(), 6, 9, &start, &end, &count);
    EXPECT_EQ(std::make_tuple(start, end, count), std::make_tuple(4, 5, 3));
    zrstr_eucjp_locate_char(kEucText.data(), 3, 2, &start, &end, &count);  // SS3 with one byte after it
    EXPECT_EQ(std::make_tuple(start, end, count), std::make_tuple(1, 2, 2));
    zrstr_eucjp_locate_char(kEucText.data(), 6, 0, &start, &end, &count);
    EXPECT_EQ(std::make_tuple(start, end, count), std::make_tuple(-1, -1, 0));

    int32_t byte_pos = 0;
    int32_t disp_len = 0;
    uint8_t cut = 0;
    const Bytes kana = hex("8e b1 41");
    zrstr_eucjp_get_byte_pos_with_disp_size(kana.data(), 3, 2, &byte_pos, &disp_len, &cut);
    EXPECT_EQ(std::make_tuple(byte_pos, disp_len, cut), std::make_tuple(2, 2, uint8_t{1}));
    zrstr_eucjp_get_byte_pos_with_disp_size(kEucText.data(), 6, 3, &byte_pos, &disp_len, &cut);
    EXPECT_EQ(std::make_tuple(byte_pos, disp_len, cut), std::make_tuple(1, 1, uint8_t{1}));

    Bytes text = concat({hex("61 20 8f b0 a1 62 8f b0"), Bytes(2, 0xEE)});
    EXPECT_EQ(zrstr_eucjp_convert_case(4, text.data(), 8), 7);
    EXPECT_EQ(text, hex("41 8f b0 a1 42 8f b0 00 ee ee"));
    Bytes mixed = hex("61 62 a4 a2 63 64");
    zrstr_eucjp_convert_case(3, mixed.data(), 6);
    EXPECT_EQ(mixed, hex("41 62 a4 a2 43 64"));
}

TEST(ZrstrShiftJisText, ForwardScanAndRunParity) {
    const Bytes pairs = hex("82 a0 82 a0");
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(zrstr_sjis_is_char_leading_byte(pairs.data(), i), i % 2 == 0) << i;
        EXPECT_EQ(zrstr_mswin932_get_char_leading_byte(pairs.data(), i), i - i % 2) << i;
    }
    // An ASCII trail is a trail to the walk; below the row's trail floor it
    // is taken as a character of its own.
    const Bytes ascii_trail = hex("82 41 82 30");
    EXPECT_FALSE(zrstr_sjis_is_char_leading_byte(ascii_trail.data(), 1));
    EXPECT_FALSE(zrstr_sjis_is_char_leading_byte(ascii_trail.data(), 3));
    EXPECT_TRUE(zrstr_mswin932_is_char_leading_byte(ascii_trail.data(), 3));
    // Run parity takes a halfwidth katakana before a pair for a lead.
    const Bytes kana_pair = hex("b1 82 a0");
    EXPECT_FALSE(zrstr_sjis_is_char_ending_byte(kana_pair.data(), 0));
    EXPECT_FALSE(zrstr_sjis_is_char_ending_byte(kana_pair.data(), 2));
    EXPECT_EQ(zrstr_sjis_get_char_ending_byte(kana_pair.data(), 0, 0), 1);
    const Bytes ascii_pair = hex("41 82 a0");
    EXPECT_TRUE(zrstr_sjis_is_char_ending_byte(ascii_pair.data(), 2));
    EXPECT_FALSE(zrstr_sjis_is_char_ending_byte(ascii_pair.data(), 1));
    // 0xFA is a counting lead in JA16SJIS only.
    const Bytes fa = hex("fa 40 41");
    EXPECT_EQ(zrstr_mswin932_count_char(fa.data(), 3), 2);
    EXPECT_EQ(zrstr_sjis_count_char(fa.data(), 3), 3);
    EXPECT_EQ(zrstr_sjis_count_byte(hex("82 a0 b1 41").data(), 3), 4);
    const Bytes space = hex("82 20 20");
    EXPECT_TRUE(zrstr_sjis_isspace(space.data(), 1));  // 0x20 never follows a lead
    EXPECT_FALSE(zrstr_sjis_isspace(hex("82 a0").data(), 1));
}

TEST(ZrstrShiftJisText, LocatingWidthAndCase) {
    int32_t start = 0;
    int32_t end = 0;
    int32_t count = 0;
    const Bytes text = hex("41 82 a0 b1 82");
    zrstr_sjis_locate_char(text.data(), 5, 2, &start, &end, &count);
    EXPECT_EQ(std::make_tuple(start, end, count), std::make_tuple(1, 2, 2));
    zrstr_sjis_locate_char(text.data(), 5, 9, &start, &end, &count);
    EXPECT_EQ(std::make_tuple(start, end, count), std::make_tuple(4, 4, 4));
    zrstr_sjis_locate_char(text.data(), 5, -3, &start, &end, &count);
    EXPECT_EQ(std::make_tuple(start, end, count), std::make_tuple(-1, -1, 0));

    int32_t byte_pos = 0;
    int32_t disp_len = 0;
    uint8_t cut = 0;
    zrstr_sjis_get_byte_pos_with_disp_size(text.data(), 4, 2, &byte_pos, &disp_len, &cut);
    EXPECT_EQ(std::make_tuple(byte_pos, disp_len, cut), std::make_tuple(1, 1, uint8_t{1}));
    zrstr_sjis_get_byte_pos_with_disp_size(text.data(), 4, 9, &byte_pos, &disp_len, &cut);
    EXPECT_EQ(std::make_tuple(byte_pos, disp_len, cut), std::make_tuple(4, 4, uint8_t{0}));

    Bytes lower = hex("41 82 61 5c 42");
    zrstr_sjis_convert_case(1, lower.data(), 5);
    EXPECT_EQ(lower, hex("61 82 61 5c 62"));
    Bytes squeeze = concat({hex("61 20 82 a0 62 82"), Bytes(2, 0xEE)});
    EXPECT_EQ(zrstr_mswin932_convert_case(4, squeeze.data(), 6), 5);
    EXPECT_EQ(squeeze, hex("41 82 a0 42 82 00 ee ee"));
}

// Text that crosses every step of the rows: ASCII, JIS X 0201, JIS X 0208,
// composed pairs, JIS X 0212 / plane 2, user-defined, halfwidth katakana,
// and in the byte texts bytes without a character.
std::string utf8(std::initializer_list<uint32_t> cps) {
    std::string out;
    for (uint32_t cp : cps) {
        const Bytes b = zrstr_test::utf8_of(cp);
        out.append(b.begin(), b.end());
    }
    return out;
}

// A composed pair writes six bytes of UTF-8.
constexpr int32_t kWidestCharacter = 6;

TEST(ZrstrJapaneseCells, EveryOutputSizeEqualsOneCall) {
    const std::string unicode = utf8({'a', 0x3042, 0x304B, 0x309A, 0x02E9, 0x02E5, 0xFF71, 0x4E02, 0xE000,
                                      0x00A5, 0x0254, 0x0300, 0x3B22, 0x20089, 0x304B, 'z'});
    const Bytes text(unicode.begin(), unicode.end());
    struct Case {
        int32_t src;
        int32_t dst;
        Bytes in;
    } const cases[] = {
        {ZRSTR_CS_UTF8, ZRSTR_CS_SJIS, text},
        {ZRSTR_CS_UTF8, ZRSTR_CS_JA16SJIS, text},
        {ZRSTR_CS_UTF8, ZRSTR_CS_JA16EUC, text},
        {ZRSTR_CS_SJIS, ZRSTR_CS_UTF8, hex("41 82 f5 5c 86 85 87 a0 f0 40 fa 40 b1 82 a0")},
        {ZRSTR_CS_JA16SJIS, ZRSTR_CS_UTF16, hex("41 82 f5 fa 40 87 54 ed 8d 82 a0")},
        {ZRSTR_CS_JA16EUC, ZRSTR_CS_UTF8, hex("41 8f b0 a1 a4 f7 8e b1 cf d4 8f a1 a2 f5 a1 a4 a2")},
        {ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_SJISTILDE, hex("a1 c1 a4 f7 8f a2 b7 ab c8 41")},
        {ZRSTR_CS_SJISTILDE, ZRSTR_CS_JA16EUC, hex("81 60 81 61 82 f5 86 63 f0 41 41")},
        {ZRSTR_CS_JA16SJISTILDE, ZRSTR_CS_UTF8, hex("81 60 82 f5 86 85 ed 40")},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(zrstr_charsets[c.src].name) + " to " + zrstr_charsets[c.dst].name;
        zrstr_test::expect_every_output_size_matches_one_call(zrstr_charsets[c.src].convert_to[c.dst], c.src,
                                                              c.dst, c.in, what, kWidestCharacter);
    }
}

// A byte without a character is judged by the bytes after it (one byte
// consumed, the next decoded afresh): in chunks of any size such text still
// gives the one-call output.
TEST(ZrstrJapaneseCells, ChunksOfAnySizeOverBadBytesGiveTheOneCallOutput) {
    struct Case {
        int32_t src;
        int32_t dst;
        Bytes in;
    } const cases[] = {
        {ZRSTR_CS_SJIS, ZRSTR_CS_UTF8, hex("41 80 82 f5 81 20 fd 41 82 a0 f0 20 87 a0")},
        {ZRSTR_CS_JA16SJIS, ZRSTR_CS_UTF16, hex("fd 41 82 f5 80 a0 eb 41 82 a0")},
        {ZRSTR_CS_JA16EUC, ZRSTR_CS_UTF8, hex("8e e0 a1 a4 f7 8f 41 a1 41 80 8f a1 a1 a4 a2")},
        {ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_JA16SJIS, hex("a1 c1 8e 41 a4 f7 ff a1 c1")},
    };
    for (const Case& c : cases) {
        const zrstr_convert_fn fn = zrstr_charsets[c.src].convert_to[c.dst];
        const zrstr_test::Result whole = zrstr_test::cell(fn, c.src, c.dst, c.in, 1000);
        ASSERT_EQ(whole.read, static_cast<int32_t>(c.in.size()));
        for (int32_t size = kWidestCharacter; size <= whole.written; ++size) {
            int32_t replaced = 0;
            bool overran = false;
            EXPECT_EQ(zrstr_test::convert_in_chunks(fn, c.src, c.dst, c.in, size, &replaced, &overran), whole.out)
                << c.src << " " << c.dst << " " << size;
            EXPECT_EQ(replaced, ZRSTR_CONV_REPLACED);
            EXPECT_FALSE(overran);
        }
    }
}

// A composed pair decodes into two units that the target must take
// together: an output with room for the base alone ends before the pair.
TEST(ZrstrJapaneseCells, ComposedPairIsWrittenWholeAtEveryOutputSize) {
    const Bytes in = hex("41 82 f5 42");
    const Bytes whole = hex("41 e3 81 8b e3 82 9a 42");
    for (int32_t size = 0; size <= 8; ++size) {
        const zrstr_test::Result r = zrstr_test::convert(ZRSTR_CS_SJIS, ZRSTR_CS_UTF8, in, size);
        const int32_t expect_read = size >= 8 ? 4 : size >= 7 ? 3 : size >= 1 ? 1 : 0;
        EXPECT_EQ(r.read, expect_read) << size;
        EXPECT_EQ(r.out, Bytes(whole.begin(), whole.begin() + r.written)) << size;
        const zrstr_test::Result to_ucs2 = zrstr_test::unicode(zrstr_sjis_to_ucs2, in, size);
        EXPECT_EQ(to_ucs2.read, size >= 8 ? 4 : size >= 6 ? 3 : size >= 2 ? 1 : 0) << size;
    }
}

// UTF-16 text into the row dst_cs through UCS-2 units: the generic loop with
// the passes of a UCS-2 cell over text that holds surrogate pairs.
int32_t utf16_through_ucs2(int32_t, const uint8_t* str, int32_t str_len, int32_t dst_cs, uint8_t* buf,
                           int32_t buf_len, int32_t* read_len, int32_t* write_len) {
    return zrstr_internal::convert_through_units<2>(zrstr_charsets[ZRSTR_CS_UTF16].to_ucs2,
                                                    zrstr_charsets[dst_cs].from_ucs2, str, str_len, buf, buf_len,
                                                    read_len, write_len);
}

// Text longer than a pass of the generic conversion (16,000 UCS-2 or 8,000
// UCS-4 units) with a base and the mark it composes with around a pass's
// end: the composition is kept, as if the filler of "a"s were not there.
// The tail is made of each code point converted alone, so base and mark
// arrive as two characters. The filler's lengths run over the end of the
// first two passes, wherever the decoder ends them. (EUC-JP composes only
// bases outside JIS X 0208 and 0212.)
TEST(ZrstrJapaneseCells, CompositionAcrossAPassBoundaryIsKept) {
    const auto table = [](int32_t src, int32_t dst) { return zrstr_charsets[src].convert_to[dst]; };
    struct Case {
        zrstr_convert_fn fn;
        int32_t src;
        int32_t dst;
        int32_t pass_units;
        std::initializer_list<uint32_t> tail;
        Bytes out_tail;
        int32_t flags;
    } const cases[] = {
        {table(ZRSTR_CS_UTF8, ZRSTR_CS_SJIS), ZRSTR_CS_UTF8, ZRSTR_CS_SJIS, 8000, {0x304B, 0x309A}, hex("82 f5"), 0},
        {table(ZRSTR_CS_UTF8, ZRSTR_CS_JA16EUC), ZRSTR_CS_UTF8, ZRSTR_CS_JA16EUC, 8000, {0x31F7, 0x309A},
         hex("a6 f8"), 0},
        {table(ZRSTR_CS_UTF8, ZRSTR_CS_JA16EUC), ZRSTR_CS_UTF8, ZRSTR_CS_JA16EUC, 8000, {0x0254, 0x0300, 'b'},
         hex("ab c8 62"), 0},
        {table(ZRSTR_CS_JA16EUC, ZRSTR_CS_SJIS), ZRSTR_CS_JA16EUC, ZRSTR_CS_SJIS, 16000, {0x02E9, 0x02E5},
         hex("86 85"), 0},
        {table(ZRSTR_CS_SJIS, ZRSTR_CS_JA16EUC), ZRSTR_CS_SJIS, ZRSTR_CS_JA16EUC, 16000, {0x0259, 0x0301},
         hex("ab cd"), 0},
        {utf16_through_ucs2, ZRSTR_CS_UTF16, ZRSTR_CS_SJIS, 16000, {0x304B, 0x309A}, hex("82 f5"), 0},
        // A surrogate pair before a mark: neither unit is lost or repeated
        // (the UCS-2 encoder replaces each).
        {utf16_through_ucs2, ZRSTR_CS_UTF16, ZRSTR_CS_SJIS, 16000, {0x20089, 0x0300}, hex("81 48 81 48 86 7b"),
         ZRSTR_CONV_REPLACED},
    };
    for (const Case& c : cases) {
        Bytes tail;
        for (const uint32_t cp : c.tail) {
            const zrstr_test::Result code = zrstr_test::convert(ZRSTR_CS_UTF8, c.src, zrstr_test::utf8_of(cp), 8);
            ASSERT_EQ(code.flags, 0) << c.src << " " << cp;
            tail.insert(tail.end(), code.out.begin(), code.out.end());
        }
        for (const int32_t pass_end : {c.pass_units, 2 * c.pass_units}) {
            for (int32_t filler = pass_end - 20; filler < pass_end + 2; ++filler) {
                const std::string what = std::string(zrstr_charsets[c.src].name) + " to " +
                                         zrstr_charsets[c.dst].name + " after " + std::to_string(filler);
                const Bytes text(static_cast<size_t>(filler), 'a');
                const Bytes in = concat({zrstr_test::convert(ZRSTR_CS_UTF8, c.src, text, 2 * filler).out, tail});
                const zrstr_test::Result r = zrstr_test::cell(c.fn, c.src, c.dst, in, filler + 16);
                EXPECT_EQ(r.read, static_cast<int32_t>(in.size())) << what;
                ASSERT_GE(r.written, filler) << what;
                EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + filler), text) << what;
                EXPECT_EQ(Bytes(r.out.begin() + filler, r.out.end()), c.out_tail) << what;
                EXPECT_EQ(r.flags, c.flags) << what;
            }
        }
    }
}

}  // namespace
