// NUMBER format: ordering, negation, normalisation, the hex dump, rounding in
// every mode, the Oracle byte mapping and the well-formedness check.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "number_test_util.h"

namespace {

using namespace number_test;
using NumberFormat = number_test::NumberTest;

TEST_F(NumberFormat, ByteOrderIsNumericOrder) {
    // Ascending; the positive value at e = -65 shares zero's exponent byte.
    const std::vector<number_t> sorted = {
        NUMBER_NULL, NUMBER_MIN, num("-1e100"), num("-1.5"), num("-1"), num("-0.01"),
        bytes("02 7f f0"), NUMBER_ZERO, bytes("02 80 81"), num("0.01"), num("1"), num("1.5"),
        num("100"), num("1e100"), NUMBER_MAX};
    // Checks each pair in both orders, so a comparison that is wrong in only one direction is
    // caught too. NULL sorts below all numbers here.
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            const int c = number_cmp(&sorted[i], &sorted[j]);
            EXPECT_EQ(c < 0, i < j) << i << " vs " << j;
            EXPECT_EQ(c == 0, i == j) << i << " vs " << j;
        }
    }
}

TEST_F(NumberFormat, CmpAbsComparesMagnitudes) {
    const number_t m2 = num("-2"), p1 = num("1"), m1 = num("-1");
    // Equal keys in the last two arguments leave the decision to the magnitudes, and the sign is
    // ignored: -1 and 1 compare equal.
    EXPECT_EQ(number_cmp_abs(&m2, &p1, 0, 0), 1);
    EXPECT_EQ(number_cmp_abs(&p1, &m2, 0, 0), -1);
    EXPECT_EQ(number_cmp_abs(&m1, &p1, 0, 0), 0);
    EXPECT_LT(number_cmp_abs(&m1, &m2, 0, 0), 0);
    EXPECT_EQ(number_cmp_abs(&p1, &m2, 3, 1), 1);  // keys decide first
}

TEST_F(NumberFormat, NegateTogglesTerminator) {
    number_t x = NUMBER_ONE;
    number_negate(&x);
    // Negating 1 complements the exponent byte, c1 to 3e, and turns the digit byte from 128 + 1
    // into 128 - 1. It also adds the terminator f0, which is higher than any digit byte and so
    // places -1 above -1.5 in byte order.
    EXPECT_EQ(hex(x), "03:3e:7f:f0");
    number_negate(&x);
    EXPECT_EQ(hex(x), "02:c1:81");
    number_t zero = NUMBER_ZERO, null = NUMBER_NULL;
    number_negate(&zero);
    number_negate(&null);
    EXPECT_EQ(hex(zero), "01:80");
    EXPECT_EQ(null.len, 0);
    number_t m = num("-12.5");
    number_abs(&m);
    EXPECT_EQ(str(m), "12.5");
}

TEST_F(NumberFormat, RemoveHeadAndTailZeros) {
    // Each leading zero digit that goes lowers the exponent byte by one: two zeros take c1 to bf.
    // If no digit is left, the value becomes the one form of zero, 01 80.
    number_t x = bytes("04 c1 80 80 85");
    number_remove_head_zero(&x);
    EXPECT_EQ(hex(x), "02:bf:85");
    x = bytes("03 c1 80 80");
    number_remove_head_zero(&x);
    EXPECT_EQ(hex(x), "01:80");
    x = bytes("04 3e 74 80 f0");  // -12.00 with a zero digit byte
    // The zero digit goes from in front of the terminator, which has to stay last in a negative
    // value.
    number_remove_tail_zero(&x);
    EXPECT_EQ(hex(x), "03:3e:74:f0");
    number_t low = bytes("03 80 80 85");  // would need e = -66
    EXPECT_EQ(raised([&] { number_remove_head_zero(&low); }), ERROR_NUMBER_UNDERFLOW);
    // The error is raised before anything is changed, so the operand keeps its bytes.
    EXPECT_EQ(hex(low), "03:80:80:85");
}

TEST_F(NumberFormat, HexDumpStopsAtBufferSize) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    // Nine bytes are exactly eight characters and the terminating NUL. With six, only two bytes
    // fit, and the x behind them shows that nothing is written past the given size.
    number_to_hex_str(&NUMBER_ONE, text, 9);
    EXPECT_STREQ(text, "02:c1:81");
    std::memset(text, 'x', sizeof text);
    number_to_hex_str(&NUMBER_ONE, text, 6);
    EXPECT_STREQ(text, "02:c1");
    EXPECT_EQ(text[6], 'x');
    number_to_hex_str(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "NULL");
    EXPECT_EQ(number_hex_pair_to_byte('f', 'A'), 0xFA);
    // A character that is not a hex digit counts as 0 and raises no error.
    EXPECT_EQ(number_hex_pair_to_byte('z', '1'), 0x01);
}

struct RoundCase {
    const char* in;
    // The power of ten that the result is a multiple of: -2 keeps hundredths, 0 whole units, 2
    // hundreds.
    int pos;
    // The numbers act as 0 truncate, 1 away from zero, 2 half down, 3 half up, 4 half even, 5
    // ceiling, 6 floor.
    uint32_t mode;
    const char* out;
};

TEST_F(NumberFormat, RoundsInEveryMode) {
    // The position may lie above the first digit. 155 at position 3 is less than half of 1000 and
    // gives 0, while 555 gives 1000; 0.05 rounded away from zero at position 1 gives 10. A carry
    // can add a digit, as 99.96 becomes 100 at position -1.
    const RoundCase cases[] = {
        {"2.5", 0, 0, "2"},      {"2.5", 0, 1, "3"},        {"2.5", 0, 2, "2"},
        {"2.5", 0, 3, "3"},      {"2.5", 0, 4, "2"},        {"3.5", 0, 4, "4"},
        {"2.51", 0, 2, "3"},     {"2.51", 0, 4, "3"},       {"-2.5", 0, 5, "-2"},
        {"-2.5", 0, 6, "-3"},    {"-2.5", 0, 3, "-3"},      {"2.5", 0, 5, "3"},
        {"2.5", 0, 6, "2"},      {"0.004", 0, 0, "0"},      {"0.004", 0, 2, "0"},
        {"0.004", 0, 3, "0"},    {"0.004", 0, 4, "0"},      {"0.004", 0, 1, "1"},
        {"0.004", 0, 5, "1"},    {"0.004", 0, 6, "0"},      {"-0.004", 0, 1, "-1"},
        {"-0.004", 0, 6, "-1"},  {"-0.004", 0, 5, "0"},     {"99.96", -1, 3, "100"},
        {"123.456", -2, 3, "123.46"}, {"123.456", 1, 3, "120"}, {"155", 1, 3, "160"},
        {"155", 2, 3, "200"},    {"155", 3, 3, "0"},        {"555", 3, 3, "1000"},
        {"0.05", 1, 1, "10"},    {"12.34", 5, 0, "0"},      {"12.34", -5, 3, "12.34"},
        {"1234", 2, 4, "1200"},  {"1250", 2, 4, "1200"},    {"1350", 2, 4, "1400"},
        {"12.5", INT_MIN, 3, "12.5"}, {"12.5", INT_MAX, 3, "0"},
    };
    for (const RoundCase& c : cases) {
        number_t x = num(c.in);
        number_round_at_withmode(&x, c.pos, c.mode);
        EXPECT_EQ(str(x), c.out) << c.in << " at " << c.pos << " mode " << c.mode;
        EXPECT_TRUE(number_is_well_formed(&x)) << c.in;
    }
    number_t zero = NUMBER_ZERO;
    // Zero has no digits to discard, so even rounding away from zero leaves it alone.
    number_round_at_withmode(&zero, 0, 1);
    EXPECT_EQ(hex(zero), "01:80");
}

TEST_F(NumberFormat, RoundingCarryBeyondTopRaisesOverflow) {
    number_t x = NUMBER_MAX;
    // Half-up carries through the nines to 1E+126, one place beyond the largest value.
    EXPECT_EQ(raised([&] { number_round_at_withmode(&x, 100, 3); }), ERROR_NUMBER_OVERFLOW);
    number_t y = num("5");
    EXPECT_EQ(raised([&] { number_round_at_withmode(&y, 130, 1); }), ERROR_NUMBER_OVERFLOW);
    EXPECT_EQ(raised([&] { number_round_at_withmode(&y, INT_MAX, 1); }), ERROR_NUMBER_OVERFLOW);
}

TEST_F(NumberFormat, RoundModeIsProcessWide) {
    // Expects the usual half-up mode, so it depends on other tests restoring the mode they change,
    // as this one does at its end.
    EXPECT_EQ(number_get_round_mode(), 3u);
    number_set_round_mode(0);
    EXPECT_EQ(number_get_round_mode(), 0u);
    number_set_round_mode(3);
}

struct OraCase {
    const char* value;  // text, or empty for the bytes below
    const char* internal;
    const char* oracle;
};

TEST_F(NumberFormat, OracleBytesBothWays) {
    // The exponent byte is the same in both forms and only the digits move. A positive digit d is
    // 128 + d here and d + 1 in Oracle's form: 99 is e3 and 64. A negative one is 128 - d and 101
    // - d: 12 is 74 and 59. The terminator f0 becomes 66, which is 102.
    const OraCase cases[] = {
        {"1", "02 c1 81", "02 c1 02"},
        {"-1", "03 3e 7f f0", "03 3e 64 66"},
        {"0", "01 80", "01 80"},
        {"-12.5", "04 3e 74 4e f0", "04 3e 59 33 66"},
        {"-9223372036854775808", "0c 35 77 6a 5f 38 7d 3c 4a 33 46 78 f0",
         "0c 35 5c 4f 44 1d 62 21 2f 18 2b 5d 66"},
        {"99", "02 c1 e3", "02 c1 64"},
        // 38 digits in 19 digit bytes, negative: the 102 still fits.
        {"-12.345678901234567890123456789012345678",
         "15 3e 74 5e 48 32 26 74 5e 48 32 26 74 5e 48 32 26 74 5e 48 32 f0",
         "15 3e 59 43 2d 17 0b 59 43 2d 17 0b 59 43 2d 17 0b 59 43 2d 17 66"},
        // 38 digits, negative: 20 digit bytes, no room for Oracle's 102.
        {"-1.2345678901234567890123456789012345678",
         "16 3e 7f 69 53 3d 27 7f 69 53 3d 27 7f 69 53 3d 27 7f 69 53 3d 30 f0",
         "15 3e 64 4e 38 22 0c 64 4e 38 22 0c 64 4e 38 22 0c 64 4e 38 22 15"},
    };
    for (const OraCase& c : cases) {
        const number_t x = num(c.value);
        EXPECT_EQ(hex(x), hex(bytes(c.internal))) << c.value;
        uint8_t ora[NUMBER_ORA_SIZE] = {};
        number_to_ora_number(&x, ora);
        const number_t expect_ora = bytes(c.oracle);
        // The comparison starts at the length byte, hence one byte more than the length, and
        // relies on the data following it directly in number_t.
        EXPECT_EQ(0, std::memcmp(ora, &expect_ora.len, expect_ora.len + 1u)) << c.value;
        EXPECT_LE(ora[0] + 1, NUMBER_ORA_SIZE);
        number_t back{};
        number_from_ora_number(ora, &back);
        // In the last row Oracle's form has no terminator, so the way back has to recognise a
        // negative value without it and add f0 again.
        EXPECT_EQ(hex(back), hex(x)) << c.value;
    }
}

TEST_F(NumberFormat, WellFormedRefusesWhatNoOperationWrites) {
    struct Case {
        const char* bytes;
        bool ok;
    } cases[] = {
        {"00", true},
        {"01 80", true},
        {"02 c1 81", true},
        {"03 3e 7f f0", true},
        {"01 c1", false},                // zero with another exponent byte
        {"02 c1 80", false},             // trailing zero digit
        {"03 c1 80 81", false},          // leading zero digit
        {"02 c1 e4", false},             // digit 100
        {"03 3e 7f 7f", false},          // negative without terminator
        {"02 3e f0", false},             // negative without digits
        {"02 c1 1d", false},             // negative digit byte in a positive value
        {"18 c1 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81 81", false},
        // 20 digit bytes hold 38 digits only when the first is below 10 and
        // the last ends in 0.
        {"15 c1 82 c7 d2 d1 d2 d4 bb 84 b4 a3 a4 82 d7 af 8d b4 c2 98 e1 c6", true},
        {"15 c1 82 c7 d2 d1 d2 d4 bb 84 b4 a3 a4 82 d7 af 8d b4 c2 98 e1 c7", false},
        {"15 c1 8c c7 d2 d1 d2 d4 bb 84 b4 a3 a4 82 d7 af 8d b4 c2 98 e1 c6", false},
    };
    // In the 20-byte rows 82 is the digit 2 and c6 is 70, so the count is 1 + 36 + 1 = 38 digits.
    // Ending in c7, which is 71, or starting with 8c, which is 12, makes it 39.
    for (const auto& c : cases) {
        const number_t x = bytes(c.bytes);
        EXPECT_EQ(number_is_well_formed(&x), c.ok) << c.bytes;
    }
    EXPECT_FALSE(number_is_well_formed(nullptr));
    EXPECT_TRUE(number_is_well_formed(&NUMBER_E));
    EXPECT_TRUE(number_is_well_formed(&NUMBER_MIN));
    EXPECT_TRUE(number_is_well_formed(&NUMBER_MAX));
}

TEST_F(NumberFormat, ConstantsHoldTheirValues) {
    EXPECT_EQ(str(NUMBER_E), "2.7182818284590452353602874713526624977");
    char text[64];
    number_to_str_ctx(nullptr, &NUMBER_MAX, sizeof text, text, "S");
    EXPECT_STREQ(text, "9.9999999999999999999999999999999999999E+125");
    number_to_str_ctx(nullptr, &NUMBER_MIN, sizeof text, text, "S");
    EXPECT_STREQ(text, "-9.9999999999999999999999999999999999999E+125");
    EXPECT_EQ(str(NUMBER_ONE), "1");
}

// 22 digit bytes of 99 at e = 0: valid (L = 23) but longer than any
// operation writes.
constexpr const char* kLongValid = "17 c1 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3 e3";

TEST_F(NumberFormat, TextOfAValidValueLongerThanNormalIsWhole) {
    // All 22 pairs must be printed: one before the point and 21 behind it, which are the 42 nines.
    EXPECT_EQ(str(bytes(kLongValid)), "99." + std::string(42, '9'));
}

TEST(NumberFormatDeath, InvalidOperandIsAnAssertionFailure) {
    const number_t bad = bytes("01 c1");
    // The death assertions run their statement in a child process and match the text against its
    // error output, so rewording an assertion in the library breaks this test.
    EXPECT_DEATH(number_cmp(&bad, &NUMBER_ONE), "number_is_valid_ptr");
    // Longer than 20 digit bytes: stopped before the digit rows overrun.
    const number_t long_valid = bytes(kLongValid);
    // The product is written to the first operand, so it needs a copy that is not const.
    number_t x = long_valid;
    EXPECT_DEATH(number_mul(&x, &long_valid), "u->n <= kMaxDigitBytes");
    uint8_t ora[NUMBER_ORA_SIZE];
    EXPECT_DEATH(number_to_ora_number(&long_valid, ora), "kOraMaxLen");
}

}  // namespace
