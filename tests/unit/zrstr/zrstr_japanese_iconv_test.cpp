// The Japanese rows against glibc iconv: every lead with every trail byte
// (and every SS3 triple of EUC-JP) decoded, every BMP code point encoded.
// The oracles: SHIFT_JISX0213 for SJIS; WINDOWS-31J for JA16SJIS, and
// SHIFT_JISX0213 for the cells code page 932 leaves empty; EUC-JP for
// JA16EUC, and EUC-JISX0213 for what EUC-JP lacks. Where iconv takes a
// sequence as one character, ours gives the same units (U+FF1F for one
// beyond U+FFFF, whole sequence consumed); where iconv refuses it, ours
// gives U+FF1F for the first byte alone. Every other difference is listed
// below, each for a reason the rows state: the user-defined areas are the
// Private Use Area by arithmetic, JIS X 0208 cells keep the standard's code
// points in the code page 932 rows, and a few cells are this system's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_japanese.h"
#include "zrstr_iconv.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::Iconv;
using zrstr_test::Result;

std::string hex_of(const Bytes& b) {
    std::string out;
    char part[4];
    for (uint8_t v : b) {
        std::snprintf(part, sizeof part, "%02x", v);
        out += part;
    }
    return out;
}

// iconv's units (UTF-16BE) for a whole sequence, or nothing when it refuses
// it or takes fewer bytes.
bool iconv_units(Iconv& oracle, const Bytes& in, Bytes* units) {
    size_t consumed = 0;
    return oracle.convert(in, units, &consumed) && consumed == in.size() && !units->empty();
}

bool beyond_bmp(const Bytes& utf16) { return utf16.size() >= 2 && utf16[0] >= 0xD8 && utf16[0] <= 0xDB; }

struct DecodeSweep {
    zrstr_unicode_fn to_ucs2;
    Iconv* primary;
    Iconv* fallback;  // for what primary refuses; may be null
    // Sequences decoded by arithmetic, not compared.
    bool (*user_defined)(const Bytes&);
    // A first byte that is a character of one byte (compared alone) or a
    // byte that starts none (always replaced alone, whatever iconv makes of
    // it).
    bool (*one_byte)(uint8_t);
    bool (*stray)(uint8_t);
};

// Decodes one sequence; returns "" when ours agrees with the oracles, else
// "bytes: ours / iconv's".
std::string decode_difference(const DecodeSweep& sweep, const Bytes& in) {
    Bytes expected;
    bool valid = !sweep.stray(in[0]) && iconv_units(*sweep.primary, in, &expected);
    if (!valid && !sweep.stray(in[0]) && sweep.fallback != nullptr)
        valid = iconv_units(*sweep.fallback, in, &expected);
    const Result whole = zrstr_test::unicode(sweep.to_ucs2, in, 8);
    EXPECT_FALSE(whole.overran);
    bool same;
    if (!valid) {
        const Result first = zrstr_test::unicode(sweep.to_ucs2, in, 2);
        same = first.read == 1 && first.out == zrstr_test::hex("ff 1f") && first.flags != 0;
    } else if (beyond_bmp(expected)) {
        same = whole.read == static_cast<int32_t>(in.size()) && whole.out == zrstr_test::hex("ff 1f") &&
               whole.flags == ZRSTR_CONV_REPLACED;
    } else {
        same = whole.read == static_cast<int32_t>(in.size()) && whole.out == expected && whole.flags == 0;
    }
    if (same) return "";
    return hex_of(in) + ": " + hex_of(whole.out) + " / " + (valid ? hex_of(expected) : "-");
}

std::vector<std::string> decode_differences(const DecodeSweep& sweep, bool triples) {
    std::vector<std::string> differ;
    auto check = [&](const Bytes& in) {
        if (sweep.user_defined(in)) return;
        std::string d = decode_difference(sweep, in);
        if (!d.empty()) differ.push_back(d);
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        if (sweep.one_byte(static_cast<uint8_t>(lead))) {
            check({static_cast<uint8_t>(lead)});
            continue;
        }
        for (int trail = 0; trail <= 0xFF; ++trail) {
            if (triples && lead == 0x8F) {
                if (trail < 0xA1 || trail > 0xFE) continue;
                for (int third = 0xA1; third <= 0xFE; ++third)
                    check({0x8F, static_cast<uint8_t>(trail), static_cast<uint8_t>(third)});
                continue;
            }
            check({static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
        }
    }
    return differ;
}

struct EncodeSweep {
    zrstr_unicode_fn from_ucs2;
    Iconv* primary;
    Iconv* fallback;
    const char* replacement;
};

std::vector<std::string> encode_differences(const EncodeSweep& sweep) {
    std::vector<std::string> differ;
    for (uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp < 0xE758) cp = cp < 0xE000 ? 0xE000 : cp;  // surrogates
        if (cp >= 0xE000 && cp < 0xE758) continue;                       // user-defined: arithmetic
        const Bytes in = {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
        Bytes expected;
        bool valid = sweep.primary->convert(in, &expected) && !expected.empty();
        if (!valid && sweep.fallback != nullptr) valid = sweep.fallback->convert(in, &expected) && !expected.empty();
        const Result r = zrstr_test::unicode(sweep.from_ucs2, in, 4);
        EXPECT_FALSE(r.overran);
        const bool same = valid ? r.out == expected && r.flags == 0
                                : r.out == zrstr_test::hex(sweep.replacement) && r.flags == ZRSTR_CONV_REPLACED;
        if (!same) {
            char name[12];
            std::snprintf(name, sizeof name, "U+%04X", cp);
            differ.push_back(std::string(name) + ": " + hex_of(r.out) + " / " + (valid ? hex_of(expected) : "-"));
        }
    }
    return differ;
}

bool sjis_user_defined(const Bytes& in) {
    return in.size() == 2 && in[0] >= 0xF0 && in[0] <= 0xF9 && ((in[1] >= 0x40 && in[1] <= 0x7E) || (in[1] >= 0x80 && in[1] <= 0xFC));
}

bool sjis_one_byte(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }
bool sjis_stray(uint8_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }
bool eucjp_one_byte(uint8_t) { return false; }
bool eucjp_stray(uint8_t b) { return (b >= 0x80 && b <= 0x8D) || (b >= 0x90 && b <= 0xA0) || b == 0xFF; }

bool eucjp_user_defined(const Bytes& in) {
    const size_t row = in.size() == 3 ? 1 : 0;
    return in[row] >= 0xF5 && in[row] <= 0xFE && in[row + 1] >= 0xA1 && in[row + 1] <= 0xFE;
}

using Differences = std::vector<std::string>;

// glibc maps the C1 controls to bytes 0x80-0x9F; in EUC-JP those are no
// characters (0x8E and 0x8F start katakana and JIS X 0212).
Differences c1_controls_encoded_by_glibc() {
    Differences out;
    char line[32];
    for (uint32_t cp = 0x80; cp <= 0x9F; ++cp) {
        if (cp == 0x8E || cp == 0x8F) continue;
        std::snprintf(line, sizeof line, "U+%04X: a1a9 / %02x", cp, cp);
        out.push_back(line);
    }
    return out;
}

// 1-1-29 is the horizontal bar by JIS X 0208; glibc takes JIS X 0213's em dash.
TEST(ZrstrJapaneseIconv, SjisDecodesAsShiftJisX0213) {
    Iconv oracle("UTF-16BE", "SHIFT_JISX0213");
    ASSERT_TRUE(oracle.ok());
    const DecodeSweep sweep = {zrstr_sjis_to_ucs2, &oracle, nullptr, sjis_user_defined, sjis_one_byte, sjis_stray};
    EXPECT_EQ(decode_differences(sweep, false), Differences{"815c: 2015 / 2014"});
}

// Backslash and tilde are JIS X 0201 Roman here; the code page 932 forms of
// the wave dash, parallel and minus take the JIS X 0208 cells.
TEST(ZrstrJapaneseIconv, SjisEncodesAsShiftJisX0213) {
    Iconv oracle("SHIFT_JISX0213", "UCS-2BE");
    ASSERT_TRUE(oracle.ok());
    const Differences expected = {"U+005C: 8148 / 5c", "U+007E: 8148 / 7e",   "U+2015: 815c / -",
                                  "U+2225: 8161 / 81d2", "U+FF0D: 817c / 81af", "U+FF5E: 8160 / 81b0"};
    EXPECT_EQ(encode_differences({zrstr_sjis_from_ucs2, &oracle, nullptr, "81 48"}), expected);
}

// The six JIS X 0208 cells keep the standard's code points.
TEST(ZrstrJapaneseIconv, Mswin932DecodesAsWindows31jFilledFromShiftJisX0213) {
    Iconv oracle("UTF-16BE", "WINDOWS-31J");
    Iconv fill("UTF-16BE", "SHIFT_JISX0213");
    ASSERT_TRUE(oracle.ok() && fill.ok());
    const DecodeSweep sweep = {zrstr_mswin932_to_ucs2, &oracle, &fill, sjis_user_defined, sjis_one_byte, sjis_stray};
    const Differences expected = {"8160: 301c / ff5e", "8161: 2016 / 2225", "817c: 2212 / ff0d",
                                  "8191: 00a2 / ffe0", "8192: 00a3 / ffe1", "81ca: 00ac / ffe2"};
    EXPECT_EQ(decode_differences(sweep, false), expected);
}

// Characters with a NEC and an IBM code take the IBM one.
TEST(ZrstrJapaneseIconv, Mswin932EncodesAsWindows31jFilledFromShiftJisX0213) {
    Iconv oracle("WINDOWS-31J", "UCS-2BE");
    Iconv fill("SHIFT_JISX0213", "UCS-2BE");
    ASSERT_TRUE(oracle.ok() && fill.ok());
    const Differences expected = {
        "U+2116: fa59 / 8782", "U+2121: fa5a / 8784", "U+2160: fa4a / 8754", "U+2161: fa4b / 8755",
        "U+2162: fa4c / 8756", "U+2163: fa4d / 8757", "U+2164: fa4e / 8758", "U+2165: fa4f / 8759",
        "U+2166: fa50 / 875a", "U+2167: fa51 / 875b", "U+2168: fa52 / 875c", "U+2169: fa53 / 875d",
        "U+3231: fa58 / 878a", "U+FFE2: fa54 / 81ca"};
    EXPECT_EQ(encode_differences({zrstr_mswin932_from_ucs2, &oracle, &fill, "81 48"}), expected);
}

TEST(ZrstrJapaneseIconv, EucjpDecodesAsEucJpFilledFromEucJisX0213) {
    Iconv oracle("UTF-16BE", "EUC-JP");
    Iconv fill("UTF-16BE", "EUC-JISX0213");
    ASSERT_TRUE(oracle.ok() && fill.ok());
    const DecodeSweep sweep = {zrstr_eucjp_to_ucs2, &oracle, &fill, eucjp_user_defined, eucjp_one_byte, eucjp_stray};
    EXPECT_EQ(decode_differences(sweep, true), Differences{});
}

TEST(ZrstrJapaneseIconv, EucjpEncodesAsEucJpFilledFromEucJisX0213) {
    Iconv oracle("EUC-JP", "UCS-2BE");
    Iconv fill("EUC-JISX0213", "UCS-2BE");
    ASSERT_TRUE(oracle.ok() && fill.ok());
    EXPECT_EQ(encode_differences({zrstr_eucjp_from_ucs2, &oracle, &fill, "a1 a9"}), c1_controls_encoded_by_glibc());
}

}  // namespace
