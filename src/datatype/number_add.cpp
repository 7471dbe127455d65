/*
 * NUMBER addition and subtraction over base-100 digit bytes.
 *
 * Both work in a window of 20 digit bytes from the first digit of the operand
 * with the larger exponent: digits of the other operand that fall outside it
 * are cut before the operation (so 1 - 1E-50 is 1, not .999...). Like signs
 * add magnitudes, unlike signs subtract the smaller magnitude from the larger
 * one, whose sign the result takes.
 */
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "number_internal.h"

using namespace number_internal;

namespace {

// |a| against |b| for unpacked non-zero values.
int cmp_magnitude_(const unpacked& a, const unpacked& b) {
    if (a.e != b.e) return a.e < b.e ? -1 : 1;
    const int n = a.n < b.n ? a.n : b.n;
    for (int i = 0; i < n; ++i)
        if (a.d[i] != b.d[i]) return a.d[i] < b.d[i] ? -1 : 1;
    return a.n == b.n ? 0 : (a.n < b.n ? -1 : 1);
}

// Lines a and b up in the window: r takes a's sign and exponent, ra and rb
// a's digits and b's (cut to the window, shifted by the exponent difference)
// as zero-filled rows of the result's length `len`. When b lies wholly
// outside the window, r is a itself and false is returned.
bool line_up_(const unpacked& a, const unpacked& b, unpacked* r, uint8_t* ra, uint8_t* rb, int* len) {
    r->neg = a.neg;
    r->e = a.e;
    const int shift = a.e - b.e;
    if (shift >= kMaxDigitBytes) {
        r->n = a.n;
        std::memcpy(r->d, a.d, static_cast<size_t>(a.n));
        return false;
    }
    const int b_digits = kMaxDigitBytes - shift < b.n ? kMaxDigitBytes - shift : b.n;
    const int b_end = shift + b_digits;
    *len = a.n > b_end ? a.n : b_end;
    std::memset(ra, 0, kMaxDigitBytes);
    std::memset(rb, 0, kMaxDigitBytes);
    std::memcpy(ra, a.d, static_cast<size_t>(a.n));
    std::memcpy(rb + shift, b.d, static_cast<size_t>(b_digits));
    return true;
}

// r = |a| + |b|, a.e >= b.e.
void add_magnitudes_(const unpacked& a, const unpacked& b, unpacked* r) {
    uint8_t ra[kMaxDigitBytes], rb[kMaxDigitBytes];
    int len;
    if (!line_up_(a, b, r, ra, rb, &len)) return;
    // Digits go one place right to leave room for a carry out of the first.
    int carry = 0;
    for (int i = len - 1; i >= 0; --i) {
        const int v = ra[i] + rb[i] + carry;
        carry = v >= 100 ? 1 : 0;
        r->d[i + 1] = static_cast<uint8_t>(v - 100 * carry);
    }
    r->d[0] = static_cast<uint8_t>(carry);
    r->n = len + 1;
    ++r->e;  // pack drops the leading zero digit when there was no carry
}

// r = |a| - |b|, |a| > |b| (so a.e >= b.e).
void sub_magnitudes_(const unpacked& a, const unpacked& b, unpacked* r) {
    uint8_t ra[kMaxDigitBytes], rb[kMaxDigitBytes];
    int len;
    if (!line_up_(a, b, r, ra, rb, &len)) return;
    int borrow = 0;
    for (int i = len - 1; i >= 0; --i) {
        const int v = ra[i] - rb[i] - borrow;
        borrow = v < 0 ? 1 : 0;
        r->d[i] = static_cast<uint8_t>(v + 100 * borrow);
    }
    r->n = len;
}

// x = x + (negate_y ? -y : y).
void add_signed_(number_t* x, const number_t* y, bool negate_y, int norounding, const char* fn) {
    if (null_operand(x, y)) return;
    if (is_zero(y)) return;
    if (is_zero(x)) {
        number_copy(x, y);
        if (negate_y) number_negate(x);
        return;
    }
    unpacked a, b, r;
    unpack(x, &a);
    unpack(y, &b);
    if (negate_y) b.neg = !b.neg;
    if (a.neg == b.neg) {
        if (a.e >= b.e) add_magnitudes_(a, b, &r);
        else add_magnitudes_(b, a, &r);
    } else {
        const int c = cmp_magnitude_(a, b);
        if (c == 0) {
            number_copy(x, &NUMBER_ZERO);
            return;
        }
        if (c > 0) sub_magnitudes_(a, b, &r);
        else sub_magnitudes_(b, a, &r);
    }
    pack(x, &r, norounding != 0, fn);
}

}  // namespace

extern "C" {

void number_add_internal(number_t* x, const number_t* y, int norounding) {
    add_signed_(x, y, false, norounding, "number_add_internal");
}

void number_sub_internal(number_t* x, const number_t* y, int norounding) {
    add_signed_(x, y, true, norounding, "number_sub_internal");
}

void number_add(number_t* x, const number_t* y) { number_add_internal(x, y, 0); }
void number_sub(number_t* x, const number_t* y) { number_sub_internal(x, y, 0); }

void number_add_or_sub(number_t* x, const number_t* y, int is_add) {
    if (is_add != 0) number_add(x, y);
    else number_sub(x, y);
}

}  // extern "C"
