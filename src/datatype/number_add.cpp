/*
 * NUMBER addition and subtraction over base-100 digit bytes.
 *
 * Both work in a window of 20 digit bytes from the first digit of the operand
 * with the larger exponent: digits of the other operand that fall outside it
 * are cut before the operation (so 1 - 1E-50 is 1, not .999...). Like signs
 * add magnitudes, unlike signs subtract the smaller magnitude from the larger
 * one, whose sign the result takes.
 */
#include "common/zr_assert.h"
#include "common/zr_err_codes.h"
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

// The window: the length of the result and b's digits that fall into it.
struct window_ {
    int shift;  // b's first digit sits at this index of the result
    int b_digits;
    int len;
};

window_ window_of_(const unpacked& a, const unpacked& b) {
    window_ w;
    w.shift = a.e - b.e;
    w.b_digits = kMaxDigitBytes - w.shift < b.n ? kMaxDigitBytes - w.shift : b.n;
    const int b_end = w.shift + w.b_digits;
    w.len = a.n > b_end ? a.n : b_end;
    return w;
}

// r = |a| + |b|, a.e >= b.e.
void add_magnitudes_(const unpacked& a, const unpacked& b, unpacked* r) {
    *r = a;
    if (a.e - b.e >= kMaxDigitBytes) return;
    const window_ w = window_of_(a, b);
    for (int i = a.n; i < w.len; ++i) r->d[i] = 0;
    int carry = 0;
    for (int i = w.len - 1; i >= 0; --i) {
        const int j = i - w.shift;
        int v = r->d[i] + carry + (j >= 0 && j < w.b_digits ? b.d[j] : 0);
        carry = v >= 100 ? 1 : 0;
        r->d[i] = static_cast<uint8_t>(v - 100 * carry);
    }
    r->n = w.len;
    if (carry != 0) {
        for (int i = r->n; i > 0; --i) r->d[i] = r->d[i - 1];
        r->d[0] = 1;
        ++r->e;
        r->n = r->n + 1 > kMaxDigitBytes ? kMaxDigitBytes : r->n + 1;
    }
}

// r = |a| - |b|, |a| > |b| (so a.e >= b.e).
void sub_magnitudes_(const unpacked& a, const unpacked& b, unpacked* r) {
    *r = a;
    if (a.e - b.e >= kMaxDigitBytes) return;
    const window_ w = window_of_(a, b);
    for (int i = a.n; i < w.len; ++i) r->d[i] = 0;
    int borrow = 0;
    for (int i = w.len - 1; i >= 0; --i) {
        const int j = i - w.shift;
        int v = r->d[i] - borrow - (j >= 0 && j < w.b_digits ? b.d[j] : 0);
        borrow = v < 0 ? 1 : 0;
        r->d[i] = static_cast<uint8_t>(v + 100 * borrow);
    }
    r->n = w.len;
}

// x = x + (negate_y ? -y : y).
void add_signed_(number_t* x, const number_t* y, bool negate_y, int norounding, const char* fn) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(number_is_valid_ptr(y));
    if (is_null(x) || is_null(y)) {
        x->len = 0;
        return;
    }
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
