// The table's direct cells between UTF-8 and the multi-byte rows against the
// generic conversion through UCS-2 that they replaced: the same output, read
// length and flags for every byte pair and every code point of the BMP (with
// and without a combining mark after it), and for mixed, ill-formed and cut
// text at every cut of the input, every output room and every alignment (the
// ASCII runs are copied in blocks of 8), and every code point inside running
// text. Input and output lie in allocations of exactly their size, so the
// sanitizer build sees any access past them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "zrstr/zrstr_charset.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;
using zrstr_test::utf8_of;

struct Converted {
    Bytes out;
    int32_t read = -1;
    int32_t written = -1;
    int32_t flags = -1;
};

Converted convert_(zrstr_convert_fn cell, int32_t src, int32_t dst, const Bytes& in, int32_t room,
                   size_t align = 0) {
    const auto in_buf = std::make_unique<uint8_t[]>(align + in.size());
    const auto out_buf = std::make_unique<uint8_t[]>(align + static_cast<size_t>(room));
    if (!in.empty()) std::memcpy(in_buf.get() + align, in.data(), in.size());
    Converted r;
    r.flags = cell(src, in_buf.get() + align, static_cast<int32_t>(in.size()), dst,
                   out_buf.get() + align, room, &r.read, &r.written);
    if (r.written >= 0 && r.written <= room)
        r.out.assign(out_buf.get() + align, out_buf.get() + align + r.written);
    return r;
}

// Whether the direct cell from src to dst gives what the conversion through
// UCS-2 gives.
testing::AssertionResult like_generic_(int32_t src, int32_t dst, const Bytes& in, int32_t room,
                                       size_t align = 0) {
    const Converted want = convert_(zrstr_convert_via_ucs2, src, dst, in, room);
    const Converted got = convert_(zrstr_charsets[src].convert_to[dst], src, dst, in, room, align);
    if (got.out == want.out && got.read == want.read && got.written == want.written &&
        got.flags == want.flags)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << zrstr_charsets[src].name << " to " << zrstr_charsets[dst].name << ", input "
           << testing::PrintToString(in) << ", room " << room << ", align " << align << ": got "
           << testing::PrintToString(got.out) << " read " << got.read << " flags " << got.flags
           << ", want " << testing::PrintToString(want.out) << " read " << want.read << " flags "
           << want.flags;
}

struct Row {
    int32_t cs;
    const char* text;  // hex: characters of the row, ASCII among them
};

// Per row: ASCII runs longer and shorter than a block around the row's
// characters (one of each length it has), a lead the text ends on, and bytes
// without a character.
const Row kRows[] = {
    {ZRSTR_CS_EUCKR, "41 42 43 44 45 46 47 48 49 b0 a1 4a c9 a1 a1 a1 20 a1 41 ff 80 b0"},
    {ZRSTR_CS_MSWIN949, "41 42 43 44 45 46 47 48 49 b0 a1 4a 81 41 c9 a1 a1 a1 20 c6 53 ff 80 b0"},
    {ZRSTR_CS_GBK, "41 42 43 44 45 46 47 48 49 b0 a1 4a 81 40 80 aa a1 20 a1 41 ff b0"},
    {ZRSTR_CS_ZHT16BIG5, "41 42 43 44 45 46 47 48 49 a4 40 4a a1 45 f9 d6 c6 a1 20 80 ff a4"},
    {ZRSTR_CS_ZHT16MSWIN950, "41 42 43 44 45 46 47 48 49 a4 40 4a a1 45 f9 d6 f9 fe 20 80 ff a4"},
    {ZRSTR_CS_SJIS,
     "41 42 43 44 45 46 47 48 49 88 9f 4a 5c 7e b1 82 a0 82 f5 86 63 f0 40 fc fc a0 81"},
    {ZRSTR_CS_JA16SJIS,
     "41 42 43 44 45 46 47 48 49 88 9f 4a 5c 7e b1 87 40 ed 40 fa 40 82 f5 f0 40 a0 81"},
    {ZRSTR_CS_JA16EUC,
     "41 42 43 44 45 46 47 48 49 b0 a1 4a 8e b1 8f b0 a1 a4 f7 a1 a2 8f a2 f1 ff 80 b0"},
};

// UTF-8 with every length of character, ill-formed bytes, a composed pair of
// JIS X 0213 (U+304B U+309A) and a mark after a character it does not
// compose with, ASCII runs around them and a character cut at the end.
const char* const kUtf8Text =
    "41 42 43 44 45 46 47 48 49 4a c3 a9 4b e4 b8 80 ea b0 80 e3 81 8b e3 82 9a 5c 7e e3 81 8c "
    "cc 80 f0 9f 98 80 80 ff ed a0 80 c2 a5 e2 80 be ef bd b1 ee 80 80 e2 82 ac 20 e3 82";

TEST(ZrstrMultibyteUtf8Cells, EveryPairDecodesLikeTheConversionThroughUcs2) {
    for (const Row& row : kRows) {
        ASSERT_NE(zrstr_charsets[row.cs].convert_to[ZRSTR_CS_UTF8], zrstr_convert_via_ucs2);
        for (uint32_t lead = 0; lead < 0x100; ++lead) {
            ASSERT_TRUE(like_generic_(row.cs, ZRSTR_CS_UTF8, {static_cast<uint8_t>(lead)}, 8));
            for (uint32_t second = 0; second < 0x100; ++second) {
                const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second)};
                ASSERT_TRUE(like_generic_(row.cs, ZRSTR_CS_UTF8, pair, 16));
                // EUC-JP's three-byte characters (SS3, JIS X 0212 and 0213 plane 2).
                if (row.cs == ZRSTR_CS_JA16EUC && lead >= 0xA1 && lead <= 0xFE) {
                    ASSERT_TRUE(like_generic_(
                        row.cs, ZRSTR_CS_UTF8,
                        {0x8F, static_cast<uint8_t>(lead), static_cast<uint8_t>(second)}, 16));
                }
            }
        }
    }
}

TEST(ZrstrMultibyteUtf8Cells, EveryCodePointEncodesLikeTheConversionThroughUcs2) {
    const uint32_t marks[] = {0x02E5, 0x02E9, 0x0300, 0x0301, 0x309A};
    for (const Row& row : kRows) {
        ASSERT_NE(zrstr_charsets[ZRSTR_CS_UTF8].convert_to[row.cs], zrstr_convert_via_ucs2);
        for (uint32_t cp = 0; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp < 0xE000) continue;
            const Bytes alone = utf8_of(cp);
            ASSERT_TRUE(like_generic_(ZRSTR_CS_UTF8, row.cs, alone, 8));
            // Only the bases of JIS X 0213's composed pairs take a mark with them.
            if (cp < 0x300 || (cp >= 0x3000 && cp < 0x4E00)) {
                for (const uint32_t mark : marks) {
                    Bytes text = alone;
                    const Bytes m = utf8_of(mark);
                    text.insert(text.end(), m.begin(), m.end());
                    ASSERT_TRUE(like_generic_(ZRSTR_CS_UTF8, row.cs, text, 8));
                }
            }
        }
    }
}

// The same inside running text, where the cells take the ASCII and
// three-byte characters by blocks of 8 bytes: every code point of the BMP,
// 64 to a text, each after an ASCII letter or another character, and the
// kana with a composing mark after each.
TEST(ZrstrMultibyteUtf8Cells, EveryCodePointInRunningTextEncodesLikeTheConversionThroughUcs2) {
    const Bytes semi_voiced = utf8_of(0x309A);
    for (const Row& row : kRows) {
        for (uint32_t first = 0x80; first < 0x10000; first += 64) {
            if (first >= 0xD800 && first < 0xE000) continue;
            Bytes text = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
            for (uint32_t cp = first; cp < first + 64; ++cp) {
                const Bytes c = utf8_of(cp);
                text.insert(text.end(), c.begin(), c.end());
                if (cp >= 0x3040 && cp < 0x3100)
                    text.insert(text.end(), semi_voiced.begin(), semi_voiced.end());
                if (cp % 3 == 0) text.push_back('x');
            }
            const int32_t room = static_cast<int32_t>(text.size() * 2);
            ASSERT_TRUE(like_generic_(ZRSTR_CS_UTF8, row.cs, text, room));
        }
    }
}

TEST(ZrstrMultibyteUtf8Cells, CutTextAndShortOutputLikeTheConversionThroughUcs2) {
    const Bytes utf8 = hex(kUtf8Text);
    for (const Row& row : kRows) {
        for (const auto& [src, dst, text] :
             {std::tuple<int32_t, int32_t, Bytes>{ZRSTR_CS_UTF8, row.cs, utf8},
              std::tuple<int32_t, int32_t, Bytes>{row.cs, ZRSTR_CS_UTF8, hex(row.text)}}) {
            for (size_t len = 0; len <= text.size(); ++len) {
                const Bytes in(text.begin(), text.begin() + static_cast<ptrdiff_t>(len));
                const int32_t whole = convert_(zrstr_convert_via_ucs2, src, dst, in, 256).written;
                for (int32_t room = 0; room <= whole + 1; ++room) {
                    for (size_t align = 0; align < 8; ++align)
                        ASSERT_TRUE(like_generic_(src, dst, in, room, align));
                }
            }
        }
    }
}

}  // namespace
