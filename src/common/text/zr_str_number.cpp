/*
 * Fitting a number's decimal text into a width (str_fit_number) and
 * expanding exponent notation (str_expand_exponent).
 *
 * The one rule here: a result never has more characters than its width
 * (save an integer with no exponent to expand, which str_expand_exponent
 * leaves as it is).
 * Every printf goes through snprintf with width + 1 bytes, and a print that
 * came out longer (rounding that adds a digit, a sign, a three-digit
 * exponent) is taken as truncated and done again with fewer decimals. When
 * no form fits at all the field is filled with "#", the usual sign that a
 * number is too wide for its column, rather than overflowing or showing a
 * wrong value.
 *
 * str_fit_number prints only when the text has at least width characters,
 * so it never leaves the text's own bytes. str_expand_exponent parses
 * the mantissa into its significant digits and the position of the point,
 * builds the plain form in a local buffer and copies at most size + 1 bytes
 * back; the parse is what makes a sign, a negative exponent or a mantissa
 * with several integer digits come out with the right value.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/sys/zr_assert.h"
#include "common/text/zr_str_util.h"

namespace {

// Exponent form of str_fit_number: size - 7 decimals ("d.dddE+XX" and a sign).
constexpr int kExponentFormOverhead = 7;
// Significant mantissa digits kept: all a double can carry, and more than
// the 14 characters of the widest field can show.
constexpr int kMaxKeptDigits = 17;
// Largest exponent magnitude read; beyond it the value cannot be shown.
constexpr int64_t kMaxExponent = 999999999;

void fill_hashes_(char* str, int width) {
    std::memset(str, '#', static_cast<size_t>(width));
    str[width] = '\0';
}

// Prints value into str (width + 1 bytes) with the given format and at most
// the given decimals, dropping decimals until it fits. False when even none fit.
bool print_fitting_(char* str, int width, const char* format, int decimals, double value) {
    while (decimals >= 0) {
        const int n = std::snprintf(str, static_cast<size_t>(width) + 1, format, decimals, value);
        if (n < 0)
            return false;
        if (n <= width)
            return true;
        // Each decimal dropped saves at least one character.
        decimals -= n - width;
    }
    return false;
}

void print_exponent_form_(char* str, int width, double value) {
    const int decimals = std::max(width - kExponentFormOverhead, 0);
    if (!print_fitting_(str, width, "%.*E", decimals, value))
        fill_hashes_(str, width);
}

// Removes the zeros that end an all-digit fraction, then a final point.
// point is the text's first "."; returns the new length.
size_t trim_fraction_(char* str, const char* point, size_t len) {
    const char* fraction = point + 1;
    const char* end = str + len;
    if (!std::all_of(fraction, end, [](char c) { return c >= '0' && c <= '9'; }))
        return len;
    while (end > fraction && end[-1] == '0')
        --end;
    if (end == fraction)
        --end;  // nothing left after the point: drop it too
    const auto new_len = static_cast<size_t>(end - str);
    str[new_len] = '\0';
    return new_len;
}

bool is_digit_(char c) {
    return c >= '0' && c <= '9';
}

// A mantissa as value = (negative ? -1 : 1) * 0.digits * 10^point.
struct Mantissa_ {
    bool negative = false;
    char digits[kMaxKeptDigits] = {};
    int count = 0;      // significant digits kept, no leading zero; 0 for zero
    int64_t point = 0;  // where the point stands relative to digits[0]
};

// Reads [sign] digits [. digits] with at least one digit; false otherwise.
bool parse_mantissa_(std::string_view text, Mantissa_* out) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        out->negative = text[i++] == '-';
    bool seen_point = false;
    bool seen_digit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !seen_point) {
            seen_point = true;
            continue;
        }
        if (!is_digit_(c))
            return false;
        seen_digit = true;
        if (out->count == 0 && c == '0') {
            if (seen_point)
                --out->point;  // a leading zero after the point shifts it
            continue;
        }
        if (!seen_point)
            ++out->point;
        if (out->count < kMaxKeptDigits)
            out->digits[out->count++] = c;
    }
    return seen_digit;
}

// Reads the optional sign and digits of an exponent; false when its magnitude
// exceeds kMaxExponent.
bool parse_exponent_(const char* text, int64_t* exponent) {
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    int64_t magnitude = 0;
    for (; is_digit_(*text); ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > kMaxExponent)
            return false;
    }
    *exponent = negative ? -magnitude : magnitude;
    return true;
}

// d.ddd (padded with zeros, cut short) followed by "e%02d" of the exponent,
// width characters in all; "#" when not even the first digit fits.
void write_exponent_form_(char* str, int width, const Mantissa_& m, int64_t exponent) {
    char suffix[24];
    const int suffix_len =
        std::snprintf(suffix, sizeof suffix, "e%02lld", static_cast<long long>(exponent));
    const int room = width - suffix_len;
    const int lead = m.negative ? 2 : 1;  // sign and first digit
    if (room < lead) {
        fill_hashes_(str, width);
        return;
    }
    int pos = 0;
    if (m.negative)
        str[pos++] = '-';
    str[pos++] = m.digits[0];
    if (room >= lead + 2) {  // a point only with at least one digit after it
        str[pos++] = '.';
        for (int d = 1; pos < room; ++d)
            str[pos++] = d < m.count ? m.digits[d] : '0';
    }
    std::memcpy(str + pos, suffix, static_cast<size_t>(suffix_len) + 1);
}

// The plain decimal text of m into out; -8 <= m.point <= 10, so it takes at
// most 3 + 8 + kMaxKeptDigits characters and the terminator.
void write_plain_(char* out, const Mantissa_& m) {
    int pos = 0;
    if (m.negative)
        out[pos++] = '-';
    if (m.point <= 0) {
        out[pos++] = '0';
        out[pos++] = '.';
        for (int64_t z = m.point; z < 0; ++z)
            out[pos++] = '0';
        for (int d = 0; d < m.count; ++d)
            out[pos++] = m.digits[d];
    } else {
        const int whole = static_cast<int>(m.point);
        for (int d = 0; d < std::max(whole, m.count); ++d) {
            if (d == whole)
                out[pos++] = '.';
            out[pos++] = d < m.count ? m.digits[d] : '0';
        }
    }
    out[pos] = '\0';
}

}  // namespace

extern "C" int str_fit_number(char* str, int size) {
    ZR_ASSERT(str != NULL);
    const int width = std::max(size, 0);
    size_t len = std::strlen(str);
    const char* point = std::strchr(str, '.');
    const size_t int_len = point != nullptr ? static_cast<size_t>(point - str) : len;
    if (int_len >= static_cast<size_t>(width)) {
        print_exponent_form_(str, width, std::strtod(str, nullptr));
        return 0;
    }
    if (point != nullptr)
        len = trim_fraction_(str, point, len);
    if (len <= static_cast<size_t>(width))
        return 0;
    // Longer than the width, so every print below stays inside the text.
    const double value = std::strtod(str, nullptr);
    const int decimals = width - static_cast<int>(int_len) - 1;
    if (!print_fitting_(str, width, "%.*lf", decimals, value))
        print_exponent_form_(str, width, value);
    return 0;
}

extern "C" void str_expand_exponent(char* str, int size) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(size <= 14);
    const int width = std::max(size, 0);

    const char* e = str_find_first_of(str, "eE");
    const size_t mantissa_len = e != nullptr ? static_cast<size_t>(e - str) : std::strlen(str);
    Mantissa_ m;
    if (!parse_mantissa_(std::string_view(str, mantissa_len), &m))
        return;
    int64_t exponent = 0;
    if (e != nullptr && !parse_exponent_(e + 1, &exponent)) {
        fill_hashes_(str, width);
        return;
    }
    if (exponent == 0) {
        // Only a fraction can be trimmed; an integer is shown as it is, even
        // when that passes the width.
        str[mantissa_len] = '\0';
        if (std::memchr(str, '.', mantissa_len) != nullptr)
            str_fit_number(str, width);
        return;
    }
    if (m.count == 0) {
        m = Mantissa_{};  // zero, whatever its sign and exponent, is "0"
        m.point = 1;
    } else {
        m.point += exponent;
    }
    const int64_t normalised = m.point - 1;  // the exponent of d.ddd
    if (normalised >= 10 || normalised <= -10) {
        write_exponent_form_(str, width, m, normalised);
        return;
    }
    // |normalised| <= 9 bounds the plain text: sign, "0.", 8 zeros, the digits.
    char plain[48];
    write_plain_(plain, m);
    str_fit_number(plain, width);
    std::memcpy(str, plain, std::strlen(plain) + 1);
}
