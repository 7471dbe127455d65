/*
 * NUMBER(prec, scale): fitting a value to a declared precision and scale, and
 * the check that asks whether fitting would change it. Also the finishing
 * step of the fixed-point sum accumulator.
 */
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "datatype/number_text.h"
#include "number_internal.h"

using namespace number_internal;

namespace {

// Decimal digits left of the decimal point (p + 1; zero or negative for a
// value below one). x is non-zero. 64 bits, so that any int precision or
// scale can be added or taken away.
int64_t integer_digits_(const number_t* x) { return decimal_exponent(exponent_of(x), digit_at(x, 0)) + 1; }

void round_at_(number_t* x, int64_t pos, uint32_t mode) { number_round_at_withmode(x, round_position(pos), mode); }

bool unchanged_by_rounding_at_(const number_t* x, int64_t pos) {
    number_t t;
    number_copy(&t, x);
    round_at_(&t, pos, NUMBER_ROUND_TRUNCATE);
    return number_cmp(&t, x) == 0;
}

}  // namespace

extern "C" {

bool number_fits_prec_scale(const number_t* x, int prec, int scale) {
    ZR_ASSERT(number_is_valid_ptr(x));
    if (x->len <= 1) return true;
    const bool has_prec = prec != NUMBER_PREC_SCALE_NONE;
    const bool has_scale = scale != NUMBER_PREC_SCALE_NONE;
    if (has_scale) {
        if (has_prec && integer_digits_(x) + scale > prec) return false;
        return unchanged_by_rounding_at_(x, -int64_t{scale});
    }
    if (!has_prec) return true;
    if (prec < 1) return false;
    return unchanged_by_rounding_at_(x, integer_digits_(x) - prec);
}

void number_force_prec_scale(number_t* x, int prec, int scale) {
    ZR_ASSERT(number_is_valid_ptr(x));
    const bool has_prec = prec != NUMBER_PREC_SCALE_NONE;
    const bool has_scale = scale != NUMBER_PREC_SCALE_NONE;
    if (has_scale) round_at_(x, -int64_t{scale}, NUMBER_ROUND_HALF_UP);
    if (!has_prec || x->len <= 1) return;
    if (has_scale) {
        if (integer_digits_(x) + scale > prec) {
            char text[512];
            number_to_str_ctx(nullptr, x, sizeof text, text, nullptr);
            gw_throw_err(__FILE__, __LINE__, "number_force_prec_scale", nullptr, 0,
                         ERROR_NUMBER_EXCEEDS_PRECISION2, text, prec, scale);
        }
        return;
    }
    if (prec < 1) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    round_at_(x, integer_digits_(x) - prec, NUMBER_ROUND_HALF_UP);
}

void number_agg_to_number(const int64_t* acc, number_t* x) {
    ZR_ASSERT(acc != nullptr && x != nullptr);
    // Carries from the last limb towards the first, each limb brought into
    // 0..99 by floor division.
    int8_t limbs[NUMBER_AGG_LIMBS];
    int64_t carry = 0;
    for (int i = NUMBER_AGG_LIMBS - 1; i >= 0; --i) {
        const __int128 v = static_cast<__int128>(acc[i]) + carry;
        __int128 q = v / 100;
        __int128 r = v % 100;
        if (r < 0) {
            r += 100;
            --q;
        }
        limbs[i] = static_cast<int8_t>(r);
        if (q > INT64_MAX || q < INT64_MIN) raise("number_agg_to_number", ERROR_NUMBER_OVERFLOW);
        carry = static_cast<int64_t>(q);
    }
    if (carry != 0 && carry != -1) raise("number_agg_to_number", ERROR_NUMBER_OVERFLOW);
    unpacked u;
    if (carry == 0) {
        int first = 0;
        while (first < NUMBER_AGG_LIMBS && limbs[first] == 0) ++first;
        if (first == NUMBER_AGG_LIMBS) {
            number_copy(x, &NUMBER_ZERO);
            return;
        }
        u.neg = false;
        u.e = kExpMax - first;
        u.n = 0;
        for (int i = first; i < NUMBER_AGG_LIMBS && u.n < kMaxDigitBytes; ++i) u.d[u.n++] = static_cast<uint8_t>(limbs[i]);
    } else {
        // A negative sum as a 100's complement: its magnitude is the
        // complement of every limb, plus one unit at the last.
        uint8_t mag[NUMBER_AGG_LIMBS];
        int borrow = 1;
        for (int i = NUMBER_AGG_LIMBS - 1; i >= 0; --i) {
            int v = 99 - limbs[i] + borrow;
            borrow = v >= 100 ? 1 : 0;
            mag[i] = static_cast<uint8_t>(v - 100 * borrow);
        }
        int first = 0;
        while (first < NUMBER_AGG_LIMBS && mag[first] == 0) ++first;
        u.neg = true;
        u.e = kExpMax - first;
        u.n = 0;
        for (int i = first; i < NUMBER_AGG_LIMBS && u.n < kMaxDigitBytes; ++i) u.d[u.n++] = mag[i];
    }
    pack(x, &u, true, "number_agg_to_number");
}

}  // extern "C"
