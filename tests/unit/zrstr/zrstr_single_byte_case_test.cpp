// Case conversion of the single-byte rows: the four modes in each rule family,
// and every case map against Unicode's case mapping within the code page
// (fixture zrstr_sbcs_unicode_case.cpp, made by tools/gen_zrstr_sbcs.py)
// but for the differences these sets are known for.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zrstr/zrstr_charset.h"
#include "zrstr_test_util.h"

namespace zrstr_test {
extern const int32_t kSbcsUnicodeCaseRows[13];
extern const uint8_t kSbcsUnicodeLower[13 * 128];
extern const uint8_t kSbcsUnicodeUpper[13 * 128];
}  // namespace zrstr_test

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;

struct CaseCase {
    int32_t row;
    int32_t mode;
    const char* in;
    const char* out;  // mode 4: the text kept, then the NUL behind it
};

TEST(ZrstrSingleByteCase, FourModesInEachRuleFamily) {
    const CaseCase cases[] = {
        // Latin
        {ZRSTR_CS_WE8ISO8859P1, 2, "e0 f7 df ff 61", "c0 f7 df ff 41"},
        {ZRSTR_CS_WE8ISO8859P1, 1, "c0 d7 de 41", "e0 d7 fe 61"},
        {ZRSTR_CS_WE8ISO8859P1, 3, "e9 6c 61 6e 20 76 69 74 61 6c",
         "c9 6c 61 6e 20 56 69 74 61 6c"},
        {ZRSTR_CS_WE8ISO8859P1, 3, "78 31 79 20 7a", "58 31 79 20 5a"},
        {ZRSTR_CS_WE8ISO8859P1, 4, "20 e9 20 62 20", "c9 42 00"},
        {ZRSTR_CS_WE8MSWIN1252, 2, "ff df 9a", "9f df 8a"},
        {ZRSTR_CS_WE8MSWIN1252, 3, "9a 61 6c", "8a 61 6c"},
        {ZRSTR_CS_WE8MSWIN1252, 4, "61 f7 62", "41 f7 42 00"},
        {ZRSTR_CS_WE8MSWIN1252, 4, "09 61 0b 0c f7 1f 0a 62 0d", "41 f7 1f 42 00"},  // all of 09-0d
        {ZRSTR_CS_WE8ISO8859P9, 2, "fd 69 ff", "dd 49 ff"},
        {ZRSTR_CS_WE8ISO8859P9, 1, "dd 49", "fd 69"},
        {ZRSTR_CS_WE8ISO8859P15, 1, "be a6 b4", "ff a8 b8"},
        {ZRSTR_CS_EE8ISO8859P2, 2, "b1 ff e0", "a1 ff c0"},
        {ZRSTR_CS_EE8ISO8859P2, 3, "b1 b1 a0 e0 e0", "a1 b1 a0 c0 e0"},
        // Cyrillic
        {ZRSTR_CS_CL8KOI8R, 2, "c1 a3", "e1 b3"},
        {ZRSTR_CS_CL8KOI8R, 1, "e1 b3", "c1 a3"},
        {ZRSTR_CS_RU8PC866, 3, "c4 e1", "c4 91"},  // the box-drawing byte separates words
        {ZRSTR_CS_RU8PC866, 4, "20 a0 e0", "80 90 00"},
        {ZRSTR_CS_CL8ISO8859P5, 2, "f1 d0 f0", "a1 b0 f0"},
        {ZRSTR_CS_CL8MSWIN1251, 1, "a5 81 c0", "b4 83 e0"},
        {ZRSTR_CS_CL8MSWIN1251, 3, "e0 c0 20 e0", "c0 e0 20 c0"},
        // Greek
        {ZRSTR_CS_EL8ISO8859P7, 2, "f2 c0 e0 dc", "d3 da db b6"},
        {ZRSTR_CS_EL8ISO8859P7, 1, "d3 b6", "f3 dc"},
        {ZRSTR_CS_EL8MSWIN1253, 2, "dc b5", "a2 b5"},
        {ZRSTR_CS_EL8MSWIN1253, 3, "b5 e1 20 e1", "b5 e1 20 c1"},  // the micro sign is a letter
        // ASCII only
        {ZRSTR_CS_AR8MSWIN1256, 2, "e0 9c 61", "e0 9c 41"},
        {ZRSTR_CS_AR8ISO8859P6, 3, "61 c1 62", "41 c1 42"},  // the Arabic byte separates words
        // VN8VN3: no toned capitals, so upper case drops the tone
        {ZRSTR_CS_VN8VN3, 2, "e8 b8 a8 80", "a4 41 a1 80"},
        {ZRSTR_CS_VN8VN3, 1, "a7 b8 41", "ae b8 61"},
        {ZRSTR_CS_VN8VN3, 3, "a1 a1 20 20 e8 41", "a1 a8 20 20 a4 61"},
        {ZRSTR_CS_VN8VN3, 4, "20 b5 20 62", "41 42 00"},
    };
    for (const CaseCase& c : cases) {
        const Bytes in = hex(c.in);
        Bytes text = in;
        text.push_back(0xEE);  // the byte behind the text, which only mode 4 may write
        const int32_t result = zrstr_charsets[c.row].convert_case(c.mode, text.data(),
                                                                  static_cast<int32_t>(in.size()));
        const std::string what =
            std::string(zrstr_charsets[c.row].name) + " mode " + std::to_string(c.mode);
        const Bytes expected = hex(c.out);
        EXPECT_EQ(Bytes(text.begin(), text.begin() + static_cast<long>(expected.size())), expected)
            << what << " " << c.in;
        if (c.mode == 4) {
            EXPECT_EQ(result, static_cast<int32_t>(expected.size()) - 1) << what;
        } else {
            EXPECT_EQ(result, 0) << what;
            EXPECT_EQ(text.back(), 0xEE) << what;
        }
    }
}

TEST(ZrstrSingleByteCase, EmptyTextTakesOnlyTheNulOfMode4) {
    for (const int32_t id : {ZRSTR_CS_WE8MSWIN1252, ZRSTR_CS_VN8VN3, ZRSTR_CS_TH8TISASCII}) {
        uint8_t text[2] = {0x61, 0x61};
        EXPECT_EQ(zrstr_charsets[id].convert_case(2, text, 0), 0);
        EXPECT_EQ(text[0], 0x61);
        EXPECT_EQ(zrstr_charsets[id].convert_case(4, text, 0), 0);
        EXPECT_EQ(text[0], 0);
        EXPECT_EQ(text[1], 0x61);
    }
}

// The sets' maps depart from Unicode's where they are known to: the Arabic
// sets map nothing outside ASCII, the Greek sets raise ΐ and ΰ to Ϊ and Ϋ,
// CP1253 leaves the micro sign alone, ISO-8859-9 pairs İ with ı.
struct Departure {
    int32_t row;
    bool upper;
    uint8_t byte;
    uint8_t becomes;
};

const Departure kDepartures[] = {
    {ZRSTR_CS_AR8MSWIN1256, false, 0x8C, 0x8C}, {ZRSTR_CS_AR8MSWIN1256, true, 0x9C, 0x9C},
    {ZRSTR_CS_EL8ISO8859P7, true, 0xC0, 0xDA},  {ZRSTR_CS_EL8ISO8859P7, true, 0xE0, 0xDB},
    {ZRSTR_CS_EL8MSWIN1253, true, 0xC0, 0xDA},  {ZRSTR_CS_EL8MSWIN1253, true, 0xE0, 0xDB},
    {ZRSTR_CS_EL8MSWIN1253, true, 0xB5, 0xB5},  {ZRSTR_CS_WE8ISO8859P9, false, 0xDD, 0xFD},
    {ZRSTR_CS_WE8ISO8859P9, true, 0xFD, 0xDD},
};

TEST(ZrstrSingleByteCase, EveryMapIsUnicodesWithinTheCodePageButForKnownDepartures) {
    int mismatches = 0;
    for (int i = 0; i < 13; ++i) {
        const int32_t id = zrstr_test::kSbcsUnicodeCaseRows[i];
        for (const bool upper : {false, true}) {
            for (int b = 0x80; b < 0x100; ++b) {
                uint8_t byte = static_cast<uint8_t>(b);
                zrstr_charsets[id].convert_case(upper ? 2 : 1, &byte, 1);
                uint8_t expected = (upper ? zrstr_test::kSbcsUnicodeUpper
                                          : zrstr_test::kSbcsUnicodeLower)[i * 128 + b - 0x80];
                for (const Departure& d : kDepartures)
                    if (d.row == id && d.upper == upper && d.byte == b)
                        expected = d.becomes;
                if (byte != expected && ++mismatches <= 10)
                    ADD_FAILURE() << zrstr_charsets[id].name << (upper ? " upper " : " lower ")
                                  << std::hex << b << " -> " << int{byte} << ", Unicode "
                                  << int{expected};
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ZrstrSingleByteCaseDeathTest, UnknownCaseModeFailsTheAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t text[2] = {'a', 0};
    EXPECT_DEATH(zrstr_charsets[ZRSTR_CS_CL8KOI8R].convert_case(5, text, 1), "false");
    EXPECT_DEATH(zrstr_charsets[ZRSTR_CS_TH8TISASCII].convert_case(0, text, 1), "false");
}

}  // namespace
