// The UTF-8 and UTF-16 rows and the UCS-2 encoders of CP1251 and CP1252
// against glibc iconv, over every code point (and every lead/second byte pair
// of UTF-8).
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_utf16.h"
#include "zrstr/zrstr_utf8.h"
#include "zrstr_iconv.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::Iconv;
using zrstr_test::Result;

// Surrogates are left out because they are not characters: iconv refuses them in UTF-32, and a
// single one would fail the whole-text conversions asserted below. That leaves 1,112,064 code
// points of four bytes each, 4,448,256 bytes.
Bytes all_code_points_utf32be() {
    Bytes out;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        // High byte first, to match "UTF-32BE": U+1F600 goes out as 00 01 f6 00.
        out.push_back(static_cast<uint8_t>(cp >> 24));
        out.push_back(static_cast<uint8_t>(cp >> 16));
        out.push_back(static_cast<uint8_t>(cp >> 8));
        out.push_back(static_cast<uint8_t>(cp));
    }
    return out;
}

// Reports only an offset, since printing texts of millions of bytes would bury the failure. The
// ASSERT leaves just this helper, so the calling test goes on to its next conversion.
void expect_same(const Bytes& got, const Bytes& expected, const char* what) {
    // Has to come before the mismatch: the three-iterator form reads expected as far as got is
    // long and would run past the end of a shorter one.
    ASSERT_EQ(got.size(), expected.size()) << what;
    const auto diff = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(diff.first == got.end()) << what << ": first difference at byte " << (diff.first - got.begin());
}

TEST(ZrstrIconv, EveryCodePointConvertsAsIconvDoesBetweenUtf8AndUtf16) {
    // Iconv takes the target first and the source second. Both references come from the same
    // UTF-32 text, so the rows under test have no part in making their expected output.
    Iconv to_utf8("UTF-8", "UTF-32BE"), to_utf16("UTF-16BE", "UTF-32BE");
    ASSERT_TRUE(to_utf8.ok() && to_utf16.ok());
    const Bytes utf32 = all_code_points_utf32be();
    Bytes utf8, utf16;
    ASSERT_TRUE(to_utf8.convert(utf32, &utf8));
    ASSERT_TRUE(to_utf16.convert(utf32, &utf16));
    // UTF-32 is the longest of the three forms, as a character takes at most four bytes in UTF-8
    // and in UTF-16 too. Its size plus 16 therefore leaves room for every output below.
    const int32_t big = static_cast<int32_t>(utf32.size() + 16);

    Result r = zrstr_test::convert(ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, utf8, big);
    EXPECT_EQ(r.flags, 0);
    expect_same(r.out, utf16, "UTF8 to UTF16 cell");
    r = zrstr_test::convert(ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, utf16, big);
    EXPECT_EQ(r.flags, 0);
    expect_same(r.out, utf8, "UTF16 to UTF8 cell");

    r = zrstr_test::unicode(zrstr_utf8_to_ucs4, utf8, big);
    expect_same(r.out, utf32, "UTF-8 to_ucs4");
    r = zrstr_test::unicode(zrstr_utf8_from_ucs4, utf32, big);
    expect_same(r.out, utf8, "UTF-8 from_ucs4");
    r = zrstr_test::unicode(zrstr_utf16_to_ucs4, utf16, big);
    expect_same(r.out, utf32, "UTF-16 to_ucs4");
    r = zrstr_test::unicode(zrstr_utf16_from_ucs4, utf32, big);
    expect_same(r.out, utf16, "UTF-16 from_ucs4");
    // UTF-16 as UCS-2 units (pairs included) into UTF-8.
    r = zrstr_test::unicode(zrstr_utf8_from_ucs2, utf16, big);
    EXPECT_EQ(r.flags, 0);
    expect_same(r.out, utf8, "UTF-8 from_ucs2");
}

// Every lead byte with every second byte (and well-formed bytes behind): a
// sequence iconv accepts decodes to iconv's character, one it refuses gives
// "?" for its first byte only.
TEST(ZrstrIconv, Utf8WellFormednessMatchesIconvForEveryLeadAndSecondByte) {
    Iconv to_utf32("UTF-32BE", "UTF-8");
    ASSERT_TRUE(to_utf32.ok());
    int mismatches = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 0; second <= 0xFF; ++second) {
            // The length follows from the lead alone, so bytes that can start nothing (80, C0, FF)
            // get one as well and iconv has to refuse them. Lead E1 with second 80 gives e1 80 80,
            // which is U+1000; lead E0 with 80 gives e0 80 80, an overlong form.
            const int len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            Bytes in = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second), 0x80, 0x80};
            in.resize(static_cast<size_t>(len));
            Bytes expected;
            size_t consumed = 0;
            const bool valid = to_utf32.convert(in, &expected, &consumed) && consumed == in.size();
            // Room for one UCS-4 unit stops the decoder after its first character or "?", so read
            // tells what that unit consumed: len bytes when valid, 1 when refused.
            const Result r = zrstr_test::unicode(zrstr_utf8_to_ucs4, in, 4);
            ASSERT_FALSE(r.overran) << std::hex << lead << " " << second;
            const Bytes first(r.out.begin(), r.out.begin() + 4);
            const bool same = valid ? (r.flags == 0 && r.read == len && first == expected)
                                    : ((r.flags & ZRSTR_CONV_REPLACED) && r.read == 1 &&
                                       first == Bytes{0, 0, 0, '?'});
            // The increment runs only for a mismatch, so the total stays complete while the
            // messages end after ten.
            if (!same && ++mismatches <= 10) ADD_FAILURE() << std::hex << lead << " " << second;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// from_ucs2 of every 16-bit unit: iconv's byte, or "?" with the flag where
// iconv has none.
TEST(ZrstrIconv, Cp1251AndCp1252EncodersMatchIconvForEveryUnit) {
    struct Set {
        const char* iconv_name;
        zrstr_unicode_fn from_ucs2;
        // Units from 0x80 up that have a byte: the 128 high bytes less the unassigned ones, one in
        // CP1251 and five in CP1252. This pins iconv's table as well, which agreement between the
        // two would not.
        int mapped_above_7f;
    };
    const Set sets[] = {{"CP1251", zrstr_mswin1251_from_ucs2, 127}, {"CP1252", zrstr_mswin1252_from_ucs2, 123}};
    for (const Set& set : sets) {
        Iconv iconv_to(set.iconv_name, "UCS-2BE");
        ASSERT_TRUE(iconv_to.ok()) << set.iconv_name;
        int mapped = 0;
        for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
            if (unit >= 0xD800 && unit < 0xE000) continue;
            const Bytes in = {static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit)};
            Bytes expected;
            const bool has_byte = iconv_to.convert(in, &expected);
            const Result r = zrstr_test::unicode(set.from_ucs2, in, 1);
            ASSERT_FALSE(r.overran) << set.iconv_name << " U+" << std::hex << unit;
            if (has_byte) {
                ASSERT_EQ(r.out, expected) << set.iconv_name << " U+" << std::hex << unit;
                ASSERT_EQ(r.flags, 0) << set.iconv_name << " U+" << std::hex << unit;
                if (unit >= 0x80) ++mapped;
            } else {
                ASSERT_EQ(r.out, Bytes{'?'}) << set.iconv_name << " U+" << std::hex << unit;
                ASSERT_EQ(r.flags, ZRSTR_CONV_REPLACED) << set.iconv_name << " U+" << std::hex << unit;
            }
        }
        EXPECT_EQ(mapped, set.mapped_above_7f) << set.iconv_name;
    }
}

// TCVN3 (VN3) has no iconv converter here: spot values of its table, the
// capitals with tone marks that the set lacks, and units beyond it.
TEST(ZrstrIconv, Tcvn3EncoderMapsItsLettersAndReplacesTheRest) {
    struct Spot {
        uint32_t unit;
        uint8_t byte;  // '?' with ZRSTR_CONV_REPLACED when the set has none
    };
    const Spot spots[] = {
        {0x0041, 0x41}, {0x00E0, 0xB5}, {0x1EF1, 0xF9}, {0x0110, 0xA7}, {0x0111, 0xAE},
        {0x1EA0, '?'},  {0x00C5, '?'},  {0x20AC, '?'},  {0x0300, '?'},
    };
    for (const Spot& spot : spots) {
        const Bytes in = {static_cast<uint8_t>(spot.unit >> 8), static_cast<uint8_t>(spot.unit)};
        const Result r = zrstr_test::unicode(zrstr_tcvn3_from_ucs2, in, 1);
        EXPECT_FALSE(r.overran) << std::hex << spot.unit;
        EXPECT_EQ(r.out, Bytes{spot.byte}) << std::hex << spot.unit;
        // '?' doubles as the marker for "no code", so U+003F itself cannot be a row here. U+00E0
        // must give b5 without a flag, U+20AC 3f with ZRSTR_CONV_REPLACED.
        EXPECT_EQ(r.flags, spot.byte == '?' ? ZRSTR_CONV_REPLACED : 0) << std::hex << spot.unit;
    }
}

}  // namespace
