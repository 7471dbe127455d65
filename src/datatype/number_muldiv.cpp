/*
 * NUMBER multiplication and division over base-10^8 limbs.
 *
 * An operand with n digit bytes is read as the fraction 0.d0d1... times
 * 100^(e + 1). The product of two fractions has La + Lb limbs, the quotient
 * eight (the dividend is widened to the divisor's limb count plus seven), of
 * which at least 27 digit bytes are significant: more than the 20 kept, so
 * the 39th digit that the rounding reads is exact.
 */
#include "common/zr_assert.h"
#include "common/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "number_internal.h"
#include "number_limbs.h"

using namespace number_internal;

namespace {

constexpr int kQuotientLimbs = 8;

// NULL operands give NULL; returns whether x already holds the result.
bool null_result_(number_t* x, const number_t* y) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(number_is_valid_ptr(y));
    if (is_null(x) || is_null(y)) {
        x->len = 0;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

void number_mul_internal(number_t* x, const number_t* y, int norounding) {
    if (null_result_(x, y)) return;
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
    uint32_t p[10] = {};
    for (int i = na - 1; i >= 0; --i) {
        uint64_t carry = 0;
        for (int j = nb - 1; j >= 0; --j) {
            const uint64_t t = uint64_t{p[i + j + 1]} + uint64_t{la[i]} * lb[j] + carry;
            p[i + j + 1] = static_cast<uint32_t>(t % kLimbBase);
            carry = t / kLimbBase;
        }
        p[i] = static_cast<uint32_t>(carry);
    }
    unpacked r;
    r.neg = a.neg != b.neg;
    r.e = a.e + b.e + 1;
    r.n = (na + nb) * kDigitsPerLimb;
    limbs_to_digits(p, na + nb, r.d);
    pack(x, &r, norounding != 0, "number_mul_internal");
}

void number_div_internal(number_t* x, const number_t* y, int norounding) {
    if (null_result_(x, y)) return;
    if (is_zero(y)) raise("number_div_internal", ERROR_NUMBER_DIVIDE_BY_ZERO);
    if (is_zero(x)) return;
    unpacked a, b;
    unpack(x, &a);
    unpack(y, &b);
    uint32_t v[5];
    const int nv = digits_to_limbs(b.d, b.n, v);
    // u: a leading zero limb, the dividend, zero limbs up to nv + 7.
    uint32_t u[1 + 5 + kQuotientLimbs] = {};
    digits_to_limbs(a.d, a.n, u + 1);
    const int nu = 1 + nv + kQuotientLimbs - 1;
    uint32_t q[kQuotientLimbs];
    divide_limbs(u, nu, v, nv, q);
    unpacked r;
    r.neg = a.neg != b.neg;
    r.e = a.e - b.e + 3;
    r.n = kQuotientLimbs * kDigitsPerLimb;
    limbs_to_digits(q, kQuotientLimbs, r.d);
    pack(x, &r, norounding != 0, "number_div_internal");
}

void number_mul(number_t* x, const number_t* y) { number_mul_internal(x, y, 0); }
void number_div(number_t* x, const number_t* y) { number_div_internal(x, y, 0); }

void number_sqr(number_t* x) {
    const number_t y = *x;
    number_mul(x, &y);
}

}  // extern "C"
