// The single-byte rows against glibc iconv: every byte decoded and every
// 16-bit unit encoded. US8ICL is checked against IBM500 (code page 500) with
// its stated deviations, VN8VN3 against its own table, which iconv lacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "zrstr/zrstr_charset.h"
#include "zrstr_iconv.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::Iconv;
using zrstr_test::Result;

struct CodePage {
    int32_t id;
    const char* iconv_name;
};

const CodePage kCodePages[] = {
    {ZRSTR_CS_WE8MSWIN1252, "CP1252"},     {ZRSTR_CS_CL8MSWIN1251, "CP1251"},
    {ZRSTR_CS_WE8ISO8859P1, "ISO-8859-1"}, {ZRSTR_CS_EE8ISO8859P2, "ISO-8859-2"},
    {ZRSTR_CS_WE8ISO8859P9, "ISO-8859-9"}, {ZRSTR_CS_WE8ISO8859P15, "ISO-8859-15"},
    {ZRSTR_CS_CL8KOI8R, "KOI8-R"},         {ZRSTR_CS_CL8ISO8859P5, "ISO-8859-5"},
    {ZRSTR_CS_RU8PC866, "IBM866"},         {ZRSTR_CS_TH8TISASCII, "TIS-620"},
    {ZRSTR_CS_EL8MSWIN1253, "CP1253"},     {ZRSTR_CS_EL8ISO8859P7, "ISO-8859-7"},
    {ZRSTR_CS_AR8MSWIN1256, "CP1256"},     {ZRSTR_CS_AR8ISO8859P6, "ISO-8859-6"},
};

constexpr uint32_t kNone = 0xFFFFFFFF;

// unit_of[b]: the unit byte b decodes to, kNone when it has no character.
using DecodeTable = std::vector<uint32_t>;
// byte_of[u]: the byte unit u encodes to, kNone when it has none.
using EncodeTable = std::vector<uint32_t>;

DecodeTable iconv_decode_table(const char* name) {
    Iconv to_ucs2("UCS-2BE", name);
    EXPECT_TRUE(to_ucs2.ok()) << name;
    DecodeTable table(256, kNone);
    for (uint32_t b = 0; b < 256; ++b) {
        Bytes unit;
        if (to_ucs2.convert({static_cast<uint8_t>(b)}, &unit) && unit.size() == 2)
            table[b] = static_cast<uint32_t>(unit[0] << 8 | unit[1]);
    }
    return table;
}

EncodeTable iconv_encode_table(const char* name) {
    Iconv from_ucs2(name, "UCS-2BE");
    EXPECT_TRUE(from_ucs2.ok()) << name;
    EncodeTable table(0x10000, kNone);
    for (uint32_t u = 0; u < 0x10000; ++u) {
        Bytes byte;
        if (from_ucs2.convert({static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)}, &byte) &&
            byte.size() == 1)
            table[u] = byte[0];
    }
    return table;
}

Bytes every_unit_ucs2be() {
    Bytes out;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u));
    }
    return out;
}

Bytes every_unit_ucs4le() {
    Bytes out;
    for (uint32_t u = 0; u < 0x10000; ++u)
        out.insert(out.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), 0, 0});
    return out;
}

// Each byte alone through to_ucs2: the expected unit, or "?" with the flag.
// to_ucs4 (little-endian, through to_unicode) gives the same units.
void expect_decodes(int32_t id, const DecodeTable& expected) {
    const zrstr_charset_t& row = zrstr_charsets[id];
    for (uint32_t b = 0; b < 256; ++b) {
        const Result r = zrstr_test::unicode(row.to_ucs2, {static_cast<uint8_t>(b)}, 2);
        const uint32_t unit = expected[b] == kNone ? '?' : expected[b];
        ASSERT_EQ(r.out, (Bytes{static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit)}))
            << row.name << " byte " << std::hex << b;
        ASSERT_EQ(r.flags, expected[b] == kNone ? ZRSTR_CONV_REPLACED : 0)
            << row.name << " byte " << std::hex << b;

        uint8_t ucs4[4];
        int32_t written = 0;
        const uint8_t byte = static_cast<uint8_t>(b);
        row.to_unicode(&byte, 1, ucs4, 4, 4, nullptr, &written);
        ASSERT_EQ(Bytes(ucs4, ucs4 + written),
                  (Bytes{static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8), 0, 0}))
            << row.name << " byte " << std::hex << b;
    }
}

// All units in one call through from_ucs2 (big-endian) and through
// from_unicode with little-endian 4-byte units: each unit's byte, or the
// replacement where the set has none.
void expect_encodes(int32_t id, const EncodeTable& expected, uint8_t replacement) {
    const zrstr_charset_t& row = zrstr_charsets[id];
    const Result r = zrstr_test::unicode(row.from_ucs2, every_unit_ucs2be(), 0x10000);
    ASSERT_FALSE(r.overran) << row.name;
    ASSERT_EQ(r.read, 0x20000) << row.name;
    EXPECT_EQ(r.flags, ZRSTR_CONV_REPLACED) << row.name;
    Bytes via_ucs4(0x10000);
    int32_t written = 0;
    const Bytes ucs4 = every_unit_ucs4le();
    row.from_unicode(ucs4.data(), static_cast<int32_t>(ucs4.size()), via_ucs4.data(), 0x10000, 4,
                     nullptr, &written);
    ASSERT_EQ(written, 0x10000) << row.name;
    int mismatches = 0;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const uint8_t byte = expected[u] == kNone ? replacement : static_cast<uint8_t>(expected[u]);
        if ((r.out[u] != byte || via_ucs4[u] != byte) && ++mismatches <= 5)
            ADD_FAILURE() << row.name << " U+" << std::hex << u << ": " << int{r.out[u]} << " / "
                          << int{via_ucs4[u]} << ", expected " << int{byte};
    }
    EXPECT_EQ(mismatches, 0) << row.name;
}

TEST(ZrstrSingleByteIconv, EveryByteDecodesAsIconvDoes) {
    for (const CodePage& set : kCodePages)
        expect_decodes(set.id, iconv_decode_table(set.iconv_name));
}

TEST(ZrstrSingleByteIconv, EveryUnitEncodesAsIconvDoes) {
    for (const CodePage& set : kCodePages)
        expect_encodes(set.id, iconv_encode_table(set.iconv_name), '?');
}

// Code page 500 kept to its ASCII characters, "?" for the rest, with the
// row's own deviations.
TEST(ZrstrSingleByteIconv, Us8iclIsCodePage500CutToAsciiWithItsDeviations) {
    const DecodeTable cp500 = iconv_decode_table("IBM500");
    DecodeTable decode(256, kNone);
    for (uint32_t b = 0; b < 256; ++b)
        decode[b] = cp500[b] < 0x80 && cp500[b] != '?' ? cp500[b] : kNone;
    const std::map<uint32_t, uint32_t> decode_deviations = {
        {0x15, 0x0A}, {0x22, 0x1C}, {0x6A, '|'}, {0x1C, kNone}, {0xBB, kNone}};
    for (const auto& [byte, unit] : decode_deviations)
        decode[byte] = unit;
    expect_decodes(ZRSTR_CS_US8ICL, decode);

    const EncodeTable to_cp500 = iconv_encode_table("IBM500");
    EncodeTable encode(0x10000, kNone);
    for (uint32_t u = 0; u < 0x80; ++u)
        encode[u] = u == '?' ? kNone : to_cp500[u];
    const std::map<uint32_t, uint32_t> encode_deviations = {
        {0x0A, 0x15}, {0x1C, 0x22}, {'#', kNone}, {'|', 0x6A}, {0xA3, 0x7B}};
    for (const auto& [unit, byte] : encode_deviations)
        encode[unit] = byte;
    expect_encodes(ZRSTR_CS_US8ICL, encode, 0x6F);
}

// The ASCII row's cell into US8ICL is the same map as US8ICL's own encoder.
TEST(ZrstrSingleByteIconv, AsciiCellIntoUs8iclEqualsUs8iclEncoder) {
    Bytes every_byte, as_units;
    for (uint32_t b = 0; b < 256; ++b) {
        every_byte.push_back(static_cast<uint8_t>(b));
        as_units.insert(as_units.end(), {0, static_cast<uint8_t>(b)});
    }
    const Result cell = zrstr_test::convert(ZRSTR_CS_ASCII, ZRSTR_CS_US8ICL, every_byte, 256);
    const Result own =
        zrstr_test::unicode(zrstr_charsets[ZRSTR_CS_US8ICL].from_ucs2, as_units, 256);
    EXPECT_EQ(cell.out, own.out);
    EXPECT_EQ(cell.flags, own.flags);
}

// TCVN3 bytes 0xA0-0xFF (0: no character), as the set defines them.
const uint32_t kTcvn3High[96] = {
    0,      0x0102, 0x00C2, 0x00CA, 0x00D4, 0x01A0, 0x01AF, 0x0110,  // A0
    0x0103, 0x00E2, 0x00EA, 0x00F4, 0x01A1, 0x01B0, 0x0111, 0,       // A8
    0,      0,      0,      0,      0,      0x00E0, 0x1EA3, 0x00E3,  // B0
    0x00E1, 0x1EA1, 0,      0x1EB1, 0x1EB3, 0x1EB5, 0x1EAF, 0,       // B8
    0,      0,      0,      0,      0,      0,      0x1EB7, 0x1EA7,  // C0
    0x1EA9, 0x1EAB, 0x1EA5, 0x1EAD, 0x00E8, 0,      0x1EBB, 0x1EBD,  // C8
    0x00E9, 0x1EB9, 0x1EC1, 0x1EC3, 0x1EC5, 0x1EBF, 0x1EC7, 0x00EC,  // D0
    0x1EC9, 0,      0,      0,      0x0129, 0x00ED, 0x1ECB, 0x00F2,  // D8
    0,      0x1ECF, 0x00F5, 0x00F3, 0x1ECD, 0x1ED3, 0x1ED5, 0x1ED7,  // E0
    0x1ED1, 0x1ED9, 0x1EDD, 0x1EDF, 0x1EE1, 0x1EDB, 0x1EE3, 0x00F9,  // E8
    0,      0x1EE7, 0x0169, 0x00FA, 0x1EE5, 0x1EEB, 0x1EED, 0x1EEF,  // F0
    0x1EE9, 0x1EF1, 0x1EF3, 0x1EF7, 0x1EF9, 0x00FD, 0x1EF5, 0,       // F8
};

TEST(ZrstrSingleByteIconv, Vn8vn3DecodesAndEncodesItsOwnTable) {
    DecodeTable decode(256, kNone);
    EncodeTable encode(0x10000, kNone);
    for (uint32_t b = 0; b < 0x80; ++b)
        decode[b] = encode[b] = b;
    for (uint32_t i = 0; i < 96; ++i) {
        if (kTcvn3High[i] == 0)
            continue;
        decode[0xA0 + i] = kTcvn3High[i];
        encode[kTcvn3High[i]] = 0xA0 + i;
    }
    expect_decodes(ZRSTR_CS_VN8VN3, decode);
    expect_encodes(ZRSTR_CS_VN8VN3, encode, '?');
}

}  // namespace
