// The identity copy and the generic converters: output boundaries at every
// size, chunked against one-call conversion, inputs of several passes,
// incomplete input and empty buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_generic_convert.h"
#include "zrstr/zrstr_utf16.h"
#include "zrstr/zrstr_utf8.h"
#include "zrstr_test_util.h"

namespace {

using namespace zrstr_test;

TEST(ZrstrCopy, CopiesWhatFitsWithoutLookingAtCharacters) {
    Result r = cell(zrstr_copy_cell, 3, 3, hex("41 c3 a9"), 2);
    EXPECT_EQ(r.out, hex("41 c3"));
    EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL);
    EXPECT_EQ(r.read, 2);
    r = cell(zrstr_copy_cell, 3, 3, hex("41 c3 a9"), 8);
    EXPECT_EQ(r.out, hex("41 c3 a9"));
    EXPECT_EQ(r.flags, 0);
}

// Mixed text: ASCII, Latin, CJK, a surrogate-pair character and, in UTF-8, an
// ill-formed byte; each row spells it in its own set.
Bytes mixed_utf8() {
    return concat({bytes("Ab"), utf8_of(0xE9), utf8_of(0x4E2D), utf8_of(0x1F600), hex("ff"), utf8_of(0x20AC),
                   bytes("z"), utf8_of(0x10FFFF), utf8_of(0x0410)});
}
Bytes mixed_utf16() {
    return concat({utf16_of('A'), utf16_of(0x4E2D), utf16_of(0x1F600), utf16_of(0xE9), utf16_of(0x10400),
                   utf16_of(0x20AC), utf16_of('z')});
}

struct Route {
    const char* name;
    zrstr_convert_fn fn;
    int32_t src;
    int32_t dst;
    Bytes in;
};

std::vector<Route> routes() {
    return {
        {"UTF8 to UTF16 through UCS-4", zrstr_convert_via_ucs4, 3, 4, mixed_utf8()},
        {"UTF8 to UTF16 through UCS-2", zrstr_convert_via_ucs2, 3, 4, mixed_utf8()},
        {"UTF16 to UTF8 through UCS-4", zrstr_convert_via_ucs4, 4, 3, mixed_utf16()},
        {"UTF16 to UTF8 through UCS-2 (pairs)", zrstr_convert_via_ucs2, 4, 3, mixed_utf16()},
        {"UTF8 to CP1252", zrstr_convert_via_ucs2, 3, 12, mixed_utf8()},
        {"UTF16 to ASCII through UCS-4", zrstr_convert_via_ucs4, 4, 0, mixed_utf16()},
    };
}

// At every output size the call reports a prefix of the whole conversion, and
// chunked conversion equals one call.
TEST(ZrstrGenericConvert, EveryOutputSizeEndsOnAWholeCharacter) {
    for (const Route& route : routes())
        zrstr_test::expect_every_output_size_matches_one_call(route.fn, route.src, route.dst, route.in, route.name);
}

// A row that the table does not hold, fed to the pass loop of the generic
// cells: bytes below 0x80 are ASCII, and each byte from 0x80 is one
// character of two units, a base letter ('A' + its low nibble) and a
// combining mark (U+0300 + its bits 4-6), as composed characters decode.
int32_t composing_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len, int32_t* read_len,
                          int32_t* write_len, uint8_t big_endian) {
    int32_t read = 0, written = 0;
    for (; read < str_len; ++read) {
        const uint8_t b = str[read];
        const std::vector<uint16_t> units =
            b < 0x80 ? std::vector<uint16_t>{b}
                     : std::vector<uint16_t>{static_cast<uint16_t>('A' + (b & 0x0F)),
                                             static_cast<uint16_t>(0x0300 + ((b >> 4) & 0x07))};
        if (ucs2_len - written < 2 * static_cast<int32_t>(units.size())) break;
        for (const uint16_t unit : units) {
            ucs2[written + (big_endian ? 0 : 1)] = static_cast<uint8_t>(unit >> 8);
            ucs2[written + (big_endian ? 1 : 0)] = static_cast<uint8_t>(unit);
            written += 2;
        }
    }
    if (read_len != nullptr) *read_len = read;
    *write_len = written;
    return read < str_len ? ZRSTR_CONV_PARTIAL : 0;
}

template <zrstr_unicode_fn Encode>
int32_t from_composing(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf, int32_t buf_len,
                       int32_t* read_len, int32_t* write_len) {
    return zrstr_internal::convert_through_units<2>(composing_to_ucs2, Encode, str, str_len, buf, buf_len, read_len,
                                                 write_len);
}

// An output that ends inside a composed character's units keeps none of
// them: read_len and write_len stop before that character.
TEST(ZrstrGenericConvert, OutputEndingInsideAComposedCharacterKeepsNoneOfIt) {
    const Bytes in = concat({bytes("ab"), hex("80"), bytes("c")});
    Result r = cell(from_composing<zrstr_utf16_from_ucs2>, 0, 0, in, 100);
    EXPECT_EQ(r.out, hex("00 61 00 62 00 41 03 00 00 63"));
    r = cell(from_composing<zrstr_utf16_from_ucs2>, 0, 0, in, 6);  // room for "a", "b" and the base letter
    EXPECT_FALSE(r.overran);
    EXPECT_EQ(r.out, hex("00 61 00 62"));
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL);
    r = cell(from_composing<zrstr_utf8_from_ucs2>, 0, 0, in, 4);  // the mark takes two bytes of UTF-8
    EXPECT_EQ(r.out, bytes("ab"));
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL);
}

// Every output size over text of composed characters: each call writes a
// prefix of the whole conversion made of whole characters, and what it
// reports as read converts to exactly what it wrote.
TEST(ZrstrGenericConvert, ComposedCharactersAreNeverSplitAtAnyOutputSize) {
    const Bytes in = concat({bytes("ab"), hex("80"), bytes("c"), hex("93 a5"), bytes("d"), hex("f7")});
    const zrstr_convert_fn cells[] = {from_composing<zrstr_utf16_from_ucs2>, from_composing<zrstr_utf8_from_ucs2>,
                                      from_composing<zrstr_ascii_from_ucs2>};
    for (const zrstr_convert_fn fn : cells) {
        const Result whole = cell(fn, 0, 0, in, 1000);
        ASSERT_EQ(whole.read, static_cast<int32_t>(in.size()));
        for (int32_t size = 0; size <= whole.written; ++size) {
            const Result r = cell(fn, 0, 0, in, size);
            ASSERT_FALSE(r.overran) << size;
            EXPECT_EQ(r.out, Bytes(whole.out.begin(), whole.out.begin() + r.written)) << size;
            const Result again = cell(fn, 0, 0, Bytes(in.begin(), in.begin() + r.read), 1000);
            EXPECT_EQ(again.out, r.out) << size;
            EXPECT_EQ(r.flags & ZRSTR_CONV_PARTIAL, size < whole.written ? ZRSTR_CONV_PARTIAL : 0) << size;
        }
    }
}

// More characters than one pass buffer holds (16,000 UCS-2 units, 8,000
// UCS-4 units): the passes join without a seam.
TEST(ZrstrGenericConvert, LongInputRunsInSeveralPasses) {
    Bytes utf8, utf16;
    for (uint32_t i = 0; i < 40000; ++i) {
        const uint32_t cp = i % 7 == 0 ? 0x1F600 + i % 50 : i % 3 == 0 ? 0x4E00 + i % 500 : 'a' + i % 26;
        const Bytes a = utf8_of(cp), b = utf16_of(cp);
        utf8.insert(utf8.end(), a.begin(), a.end());
        utf16.insert(utf16.end(), b.begin(), b.end());
    }
    const int32_t big = static_cast<int32_t>(utf8.size() * 2);
    Result r = cell(zrstr_convert_via_ucs4, 3, 4, utf8, big);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out, utf16);
    r = cell(zrstr_convert_via_ucs4, 4, 3, utf16, big);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out, utf8);
    r = cell(zrstr_convert_via_ucs2, 4, 3, utf16, big);  // pairs pass as UCS-2 units too
    EXPECT_EQ(r.out, utf8);
    // Through UCS-2 each four-byte character is one "?".
    r = cell(zrstr_convert_via_ucs2, 3, 4, utf8, big);
    EXPECT_EQ(r.flags, ZRSTR_CONV_REPLACED);
    EXPECT_EQ(r.read, static_cast<int32_t>(utf8.size()));
    EXPECT_EQ(r.written, 2 * 40000);
}

TEST(ZrstrGenericConvert, IncompleteCharacterAtTheEndIsLeftUnreadAndReported) {
    Bytes in = concat({bytes("ab"), hex("e2 82")});
    Result r = cell(zrstr_convert_via_ucs4, 3, 4, in, 100);
    EXPECT_EQ(r.out, hex("00 61 00 62"));
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL);
    r = cell(zrstr_convert_via_ucs2, 4, 3, hex("00 61 d8 3d"), 100);
    EXPECT_EQ(r.out, bytes("a"));
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL);
}

TEST(ZrstrGenericConvert, EmptyInputAndEmptyOutput) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int32_t read = -1, written = -1;
    const uint8_t in[2] = {'a', 'b'};
    EXPECT_EQ(zrstr_convert_via_ucs2(3, in, 0, 4, out, 4, &read, &written), 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(zrstr_convert_via_ucs4(3, in, 2, 4, out, 0, &read, &written), ZRSTR_CONV_PARTIAL);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(zrstr_convert_via_ucs4(3, in, 2, 4, out, 4, nullptr, &written), 0);
    EXPECT_EQ(written, 4);
}

// The UTF16 row's cell into UTF8: read_len counts UTF-16 bytes, not UTF-8 ones.
TEST(ZrstrGenericConvert, Utf16ToUtf8FullAfterOneCharacterReadsOneUnit) {
    const Result r = zrstr_test::convert(4, 3, concat({utf16_of(0x20AC), utf16_of('a')}), 3);
    EXPECT_EQ(r.out, utf8_of(0x20AC));
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL);
}

// The flags describe only what was consumed: a "?" beyond the boundary is
// reported by the call that writes it.
TEST(ZrstrGenericConvert, ReplacementBeyondTheBoundaryIsNotReportedEarly) {
    const Result r = cell(zrstr_convert_via_ucs2, 3, 12, concat({bytes("ab"), utf8_of(0x4E2D)}), 2);
    EXPECT_EQ(r.out, bytes("ab"));
    EXPECT_EQ(r.flags, ZRSTR_CONV_PARTIAL);
}

}  // namespace
