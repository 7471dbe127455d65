/*
 * Shared helpers of the NUMBER units: the unpacked form every operation works
 * on (sign, base-100 exponent, plain digits 0..99), packing back into the
 * normal form, and the raise.
 */
#pragma once

#include <cstdint>

#include "common/err/gw_raise.h"
#include "datatype/number.h"

namespace number_internal {

constexpr int kExpMin = -65;
constexpr int kExpMax = 62;
constexpr int kMaxDigitBytes = 20;
constexpr int kMaxDigits = 38;
constexpr uint8_t kZeroByte = 0x80;

// A value taken apart: magnitude digits d[0..n-1] (0..99) at base-100
// exponent e. Room for the widest intermediate (a product of two 20-byte
// values, a quotient of 32 bytes).
struct unpacked {
    bool neg;
    int e;
    int n;
    uint8_t d[48];
};

inline bool is_null(const number_t* x) { return x->len == 0; }
inline bool is_zero(const number_t* x) { return x->len == 1; }
inline bool is_negative(const number_t* x) { return (x->exp & 0x80) == 0; }
inline int exponent_of(const number_t* x) {
    return is_negative(x) ? 62 - (x->exp & 0x7F) : (x->exp & 0x7F) - 65;
}
// Digit bytes that L counts (the terminator of a negative value excluded).
inline int digit_bytes(const number_t* x) { return x->len - 1 - (is_negative(x) ? 1 : 0); }
inline int digit_at(const number_t* x, int i) {
    return is_negative(x) ? kZeroByte - x->coef[i] : x->coef[i] - kZeroByte;
}
inline uint8_t exp_byte(bool neg, int e) {
    return neg ? static_cast<uint8_t>(62 - e) : static_cast<uint8_t>(e + 193);
}
inline uint8_t digit_byte(bool neg, int d) {
    return static_cast<uint8_t>(neg ? kZeroByte - d : kZeroByte + d);
}
// Decimal exponent of the first digit of a non-zero normal value.
inline int decimal_exponent(int e, int first_digit) { return 2 * e + (first_digit >= 10 ? 1 : 0); }

inline int floor_div2(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// A rounding position held to +-256: every digit of a valid value lies
// between decimal positions -174 and 125, so a position beyond the bound
// rounds exactly as the bound does, and no arithmetic on it can overflow.
constexpr int kRoundPosBound = 256;
inline int round_position(int64_t pos) {
    return pos > kRoundPosBound ? kRoundPosBound : (pos < -kRoundPosBound ? -kRoundPosBound : static_cast<int>(pos));
}

// Asserts that both operands are valid; a NULL operand makes x NULL, and
// the result says so (the operation has nothing more to do).
bool null_operand(number_t* x, const number_t* y);

// x must be non-null and non-zero, with at most 20 digit bytes (assertion).
void unpack(const number_t* x, unpacked* u);
// Writes u into x in normal form: leading and trailing zero digits dropped
// (all zero gives zero), an exponent above 62 raises ERROR_NUMBER_OVERFLOW and
// one below -65 ERROR_NUMBER_UNDERFLOW, both naming `fn`; then, unless
// norounding, the result is rounded on all of u's digits to 38 digits with
// the process-wide mode; at most 20 digit bytes are kept (the rest cut).
void pack(number_t* x, unpacked* u, bool norounding, const char* fn);
// Writes digits that are already normal (d[0] and d[n-1] non-zero, n <= 21,
// e in range); no checks.
void write_normal(number_t* x, bool neg, int e, const uint8_t* d, int n);

// Whether rounding in `mode` moves the kept part one unit away from zero,
// given the first dropped digit, whether any later dropped digit is non-zero
// (something non-zero is dropped) and the last kept digit.
bool rounds_away(uint32_t mode, bool neg, int first_dropped, bool rest_nonzero, int last_kept);

// Rounds the digits of u to a multiple of 10^pos with `mode` and drops
// trailing zero digits (n may become 0: zero); ERROR_NUMBER_OVERFLOW naming
// fn when a carry leaves the exponent range.
void round_unpacked(unpacked* u, int pos, uint32_t mode, const char* fn);

// Rounds to 38 significant digits with `mode` when x holds more than 19 digit
// bytes.
void round_to_38(number_t* x, uint32_t mode);

// Raises `code` through gw_throw_err, naming the caller's file and line.
[[noreturn]] void raise(const char* fn, int32_t code, const char* file = __builtin_FILE(),
                        uint32_t line = __builtin_LINE());

}  // namespace number_internal
