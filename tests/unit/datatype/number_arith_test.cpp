// NUMBER arithmetic against Python's decimal (the generated fixture), and the
// edges the fixture cannot hold: range errors, division by zero, invalid
// arguments, NULL operands, precision and scale, the sum accumulator.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "generated/number_arith_fixture.h"
#include "number_test_util.h"

namespace {

using namespace number_test;
using NumberArith = number_test::NumberTest;

// Runs the operation named by the fixture row and leaves its result in x. The one-operand
// operations sqrt and exp ignore y, which may then be NULL. FAIL() returns from the enclosing
// function, so this function has to return void.
void apply(const number_arith_case& c, number_t* x, const number_t* y) {
    const std::string op = c.op;
    if (op == "add") number_add(x, y);
    else if (op == "sub") number_sub(x, y);
    else if (op == "mul") number_mul(x, y);
    else if (op == "div") number_div(x, y);
    else if (op == "mod") number_mod(x, y);
    else if (op == "rem") number_rem(x, y);
    else if (op == "sqrt") number_sqrt(x);
    else if (op == "pow") number_pow(x, y);
    else if (op == "exp") number_exp(x);
    else FAIL() << "unknown operation " << op;
}

// |got - want| <= tolerance units of want's 38th digit.
bool within(const number_t& got, const number_t& want, int tolerance) {
    // Equality is tested first because it settles the exact cases, including a zero or NULL
    // expectation, before any exponent is needed.
    if (number_cmp(&got, &want) == 0) return true;
    // A length of 1 or less means zero or NULL. Neither has a leading digit, so there is no 38th
    // digit to measure a tolerance in.
    if (tolerance == 0 || want.len <= 1) return false;
    number_t diff = got;
    number_sub_internal(&diff, &want, 1);
    number_abs(&diff);
    char text[64];
    number_to_str_ctx(nullptr, &want, sizeof text, text, "S");
    // Format "S" writes one digit before the point, so the exponent p is the place of the first
    // digit and p - 37 the place of the 38th. For a wanted 1.5 and tolerance 2, p is 0 and the
    // bound is 2E-37.
    const int p = std::atoi(std::strchr(text, 'E') + 1);
    char bound_text[32];
    std::snprintf(bound_text, sizeof bound_text, "%dE%d", tolerance, p - 37);
    const number_t bound = num(bound_text);
    return number_cmp(&diff, &bound) <= 0;
}

TEST_F(NumberArith, AgreesWithPythonDecimal) {
    int checked = 0, differing_from_plain_decimal = 0;
    for (int i = 0; i < number_arith_case_count; ++i) {
        const number_arith_case& c = number_arith_cases[i];
        number_t x = num(c.x);
        // A row without a second operand passes NULL, which apply does not read for one-operand
        // operations.
        const number_t y = c.y != nullptr ? num(c.y) : NUMBER_NULL;
        // The operation overwrites x, so from here on x is the result. A code of 0 means that
        // nothing was raised.
        const int32_t code = raised([&] { apply(c, &x, &y); });
        const std::string what = std::string(c.op) + "(" + c.x + (c.y ? std::string(", ") + c.y : "") + ")";
        EXPECT_EQ(code, c.code) << what;
        // Rows that expect an error are checked by their code alone, since x then holds no result
        // to compare.
        if (c.expect != nullptr && code == 0) {
            const number_t want = num(c.expect);
            EXPECT_TRUE(within(x, want, c.tolerance)) << what << " = " << str(x) << ", want " << c.expect;
            // A value can be numerically right and still be stored badly, for instance with a
            // trailing zero digit byte, so the stored form is checked separately.
            EXPECT_TRUE(number_is_well_formed(&x)) << what;
        }
        differing_from_plain_decimal += c.exact_differs;
        ++checked;
    }
    // Without this lower limit an empty or cut-down fixture would pass, as the loop would simply
    // check little or nothing.
    EXPECT_GT(checked, 400);
    // The fixture must exercise the add/sub window and REMAINDER's rounding.
    EXPECT_GT(differing_from_plain_decimal, 0);
}

TEST_F(NumberArith, SpecificResults) {
    // MOD takes the sign of the dividend: 7 and -3 give 1, -7 and 3 give -1. REMAINDER uses the
    // nearest quotient instead: 8 / 3 is 2.67, which rounds to 3, and 8 - 9 is -1, while 7 / 3
    // rounds to 2 and leaves 1.
    const struct {
        void (*op)(number_t*, const number_t*);
        const char* x;
        const char* y;
        const char* result;
    } cases[] = {
        {number_div, "1", "3", ".33333333333333333333333333333333333333"},
        {number_pow, "-2", "3", "-8"},
        {number_pow, "4", "0.5", "2"},
        {number_sub, "7", "-3", "10"},
        {number_add, "10", "-3", "7"},
        {number_mod, "7", "-3", "1"},
        {number_mod, "-7", "3", "-1"},
        {number_rem, "7", "3", "1"},
        {number_rem, "8", "3", "-1"},
    };
    for (const auto& c : cases) {
        number_t x = num(c.x);
        const number_t y = num(c.y);
        c.op(&x, &y);
        EXPECT_EQ(str(x), c.result) << c.x << ", " << c.y;
    }
    number_t x = num("2");
    number_sqrt(&x);
    EXPECT_EQ(str(x), "1.4142135623730950488016887242096980786");
    x = num("5");
    number_sqr(&x);
    EXPECT_EQ(str(x), "25");
    const number_t three = num("3");
    x = num("7");
    // The last argument selects the operation, and 0 means subtract: 7 - 3 is 4.
    number_add_or_sub(&x, &three, 0);
    EXPECT_EQ(str(x), "4");
}

TEST_F(NumberArith, RangeAndArgumentErrors) {
    // Both operands are in range in each row, and it is the result or an intermediate that is not.
    // 1.01E-130 - 1E-130 is 1E-132, too small to hold. MOD(1E+50, 3) has a small remainder, but
    // its integer quotient needs 50 digits. A zero base with a negative exponent counts as an
    // invalid argument, not as a division by zero.
    const struct {
        const char* what;
        void (*op)(number_t*, const number_t*);
        const char* x;
        const char* y;
        int32_t code;
    } cases[] = {
        {"1E+125 x 10", number_mul, "1e125", "10", ERROR_NUMBER_OVERFLOW},
        {"1E-125 x 1E-10", number_mul, "1e-125", "1e-10", ERROR_NUMBER_UNDERFLOW},
        {"1E+125 / 1E-10", number_div, "1e125", "1e-10", ERROR_NUMBER_OVERFLOW},
        {"1 / 0", number_div, "1", "0", ERROR_NUMBER_DIVIDE_BY_ZERO},
        {"REMAINDER(1, 0)", number_rem, "1", "0", ERROR_NUMBER_DIVIDE_BY_ZERO},
        {"MAX + MAX", number_add, "9.9999999999999999999999999999999999999e125",
         "9.9999999999999999999999999999999999999e125", ERROR_NUMBER_OVERFLOW},
        {"1.01E-130 - 1E-130", number_sub, "1.01e-130", "1e-130", ERROR_NUMBER_UNDERFLOW},
        {"pow(-2, 0.5)", number_pow, "-2", "0.5", ERROR_NUMBER_INVALID_ARGUMENT},
        {"pow(0, -1)", number_pow, "0", "-1", ERROR_NUMBER_INVALID_ARGUMENT},
        {"pow(10, 200)", number_pow, "10", "200", ERROR_NUMBER_OVERFLOW},
        {"MOD(1E+50, 3)", number_mod, "1e50", "3", ERROR_NUMBER_OVERFLOW},
    };
    for (const auto& c : cases) {
        number_t x = num(c.x);
        const number_t y = num(c.y);
        EXPECT_EQ(raised([&] { c.op(&x, &y); }), c.code) << c.what;
    }
    number_t m = num("-1");
    EXPECT_EQ(raised([&] { number_sqrt(&m); }), ERROR_NUMBER_INVALID_ARGUMENT);
    // These two entry points take no operands and do nothing but raise, so the test pins the error
    // code.
    EXPECT_EQ(raised([] { number_sqrt_hw128(); }), ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(raised([] { number_pow_hw128(); }), ERROR_NOT_IMPLEMENTED);
}

TEST_F(NumberArith, ZeroOneAndNullOperands) {
    number_t x = num("7");
    // MOD by zero returns the dividend, unlike REMAINDER, which raises the divide-by-zero error.
    number_mod(&x, &NUMBER_ZERO);
    EXPECT_EQ(str(x), "7");
    // The operations write to their first operand, so the shared constant is copied before use.
    number_t one = NUMBER_ONE;
    number_sqrt(&one);
    EXPECT_EQ(hex(one), "02:c1:81");
    number_t zero = NUMBER_ZERO;
    number_t y = num("-4");
    // With a zero minuend the result is the second operand negated: 0 - (-4) is 4.
    number_sub(&zero, &y);
    EXPECT_EQ(str(zero), "4");
    x = num("3");
    number_pow(&x, &NUMBER_ZERO);
    EXPECT_EQ(str(x), "1");
    // NULL on either side gives NULL, whose length is 0. Both operands are built anew for each
    // operation because the call overwrites them.
    for (auto op : {number_add, number_sub, number_mul, number_div, number_mod, number_rem, number_pow}) {
        number_t a = num("3");
        op(&a, &NUMBER_NULL);
        EXPECT_EQ(a.len, 0);
        number_t b = NUMBER_NULL;
        op(&b, &NUMBER_ONE);
        EXPECT_EQ(b.len, 0);
    }
}

TEST_F(NumberArith, NoroundingKeepsTwentyDigitBytes) {
    number_t x = num("1");
    const number_t y = num("3");
    // The last argument 1 leaves out the rounding to 38 digits. One third then fills 20 digit
    // bytes with 40 decimal digits, and the exponent byte makes the length 21.
    number_div_internal(&x, &y, 1);
    EXPECT_EQ(str(x), ".3333333333333333333333333333333333333333");
    EXPECT_EQ(x.len, 21);
}

// In the half-down row the exact product is 1 + 6E-19 + 1E-36 + 5E-38 + 5E-55. The 38th digit
// stands at 1E-37, so 5E-38 alone would be a tie and round down. The tiny 5E-55 lifts it above
// half, and the result ends in 11. Dropping such far digits too early would turn it into a tie.
TEST_F(NumberArith, RoundingModeAppliesToResults) {
    // Expected values from Python's decimal (prec 38) in the same mode. The
    // digits that decide lie beyond the first 20 digit bytes of the exact
    // result: past the 40th digit of a product, or in a quotient's remainder.
    const struct {
        uint32_t mode;
        void (*op)(number_t*, const number_t*);
        const char* x;
        const char* y;
        const char* result;
    } cases[] = {
        {NUMBER_ROUND_TRUNCATE, number_div, "2", "3", ".66666666666666666666666666666666666666"},
        {NUMBER_ROUND_CEILING, number_mul, "1.00000000000000000001", "1.00000000000000000001",
         "1.0000000000000000000200000000000000001"},
        {NUMBER_ROUND_FLOOR, number_mul, "-1.00000000000000000001", "1.00000000000000000001",
         "-1.0000000000000000000200000000000000001"},
        {NUMBER_ROUND_AWAY_FROM_ZERO, number_mul, "1.00000000000000000001", "1.00000000000000000001",
         "1.0000000000000000000200000000000000001"},
        {NUMBER_ROUND_HALF_DOWN, number_mul, "1.0000000000000000005", "1.000000000000000000100000000000000001",
         "1.0000000000000000006000000000000000011"},
        {NUMBER_ROUND_HALF_EVEN, number_mul, "1.0000000000000000005", "1.000000000000000000100000000000000001",
         "1.0000000000000000006000000000000000011"},
        {NUMBER_ROUND_CEILING, number_div, "1", "999999999999999999999999",
         ".0000000000000000000000010000000000000000000000010000000000001"},
        {NUMBER_ROUND_FLOOR, number_div, "-1", "999999999999999999999999",
         "-.0000000000000000000000010000000000000000000000010000000000001"},
        {NUMBER_ROUND_CEILING, number_div, "-1", "999999999999999999999999",
         "-.000000000000000000000001000000000000000000000001"},
    };
    for (const auto& c : cases) {
        // The mode is process-wide state. It is put back before the result is checked, so the text
        // conversion and later tests run with the usual half-up mode.
        number_set_round_mode(c.mode);
        number_t x = num(c.x);
        const number_t y = num(c.y);
        c.op(&x, &y);
        number_set_round_mode(NUMBER_ROUND_HALF_UP);
        EXPECT_EQ(str(x), c.result) << c.x << ", " << c.y << " mode " << c.mode;
    }
}

TEST_F(NumberArith, RemainderRoundsTheQuotientWithTheProcessMode) {
    // With a divisor of 1 the result is x minus x rounded to an integer, so the sign shows which
    // way the quotient went. 2.5 truncates to 2 and leaves .5; rounded away from zero it becomes 3
    // and leaves -.5. Half-even takes 2.5 to 2 but 3.5 to 4. An exact quotient such as 3 leaves 0
    // even in the away mode.
    const struct {
        uint32_t mode;
        const char* x;
        const char* result;
    } cases[] = {
        {NUMBER_ROUND_TRUNCATE, "2.5", ".5"},       {NUMBER_ROUND_AWAY_FROM_ZERO, "2.5", "-.5"},
        {NUMBER_ROUND_HALF_DOWN, "2.5", ".5"},      {NUMBER_ROUND_HALF_UP, "2.5", "-.5"},
        {NUMBER_ROUND_HALF_EVEN, "2.5", ".5"},      {NUMBER_ROUND_HALF_EVEN, "3.5", "-.5"},
        {NUMBER_ROUND_CEILING, "2.5", "-.5"},       {NUMBER_ROUND_CEILING, "-2.5", "-.5"},
        {NUMBER_ROUND_FLOOR, "-2.5", ".5"},         {NUMBER_ROUND_HALF_DOWN, "2.6", "-.4"},
        {NUMBER_ROUND_AWAY_FROM_ZERO, "3", "0"},
    };
    const number_t one = num("1");
    for (const auto& c : cases) {
        number_set_round_mode(c.mode);
        number_t x = num(c.x);
        number_rem(&x, &one);
        number_set_round_mode(NUMBER_ROUND_HALF_UP);
        EXPECT_EQ(str(x), c.result) << c.x << " mode " << c.mode;
    }
}

TEST_F(NumberArith, PrecisionAndScale) {
    // Scale rounds first, then precision limits what is left. 123.456 at scale 2 becomes 123.46,
    // which has five digits: precision 5 accepts it and precision 4 raises. Precision without
    // scale keeps significant digits, so leading and trailing zeros do not count: 123000 fits in
    // 3, and 0.00123 in 2 becomes .0012. A negative scale rounds left of the point, 1250 to 1300.
    const struct {
        const char* value;
        int prec, scale;
        bool fits;
        const char* forced;  // nullptr: raises -5111
    } cases[] = {
        {"123.456", 5, 2, false, "123.46"},
        {"123.456", 6, 2, false, "123.46"},
        {"123.45", 5, 2, true, "123.45"},
        {"123.456", 4, 2, false, nullptr},
        {"123.456", NUMBER_PREC_SCALE_NONE, 1, false, "123.5"},
        {"123.456", NUMBER_PREC_SCALE_NONE, NUMBER_PREC_SCALE_NONE, true, "123.456"},
        {"123.456", 4, NUMBER_PREC_SCALE_NONE, false, "123.5"},
        {"123.456", 6, NUMBER_PREC_SCALE_NONE, true, "123.456"},
        {"123000", 3, NUMBER_PREC_SCALE_NONE, true, "123000"},
        {"0.00123", 2, NUMBER_PREC_SCALE_NONE, false, ".0012"},
        {"5", 0, NUMBER_PREC_SCALE_NONE, false, "0"},
        {"1250", 10, -2, false, "1300"},
        {"0", 1, 0, true, "0"},
        // The ends of int: no overflow, the same answers as any far position.
        {"12.5", 5, INT_MAX, false, nullptr},
        {"12.5", 5, INT_MIN, false, "0"},
        {"1e-130", INT_MAX, NUMBER_PREC_SCALE_NONE, true, "1E-130"},
    };
    for (const auto& c : cases) {
        number_t x = num(c.value);
        // The fit is asked for before forcing, because forcing rewrites x.
        EXPECT_EQ(number_fits_prec_scale(&x, c.prec, c.scale), c.fits) << c.value << " " << c.prec << "," << c.scale;
        const int32_t code = raised([&] { number_force_prec_scale(&x, c.prec, c.scale); });
        if (c.forced == nullptr) {
            EXPECT_EQ(code, ERROR_NUMBER_EXCEEDS_PRECISION2) << c.value;
        } else {
            EXPECT_EQ(code, 0) << c.value;
            EXPECT_EQ(str(x), c.forced) << c.value << " " << c.prec << "," << c.scale;
            const number_t original = num(c.value);
            // A value fits exactly when forcing leaves it unchanged, so the two functions must
            // agree on each row. The original is parsed again because x has been overwritten.
            EXPECT_EQ(number_cmp(&x, &original) == 0, c.fits) << c.value;
        }
    }
}

TEST_F(NumberArith, PrecisionErrorNamesTheRoundedValue) {
    number_t x = num("123.456");
    EXPECT_EQ(raised([&] { number_force_prec_scale(&x, 4, 2); }), ERROR_NUMBER_EXCEEDS_PRECISION2);
    // The message is read from the session's error stack. The assertion stops the test on an empty
    // stack, before top is dereferenced.
    const zr_err_inst_t* top = zr_err_stack_top(session_.get());
    ASSERT_NE(top, nullptr);
    EXPECT_NE(std::strstr(top->msg, "(n:123.46, p:4, s:2)"), nullptr) << top->msg;
}

TEST_F(NumberArith, SumAccumulatorFinishes) {
    // Each limb is a signed base-100 digit at a fixed exponent, and a sum may leave it outside 0
    // to 99. Conversion settles the carries: 150 units and -7 hundredths make 149.93.
    int64_t acc[NUMBER_AGG_LIMBS] = {};
    number_t x{};
    number_agg_to_number(acc, &x);
    EXPECT_EQ(hex(x), "01:80");
    acc[62] = 150;  // 150 units at exponent 0
    acc[63] = -7;   // minus 7 hundredths
    number_agg_to_number(acc, &x);
    EXPECT_EQ(str(x), "149.93");
    // Only this limb is set again, and the result -150.07 relies on limb 63 still holding -7. The
    // conversion must therefore leave the accumulator as it was.
    acc[62] = -150;
    number_agg_to_number(acc, &x);
    EXPECT_EQ(str(x), "-150.07");
    // A top limb of -1 followed by 99s is a small negative sum whose borrow runs through the whole
    // array. With three limbs it would be -10000 + 9900 + 99, which is -1.
    int64_t all_nines[NUMBER_AGG_LIMBS];
    for (auto& limb : all_nines) limb = 99;
    all_nines[0] = -1;  // the complement of one unit at the last limb
    number_agg_to_number(all_nines, &x);
    EXPECT_EQ(hex(x), "03:7f:7f:f0");
    int64_t huge[NUMBER_AGG_LIMBS] = {};
    // A limb of 100 at the top carries into a position that does not exist.
    huge[0] = 100;
    EXPECT_EQ(raised([&] { number_agg_to_number(huge, &x); }), ERROR_NUMBER_OVERFLOW);
}

}  // namespace
