/*
 * NUMBER multiplication and division over base-10^8 limbs.
 *
 * An operand with n digit bytes is read as the fraction 0.d0d1... times
 * 100^(e + 1). The product of two fractions has La + Lb limbs. The
 * quotient of two fractions lies between 1/100 and 100, so its first limb
 * holds at most one significant digit byte, or is zero and the next holds
 * four: six quotient limbs (the dividend widened to the divisor's limb count
 * plus five) give at least the 20 digit bytes kept, and the 39th digit that
 * the rounding reads is exact (the quotient is truncated, never rounded).
 * Every product limb, and a non-zero digit after the quotient's when the
 * division leaves a remainder, go to the rounding: ceiling, floor, half down
 * and half even must know whether anything non-zero follows the 38th digit.
 */
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "number_internal.h"
#include "number_limbs.h"

using namespace number_internal;

namespace {

constexpr int kQuotientLimbs = 6;

// r's digits from the limbs' first non-zero one on (count <= 10, so they fit
// r with room for one more); `e` is the base-100 exponent of the first digit
// of limbs[0].
void limbs_to_unpacked_(const uint32_t* limbs, int count, int e, bool neg, unpacked* r) {
    int first = 0;
    while (first < count - 1 && limbs[first] == 0) ++first;
    r->neg = neg;
    r->e = e - first * kDigitsPerLimb;
    r->n = (count - first) * kDigitsPerLimb;
    limbs_to_digits(limbs + first, count - first, r->d);
}

}  // namespace

extern "C" {

void number_mul_internal(number_t* x, const number_t* y, int norounding) {
    if (null_operand(x, y)) return;
    if (is_zero(x) || is_zero(y)) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    unpacked a, b;
    unpack(x, &a);
    unpack(y, &b);
    uint32_t la[5], lb[5];
    const int na = digits_to_limbs(a.d, a.n, la);
    const int nb = digits_to_limbs(b.d, b.n, lb);
    // Column sums first (at most five products below 10^16 each fit 64
    // bits), then one carry pass.
    uint64_t columns[10] = {};
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) columns[i + j + 1] += uint64_t{la[i]} * lb[j];
    uint32_t p[10];
    uint64_t carry = 0;
    for (int k = na + nb - 1; k >= 0; --k) {
        const uint64_t t = columns[k] + carry;
        p[k] = static_cast<uint32_t>(t % kLimbBase);
        carry = t / kLimbBase;
    }
    unpacked r;
    limbs_to_unpacked_(p, na + nb, a.e + b.e + 1, a.neg != b.neg, &r);
    pack(x, &r, norounding != 0, "number_mul_internal");
}

void number_div_internal(number_t* x, const number_t* y, int norounding) {
    if (null_operand(x, y)) return;
    if (is_zero(y)) raise("number_div_internal", ERROR_NUMBER_DIVIDE_BY_ZERO);
    if (is_zero(x)) return;
    unpacked a, b;
    unpack(x, &a);
    unpack(y, &b);
    uint32_t v[5];
    const int nv = digits_to_limbs(b.d, b.n, v);
    // u: a leading zero limb, the dividend, zero limbs up to nv + 5.
    uint32_t u[1 + 5 + kQuotientLimbs] = {};
    digits_to_limbs(a.d, a.n, u + 1);
    const int nu = 1 + nv + kQuotientLimbs - 1;
    uint32_t q[kQuotientLimbs];
    divide_limbs(u, nu, v, nv, q);
    unpacked r;
    limbs_to_unpacked_(q, kQuotientLimbs, a.e - b.e + 3, a.neg != b.neg, &r);
    for (int i = 0; i < nu; ++i) {
        if (u[i] != 0) {
            r.d[r.n++] = 1;  // stands for the remainder's fraction
            break;
        }
    }
    pack(x, &r, norounding != 0, "number_div_internal");
}

void number_mul(number_t* x, const number_t* y) { number_mul_internal(x, y, 0); }
void number_div(number_t* x, const number_t* y) { number_div_internal(x, y, 0); }

void number_sqr(number_t* x) {
    const number_t y = *x;
    number_mul(x, &y);
}

}  // extern "C"
