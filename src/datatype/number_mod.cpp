/*
 * MOD and REMAINDER, computed exactly: both operands are scaled to integers
 * at the lower of their last digits' exponents and divided once in limbs, so
 * the remainder comes from the division itself and not from x - q * y with a
 * rounded product. An integer quotient of more than 38 digits cannot be a
 * NUMBER and raises ERROR_NUMBER_OVERFLOW.
 */
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "number_internal.h"
#include "number_limbs.h"

using namespace number_internal;

namespace {

// Digit bytes from exponent 62 down to the lowest one of -65 - 19.
constexpr int kMaxIntegerDigits = 62 + 65 + kMaxDigitBytes;
constexpr int kMaxIntegerLimbs = kMaxIntegerDigits / kDigitsPerLimb + 2;

// v's digits as an integer at exponent `bottom`: the digits, then zeros.
int scaled_limbs_(const unpacked& v, int bottom, uint32_t* limbs) {
    uint8_t digits[kMaxIntegerDigits + 1] = {};
    const int count = v.e - bottom + 1;
    std::memcpy(digits, v.d, static_cast<size_t>(v.n));
    return integer_to_limbs(digits, count, limbs);
}

int decimal_digits_(const uint32_t* limbs, int n) {
    int i = 0;
    while (i < n && limbs[i] == 0) ++i;
    if (i == n) return 0;
    int digits = (n - 1 - i) * 8;
    for (uint32_t top = limbs[i]; top != 0; top /= 10) ++digits;
    return digits;
}

// Compares 2r with t (both n limbs).
int cmp_twice_(const uint32_t* r, const uint32_t* t, int n) {
    uint32_t twice[kMaxIntegerLimbs + 1];
    uint32_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t v = r[i] * 2 + carry;
        carry = v >= kLimbBase ? 1 : 0;
        twice[i] = v - carry * kLimbBase;
    }
    if (carry != 0) return 1;
    for (int i = 0; i < n; ++i)
        if (twice[i] != t[i]) return twice[i] < t[i] ? -1 : 1;
    return 0;
}

// r = t - r (t > r, both n limbs).
void complement_(uint32_t* r, const uint32_t* t, int n) {
    int64_t borrow = 0;
    for (int i = n - 1; i >= 0; --i) {
        int64_t v = int64_t{t[i]} - r[i] - borrow;
        borrow = v < 0 ? 1 : 0;
        r[i] = static_cast<uint32_t>(v + borrow * kLimbBase);
    }
}

void mod_or_rem_(number_t* x, const number_t* y, bool is_rem, const char* fn) {
    if (null_operand(x, y)) return;
    if (is_zero(y)) {
        if (is_rem) raise(fn, ERROR_NUMBER_DIVIDE_BY_ZERO);
        return;
    }
    if (is_zero(x)) return;
    unpacked a, b;
    unpack(x, &a);
    unpack(y, &b);
    const int bottom_a = a.e - a.n + 1;
    const int bottom_b = b.e - b.n + 1;
    const int bottom = bottom_a < bottom_b ? bottom_a : bottom_b;

    uint32_t t[kMaxIntegerLimbs];
    const int nt = scaled_limbs_(b, bottom, t);
    uint32_t u[kMaxIntegerLimbs + 1] = {};
    uint32_t xl[kMaxIntegerLimbs];
    int nx = scaled_limbs_(a, bottom, xl);
    // Widen x to at least t's limb count so that the remainder lines up.
    const int nu = 1 + (nx > nt ? nx : nt);
    std::memcpy(u + nu - nx, xl, sizeof(uint32_t) * static_cast<size_t>(nx));
    uint32_t q[kMaxIntegerLimbs + 1];
    const int nq = nu - nt;
    divide_limbs(u, nu, t, nt, q);
    if (decimal_digits_(q, nq) > kMaxDigits) raise(fn, ERROR_NUMBER_OVERFLOW);
    uint32_t* r = u + nu - nt;

    bool neg = a.neg;
    bool rest = false;
    for (int i = 0; i < nt; ++i) rest = rest || r[i] != 0;
    if (is_rem && rest) {
        // The quotient's dropped fraction r / t, against one half, as the
        // first dropped digit and the rest that rounding reads.
        const int half = cmp_twice_(r, t, nt);
        const int first_dropped = half > 0 ? 9 : (half == 0 ? 5 : 0);
        if (rounds_away(number_get_round_mode(), a.neg, first_dropped, half != 0, static_cast<int>(q[nq - 1] % 10))) {
            complement_(r, t, nt);
            neg = !neg;
        }
    }
    // The remainder's significant digits (pack keeps 20 bytes of them).
    uint8_t digits[kMaxIntegerLimbs * kDigitsPerLimb];
    const int total = nt * kDigitsPerLimb;
    limbs_to_digits(r, nt, digits);
    int first = 0;
    while (first < total && digits[first] == 0) ++first;
    if (first == total) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    unpacked res;
    res.neg = neg;
    res.e = bottom + total - 1 - first;
    const int room = static_cast<int>(sizeof res.d);
    res.n = total - first < room ? total - first : room;
    std::memcpy(res.d, digits + first, static_cast<size_t>(res.n));
    pack(x, &res, false, fn);
}

}  // namespace

extern "C" {

void number_mod(number_t* x, const number_t* y) { mod_or_rem_(x, y, false, "number_mod"); }
void number_rem(number_t* x, const number_t* y) { mod_or_rem_(x, y, true, "number_rem"); }

}  // extern "C"
