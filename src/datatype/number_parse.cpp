/*
 * Text to NUMBER: the full parser (signs, fraction, exponent, blanks around)
 * and the fast path for plain integers.
 *
 * The parser keeps the first 39 significant digits it meets; the 39th only
 * decides whether the value is cut (truncated, never rounded up) to 38. The
 * exponent accumulator saturates, so an absurdly long exponent cannot wrap
 * into a small one.
 */
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_text.h"
#include "number_internal.h"

using namespace number_internal;

namespace {

constexpr int kKeptDigits = kMaxDigits + 1;
// Far beyond any exponent that leaves a value in range, far below overflow.
constexpr int64_t kExponentCap = 1000000;

// Reads len bytes, or up to the NUL when len < 1; past the end it yields NUL.
struct reader_ {
    const char* str;
    int64_t len;
    int64_t pos = 0;
    char peek() const { return pos < len || len < 0 ? str[pos] : '\0'; }
};

bool is_digit_(char c) { return c >= '0' && c <= '9'; }

// Pairs decimal digits into digit bytes: the first byte holds one digit when
// the decimal exponent k of the first digit is even.
void write_digits_(number_t* x, bool neg, int64_t k, const uint8_t* digits, int count) {
    unpacked u;
    u.neg = neg;
    u.e = static_cast<int>(k >= 0 ? k / 2 : -((1 - k) / 2));
    u.n = 0;
    int i = 0;
    if (k % 2 == 0) u.d[u.n++] = digits[i++];
    for (; i < count; i += 2) {
        const int lo = i + 1 < count ? digits[i + 1] : 0;
        u.d[u.n++] = static_cast<uint8_t>(digits[i] * 10 + lo);
    }
    int n = u.n;
    while (n > 0 && u.d[n - 1] == 0) --n;
    write_normal(x, neg, u.e, u.d, n);
}

}  // namespace

extern "C" {

void number_from_str_ctx(const number_numeric_chars* ctx, number_t* x, int32_t len, const char* str) {
    ZR_ASSERT(number_is_nonnull_ptr(x) && number_is_nonnull_ptr(str));
    const char decimal = ctx != nullptr ? static_cast<char>(ctx->decimal) : '.';
    reader_ r{str, len < 1 ? -1 : len};
    auto fail = [] { raise("number_from_str_ctx", ERROR_NUMBER_INVALID_NUMBER); };

    while (r.peek() == ' ') ++r.pos;
    bool neg = false;
    if (r.peek() == '-' || r.peek() == '+') {
        neg = r.peek() == '-';
        ++r.pos;
    }
    bool seen_digit = false;
    while (r.peek() == '0') {
        seen_digit = true;
        ++r.pos;
    }
    uint8_t digits[kKeptDigits];
    int kept = 0;
    int64_t int_digits = 0;
    for (; is_digit_(r.peek()); ++r.pos) {
        seen_digit = true;
        if (kept < kKeptDigits) digits[kept++] = static_cast<uint8_t>(r.peek() - '0');
        ++int_digits;
    }
    int64_t frac_zeros = 0;
    if (r.peek() == decimal && decimal != '\0') {
        ++r.pos;
        if (int_digits == 0) {
            for (; r.peek() == '0'; ++r.pos) {
                seen_digit = true;
                ++frac_zeros;
            }
        }
        for (; is_digit_(r.peek()); ++r.pos) {
            seen_digit = true;
            if (kept < kKeptDigits) digits[kept++] = static_cast<uint8_t>(r.peek() - '0');
        }
    }
    if (!seen_digit) fail();

    int64_t exponent = 0;
    if (r.peek() == 'e' || r.peek() == 'E') {
        ++r.pos;
        bool exp_neg = false;
        if (r.peek() == '-' || r.peek() == '+') {
            exp_neg = r.peek() == '-';
            ++r.pos;
        }
        if (!is_digit_(r.peek())) fail();
        for (; is_digit_(r.peek()); ++r.pos) {
            exponent = exponent * 10 + (r.peek() - '0');
            if (exponent > kExponentCap) exponent = kExponentCap;
        }
        if (exp_neg) exponent = -exponent;
    }
    while (r.peek() == ' ') ++r.pos;
    if (r.peek() != '\0' || (len >= 1 && r.pos < len)) fail();

    int nonzero = kept;
    while (nonzero > 0 && digits[nonzero - 1] == 0) --nonzero;
    if (nonzero == 0) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    const int64_t k = (int_digits > 0 ? int_digits : -frac_zeros) + exponent - 1;
    const int64_t e = k >= 0 ? k / 2 : -((1 - k) / 2);
    if (e > kExpMax) raise("number_from_str_ctx", ERROR_NUMBER_OVERFLOW);
    if (e < kExpMin) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    write_digits_(x, neg, k, digits, nonzero);
    if (kept == kKeptDigits && digits[kKeptDigits - 1] != 0)
        number_round_at_withmode(x, static_cast<int>(k) - (kMaxDigits - 1), NUMBER_ROUND_TRUNCATE);
}

void number_from_str_nt_ctx(const number_numeric_chars* ctx, number_t* x, int32_t len, const char* str) {
    ZR_ASSERT(number_is_nonnull_ptr(x) && number_is_nonnull_ptr(str));
    int32_t i = 0;
    while (i < len && str[i] == ' ') ++i;
    bool neg = false;
    if (i < len && (str[i] == '-' || str[i] == '+')) {
        neg = str[i] == '-';
        ++i;
    }
    const int32_t digits_start = i;
    while (i < len && str[i] == '0') ++i;
    const int32_t first = i;
    for (; i < len; ++i)
        if (!is_digit_(str[i])) break;
    const int32_t count = len - first;
    // Anything but digits, no digit at all, or more digits than a NUMBER
    // holds: the full parser decides.
    if (i < len || len <= digits_start || count > kMaxDigits) {
        number_from_str_ctx(ctx, x, len, str);
        return;
    }
    if (count == 0) {
        number_copy(x, &NUMBER_ZERO);
        return;
    }
    uint8_t digits[kMaxDigits];
    for (int32_t j = 0; j < count; ++j) digits[j] = static_cast<uint8_t>(str[first + j] - '0');
    write_digits_(x, neg, count - 1, digits, count);
}

}  // extern "C"
