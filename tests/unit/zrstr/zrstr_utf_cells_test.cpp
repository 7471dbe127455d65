// The table's cells between UTF-8 and UTF-16 against the generic conversion
// through UCS-4 that they replaced: the same output, read length and flags
// for well-formed, ill-formed and cut text, at every cut of the input and
// every output room up to the whole result. Input and output lie in
// allocations of exactly their size, so the sanitizer build sees any access
// past them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "zrstr/zrstr_charset.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;

struct Converted {
    Bytes out;
    int32_t read = -1;
    int32_t written = -1;
    int32_t flags = -1;
};

Converted convert_(zrstr_convert_fn cell, int32_t src, int32_t dst, const Bytes& in, int32_t room) {
    const auto in_buf = std::make_unique<uint8_t[]>(in.size());
    const auto out_buf = std::make_unique<uint8_t[]>(static_cast<size_t>(room));
    if (!in.empty())
        std::memcpy(in_buf.get(), in.data(), in.size());
    Converted r;
    r.flags = cell(src, in_buf.get(), static_cast<int32_t>(in.size()), dst, out_buf.get(), room,
                   &r.read, &r.written);
    if (r.written >= 0 && r.written <= room)
        r.out.assign(out_buf.get(), out_buf.get() + r.written);
    return r;
}

struct CellCase {
    const char* name;
    int32_t src;
    int32_t dst;
    const char* text;  // hex
};

const CellCase kCases[] = {
    {"every UTF-8 length", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16,
     "41 c3 a9 e4 b8 80 f0 9f 98 80 42 f0 90 80 80 f4 8f bf bf"},
    {"UTF-8 at the ends of each length", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16,
     "7f c2 80 df bf e0 a0 80 ed 9f bf ee 80 80 ef bf bf f3 bf bf bf"},
    {"UTF-8 overlong forms", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16,
     "c0 80 c1 bf e0 80 80 e0 9f bf f0 80 80 80 f0 8f bf bf 41"},
    {"UTF-8 surrogates and values past U+10FFFF", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16,
     "ed a0 80 ed bf bf ed b0 80 f4 90 80 80 f7 bf bf bf 41"},
    {"UTF-8 bytes that lead nothing", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, "80 bf f5 f8 fe ff 41"},
    {"UTF-8 leads missing their last bytes", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16,
     "c3 41 e4 b8 42 f0 9f 98 43 f0 9f 20 e4 c3 a9"},
    {"UTF-16 units of every UTF-8 length and a pair", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8,
     "00 41 00 e9 4e 00 d8 3d de 00 00 7f 00 80 07 ff 08 00 ff ff"},
    {"UTF-16 around the surrogates", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8,
     "d7 ff e0 00 db ff df ff d8 00 dc 00"},
    {"UTF-16 lone low surrogates", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, "dc 00 00 41 df ff df ff"},
    {"UTF-16 high surrogates without a low one", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8,
     "d8 3d 00 41 d8 00 d8 00 dc 00 db ff"},
};

TEST(ZrstrUtfCells, MatchTheGenericConversionThroughUcs4) {
    for (const CellCase& c : kCases) {
        const Bytes text = hex(c.text);
        const zrstr_convert_fn cell = zrstr_charsets[c.src].convert_to[c.dst];
        ASSERT_NE(cell, zrstr_convert_via_ucs4) << c.name;
        // Every cut of the text: the ends of a character, and inside one.
        for (size_t len = 0; len <= text.size(); ++len) {
            const Bytes in(text.begin(), text.begin() + static_cast<ptrdiff_t>(len));
            const int32_t whole =
                convert_(zrstr_convert_via_ucs4, c.src, c.dst, in, 4 * 32).written;
            for (int32_t room = 0; room <= whole + 1; ++room) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", " << len << " bytes, room " << room);
                const Converted want = convert_(zrstr_convert_via_ucs4, c.src, c.dst, in, room);
                const Converted got = convert_(cell, c.src, c.dst, in, room);
                ASSERT_EQ(got.out, want.out);
                ASSERT_EQ(got.read, want.read);
                ASSERT_EQ(got.written, want.written);
                ASSERT_EQ(got.flags, want.flags);
            }
        }
    }
}

}  // namespace
