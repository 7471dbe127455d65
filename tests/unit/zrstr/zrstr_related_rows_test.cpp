// The direct cells between related rows, against the conversion through
// UCS-2: EUC-KR into code page 949 (its superset) and into ISO-2022-KR,
// ISO-2022-KR into both, and each Japanese row into its tilde row and back.
// Bytes without a character come out replaced as the conversion through
// UCS-2 replaces them, whichever row they go to. Characters come out as
// that conversion writes them, except between a row and its tilde row,
// whose texts share their bytes: there a character keeps its own bytes (a
// duplicate code of code page 932 stays as it was instead of becoming the
// code the encoder prefers).
#include <gtest/gtest.h>

#include <string>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr_test_util.h"

namespace {

using namespace zrstr_test;

struct RelatedCell {
    int32_t src, dst;
    bool keeps_characters;  // a character's bytes come out as they went in
};

constexpr RelatedCell kCells[] = {
    {ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949, false},        {ZRSTR_CS_EUCKR, ZRSTR_CS_ISO2022KR, false},
    {ZRSTR_CS_ISO2022KR, ZRSTR_CS_EUCKR, false},       {ZRSTR_CS_ISO2022KR, ZRSTR_CS_MSWIN949, false},
    {ZRSTR_CS_SJIS, ZRSTR_CS_SJISTILDE, true},         {ZRSTR_CS_SJISTILDE, ZRSTR_CS_SJIS, true},
    {ZRSTR_CS_JA16SJIS, ZRSTR_CS_JA16SJISTILDE, true}, {ZRSTR_CS_JA16SJISTILDE, ZRSTR_CS_JA16SJIS, true},
    {ZRSTR_CS_JA16EUC, ZRSTR_CS_JA16EUCTILDE, true},   {ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_JA16EUC, true},
};

// The conversion through UCS-2 of a row (ISO-2022-KR's keeps its shift state).
zrstr_convert_fn through_ucs2(int32_t src) {
    return src == ZRSTR_CS_ISO2022KR ? zrstr_iso2022kr_convert_via_ucs2 : zrstr_convert_via_ucs2;
}

// Two bytes and an "A"; ISO-2022-KR text shifts the two into Korean after
// its designator and back before the "A".
Bytes text_of(int32_t src, int first, int second) {
    const auto a = static_cast<uint8_t>(first), b = static_cast<uint8_t>(second);
    if (src == ZRSTR_CS_ISO2022KR) return {0x1B, 0x24, 0x29, 0x43, 0x0E, a, b, 0x0F, 'A'};
    return {a, b, 'A'};
}

std::string where(const RelatedCell& c, int first, int second) {
    return std::string(zrstr_charsets[c.src].name) + " to " + zrstr_charsets[c.dst].name + " " +
           std::to_string(first) + " " + std::to_string(second);
}

// Every first byte of a character beyond ASCII (every byte, shifted in
// ISO-2022-KR) with every byte after it. A cell that keeps characters
// writes text that its source row reads as it reads the input (the
// replacement's code where the input has bytes without a character), and
// the input itself when every byte belongs to a character; any other cell
// writes what the conversion through UCS-2 writes.
TEST(ZrstrRelatedRows, BadBytesAreReplacedAsTheConversionThroughUcs2ReplacesThem) {
    for (const RelatedCell& c : kCells) {
        const zrstr_unicode_fn decode = zrstr_charsets[c.src].to_ucs2;
        const int first_from = c.src == ZRSTR_CS_ISO2022KR ? 0 : 0x80;
        for (int first = first_from; first <= 0xFF; ++first) {
            for (int second = 0; second <= 0xFF; ++second) {
                const Bytes in = text_of(c.src, first, second);
                const Result direct = convert(c.src, c.dst, in, 32);
                ASSERT_FALSE(direct.overran) << where(c, first, second);
                if (!c.keeps_characters) {
                    const Result generic = cell(through_ucs2(c.src), c.src, c.dst, in, 32);
                    ASSERT_EQ(direct.out, generic.out) << where(c, first, second);
                    ASSERT_EQ(direct.flags, generic.flags) << where(c, first, second);
                    ASSERT_EQ(direct.read, generic.read) << where(c, first, second);
                    continue;
                }
                const Result read_in = unicode(decode, in, 64);
                ASSERT_EQ(unicode(decode, direct.out, 64).out, read_in.out) << where(c, first, second);
                ASSERT_EQ(direct.flags, read_in.flags) << where(c, first, second);
                ASSERT_EQ(direct.read, read_in.read) << where(c, first, second);
                if ((read_in.flags & ZRSTR_CONV_REPLACED) == 0) {
                    ASSERT_EQ(direct.out, in) << where(c, first, second);
                }
            }
        }
    }
}

// The EUC-KR pair A1 41 (a lead whose second byte is no EUC-KR byte) is
// "?A" in every Korean row and in UTF-8, never a character of code page 949.
TEST(ZrstrRelatedRows, InvalidEucKrPairIsTheSameInEveryRow) {
    const Bytes in = hex("a1 41");
    for (const int32_t dst : {ZRSTR_CS_MSWIN949, ZRSTR_CS_UTF8, ZRSTR_CS_ISO2022KR}) {
        const Result r = convert(ZRSTR_CS_EUCKR, dst, in, 16);
        EXPECT_EQ(r.out, hex("3f 41")) << dst;
        EXPECT_EQ(r.flags, ZRSTR_CONV_REPLACED) << dst;
        EXPECT_EQ(r.read, 2) << dst;
    }
}

// Characters (the tilde forms and a duplicate code of code page 932 among
// them): every output size holds whole characters of the one-call output.
// With bytes without a character among them, chunks of any size give the
// one-call output (a bad byte is judged by the byte after it), and a lead
// cut by the end of the input stays unread.
TEST(ZrstrRelatedRows, EveryOutputSizeEndsOnAWholeCharacter) {
    const struct {
        int32_t src, dst;
        const char* text;  // characters only
        const char* bad;   // characters and bad bytes
        const char* cut;   // a lead whose character the input cuts
    } cases[] = {
        {ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949, "41 b0 a1 ca a1 20 a2 e6", "41 b0 a1 a1 41 a2 e8 ca a1 ff 42", "b0"},
        {ZRSTR_CS_SJIS, ZRSTR_CS_SJISTILDE, "41 81 60 a1 88 9f 81 61 42", "41 81 60 81 20 a1 80 88 9f 42", "81"},
        {ZRSTR_CS_JA16SJISTILDE, ZRSTR_CS_JA16SJIS, "41 81 60 87 90 ed 40 a1 42", "41 81 60 87 90 81 20 a1 42",
         "82"},
        {ZRSTR_CS_JA16EUC, ZRSTR_CS_JA16EUCTILDE, "41 a1 c1 8f b0 a1 8e b1 42", "41 a1 c1 a1 41 8e b1 8e 20 42",
         "8f b0"},
    };
    for (const auto& c : cases) {
        const zrstr_convert_fn fn = zrstr_charsets[c.src].convert_to[c.dst];
        const std::string what = std::string(zrstr_charsets[c.src].name) + " to " + zrstr_charsets[c.dst].name;
        expect_every_output_size_matches_one_call(fn, c.src, c.dst, hex(c.text), what);
        const Bytes bad = hex(c.bad);
        const Result whole = cell(fn, c.src, c.dst, bad, 64);
        for (int32_t size = 4; size <= whole.written; ++size) {
            int32_t replaced = 0;
            bool overran = false;
            EXPECT_EQ(convert_in_chunks(fn, c.src, c.dst, bad, size, &replaced, &overran), whole.out) << what << size;
            EXPECT_EQ(replaced, ZRSTR_CONV_REPLACED) << what << size;
            EXPECT_FALSE(overran) << what << size;
        }
        const Result r = cell(fn, c.src, c.dst, concat({bad, hex(c.cut)}), 64);
        EXPECT_EQ(r.out, whole.out) << what;
        EXPECT_EQ(r.read, static_cast<int32_t>(bad.size())) << what;
        EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL | ZRSTR_CONV_REPLACED) << what;
    }
}

}  // namespace
