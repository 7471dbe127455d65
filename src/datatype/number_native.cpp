/*
 * NUMBER and the native types: exact integer conversions both ways, the
 * floating types through their printed text one way and by accumulating the
 * leading digit bytes the other, and the range check that guards every
 * conversion out of NUMBER.
 *
 * Integers are accumulated as unsigned magnitudes, so each width's minimum
 * (INT8_MIN .. INT64_MIN) converts without overflow. The limits are built
 * once, under the language's thread-safe static initialisation.
 */
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_text.h"
#include "number_internal.h"

using namespace number_internal;

namespace {

// Peels base-100 digits off the low end, then reverses them, since a NUMBER stores the highest
// first. Ten bytes suffice because the largest uint64_t has 20 decimal digits.
void from_magnitude_(number_t* x, bool neg, uint64_t mag) {
    if (mag == 0) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    uint8_t rev[10];
    int n = 0;
    for (; mag != 0; mag /= 100) rev[n++] = static_cast<uint8_t>(mag % 100);
    uint8_t d[10];
    for (int i = 0; i < n; ++i) d[i] = rev[n - 1 - i];
    // Trailing zero bytes are dropped while the exponent stays n - 1. For 1234500 the digits are
    // 1, 23, 45, 0, so three are kept with exponent 3. The loop ends because d[0] is never zero
    // here.
    int kept = n;
    while (d[kept - 1] == 0) --kept;
    write_normal(x, neg, n - 1, d, kept);
}

template <class T>
void from_integer_(number_t* x, T v) {
    ZR_ASSERT(number_is_nonnull_ptr(x));
    if constexpr (std::is_signed_v<T>) {
        const bool neg = v < 0;
        // Negating after the cast to unsigned avoids signed overflow: INT8_MIN becomes 2^64 - 128,
        // and subtracting that from 0 wraps to 128.
        const uint64_t mag = neg ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
        from_magnitude_(x, neg, mag);
    } else {
        from_magnitude_(x, false, static_cast<uint64_t>(v));
    }
}

// The range of each native type, indexed by its NUMBER_TYPE_ value. min and max have no slot for
// long double, so its fits_all flag must stay true; in_range_ then returns before indexing them.
struct limits_ {
    number_t min[NUMBER_TYPE_DOUBLE + 1];
    number_t max[NUMBER_TYPE_DOUBLE + 1];
    bool fits_all[NUMBER_TYPE_LONG_DOUBLE + 1];
};

template <class T>
void integer_limits_(limits_* l, int type) {
    from_integer_(&l->min[type], std::numeric_limits<T>::min());
    from_integer_(&l->max[type], std::numeric_limits<T>::max());
    l->fits_all[type] = false;
}

// Whether NUMBER_MIN and NUMBER_MAX, written as text and read back, lie
// strictly inside the type's finite range.
template <class F>
bool number_range_fits_(F finite_max) {
    char text[256];
    number_to_str_ctx(nullptr, &NUMBER_MAX, sizeof text, text, "N");
    const long double top = std::strtold(text, nullptr);
    return top < static_cast<long double>(finite_max);
}

// Runs inside the initialisation of the static in limits_get_, so nothing called from here may
// reach in_range_: re-entering that initialisation is undefined behaviour.
limits_ build_limits_() {
    limits_ l{};
    integer_limits_<int8_t>(&l, NUMBER_TYPE_INT8);
    integer_limits_<uint8_t>(&l, NUMBER_TYPE_UINT8);
    integer_limits_<int16_t>(&l, NUMBER_TYPE_INT16);
    integer_limits_<uint16_t>(&l, NUMBER_TYPE_UINT16);
    integer_limits_<int32_t>(&l, NUMBER_TYPE_INT32);
    integer_limits_<uint32_t>(&l, NUMBER_TYPE_UINT32);
    integer_limits_<int64_t>(&l, NUMBER_TYPE_INT64);
    integer_limits_<uint64_t>(&l, NUMBER_TYPE_UINT64);
    // NUMBER's range is symmetric, so its top decides for both signs.
    l.fits_all[NUMBER_TYPE_FLOAT] = number_range_fits_(FLT_MAX);
    l.fits_all[NUMBER_TYPE_DOUBLE] = number_range_fits_(DBL_MAX);
    l.fits_all[NUMBER_TYPE_LONG_DOUBLE] = true;
    // The stored float limits are rounded as number_from_float rounds every value: FLT_MAX becomes
    // 3.40282347e38, slightly above the exact maximum but still nearest to FLT_MAX when converted
    // back.
    if (!l.fits_all[NUMBER_TYPE_FLOAT]) {
        number_from_float(&l.min[NUMBER_TYPE_FLOAT], -FLT_MAX);
        number_from_float(&l.max[NUMBER_TYPE_FLOAT], FLT_MAX);
    }
    if (!l.fits_all[NUMBER_TYPE_DOUBLE]) {
        number_from_double(&l.min[NUMBER_TYPE_DOUBLE], -DBL_MAX);
        number_from_double(&l.max[NUMBER_TYPE_DOUBLE], DBL_MAX);
    }
    return l;
}

const limits_& limits_get_() {
    static const limits_ limits = build_limits_();
    return limits;
}

// Both limits are inclusive, and the comparison sees the fraction before any conversion drops it:
// 127.5 is out of range for int8_t, and -0.5 for the unsigned types.
bool in_range_(const number_t* x, int type) {
    if (x->len == 1) return true;
    const limits_& l = limits_get_();
    if (l.fits_all[type]) return true;
    return number_cmp(&l.min[type], x) <= 0 && number_cmp(x, &l.max[type]) <= 0;
}

template <class T>
void to_integer_(const number_t* x, T* out, int type, const char* fn) {
    ZR_ASSERT(number_is_valid_ptr(x) && x->len >= 1 && out != nullptr);
    if (!in_range_(x, type)) raise(fn, ERROR_NUMBER_CONVERSION_FAILED);
    if (x->len == 1) {
        *out = 0;
        return;
    }
    const int e = exponent_of(x);
    const int n = digit_bytes(x);
    uint64_t mag = 0;
    // Only digit bytes down to exponent 0 are read, so a fraction is truncated towards zero and a
    // value below one gives 0. Stripped trailing zeros are put back: 1500 is stored as the single
    // byte 15 with exponent 1 and becomes 15 * 100 + 0. The range check above keeps mag within 64
    // bits.
    for (int i = 0; i <= e; ++i) mag = mag * 100 + static_cast<uint64_t>(i < n ? digit_at(x, i) : 0);
    *out = static_cast<T>(is_negative(x) ? 0 - mag : mag);
}

// Parses the text, then keeps round_digits significant digits; 0 means no further rounding. p is
// the decimal exponent of the first digit, so nine digits of a value with p = -1 end at position
// -9.
void from_text_of_(number_t* x, const char* text, int round_digits, uint32_t mode) {
    number_from_str_ctx(nullptr, x, 0, text);
    if (round_digits == 0 || x->len <= 1) return;
    const int p = decimal_exponent(exponent_of(x), digit_at(x, 0));
    number_round_at_withmode(x, p - (round_digits - 1), mode);
}

template <class F>
F to_floating_(const number_t* x, int type, int max_bytes, const char* fn) {
    ZR_ASSERT(number_is_valid_ptr(x) && x->len >= 1);
    if (x->len == 1) return 0;
    if (!in_range_(x, type)) raise(fn, ERROR_NUMBER_CONVERSION_FAILED);
    using Acc = std::conditional_t<std::is_same_v<F, long double>, long double, double>;
    // Bytes beyond max_bytes are ignored, not rounded in.
    const int n = digit_bytes(x) < max_bytes ? digit_bytes(x) : max_bytes;
    Acc acc = 0;
    for (int i = 0; i < n; ++i) acc = acc * 100 + digit_at(x, i);
    // The digits read form an integer to be scaled by 100^power. For 1234.5 the bytes 12, 34, 50
    // give 123450 with power 1 + 1 - 3 = -1, hence 123450 / 100. Dividing by a positive power
    // avoids multiplying by 0.01, which binary floating point cannot hold exactly.
    int power = exponent_of(x) + 1 - n;
    Acc scale = 1;
    for (int i = power < 0 ? -power : power; i > 0; --i) scale *= 100;
    acc = power < 0 ? acc / scale : acc * scale;
    return static_cast<F>(is_negative(x) ? -acc : acc);
}

}  // namespace

extern "C" {

void number_from_int8(number_t* x, int8_t v) { from_integer_(x, v); }
void number_from_int16(number_t* x, int16_t v) { from_integer_(x, v); }
void number_from_int32(number_t* x, int32_t v) { from_integer_(x, v); }
void number_from_int64(number_t* x, int64_t v) { from_integer_(x, v); }
void number_from_uint8(number_t* x, uint8_t v) { from_integer_(x, v); }
void number_from_uint16(number_t* x, uint16_t v) { from_integer_(x, v); }
void number_from_uint32(number_t* x, uint32_t v) { from_integer_(x, v); }
void number_from_uint64(number_t* x, uint64_t v) { from_integer_(x, v); }

// The printed text has ten significant digits and the last is already rounded, so a tie goes down.
// 0.1f is about 0.10000000149, prints as 1.000000015e-01 and ends as 0.100000001.
void number_from_float(number_t* x, float f) {
    if (!std::isfinite(f)) raise("number_from_float", ERROR_NUMBER_CONVERSION_FAILED);
    char text[64];
    std::snprintf(text, sizeof text, "%1.9le", static_cast<double>(f));
    from_text_of_(x, text, 9, NUMBER_ROUND_HALF_DOWN);
}

// Prints 18 significant digits and keeps 16, which removes binary noise: 0.1 prints as
// 1.00000000000000006e-01 and ends as 0.1. A finite double too large for NUMBER raises
// ERROR_NUMBER_OVERFLOW in the parser, and one too small becomes zero.
void number_from_double(number_t* x, double d) {
    if (!std::isfinite(d)) raise("number_from_double", ERROR_NUMBER_CONVERSION_FAILED);
    char text[64];
    std::snprintf(text, sizeof text, "%1.17le", d);
    from_text_of_(x, text, 16, NUMBER_ROUND_HALF_UP);
}

void number_from_long_double(number_t* x, long double ld) {
    if (!std::isfinite(ld)) raise("number_from_long_double", ERROR_NUMBER_CONVERSION_FAILED);
    char text[64];
    // At 32 significant digits the text stays under the parser's limit of 38, so no digit is cut.
    // The format may yield plain or exponent notation, and the parser reads both.
    std::snprintf(text, sizeof text, "%1.32LG", ld);
    from_text_of_(x, text, 0, NUMBER_ROUND_TRUNCATE);
}

// Answers without raising. The type assertion matters because type indexes the limit arrays
// directly.
bool number_range_check(const number_t* x, int type) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(type >= NUMBER_TYPE_INT8 && type <= NUMBER_TYPE_LONG_DOUBLE);
    return in_range_(x, type);
}

// The type tag selects the limits while the template type comes from out, so the two must agree in
// each of these wrappers; otherwise the final cast could cut a value that passed the check.
void number_to_int8(const number_t* x, int8_t* out) { to_integer_(x, out, NUMBER_TYPE_INT8, "number_to_int8"); }
void number_to_int16(const number_t* x, int16_t* out) { to_integer_(x, out, NUMBER_TYPE_INT16, "number_to_int16"); }
void number_to_int32(const number_t* x, int32_t* out) { to_integer_(x, out, NUMBER_TYPE_INT32, "number_to_int32"); }
void number_to_int64(const number_t* x, int64_t* out) { to_integer_(x, out, NUMBER_TYPE_INT64, "number_to_int64"); }
void number_to_uint8(const number_t* x, uint8_t* out) { to_integer_(x, out, NUMBER_TYPE_UINT8, "number_to_uint8"); }
void number_to_uint16(const number_t* x, uint16_t* out) {
    to_integer_(x, out, NUMBER_TYPE_UINT16, "number_to_uint16");
}
void number_to_uint32(const number_t* x, uint32_t* out) {
    to_integer_(x, out, NUMBER_TYPE_UINT32, "number_to_uint32");
}
void number_to_uint64(const number_t* x, uint64_t* out) {
    to_integer_(x, out, NUMBER_TYPE_UINT64, "number_to_uint64");
}

// Five digit bytes carry nine or ten significant digits, enough for the nine that
// number_from_float keeps.
void number_to_float(const number_t* x, float* out) {
    *out = to_floating_<float>(x, NUMBER_TYPE_FLOAT, 5, "number_to_float");
}
// Nine bytes carry 17 or 18 significant digits, covering the 16 that number_from_double keeps.
void number_to_double(const number_t* x, double* out) {
    *out = to_floating_<double>(x, NUMBER_TYPE_DOUBLE, 9, "number_to_double");
}
void number_to_long_double(const number_t* x, long double* out) {
    *out = to_floating_<long double>(x, NUMBER_TYPE_LONG_DOUBLE, 18, "number_to_long_double");
}

}  // extern "C"
