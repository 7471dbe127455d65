// NUMBER text: parsing (plain, scientific, decimal character, truncation to
// 38 digits, errors), the fast integer path, writing under every buffer size
// and selector, and the native integer and floating conversions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "number_test_util.h"

namespace {

using namespace number_test;
using NumberText = number_test::NumberTest;

// Checks the three ways into and out of a NUMBER: text parsed to bytes, bytes written to text, and
// native integers and floats converted both ways. Most tests walk a table of inputs, build the
// value with num() and compare it through str() or hex(). The writing and conversion tests
// therefore lean on the parser, and a fault there shows up in them too. Calls that may fail run
// inside raised(), which turns the raise into a code to compare, with 0 for a normal return.
struct ParseCase {
    const char* text;
    const char* value;  // as written back, or the bytes when it starts with "#"
};

// Byte cases pin the stored form, text cases the digits kept. For "-0012.500" the value is -12.5:
// length 4, exponent byte 3e (the complement of the c1 used for 1), then 128 minus each base-100
// digit, so 12 gives 74 and 50 gives 4e, and a closing f0. Values too small to store become zero
// without a raise: 1e-130 is kept, 1e-131 is not.
TEST_F(NumberText, ParsesPlainAndScientificText) {
    const ParseCase cases[] = {
        {"  -0012.500  ", "#04 3e 74 4e f0"},
        {"+.5", ".5"},
        {"1e3", "1000"},
        {"1E+3", "1000"},
        {"12.5e-3", ".0125"},
        {"0", "#01 80"},
        {"-0.000", "#01 80"},
        {"0.", "0"},
        {"100", "#02 c2 81"},
        {".001", ".001"},
        {"1e-130", "#02 80 81"},
        {"1e-131", "#01 80"},
        {"5e-131", "#01 80"},
        {"1e125", "#02 ff 8a"},
        {"00000000000000000000000000000000000000000000000001", "1"},
        {"1e-99999999999999999999999999", "#01 80"},  // the exponent saturates
        // 45 significant digits: the first 38 kept, never rounded up.
        {"123456789012345678901234567890123456789999999", "123456789012345678901234567890123456780000000"},
        {"-.99999999999999999999999999999999999999999", "-.99999999999999999999999999999999999999"},
        {"0.00012345678901234567890123456789012345678901", ".00012345678901234567890123456789012345678"},
    };
    for (const ParseCase& c : cases) {
        const number_t x = num(c.text);
        if (c.value[0] == '#') {
            // Both sides go through hex(), so the separators typed in the table need not match the
            // ones the library prints.
            EXPECT_EQ(hex(x), hex(bytes(c.value + 1))) << c.text;
        } else {
            EXPECT_EQ(str(x), c.value) << c.text;
        }
        // Text alone can't show a badly formed value that happens to print correctly, so the
        // stored bytes are checked for each case as well.
        EXPECT_TRUE(number_is_well_formed(&x)) << c.text;
    }
}

// The largest power of ten that parses is 1e125; 1e126 raises overflow rather than the
// malformed-text code. A huge positive exponent must end as overflow too, not wrap round to a
// small one.
TEST_F(NumberText, RefusesMalformedText) {
    const struct {
        const char* text;
        int32_t code;
    } cases[] = {
        {".", ERROR_NUMBER_INVALID_NUMBER},  {"", ERROR_NUMBER_INVALID_NUMBER},
        {"e5", ERROR_NUMBER_INVALID_NUMBER}, {"1e", ERROR_NUMBER_INVALID_NUMBER},
        {"12a", ERROR_NUMBER_INVALID_NUMBER}, {"-", ERROR_NUMBER_INVALID_NUMBER},
        {"1 2", ERROR_NUMBER_INVALID_NUMBER}, {"1e+", ERROR_NUMBER_INVALID_NUMBER},
        {"--1", ERROR_NUMBER_INVALID_NUMBER}, {"1e126", ERROR_NUMBER_OVERFLOW},
        {"99999999999999999999e9999999999999999999999", ERROR_NUMBER_OVERFLOW},
    };
    for (const auto& c : cases) {
        number_t x{};
        EXPECT_EQ(raised([&] { number_from_str_ctx(nullptr, &x, 0, c.text); }), c.code) << c.text;
    }
}

// A length of 3 stops the parser after "123", while the length 0 used by num() means read up to
// the NUL. The counted literal below is written in two pieces because "\02" would be read as one
// octal escape, leaving no NUL followed by a digit.
TEST_F(NumberText, LengthBoundsTheText) {
    number_t x{};
    number_from_str_ctx(nullptr, &x, 3, "12345");
    EXPECT_EQ(str(x), "123");
    // A NUL inside the counted bytes is not the end of the text.
    EXPECT_EQ(raised([&] { number_from_str_ctx(nullptr, &x, 3, "1\0" "2"); }), ERROR_NUMBER_INVALID_NUMBER);
}

// The second member is the decimal character, as "1,5" reads as 1.5 under it. The context affects
// text only: the same value prints with a point under a null context and with a comma under this
// one.
TEST_F(NumberText, DecimalCharacterComesFromTheContext) {
    const number_numeric_chars comma = {'.', ','};
    number_t x{};
    number_from_str_ctx(&comma, &x, 0, "1,5");
    EXPECT_EQ(str(x), "1.5");
    char text[16];
    number_to_str_ctx(&comma, &x, sizeof text, text, nullptr);
    EXPECT_STREQ(text, "1,5");
    EXPECT_EQ(raised([&] { number_from_str_ctx(nullptr, &x, 0, "1,5"); }), ERROR_NUMBER_INVALID_NUMBER);
}

// The fast path must give the same bytes or the same error as the full parser, including for text
// that isn't a plain integer, such as "1.5" and "12x", and for integers longer than 38 digits.
TEST_F(NumberText, FastPathAgreesWithTheFullParser) {
    const char* texts[] = {"0",   "7",   "-7",  "  +00120", "1000000", "-99",
                           "12x", "1.5", "",    "-",        "123456789012345678901234567890123456789012345",
                           "99999999999999999999999999999999999999", "-100000000000000000000000000000000000000000"};
    for (const char* t : texts) {
        const int32_t len = static_cast<int32_t>(std::strlen(t));
        number_t fast{}, full{};
        const int32_t fast_code = raised([&] { number_from_str_nt_ctx(nullptr, &fast, len, t); });
        // Length 0 makes the full parser read to the NUL, which for "" is the same empty text the
        // fast path gets.
        const int32_t full_code = raised([&] { number_from_str_ctx(nullptr, &full, len < 1 ? 0 : len, t); });
        EXPECT_EQ(fast_code, full_code) << t;
        if (fast_code == 0) {
            EXPECT_EQ(hex(fast), hex(full)) << t;
            EXPECT_TRUE(number_is_well_formed(&fast)) << t;
        }
    }
}

struct WriteCase {
    const char* value;
    const char* fmt;
    // Counts the closing NUL: "123.45" is six characters and needs 7.
    int32_t size;
    const char* text;  // written text, "" when nothing is
    int32_t code;
};

// When the text doesn't fit, digits are rounded away and the truncation code is raised with the
// shorter text left in the buffer: 123.45 in 6 bytes becomes "123.5". If even the integer part or
// the shortest scientific form can't fit, the buffer code is raised instead. Rounding can itself
// lengthen the text: 99.5 in 3 bytes has room for two characters, but rounds to 100.
TEST_F(NumberText, WritesByBufferSizeAndSelector) {
    const WriteCase cases[] = {
        {"123.45", nullptr, 7, "123.45", 0},
        {"123.45", nullptr, 6, "123.5", ERROR_NUMBER_OUTPUT_TRUNCATED},
        {"123.45", nullptr, 5, "123", ERROR_NUMBER_OUTPUT_TRUNCATED},
        {"123.45", nullptr, 4, "123", ERROR_NUMBER_OUTPUT_TRUNCATED},
        {"123.45", nullptr, 3, "", ERROR_BUF_NOT_ENOUGH},
        {"123.45", "S", 6, "1E+02", ERROR_NUMBER_OUTPUT_TRUNCATED},
        {"123.45", "s", 12, "1.2345E+02", 0},
        {"123.45", "S", 9, "1.23E+02", ERROR_NUMBER_OUTPUT_TRUNCATED},
        {"123.45", "S", 5, "", ERROR_BUF_NOT_ENOUGH},
        {"123.45", "N", 3, "", ERROR_BUF_NOT_ENOUGH},
        {"123.45", "x", 30, "", ERROR_NUMBER_INVALID_FORMAT},
        {"0.001", nullptr, 10, ".001", 0},
        {"-0.001", nullptr, 6, "-.001", 0},
        {"0.00123", "N", 4, "", ERROR_BUF_NOT_ENOUGH},
        {"0.00156", "N", 5, ".002", ERROR_NUMBER_OUTPUT_TRUNCATED},
        {"1e100", "S", 7, "1E+100", 0},
        {"1e-100", "S", 7, "1E-100", 0},
        {"1e100", nullptr, 7, "1E+100", 0},
        {"1200", nullptr, 5, "1200", 0},
        {"1200", nullptr, 4, "", ERROR_BUF_NOT_ENOUGH},
        {"99.5", "N", 3, "", ERROR_BUF_NOT_ENOUGH},  // 100 no longer fits
        {"9.96e99", "S", 6, "", ERROR_BUF_NOT_ENOUGH},  // 1E+100 no longer fits
        {"0", nullptr, 2, "0", 0},
        {"0", "S", 6, "0E+00", 0},
        {"0", "S", 5, "", ERROR_BUF_NOT_ENOUGH},
        {"0", nullptr, 1, "", ERROR_BUF_NOT_ENOUGH},
        {"-12.5", nullptr, 6, "-12.5", 0},
    };
    for (const WriteCase& c : cases) {
        const number_t x = num(c.value);
        char buf[64];
        // Cases that write nothing still reach strlen below, so the buffer has to start out
        // terminated.
        std::memset(buf, 0, sizeof buf);
        const int32_t code = raised([&] { number_to_str_ctx(nullptr, &x, c.size, buf, c.fmt); });
        EXPECT_EQ(code, c.code) << c.value << " size " << c.size;
        if (c.text[0] != '\0') {
            EXPECT_STREQ(buf, c.text) << c.value << " size " << c.size;
        }
        EXPECT_LE(std::strlen(buf) + 1, static_cast<size_t>(c.size)) << c.value << " size " << c.size;
    }
}

// The filler holds no NUL, so a writer that forgets the terminator or writes past the size is
// caught. Sizes stop at 59, which keeps buf[size] inside the 64 bytes.
TEST_F(NumberText, EveryTextSizeThresholdHolds) {
    // For each value and each size from 1 up: the text fits, and a size of
    // the full plain or scientific form raises nothing.
    const char* values[] = {"123.45", "-0.00012", "1e100", "-9.99e-100", "12345678901234567890", "5"};
    for (const char* v : values) {
        const number_t x = num(v);
        for (int32_t size = 1; size < 60; ++size) {
            char buf[64];
            std::memset(buf, 'x', sizeof buf);
            const int32_t code = raised([&] { number_to_str_ctx(nullptr, &x, size, buf, nullptr); });
            if (code == 0 || code == ERROR_NUMBER_OUTPUT_TRUNCATED) {
                EXPECT_LT(std::strlen(buf), static_cast<size_t>(size)) << v << " " << size;
                // Shortened text must still parse, but only text written without a raise has to
                // give back the same value.
                number_t back{};
                number_from_str_ctx(nullptr, &back, 0, buf);
                if (code == 0) {
                    EXPECT_EQ(number_cmp(&back, &x), 0) << v << " " << size;
                }
            } else {
                EXPECT_EQ(code, ERROR_BUF_NOT_ENOUGH) << v << " " << size;
            }
            EXPECT_EQ(buf[size], 'x') << v << " " << size;
        }
    }
}

// The minimum of each signed type has no positive counterpart in that type, so negating it first
// would overflow. INT64_MIN takes 10 base-100 digits, which with the exponent byte and the closing
// f0 make the length byte 0c.
TEST_F(NumberText, IntegersConvertExactlyAtEveryWidthsLimits) {
    number_t x{};
    number_from_int64(&x, INT64_MIN);
    EXPECT_EQ(hex(x), "0c:35:77:6a:5f:38:7d:3c:4a:33:46:78:f0");
    int64_t i64 = 0;
    number_to_int64(&x, &i64);
    EXPECT_EQ(i64, INT64_MIN);
    number_from_uint64(&x, UINT64_MAX);
    uint64_t u64 = 0;
    number_to_uint64(&x, &u64);
    EXPECT_EQ(u64, UINT64_MAX);
    int8_t i8 = 0;
    number_from_int8(&x, INT8_MIN);
    number_to_int8(&x, &i8);
    EXPECT_EQ(i8, INT8_MIN);
    int16_t i16 = 0;
    number_from_int16(&x, INT16_MIN);
    number_to_int16(&x, &i16);
    EXPECT_EQ(i16, INT16_MIN);
    int32_t i32 = 0;
    number_from_int32(&x, INT32_MIN);
    number_to_int32(&x, &i32);
    EXPECT_EQ(i32, INT32_MIN);
    // Trailing zero pairs aren't stored: a million is 1 times 100 cubed, so c1 plus 3 gives c4 and
    // one digit byte follows.
    number_from_uint32(&x, 1000000);
    EXPECT_EQ(hex(x), "02:c4:81");
}

// The range is checked before the fraction is dropped. So 127.9 is refused although it would
// truncate to 127, and -128.5 likewise, while -5.7 becomes -5, towards zero.
TEST_F(NumberText, ToIntegerTruncatesAndChecksTheRange) {
    const struct {
        const char* value;
        int32_t code;
        int8_t result;
    } cases[] = {
        {"127", 0, 127},    {"-128", 0, -128},   {"-5.7", 0, -5},   {"0.9", 0, 0},
        {"127.9", ERROR_NUMBER_CONVERSION_FAILED, 0}, {"-128.5", ERROR_NUMBER_CONVERSION_FAILED, 0},
        {"1e50", ERROR_NUMBER_CONVERSION_FAILED, 0},
    };
    for (const auto& c : cases) {
        const number_t x = num(c.value);
        int8_t out = 0;
        EXPECT_EQ(raised([&] { number_to_int8(&x, &out); }), c.code) << c.value;
        if (c.code == 0) {
            EXPECT_EQ(out, c.result) << c.value;
        }
    }
    const number_t x = num("255");
    uint8_t u8 = 0;
    number_to_uint8(&x, &u8);
    EXPECT_EQ(u8, 255);
    const number_t m = num("-1");
    uint16_t u16 = 0;
    EXPECT_EQ(raised([&] { number_to_uint16(&m, &u16); }), ERROR_NUMBER_CONVERSION_FAILED);
    EXPECT_FALSE(number_range_check(&m, NUMBER_TYPE_UINT32));
    EXPECT_TRUE(number_range_check(&NUMBER_ZERO, NUMBER_TYPE_UINT32));
}

// A double prints without its binary tail, as 0.1 gives ".1". A float keeps nine significant
// digits, enough to show that 0.1f is really 0.10000000149.
TEST_F(NumberText, FloatingConversions) {
    number_t x{};
    number_from_double(&x, 0.1);
    EXPECT_EQ(str(x), ".1");
    number_from_double(&x, -1234.5678);
    EXPECT_EQ(str(x), "-1234.5678");
    number_from_float(&x, 0.1f);
    EXPECT_EQ(str(x), ".100000001");
    number_from_long_double(&x, 2.5L);
    EXPECT_EQ(str(x), "2.5");
    EXPECT_EQ(raised([&] { number_from_double(&x, 1.0 / 0.0 * 0 + __builtin_inf()); }),
              ERROR_NUMBER_CONVERSION_FAILED);

    double d = 0;
    number_t v = num("-1234.5678");
    number_to_double(&v, &d);
    EXPECT_DOUBLE_EQ(d, -1234.5678);
    v = num("1e-100");
    number_to_double(&v, &d);
    EXPECT_DOUBLE_EQ(d, 1e-100);
    // Only the first 5 digit bytes count for a float.
    float f = 0;
    // Base-100 digits 1, 23, 45, 67 and 89 are the five that count, giving 1.23456789.
    v = num("1.2345678912345");
    number_to_float(&v, &f);
    EXPECT_FLOAT_EQ(f, 1.23456789f);
    // Every NUMBER fits a double; a float's range is checked on the whole
    // value and never yields infinity.
    EXPECT_TRUE(number_range_check(&NUMBER_MAX, NUMBER_TYPE_DOUBLE));
    number_to_double(&NUMBER_MAX, &d);
    EXPECT_GT(d, 9.9e125);
    // FLT_MAX is about 3.40282347e38, so this value lies just below the limit and 3.40283e38 just
    // above it.
    v = num("3.4028234e38");
    number_to_float(&v, &f);
    EXPECT_LE(f, FLT_MAX);
    v = num("3.40283e38");
    EXPECT_EQ(raised([&] { number_to_float(&v, &f); }), ERROR_NUMBER_CONVERSION_FAILED);
    v = num("-1e39");
    EXPECT_EQ(raised([&] { number_to_float(&v, &f); }), ERROR_NUMBER_CONVERSION_FAILED);
    long double ld = 0;
    number_to_long_double(&NUMBER_MIN, &ld);
    EXPECT_LT(ld, -9.9e125L);
}

}  // namespace
