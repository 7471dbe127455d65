/*
 * Square root, power and the exponential function.
 *
 * The square root is an integer square root in limbs: the digits are widened
 * with zero bytes to at least 42 (and an even exponent), so the root has at
 * least 21 exact digit bytes, and Newton's iteration runs down from an
 * overestimate to floor(sqrt(M)). The 39th digit is then exact and the
 * 38-digit rounding correct.
 *
 * Power multiplies by squaring for the integer part of the exponent and by
 * repeated square roots for its fraction (at most 160 halvings); each step
 * rounds to 38 digits, so a fractional power may be off by a unit or two in
 * the 38th digit.
 */
#include <cmath>
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "number_internal.h"
#include "number_limbs.h"

using namespace number_internal;

namespace {

constexpr int kRootDigitBytes = 42;
constexpr int kWide = 14;  // limbs of M (at most 11) with room
constexpr int kMaxFractionSteps = 160;

// A fixed-width unsigned integer, limbs most significant first.
struct wide_ {
    uint32_t l[kWide];
};

bool less_(const wide_& a, const wide_& b) {
    for (int i = 0; i < kWide; ++i)
        if (a.l[i] != b.l[i]) return a.l[i] < b.l[i];
    return false;
}

wide_ add_(const wide_& a, const wide_& b) {
    wide_ r;
    uint32_t carry = 0;
    for (int i = kWide - 1; i >= 0; --i) {
        const uint32_t v = a.l[i] + b.l[i] + carry;
        carry = v >= kLimbBase ? 1 : 0;
        r.l[i] = v - carry * kLimbBase;
    }
    return r;
}

wide_ half_(const wide_& a) {
    wide_ r;
    uint32_t rest = 0;
    for (int i = 0; i < kWide; ++i) {
        const uint64_t cur = uint64_t{rest} * kLimbBase + a.l[i];
        r.l[i] = static_cast<uint32_t>(cur / 2);
        rest = static_cast<uint32_t>(cur % 2);
    }
    return r;
}

wide_ divide_(const wide_& m, const wide_& g) {
    int first = 0;
    while (g.l[first] == 0) ++first;
    uint32_t u[kWide + 1];
    u[0] = 0;
    std::memcpy(u + 1, m.l, sizeof m.l);
    uint32_t q[kWide + 1];
    const int nv = kWide - first;
    divide_limbs(u, kWide + 1, g.l + first, nv, q);
    wide_ r = {};
    const int nq = kWide + 1 - nv;
    std::memcpy(r.l + kWide - nq, q, sizeof(uint32_t) * static_cast<size_t>(nq));
    return r;
}

// floor(sqrt(m)), m non-zero.
wide_ isqrt_(const wide_& m) {
    int first = 0;
    while (m.l[first] == 0) ++first;
    // An overestimate from the leading limbs: m is close to top * B^k.
    long double top = 0;
    int k = kWide - first;
    for (int i = first; i < kWide && i < first + 3; ++i, --k) top = top * kLimbBase + m.l[i];
    if (k % 2 != 0) {
        top *= kLimbBase;
        --k;
    }
    const long double estimate = std::sqrt(top) * (1 + 1e-12L) + 1;
    wide_ g = {};
    // estimate < B^2: two limbs, then k / 2 zero limbs.
    const int at = kWide - 1 - k / 2;
    g.l[at] = static_cast<uint32_t>(std::fmod(estimate, static_cast<long double>(kLimbBase)));
    g.l[at - 1] = static_cast<uint32_t>(estimate / kLimbBase);
    for (;;) {
        const wide_ next = half_(add_(g, divide_(m, g)));
        if (!less_(next, g)) return g;
        g = next;
    }
}

// x = x * y, or its reciprocal, for the power's loops.
bool has_fraction_(const number_t* y) {
    number_t t;
    number_copy(&t, y);
    number_round_at_withmode(&t, 0, NUMBER_ROUND_TRUNCATE);
    return number_cmp(&t, y) != 0;
}

// The square root, with 20 digit bytes kept when norounding.
void sqrt_(number_t* x, bool norounding) {
    ZR_ASSERT(number_is_valid_ptr(x));
    if (is_null(x) || is_zero(x)) return;
    if (is_negative(x)) raise("number_sqrt", ERROR_NUMBER_INVALID_ARGUMENT);
    if (number_cmp(x, &NUMBER_ONE) == 0) return;
    unpacked a;
    unpack(x, &a);
    const int bottom = a.e - a.n + 1;
    int shift = kRootDigitBytes - a.n;
    if (((bottom - shift) & 1) != 0) ++shift;
    uint8_t digits[kRootDigitBytes + 4] = {};
    std::memcpy(digits, a.d, static_cast<size_t>(a.n));
    wide_ m = {};
    uint32_t limbs[kWide];
    const int nm = integer_to_limbs(digits, a.n + shift, limbs);
    std::memcpy(m.l + kWide - nm, limbs, sizeof(uint32_t) * static_cast<size_t>(nm));
    const wide_ root = isqrt_(m);

    uint8_t root_digits[kWide * kDigitsPerLimb];
    limbs_to_digits(root.l, kWide, root_digits);
    int first = 0;
    while (root_digits[first] == 0) ++first;
    const int total = kWide * kDigitsPerLimb;
    unpacked r;
    r.neg = false;
    r.e = (bottom - shift) / 2 + (total - 1 - first);
    r.n = total - first < kMaxDigitBytes + 1 ? total - first : kMaxDigitBytes + 1;
    std::memcpy(r.d, root_digits + first, static_cast<size_t>(r.n));
    pack(x, &r, norounding, "number_sqrt");
}

}  // namespace

extern "C" {

void number_sqrt(number_t* x) { sqrt_(x, false); }

void number_pow(number_t* x, const number_t* y) {
    if (null_operand(x, y)) return;
    if (is_zero(y)) {
        number_copy(x, &NUMBER_ONE);
        return;
    }
    if (number_cmp(x, &NUMBER_ONE) == 0) return;
    const bool y_neg = is_negative(y);
    if (is_zero(x)) {
        if (y_neg) raise("number_pow", ERROR_NUMBER_INVALID_ARGUMENT);
        return;
    }
    if (is_negative(x) && has_fraction_(y)) raise("number_pow", ERROR_NUMBER_INVALID_ARGUMENT);

    number_t magnitude;
    number_copy(&magnitude, y);
    number_abs(&magnitude);
    number_t whole;
    number_copy(&whole, &magnitude);
    number_round_at_withmode(&whole, 0, NUMBER_ROUND_TRUNCATE);
    number_t fraction;
    number_copy(&fraction, &magnitude);
    number_sub(&fraction, &whole);

    number_t result;
    number_copy(&result, &NUMBER_ONE);
    if (!is_zero(&whole)) {
        // The integer part as base-2^32 words, most significant first.
        uint32_t words[16] = {};
        const int e = exponent_of(&whole);
        const int n = digit_bytes(&whole);
        for (int i = 0; i <= e; ++i) {
            uint64_t carry = static_cast<uint64_t>(i < n ? digit_at(&whole, i) : 0);
            for (int w = 15; w >= 0; --w) {
                const uint64_t v = uint64_t{words[w]} * 100 + carry;
                words[w] = static_cast<uint32_t>(v);
                carry = v >> 32;
            }
        }
        bool started = false;
        for (int w = 0; w < 16; ++w) {
            for (int bit = 31; bit >= 0; --bit) {
                const bool set = (words[w] >> bit & 1) != 0;
                if (started) number_mul_internal(&result, &result, 1);
                if (set) {
                    number_mul_internal(&result, x, 1);
                    started = true;
                }
            }
        }
    }
    number_t root;
    number_copy(&root, x);
    // Products and roots keep 20 digit bytes until the end: rounding each of
    // hundreds of steps to 38 digits would cost many units of the last digit.
    for (int step = 0; step < kMaxFractionSteps && !is_zero(&fraction); ++step) {
        number_add(&fraction, &fraction);
        sqrt_(&root, true);
        if (number_cmp(&fraction, &NUMBER_ONE) >= 0) {
            number_mul_internal(&result, &root, 1);
            number_sub(&fraction, &NUMBER_ONE);
        }
    }
    round_to_38(&result, number_get_round_mode());
    if (y_neg) {
        number_t one;
        number_copy(&one, &NUMBER_ONE);
        number_div(&one, &result);
        number_copy(&result, &one);
    }
    number_copy(x, &result);
}

void number_exp(number_t* x) {
    number_t result;
    number_copy(&result, &NUMBER_E);
    number_pow(&result, x);
    number_copy(x, &result);
}

void number_sqrt_hw128(void) { raise("number_sqrt_hw128", ERROR_NOT_IMPLEMENTED); }
void number_pow_hw128(void) { raise("number_pow_hw128", ERROR_NOT_IMPLEMENTED); }

}  // extern "C"
