/*
 * NUMBER format: the constants, the validity and well-formedness checks,
 * comparison, copy, negation, the normalisation steps, the hex dumps, and the
 * unpack/pack pair through which the other NUMBER units read and write values.
 *
 * Negation relies on the format's symmetry: the negative form of every byte
 * after the exponent byte is its two's complement (0x80 + d <-> 0x80 - d), the
 * exponent byte is complemented, and only the terminator comes or goes.
 */
#include <cstdio>
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "number_internal.h"

using namespace number_internal;

extern "C" {

const number_t NUMBER_ZERO = {1, 0x80, {}};
const number_t NUMBER_NULL = {0, 0, {}};
const number_t NUMBER_ONE = {2, 0xC1, {0x81}};
const number_t NUMBER_E = {0x15, 0xC1, {0x82, 0xC7, 0xD2, 0xD1, 0xD2, 0xD4, 0xBB, 0x84, 0xB4, 0xA3,
                                         0xA4, 0x82, 0xD7, 0xAF, 0x8D, 0xB4, 0xC2, 0x98, 0xE1, 0xC6}};
const number_t NUMBER_MIN = {0x15, 0x00, {0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D,
                                          0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, NUMBER_TOP}};
const number_t NUMBER_MAX = {0x14, 0xFF, {0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3,
                                          0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3}};

bool number_is_nonnull_ptr(const void* x) { return x != nullptr; }

bool number_is_valid_ptr(const number_t* x) {
    if (x == nullptr) return false;
    if (x->len == 0) return true;
    if (x->len == 1) return x->exp == 0x80;
    return x->len <= 23;
}

bool number_is_well_formed(const number_t* x) {
    if (x == nullptr) return false;
    if (x->len <= 1) return x->len == 0 || x->exp == 0x80;
    const bool neg = is_negative(x);
    const int n = x->len - 1 - (neg ? 1 : 0);
    if (n < 1 || n > kMaxDigitBytes) return false;
    if (neg && x->coef[n] != NUMBER_TOP) return false;
    for (int i = 0; i < n; ++i) {
        const int d = digit_at(x, i);
        if (d < 0 || d > 99) return false;
    }
    // Normal form: no zero digit at either end, and no 39th digit.
    if (digit_at(x, 0) == 0 || digit_at(x, n - 1) == 0) return false;
    if (n == kMaxDigitBytes && (digit_at(x, 0) >= 10 || digit_at(x, n - 1) % 10 != 0)) return false;
    return true;
}

int number_cmp(const number_t* x, const number_t* y) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(number_is_valid_ptr(y));
    const int common = x->len < y->len ? x->len : y->len;
    const int c = std::memcmp(&x->exp, &y->exp, static_cast<size_t>(common));
    if (c != 0) return c < 0 ? -1 : 1;
    return x->len - y->len;
}

int number_cmp_abs(const number_t* x, const number_t* y, int kx, int ky) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(number_is_valid_ptr(y));
    if (kx > ky) return 1;
    if (kx < ky) return -1;
    const bool xneg = x->len > 0 && is_negative(x);
    const bool yneg = y->len > 0 && is_negative(y);
    if (!xneg && !yneg) return number_cmp(x, y);
    if (xneg && yneg) return -number_cmp(x, y);
    number_t t;
    if (xneg) {
        number_copy(&t, x);
        number_negate(&t);
        return number_cmp(&t, y);
    }
    number_copy(&t, y);
    number_negate(&t);
    return number_cmp(x, &t);
}

void number_copy(number_t* dst, const number_t* src) {
    std::memcpy(dst, src, static_cast<size_t>(src->len) + 1);
}

void number_negate(number_t* x) {
    ZR_ASSERT(number_is_valid_ptr(x));
    if (x->len <= 1) return;
    x->exp = static_cast<uint8_t>(~x->exp);
    for (int i = 0; i < x->len - 1; ++i) x->coef[i] = static_cast<uint8_t>(256 - x->coef[i]);
    if (is_negative(x)) {
        ZR_ASSERT(x->len < 23);
        x->coef[x->len - 1] = NUMBER_TOP;
        ++x->len;
    } else {
        --x->len;
    }
}

void number_abs(number_t* x) {
    ZR_ASSERT(number_is_valid_ptr(x));
    if (x->len > 1 && is_negative(x)) number_negate(x);
}

void number_remove_head_zero(number_t* x) {
    ZR_ASSERT(number_is_valid_ptr(x));
    if (x->len <= 1) return;
    const int n = digit_bytes(x);
    int zeros = 0;
    while (zeros < n && x->coef[zeros] == kZeroByte) ++zeros;
    if (zeros == 0) return;
    if (zeros == n) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    const int e = exponent_of(x) - zeros;
    if (e < kExpMin) raise("number_remove_head_zero", ERROR_NUMBER_UNDERFLOW);
    const bool neg = is_negative(x);
    std::memmove(x->coef, x->coef + zeros, static_cast<size_t>(x->len - 1 - zeros));
    x->exp = exp_byte(neg, e);
    x->len = static_cast<uint8_t>(x->len - zeros);
}

void number_remove_tail_zero(number_t* x) {
    ZR_ASSERT(number_is_valid_ptr(x));
    if (x->len <= 1) return;
    const bool neg = is_negative(x);
    int n = digit_bytes(x);
    const int before = n;
    while (n > 0 && x->coef[n - 1] == kZeroByte) --n;
    if (n == before) return;
    if (n == 0) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    if (neg) x->coef[n] = NUMBER_TOP;
    x->len = static_cast<uint8_t>(n + 1 + (neg ? 1 : 0));
}

void number_to_hex_str(const number_t* x, char* buf, size_t size) {
    if (buf == nullptr || size < 1) return;
    if (x == nullptr) {
        std::snprintf(buf, size, "NULL");
        return;
    }
    size_t used = 0;
    auto put = [&](const char* fmt, unsigned v) {
        if (used >= size) return;
        const int w = std::snprintf(buf + used, size - used, fmt, v);
        if (w > 0) used += static_cast<size_t>(w);
    };
    put("%02x", x->len);
    put(":%02x", x->exp);
    for (int i = 0; i + 1 < x->len; ++i) put(":%02x", x->coef[i]);
}

void number_print_hex(const number_t* x) {
    char text[3 * 24 + 1];
    number_to_hex_str(x, text, sizeof text);
    std::fputs(text, stdout);
}

void number_println_hex(const number_t* x) {
    number_print_hex(x);
    std::fputc('\n', stdout);
}

uint8_t number_hex_pair_to_byte(char hi, char lo) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    return static_cast<uint8_t>(value(hi) * 16 + value(lo));
}

}  // extern "C"

namespace number_internal {

bool null_operand(number_t* x, const number_t* y) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(number_is_valid_ptr(y));
    if (!is_null(x) && !is_null(y)) return false;
    x->len = 0;
    return true;
}

// Digit bytes to digits and back, eight at a time where whole words lie
// within the n bytes: a positive digit byte is 0x80 + d (d < 0x80, so the
// exclusive or with 0x80 maps both ways) and a negative one 0x80 - d (0x80 in
// every byte less a word never borrows across bytes: no byte exceeds 0x80).
constexpr uint64_t kZeroBytes = 0x8080808080808080ull;

void map_digit_bytes_(const uint8_t* in, uint8_t* out, int n, bool neg) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        w = neg ? kZeroBytes - w : w ^ kZeroBytes;
        std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) out[i] = static_cast<uint8_t>(neg ? kZeroByte - in[i] : in[i] ^ kZeroByte);
}

void unpack(const number_t* x, unpacked* u) {
    u->neg = is_negative(x);
    u->e = exponent_of(x);
    u->n = digit_bytes(x);
    // The validity rule lets L reach 23, but every operation's digit rows and
    // limbs hold the 20 digit bytes of a normal value: a longer one stops here
    // rather than overrun them.
    ZR_ASSERT(u->n <= kMaxDigitBytes);
    map_digit_bytes_(x->coef, u->d, u->n, u->neg);
}

void write_normal(number_t* x, bool neg, int e, const uint8_t* d, int n) {
    x->exp = exp_byte(neg, e);
    map_digit_bytes_(d, x->coef, n, neg);
    if (neg) x->coef[n] = NUMBER_TOP;
    x->len = static_cast<uint8_t>(n + 1 + (neg ? 1 : 0));
}

void pack(number_t* x, unpacked* u, bool norounding, const char* fn) {
    int first = 0;
    while (first < u->n && u->d[first] == 0) ++first;
    if (first == u->n) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    const int e = u->e - first;
    int n = u->n - first;
    while (u->d[first + n - 1] == 0) --n;
    if (e > kExpMax) raise(fn, ERROR_NUMBER_OVERFLOW);
    if (e < kExpMin) raise(fn, ERROR_NUMBER_UNDERFLOW);
    if (first > 0) std::memmove(u->d, u->d + first, static_cast<size_t>(n));
    u->e = e;
    u->n = n;
    // Rounding reads every digit given, not only the first 20 bytes: the
    // modes other than half up decide on whether anything non-zero follows.
    if (!norounding && n > kMaxDigitBytes - 1) {
        round_unpacked(u, decimal_exponent(e, u->d[0]) - (kMaxDigits - 1), number_get_round_mode(), fn);
        if (u->n == 0) {
            number_copy(x, &NUMBER_ZERO);
            return;
        }
    }
    if (u->n > kMaxDigitBytes) {
        u->n = kMaxDigitBytes;
        while (u->d[u->n - 1] == 0) --u->n;
    }
    write_normal(x, u->neg, u->e, u->d, u->n);
}

void round_to_38(number_t* x, uint32_t mode) {
    if (x->len <= 1 || digit_bytes(x) <= kMaxDigitBytes - 1) return;
    const int p = decimal_exponent(exponent_of(x), digit_at(x, 0));
    number_round_at_withmode(x, p - (kMaxDigits - 1), mode);
}

void raise(const char* fn, int32_t code, const char* file, uint32_t line) {
    gw_throw_err(file, line, fn, nullptr, 0, code);
    assert_abort();  // not reached: a non-zero code always raises
}

}  // namespace number_internal
