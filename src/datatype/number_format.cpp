/*
 * NUMBER to text. Four sizes decide the form (each counts the NUL): the full
 * plain form F, the shortest plain form f (integer part, or one significant
 * digit), the full scientific form G and the shortest scientific form g. A
 * buffer below the full form gets a copy rounded half up to what fits, and
 * ERROR_NUMBER_OUTPUT_TRUNCATED is raised once that text is in the buffer.
 */
#include <cstdio>
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_text.h"
#include "number_internal.h"

using namespace number_internal;

namespace {

constexpr const char* kFn = "number_to_str_ctx";

// The significant decimal digits of a non-zero value and the decimal
// exponent p of the first one.
struct decimal_digits_ {
    bool neg;
    int p;
    int n;
    char d[22 * 2];  // the digit bytes of any valid value, normal or not
};

void decimal_digits_of_(const number_t* x, decimal_digits_* out) {
    out->neg = is_negative(x);
    const int bytes = digit_bytes(x);
    const int first = digit_at(x, 0);
    out->p = decimal_exponent(exponent_of(x), first);
    int n = 0;
    for (int i = 0; i < bytes; ++i) {
        const int d = digit_at(x, i);
        if (i > 0 || d >= 10) out->d[n++] = static_cast<char>('0' + d / 10);
        out->d[n++] = static_cast<char>('0' + d % 10);
    }
    if (n > 1 && out->d[n - 1] == '0') --n;
    out->n = n;
}

struct sizes_ {
    int full_plain, short_plain, full_sci, short_sci;
};

sizes_ sizes_of_(const decimal_digits_& v) {
    const int s = v.neg ? 1 : 0;
    const int w = (v.p > 99 || v.p < -99) ? 3 : 2;
    sizes_ z;
    if (v.p < 0) {
        z.full_plain = s - v.p + 1 + v.n;
        z.short_plain = s - v.p + 2;
    } else {
        z.full_plain = s + 1 + (v.n > v.p + 1 ? v.n + 1 : v.p + 1);
        z.short_plain = s + v.p + 2;
    }
    z.full_sci = s + v.n + w + 3 + (v.n > 1 ? 1 : 0);
    z.short_sci = s + w + 4;
    return z;
}

void write_plain_(const decimal_digits_& v, char decimal, char* out) {
    if (v.neg) *out++ = '-';
    if (v.p < 0) {
        *out++ = decimal;
        for (int i = 0; i < -v.p - 1; ++i) *out++ = '0';
        std::memcpy(out, v.d, static_cast<size_t>(v.n));
        out += v.n;
    } else {
        for (int i = 0; i <= v.p; ++i) *out++ = i < v.n ? v.d[i] : '0';
        if (v.n > v.p + 1) {
            *out++ = decimal;
            std::memcpy(out, v.d + v.p + 1, static_cast<size_t>(v.n - v.p - 1));
            out += v.n - v.p - 1;
        }
    }
    *out = '\0';
}

void write_sci_(const decimal_digits_& v, char decimal, char* out) {
    if (v.neg) *out++ = '-';
    *out++ = v.d[0];
    if (v.n > 1) {
        *out++ = decimal;
        std::memcpy(out, v.d + 1, static_cast<size_t>(v.n - 1));
        out += v.n - 1;
    }
    *out++ = 'E';
    *out++ = v.p < 0 ? '-' : '+';
    // |p| <= 131: two digits, or three from 100 on.
    const int magnitude = v.p < 0 ? -v.p : v.p;
    if (magnitude > 99) *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    *out = '\0';
}

// Rounds a copy of x at pos, writes it in the chosen form (raising
// ERROR_BUF_NOT_ENOUGH when the rounded text still does not fit: a carry can
// add a digit) and raises ERROR_NUMBER_OUTPUT_TRUNCATED.
[[noreturn]] void write_rounded_(const number_t* x, int pos, bool sci, char decimal, int32_t size,
                                 char* buf) {
    number_t copy;
    number_copy(&copy, x);
    number_round_at_withmode(&copy, pos, NUMBER_ROUND_HALF_UP);
    if (copy.len == 1) {
        if (size < (sci ? 6 : 2)) raise(kFn, ERROR_BUF_NOT_ENOUGH);
        std::memcpy(buf, sci ? "0E+00" : "0", sci ? 6 : 2);
    } else {
        decimal_digits_ v;
        decimal_digits_of_(&copy, &v);
        const sizes_ z = sizes_of_(v);
        if ((sci ? z.full_sci : z.full_plain) > size) raise(kFn, ERROR_BUF_NOT_ENOUGH);
        (sci ? write_sci_ : write_plain_)(v, decimal, buf);
    }
    raise(kFn, ERROR_NUMBER_OUTPUT_TRUNCATED);
}

}  // namespace

extern "C" {

void number_to_str_ctx(const number_numeric_chars* ctx, const number_t* x, int32_t size, char* buf,
                       const char* fmt) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(buf != nullptr);
    ZR_ASSERT(x->len >= 1);
    const char decimal = ctx != nullptr ? static_cast<char>(ctx->decimal) : '.';
    enum { kChoose, kSci, kPlain } form = kChoose;
    if (fmt != nullptr) {
        if (fmt[0] == 'S' || fmt[0] == 's') form = kSci;
        else if (fmt[0] == 'N' || fmt[0] == 'n') form = kPlain;
        else raise(kFn, ERROR_NUMBER_INVALID_FORMAT);
    }
    if (x->len == 1) {
        const bool sci = form == kSci;
        if (size < (sci ? 6 : 2)) raise(kFn, ERROR_BUF_NOT_ENOUGH);
        std::memcpy(buf, sci ? "0E+00" : "0", sci ? 6 : 2);
        return;
    }
    decimal_digits_ v;
    decimal_digits_of_(x, &v);
    const sizes_ z = sizes_of_(v);
    // Round position that fits the plain or scientific form into size.
    const int plain_pos = size == z.short_plain ? (v.p < 1 ? v.p : 0) : z.full_plain - v.n - size + 1 + v.p;
    const int sci_pos = size == z.short_sci ? v.p : z.full_sci - v.n - size + 1 + v.p;
    switch (form) {
        case kPlain:
            if (size < z.short_plain) raise(kFn, ERROR_BUF_NOT_ENOUGH);
            if (size >= z.full_plain) return write_plain_(v, decimal, buf);
            write_rounded_(x, plain_pos, false, decimal, size, buf);
        case kSci:
            if (size < z.short_sci) raise(kFn, ERROR_BUF_NOT_ENOUGH);
            if (size >= z.full_sci) return write_sci_(v, decimal, buf);
            write_rounded_(x, sci_pos, true, decimal, size, buf);
        case kChoose:
            if (size >= z.full_plain) return write_plain_(v, decimal, buf);
            if (size >= z.full_sci) return write_sci_(v, decimal, buf);
            if (size >= z.short_plain) write_rounded_(x, plain_pos, false, decimal, size, buf);
            if (size >= z.short_sci) write_rounded_(x, sci_pos, true, decimal, size, buf);
            raise(kFn, ERROR_BUF_NOT_ENOUGH);
    }
}

void number_print(const number_t* x) {
    if (x->len == 0) {
        std::printf("[NULL]\n");
        return;
    }
    char text[512];
    number_to_str_ctx(nullptr, x, sizeof text, text, nullptr);
    std::printf("[%s]\n", text);
}

void number_print_int32(int32_t v) {
    number_t x;
    number_from_int32(&x, v);
    number_println_hex(&x);
}

void number_print_hex_str(const char* text) {
    number_t x = NUMBER_NULL;
    const size_t length = std::strlen(text);
    uint8_t* bytes = &x.len;
    if (length >= 2) bytes[0] = number_hex_pair_to_byte(text[0], text[1]);
    if (length >= 5) bytes[1] = number_hex_pair_to_byte(text[3], text[4]);
    for (size_t k = 2; 3 * k < length && k < sizeof x; ++k)
        bytes[k] = number_hex_pair_to_byte(text[3 * k], 3 * k + 1 < length ? text[3 * k + 1] : '0');
    number_print(&x);
}

}  // extern "C"
