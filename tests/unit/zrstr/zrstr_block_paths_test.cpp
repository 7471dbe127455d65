// The conversions that take runs of characters in blocks of 8 (UTF-8's
// ASCII runs, UTF-16's units outside the surrogates, the table's cells
// between UTF-8 and UTF-16 that take them so, and the ASCII runs of the
// single-byte encoders, here CP1252's, and the ASCII runs of the cells
// between UTF-8 and SJIS, which end at 0x5C and 0x7E) against the same
// conversion fed one character a call (too short for any block): every
// length 0-64, every input and output alignment, one other character at
// each position, the output room full or cut short. Input and output lie in
// allocations of exactly their size, so the sanitizer build sees any read or
// write past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_utf16.h"
#include "zrstr/zrstr_utf8.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;

struct Converted {
    Bytes out;
    int32_t read = 0;
    int32_t flags = 0;
};

// One conversion of the UTF-8 row and the shapes of its input's characters.
struct Direction {
    const char* name;
    zrstr_unicode_fn convert;
    uint8_t big_endian;
    int32_t in_unit;              // bytes of an ASCII character in the input
    bool in_big_endian;           // the order of the input's units
    std::vector<Bytes> intruders;  // characters that end an ASCII run
};

int32_t to_ascii_(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t out_len,
                  int32_t* read_len, int32_t* write_len, uint8_t) {
    return zrstr_utf8_to_ascii(ZRSTR_CS_UTF8, in, in_len, ZRSTR_CS_ASCII, out, out_len,
                               read_len, write_len);
}

// The table's cells between UTF-8 and UTF-16, in the shape of the others.
template <int32_t Src, int32_t Dst>
int32_t cell_(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t out_len,
              int32_t* read_len, int32_t* write_len, uint8_t) {
    return zrstr_charsets[Src].convert_to[Dst](Src, in, in_len, Dst, out, out_len, read_len,
                                               write_len);
}

// The input's characters: ASCII of every value, with one intruder at
// position `at` (none when at is past the end).
std::vector<Bytes> characters_(const Direction& d, int32_t count, int32_t at) {
    std::vector<Bytes> chars;
    for (int32_t i = 0; i < count; ++i) {
        if (i == at) {
            chars.push_back(d.intruders[static_cast<size_t>(i + count) % d.intruders.size()]);
            continue;
        }
        const auto ascii = static_cast<uint8_t>((i * 37 + count) % 128);
        Bytes c(static_cast<size_t>(d.in_unit), 0);
        c[d.in_big_endian ? c.size() - 1 : 0] = ascii;
        chars.push_back(c);
    }
    return chars;
}

Converted convert_(const Direction& d, const Bytes& in, size_t in_align, int32_t room,
                   size_t out_align) {
    const auto in_buf = std::make_unique<uint8_t[]>(in_align + in.size());
    const auto out_buf = std::make_unique<uint8_t[]>(out_align + static_cast<size_t>(room));
    if (!in.empty()) std::memcpy(in_buf.get() + in_align, in.data(), in.size());
    Converted r;
    int32_t written = -1;
    r.flags = d.convert(in_buf.get() + in_align, static_cast<int32_t>(in.size()),
                        out_buf.get() + out_align, room, &r.read, &written, d.big_endian);
    if (written >= 0 && written <= room)
        r.out.assign(out_buf.get() + out_align, out_buf.get() + out_align + written);
    return r;
}

// The plain path: one character a call, each in the room the ones before left.
Converted one_by_one_(const Direction& d, const std::vector<Bytes>& chars, int32_t in_len,
                      int32_t room) {
    Converted r;
    for (const Bytes& c : chars) {
        const Converted one = convert_(d, c, 0, room - static_cast<int32_t>(r.out.size()), 0);
        r.flags |= one.flags;
        r.out.insert(r.out.end(), one.out.begin(), one.out.end());
        r.read += one.read;
        if (one.read < static_cast<int32_t>(c.size())) break;
    }
    r.flags = r.read < in_len ? r.flags | ZRSTR_CONV_PARTIAL : r.flags & ~ZRSTR_CONV_PARTIAL;
    return r;
}

void expect_runs_match_plain_path_(const Direction& d) {
    constexpr int32_t kMaxLen = 64;
    for (int32_t len = 0; len <= kMaxLen; ++len) {
        // Whole characters up to len bytes, then a cut one where len falls
        // inside a character.
        for (int32_t at = 0; at <= len / d.in_unit; ++at) {
            std::vector<Bytes> chars = characters_(d, len / d.in_unit + 1, at);
            Bytes in;
            for (Bytes& c : chars) {
                const size_t left = static_cast<size_t>(len) - in.size();
                if (c.size() > left) c.resize(left);
                in.insert(in.end(), c.begin(), c.end());
            }
            while (!chars.empty() && chars.back().empty()) chars.pop_back();
            const int32_t whole = static_cast<int32_t>(
                one_by_one_(d, chars, len, 4 * kMaxLen + 16).out.size());
            for (const int32_t room : {whole, whole / 2}) {
                const Converted plain = one_by_one_(d, chars, len, room);
                for (size_t align = 0; align < 16; ++align) {
                    const Converted got = convert_(d, in, align, room, (align * 7) % 16);
                    SCOPED_TRACE(testing::Message() << d.name << " len " << len << " intruder at "
                                                    << at << " room " << room << " align "
                                                    << align);
                    ASSERT_EQ(got.out, plain.out);
                    ASSERT_EQ(got.read, plain.read);
                    ASSERT_EQ(got.flags, plain.flags);
                }
            }
        }
    }
}

// A 16-bit unit whose low byte is ASCII but whose high byte is not zero (and
// the other way round) catches a block check that reads the wrong byte.
const std::vector<Bytes> kUcs2Intruders = {hex("00 80"), hex("01 00"), hex("41 00"),
                                           hex("dc 00"), hex("d8 3d de 00"), hex("ff ff")};

Bytes swapped_(Bytes units, size_t unit) {
    for (size_t i = 0; i + unit <= units.size(); i += unit) std::reverse(&units[i], &units[i + unit]);
    return units;
}

std::vector<Bytes> little_endian_(const std::vector<Bytes>& big, size_t unit) {
    std::vector<Bytes> out;
    for (const Bytes& b : big) out.push_back(swapped_(b, unit));
    return out;
}

// Around the ends of the runs UTF-16 takes in blocks: the last unit below
// the surrogates, the surrogates, and values whose low half alone would pass.
const std::vector<Bytes> kUcs4Intruders = {
    hex("00 00 00 80"), hex("00 01 00 41"), hex("41 00 00 00"), hex("00 00 dc 00"),
    hex("80 00 00 41"), hex("00 01 f6 00"), hex("00 00 d7 ff"), hex("00 00 d8 00"),
    hex("00 00 ff ff"), hex("ff ff ff ff"), hex("00 11 00 00")};

// UTF-16 to UCS-4: units that end a block (surrogates) and ones that do not.
const std::vector<Bytes> kUtf16Intruders = {hex("d8 3d de 00"), hex("dc 00"), hex("df ff"),
                                            hex("d7 ff"), hex("e0 00"), hex("ff ff")};

const std::vector<Bytes> kUtf8Intruders = {hex("c3 a9"), hex("80"), hex("e4 b8 80"),
                                           hex("f0 9f 98 80"), hex("ff"), hex("ed a0 80")};

// SJIS: the two ASCII bytes that are JIS X 0201 Roman, and characters of
// each length on the other side.
const std::vector<Bytes> kUtf8IntoSjisIntruders = {hex("5c"), hex("7e"), hex("c2 a5"),
                                                   hex("e3 81 82"), hex("80")};
const std::vector<Bytes> kSjisIntruders = {hex("5c"), hex("7e"), hex("82 a0"), hex("b1"),
                                           hex("80")};

TEST(ZrstrBlockPaths, EveryConversionMatchesItsOneCharacterAtATimeResult) {
    const Direction directions[] = {
        {"UTF-8 to UCS-2 big-endian", zrstr_utf8_to_ucs2, 1, 1, true, kUtf8Intruders},
        {"UTF-8 to UCS-2 little-endian", zrstr_utf8_to_ucs2, 0, 1, true, kUtf8Intruders},
        {"UTF-8 to UCS-4 big-endian", zrstr_utf8_to_ucs4, 1, 1, true, kUtf8Intruders},
        {"UTF-8 to UCS-4 little-endian", zrstr_utf8_to_ucs4, 0, 1, true, kUtf8Intruders},
        {"UTF-8 to ASCII", to_ascii_, 0, 1, true, kUtf8Intruders},
        {"UTF-8 from UCS-2 big-endian", zrstr_utf8_from_ucs2, 1, 2, true, kUcs2Intruders},
        {"UTF-8 from UCS-2 little-endian", zrstr_utf8_from_ucs2, 0, 2, false,
         little_endian_(kUcs2Intruders, 2)},
        {"UTF-8 from UCS-4 big-endian", zrstr_utf8_from_ucs4, 1, 4, true, kUcs4Intruders},
        {"UTF-8 from UCS-4 little-endian", zrstr_utf8_from_ucs4, 0, 4, false,
         little_endian_(kUcs4Intruders, 4)},
        {"UTF-16 to UCS-4 big-endian", zrstr_utf16_to_ucs4, 1, 2, true, kUtf16Intruders},
        {"UTF-16 to UCS-4 little-endian", zrstr_utf16_to_ucs4, 0, 2, true, kUtf16Intruders},
        {"UTF-16 from UCS-4 big-endian", zrstr_utf16_from_ucs4, 1, 4, true, kUcs4Intruders},
        {"UTF-16 from UCS-4 little-endian", zrstr_utf16_from_ucs4, 0, 4, false,
         little_endian_(kUcs4Intruders, 4)},
        {"CP1252 from UCS-2 big-endian", zrstr_charsets[ZRSTR_CS_WE8MSWIN1252].from_ucs2, 1, 2,
         true, kUcs2Intruders},
        {"CP1252 from UCS-4 little-endian", zrstr_charsets[ZRSTR_CS_WE8MSWIN1252].from_ucs4, 0,
         4, false, little_endian_(kUcs4Intruders, 4)},
        {"UTF-8 to UTF-16 cell", cell_<ZRSTR_CS_UTF8, ZRSTR_CS_UTF16>, 1, 1, true,
         kUtf8Intruders},
        {"UTF-16 to UTF-8 cell", cell_<ZRSTR_CS_UTF16, ZRSTR_CS_UTF8>, 1, 2, true,
         kUtf16Intruders},
        {"UTF-8 to SJIS cell", cell_<ZRSTR_CS_UTF8, ZRSTR_CS_SJIS>, 1, 1, true,
         kUtf8IntoSjisIntruders},
        {"SJIS to UTF-8 cell", cell_<ZRSTR_CS_SJIS, ZRSTR_CS_UTF8>, 1, 1, true, kSjisIntruders},
    };
    for (const Direction& d : directions) expect_runs_match_plain_path_(d);
}

}  // namespace
