/*
 * NUMBER encoding: text -> (digit string, decimal exponent) -> base-100 pairs
 * -> bytes, and back. All work is on small fixed buffers; nothing allocates
 * but the output string.
 */
#include "oci_number.h"

#include <cstring>

#include "oci/oci_fetchable.h"

namespace oci {

namespace {

constexpr int kMaxPairs_ = 20;
constexpr int kMaxExponent_ = 62;
constexpr int kMinExponent_ = -65;

int floor_div2_(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// Integer text ("[-]ddd", at most 40 digits, as NUMBER(p) columns come
// from the server): its pairs need no rounding, scaling or trimming of a
// fraction. False leaves the text to the general parser.
bool from_integer_text_(std::string_view text, OraNumber& out) {
    const bool negative = !text.empty() && text[0] == '-';
    size_t i = negative ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t at = i; at < text.size(); ++at)
        if (text[at] < '0' || text[at] > '9') return false;
    while (i < text.size() && text[i] == '0') ++i;
    const size_t count = text.size() - i;
    if (count > 2 * kMaxPairs_) return false;
    if (count == 0) {
        out.length = 1;
        out.bytes[0] = 0x80;
        return true;
    }
    const char* digits = text.data() + i;
    int pairs[kMaxPairs_];
    int npairs = 0;
    size_t at = 0;
    if (count % 2 == 1) pairs[npairs++] = digits[at++] - '0';   // an odd count: one digit in the first pair
    for (; at < count; at += 2) pairs[npairs++] = (digits[at] - '0') * 10 + (digits[at + 1] - '0');
    const int exponent = npairs - 1;
    while (pairs[npairs - 1] == 0) --npairs;   // the first pair is never zero
    ub1 length = 0;
    out.bytes[length++] = static_cast<ub1>(negative ? 62 - exponent : exponent + 193);
    for (int p = 0; p < npairs; ++p) out.bytes[length++] = static_cast<ub1>(negative ? 101 - pairs[p] : pairs[p] + 1);
    if (negative && npairs < kMaxPairs_) out.bytes[length++] = 102;
    out.length = length;
    return true;
}

}  // namespace

NumberParse number_from_text(std::string_view text, OraNumber& out) {
    if (from_integer_text_(text, out)) return NumberParse::ok;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

    // Significant digits without leading zeros; `point` counts the digits
    // before the decimal point among them (may go negative for 0.00ddd).
    char digits[96];
    int ndigits = 0;
    int point = 0;
    bool seen_digit = false, seen_point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            seen_digit = true;
            if (ndigits == 0 && c == '0') {
                if (seen_point) --point;
                continue;
            }
            // Digits past the buffer lie far beyond the rounding digit.
            if (ndigits < static_cast<int>(sizeof digits)) digits[ndigits++] = c;
            if (!seen_point) ++point;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (!seen_digit) return NumberParse::invalid;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) exp_negative = text[i++] == '-';
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return NumberParse::invalid;
        int exponent = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        point += exp_negative ? -exponent : exponent;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i != text.size()) return NumberParse::invalid;
    while (ndigits > 0 && digits[ndigits - 1] == '0') --ndigits;
    if (ndigits == 0) {
        out.length = 1;
        out.bytes[0] = 0x80;
        return NumberParse::ok;
    }

    // The first digit stands at 10^(point-1); its pair at 100^E.
    int first_power = point - 1;
    int exponent = floor_div2_(first_power);
    int pairs[kMaxPairs_ + 2] = {};
    int npairs = 0;
    int pos = (first_power == 2 * exponent) ? 1 : 0;   // offset of digit 0 inside the pair string
    int total = pos + ndigits;
    int needed = (total + 1) / 2;
    for (int p = 0; p < needed && p < kMaxPairs_ + 1; ++p) {
        int hi_index = 2 * p - pos, lo_index = 2 * p + 1 - pos;
        int hi = (hi_index >= 0 && hi_index < ndigits) ? digits[hi_index] - '0' : 0;
        int lo = (lo_index >= 0 && lo_index < ndigits) ? digits[lo_index] - '0' : 0;
        pairs[npairs++] = hi * 10 + lo;
    }
    return number_from_base100(negative, exponent, pairs, npairs, out);
}

NumberParse number_from_base100(bool negative, int exponent, int* pairs, int npairs, OraNumber& out) {
    if (npairs > kMaxPairs_) {
        bool round_up = pairs[kMaxPairs_] >= 50;
        npairs = kMaxPairs_;
        for (int p = npairs - 1; round_up && p >= 0; --p) {
            if (++pairs[p] < 100) round_up = false;
            else pairs[p] = 0;
        }
        if (round_up) {   // 99..99 rounded to 1 at the next power of 100
            pairs[0] = 1;
            npairs = 1;
            ++exponent;
        }
    }
    while (npairs > 0 && pairs[npairs - 1] == 0) --npairs;
    if (exponent > kMaxExponent_) return NumberParse::overflow;
    if (exponent < kMinExponent_ || npairs == 0) {
        out.length = 1;
        out.bytes[0] = 0x80;
        return NumberParse::ok;
    }

    ub1 length = 0;
    if (!negative) {
        out.bytes[length++] = static_cast<ub1>(exponent + 193);
        for (int p = 0; p < npairs; ++p) out.bytes[length++] = static_cast<ub1>(pairs[p] + 1);
    } else {
        out.bytes[length++] = static_cast<ub1>(62 - exponent);
        for (int p = 0; p < npairs; ++p) out.bytes[length++] = static_cast<ub1>(101 - pairs[p]);
        if (npairs < kMaxPairs_) out.bytes[length++] = 102;
    }
    out.length = length;
    return NumberParse::ok;
}

bool number_round_to_38_digits(ub1* vnu) {
    if (vnu[0] < 1 + kMaxPairs_) return true;
    const bool positive = (vnu[1] & 0x80) != 0;
    if (!positive && vnu[1 + kMaxPairs_] == 102) return true;   // 19 digit bytes and the terminator
    int pairs[kMaxPairs_];
    for (int p = 0; p < kMaxPairs_; ++p) pairs[p] = positive ? vnu[2 + p] - 1 : 101 - vnu[2 + p];
    // A first pair of two digits makes 40 digits: the last pair goes. Of
    // one, 39: the last pair's units go.
    const int unit = pairs[0] >= 10 ? 100 : 10;
    int& last = pairs[kMaxPairs_ - 1];
    const int rest = last % unit;
    if (rest == 0) return true;   // 38 digits already
    last += 2 * rest >= unit ? unit - rest : -rest;
    for (int p = kMaxPairs_ - 1; p > 0 && pairs[p] >= 100; --p) {
        pairs[p] -= 100;
        ++pairs[p - 1];
    }
    int exponent = positive ? vnu[1] - 193 : 62 - vnu[1];
    int npairs = kMaxPairs_;
    if (pairs[0] >= 100) {   // 99..9 became 1 at the next power of 100
        pairs[0] = 1;
        npairs = 1;
        ++exponent;
    }
    OraNumber rounded;
    if (number_from_base100(!positive, exponent, pairs, npairs, rounded) != NumberParse::ok) return false;
    vnu[0] = rounded.length;
    std::memcpy(vnu + 1, rounded.bytes, rounded.length);
    return true;
}

void number_from_integer(long long value, OraNumber& out) {
    // The magnitude as unsigned, so that the most negative value has one.
    unsigned long long rest = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    int reversed[kMaxPairs_];
    int count = 0;
    for (; rest != 0; rest /= 100) reversed[count++] = static_cast<int>(rest % 100);
    int pairs[kMaxPairs_];
    for (int p = 0; p < count; ++p) pairs[p] = reversed[count - 1 - p];
    (void)number_from_base100(value < 0, count - 1, pairs, count, out);   // 10 pairs at most: always ok
}

bool number_to_text(const ub1* bytes, size_t length, std::string& out) {
    if (length == 0 || length > 21) return false;
    ub1 head = bytes[0];
    if (length == 1) {
        if (head != 0x80) return false;
        out.push_back('0');
        return true;
    }
    bool positive = (head & 0x80) != 0;
    int exponent = positive ? head - 193 : 62 - head;
    int pairs[kMaxPairs_];
    int npairs = 0;
    for (size_t i = 1; i < length; ++i) {
        int b = bytes[i];
        if (!positive && b == 102 && i == length - 1) break;
        int d = positive ? b - 1 : 101 - b;
        if (d < 0 || d > 99 || npairs == kMaxPairs_) return false;
        pairs[npairs++] = d;
    }
    if (npairs == 0) return false;

    // Digit string of all pairs; the decimal point sits after 2 * (exponent + 1) digits.
    char digits[2 * kMaxPairs_];
    int ndigits = 0;
    for (int p = 0; p < npairs; ++p) {
        digits[ndigits++] = static_cast<char>('0' + pairs[p] / 10);
        digits[ndigits++] = static_cast<char>('0' + pairs[p] % 10);
    }
    int int_digits = 2 * (exponent + 1);
    int start = 0;
    while (start < ndigits && digits[start] == '0' && start < int_digits) ++start;
    int end = ndigits;
    while (end > start && end > int_digits && digits[end - 1] == '0') --end;

    if (!positive) out.push_back('-');
    if (int_digits <= 0) {
        out.push_back('.');
        out.append(static_cast<size_t>(-int_digits), '0');
        out.append(digits + start, digits + end);
        return true;
    }
    for (int d = start; d < int_digits; ++d) out.push_back(d < ndigits ? digits[d] : '0');
    if (end > int_digits) {
        out.push_back('.');
        out.append(digits + int_digits, digits + end);
    }
    return true;
}

}  // namespace oci
