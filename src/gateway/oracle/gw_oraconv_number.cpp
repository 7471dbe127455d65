/*
 * Oracle's NUMBER bytes (the SQLT_VNU form: a length byte, the exponent
 * byte, base-100 digit bytes) as the datatype library's number_t.
 *
 * Both forms share the length and exponent bytes. A positive digit d is
 * d + 1 in Oracle and 0x80 + d in number_t; a negative digit is 101 - d and
 * 0x80 - d. Oracle ends a negative value with 102, number_t with 240; an
 * Oracle negative of 20 digit bytes has no room for its terminator (at most
 * 21 bytes follow the length), so its last byte is a digit and the
 * terminator is appended here. A digit byte is never 102, so the last byte
 * tells the two forms apart.
 *
 * Oracle's 20 digit bytes hold up to 40 significant digits, number_t 38: a
 * value of 39 or 40 is rounded to 38 in Oracle's form first, half away from
 * zero, by the rule the OCI layer also checks binds with (oci_fetchable.h),
 * so every NUMBER the gateway sends is one it accepts back. One that rounds
 * past the largest exponent raises ERROR_NUMBER_OVERFLOW.
 */
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "gw_oracle/gw_conv.h"
#include "oci/oci_fetchable.h"

namespace {

constexpr uint8_t kOraTerminator = 102;
constexpr uint8_t kZrTerminator = 240;
// Bytes after the length byte that a SQLT_VNU value can hold.
constexpr int kOraMaxLen = 21;

// Kept apart from the exported gw_number_conv_digit so the loop below
// inlines it (an exported function of position-independent code is not).
uint8_t digit_(uint8_t digit, bool positive) { return static_cast<uint8_t>(digit + (positive ? 127 : 27)); }

}  // namespace

extern "C" uint8_t gw_number_conv_digit(uint8_t digit, int positive) { return digit_(digit, positive != 0); }

extern "C" void gw_number_conv_ora_to_zr(uint8_t* dest, uint8_t* src) {
    // Only a value of 20 digit bytes, the full length, can need rounding.
    if (src[0] >= kOraMaxLen && !oci::number_round_to_38_digits(src))
        gw_raise_code("gw_number_conv_ora_to_zr", ERROR_NUMBER_OVERFLOW);
    const int len = src[0] > kOraMaxLen ? kOraMaxLen : src[0];
    if (len <= 1) {
        // NULL (length 0) or zero (01 80) read the same in both forms.
        std::memcpy(dest, src, static_cast<size_t>(len) + 1);
        return;
    }
    const bool positive = src[1] >= 0x80;
    const bool terminated = !positive && src[len] == kOraTerminator;
    const int digits_end = terminated ? len : len + 1;  // one past the last digit byte
    for (int i = 2; i < digits_end; ++i) src[i] = digit_(src[i], positive);
    // src itself is not written past its own bytes: the terminator of an
    // unterminated negative goes to dest only.
    std::memcpy(dest, src, static_cast<size_t>(digits_end));
    dest[0] = static_cast<uint8_t>(len);
    if (!positive) {
        dest[digits_end] = kZrTerminator;
        dest[0] = static_cast<uint8_t>(digits_end);
    }
}
