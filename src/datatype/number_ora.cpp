/*
 * The mapping between NUMBER and Oracle's NUMBER bytes (with a leading length
 * byte, the SQLT_VNU form). The exponent byte is the same in both; a digit d
 * is d + 1 in Oracle's positive form and 101 - d in its negative form, and
 * Oracle ends a negative value with 102 when there is room: Oracle holds at
 * most 21 bytes after the length, so a negative value with 20 digit bytes
 * goes without it (as Oracle itself writes such values).
 */
#include "common/sys/zr_assert.h"
#include "number_internal.h"

using namespace number_internal;

namespace {

constexpr uint8_t kOraTerminator = 102;
constexpr int kOraMaxLen = NUMBER_ORA_SIZE - 1;

}  // namespace

extern "C" {

void number_to_ora_number(const number_t* x, uint8_t* y) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(x->len >= 1);
    // At most 20 digit bytes (and the terminator): no more fit y.
    ZR_ASSERT(x->len <= (is_negative(x) ? kOraMaxLen + 1 : kOraMaxLen));
    y[0] = x->len;
    y[1] = x->exp;
    if (!is_negative(x)) {
        for (int i = 2; i <= x->len; ++i) {
            const uint8_t b = x->coef[i - 2];
            ZR_ASSERT(b >= 128 && b <= 227);
            y[i] = static_cast<uint8_t>(b + 129);
        }
        return;
    }
    for (int i = 2; i < x->len; ++i) {
        const uint8_t b = x->coef[i - 2];
        ZR_ASSERT(b >= 29 && b <= 128);
        y[i] = static_cast<uint8_t>(b - 27);
    }
    const int last = x->len < 2 ? 2 : x->len;
    ZR_ASSERT(x->coef[last - 2] == NUMBER_TOP);
    if (x->len > kOraMaxLen) {
        y[0] = static_cast<uint8_t>(x->len - 1);
        return;
    }
    y[last] = kOraTerminator;
}

void number_from_ora_number(const uint8_t* y, number_t* x) {
    ZR_ASSERT(y != nullptr && x != nullptr);
    const int len = y[0];
    ZR_ASSERT(len >= 1 && len <= kOraMaxLen);
    x->len = y[0];
    x->exp = y[1];
    if ((y[1] & 0x80) != 0) {
        for (int i = 2; i <= len; ++i) {
            ZR_ASSERT(y[i] >= 1 && y[i] <= 100);
            x->coef[i - 2] = static_cast<uint8_t>(y[i] + 127);
        }
        return;
    }
    // Without the terminator the last byte is a digit (the 20-digit form).
    const bool terminated = len >= 2 && y[len] == kOraTerminator;
    ZR_ASSERT(terminated || len == kOraMaxLen);
    const int digits_end = terminated ? len : len + 1;
    for (int i = 2; i < digits_end; ++i) {
        ZR_ASSERT(y[i] >= 2 && y[i] <= 101);
        x->coef[i - 2] = static_cast<uint8_t>(y[i] + 27);
    }
    x->coef[digits_end - 2] = NUMBER_TOP;
    x->len = static_cast<uint8_t>(digits_end);
}

}  // extern "C"
