// The identity copy and the generic converters: output boundaries at every
// size, chunked against one-call conversion, inputs of several passes,
// incomplete input and empty buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::bytes;
using zrstr_test::cell;
using zrstr_test::concat;
using zrstr_test::hex;
using zrstr_test::Result;
using zrstr_test::utf16_of;
using zrstr_test::utf8_of;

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
// the source bytes it reports as read convert to exactly what it wrote:
// nothing is dropped or written twice at the boundary.
TEST(ZrstrGenericConvert, EveryOutputSizeEndsOnAWholeCharacter) {
    for (const Route& route : routes()) {
        const Result whole = cell(route.fn, route.src, route.dst, route.in, 1000);
        ASSERT_EQ(whole.read, static_cast<int32_t>(route.in.size())) << route.name;
        ASSERT_EQ(whole.flags & ZRSTR_CONV_PARTIAL, 0) << route.name;
        for (int32_t size = 0; size <= whole.written; ++size) {
            const Result r = cell(route.fn, route.src, route.dst, route.in, size);
            ASSERT_LE(r.written, size) << route.name;
            EXPECT_EQ(r.out, Bytes(whole.out.begin(), whole.out.begin() + r.written)) << route.name << " " << size;
            const Bytes consumed(route.in.begin(), route.in.begin() + r.read);
            const Result again = cell(route.fn, route.src, route.dst, consumed, 1000);
            EXPECT_EQ(again.out, r.out) << route.name << " " << size;
            EXPECT_EQ(r.flags & ZRSTR_CONV_PARTIAL, size < whole.written ? ZRSTR_CONV_PARTIAL : 0)
                << route.name << " " << size;
        }
    }
}

TEST(ZrstrGenericConvert, ChunkedConversionEqualsOneCall) {
    for (const Route& route : routes()) {
        const Result whole = cell(route.fn, route.src, route.dst, route.in, 1000);
        for (int32_t chunk = 4; chunk <= whole.written; ++chunk) {
            Bytes all;
            size_t done = 0;
            int32_t replaced = 0;
            while (done < route.in.size()) {
                const Bytes rest(route.in.begin() + static_cast<long>(done), route.in.end());
                const Result r = cell(route.fn, route.src, route.dst, rest, chunk);
                ASSERT_GT(r.read, 0) << route.name << " chunk " << chunk;
                replaced |= r.flags & ZRSTR_CONV_REPLACED;
                all.insert(all.end(), r.out.begin(), r.out.end());
                done += static_cast<size_t>(r.read);
            }
            EXPECT_EQ(all, whole.out) << route.name << " chunk " << chunk;
            EXPECT_EQ(replaced, whole.flags & ZRSTR_CONV_REPLACED) << route.name << " chunk " << chunk;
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
