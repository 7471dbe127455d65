/*
 * Half-up rounding of bound datetimes and intervals (oci_bind_rounding.h).
 */
#include "oci_bind_rounding.h"

#include "oci/oci_fetchable.h"

namespace oci {

namespace {

constexpr ub4 kNanosPerSecond_ = 1000000000;
constexpr long long kMaxDays_ = 999999999;

// The nanoseconds `nanos` rounds half up to at `digits` fraction digits;
// kNanosPerSecond_ when it carries into the next second.
ub4 round_nanos_(ub4 nanos, int digits) {
    if (digits >= 9) return nanos;
    ub4 unit = 1;
    for (int i = digits; i < 9; ++i) unit *= 10;
    return (nanos + unit / 2) / unit * unit;
}

// Carries a whole second into `second`, `minute` and `hour`: true when the
// hour reaches 24.
bool carry_second_(int& hour, int& minute, int& second) {
    if (++second < 60) return false;
    second = 0;
    if (++minute < 60) return false;
    minute = 0;
    return ++hour == 24;
}

bool is_digit_(char c) { return c >= '0' && c <= '9'; }

// Reads `min`..`max` digits at `at` into `value`.
bool digits_(std::string_view text, size_t& at, int min, int max, long long& value) {
    const size_t start = at;
    value = 0;
    while (at < text.size() && is_digit_(text[at]) && at - start < static_cast<size_t>(max))
        value = value * 10 + (text[at++] - '0');
    return at - start >= static_cast<size_t>(min) && (at == text.size() || !is_digit_(text[at]));
}

bool take_(std::string_view text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// H:MI:SS[.f] at `at`, the hour below 24, the fraction as nanoseconds
// (digits past the ninth dropped: a rounding to nine or fewer digits never
// looks at them).
bool time_(std::string_view text, size_t& at, int& hour, int& minute, int& second, ub4& nanos) {
    long long h, m, s;
    if (!digits_(text, at, 1, 2, h) || !take_(text, at, ':') || !digits_(text, at, 2, 2, m) ||
        !take_(text, at, ':') || !digits_(text, at, 2, 2, s) || h > 23 || m > 59 || s > 59)
        return false;
    hour = static_cast<int>(h);
    minute = static_cast<int>(m);
    second = static_cast<int>(s);
    nanos = 0;
    if (!take_(text, at, '.')) return true;
    ub4 scale = kNanosPerSecond_;
    for (; at < text.size() && is_digit_(text[at]); ++at)
        if (scale > 1) nanos += static_cast<ub4>(text[at] - '0') * (scale /= 10);
    return true;
}

}  // namespace

Rounding datetime_round(DateTime& v, int digits) {
    const ub4 nanos = round_nanos_(v.nanos, digits);
    if (nanos < kNanosPerSecond_) {
        v.nanos = nanos;
        return Rounding::kept;
    }
    v.nanos = 0;
    if (!carry_second_(v.hour, v.minute, v.second)) return Rounding::kept;
    v.hour = 0;
    // The next day. The library's calendar has 29 February of a year leap
    // only in the Julian calendar, where the database's goes on to 1 March.
    if (julian_only_leap_day(v.year, v.month, v.day + 1)) {
        ++v.day;
        return Rounding::unheld_day;
    }
    if (++v.day > datetime_days_in_month(v.year, v.month)) {
        v.day = 1;
        if (++v.month > 12) {
            v.month = 1;
            v.year = v.year == -1 ? 1 : v.year + 1;   // there is no year 0
        }
    }
    if (in_skipped_days(v.year, v.month, v.day)) return Rounding::unheld_day;
    return v.year > last_year() ? Rounding::past_last_year : Rounding::kept;
}

void interval_round(Interval& v, int digits) {
    const ub4 nanos = round_nanos_(v.nanos, digits);
    if (nanos < kNanosPerSecond_) {
        v.nanos = nanos;
        return;
    }
    v.nanos = 0;
    carry_second_(v.hours, v.minutes, v.seconds);
}

bool datetime_read_bound(std::string_view text, DateTime& out) {
    out = DateTime{};
    size_t at = 0;
    long long year, month, day;
    if (!digits_(text, at, 4, 9, year) || at >= text.size() || (text[at] != '-' && text[at] != '/')) return false;
    const char separator = text[at++];
    if (!digits_(text, at, 1, 2, month) || !take_(text, at, separator) || !digits_(text, at, 1, 2, day)) return false;
    if (at + 1 < text.size() && text[at] == ' ' && is_digit_(text[at + 1]) &&
        !time_(text, ++at, out.hour, out.minute, out.second, out.nanos))
        return false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const bool west = text[at++] == '-';
        long long hours, minutes;
        if (!digits_(text, at, 2, 2, hours) || !take_(text, at, ':') || !digits_(text, at, 2, 2, minutes) ||
            minutes > 59)
            return false;
        out.has_tz = true;
        out.tz_minutes = static_cast<int>((hours * 60 + minutes) * (west ? -1 : 1));
    }
    const bool bc = text.substr(at) == " BC";
    if (!bc && at != text.size()) return false;
    if (year == 0 || month < 1 || month > 12) return false;
    out.year = static_cast<int>(bc ? -year : year);
    out.month = static_cast<int>(month);
    out.day = static_cast<int>(day);
    return julian_only_leap_day(out.year, out.month, out.day) ||
           (out.day >= 1 && out.day <= datetime_days_in_month(out.year, out.month));
}

bool interval_read_bound(std::string_view text, Interval& out) {
    out = Interval{};
    size_t at = 0;
    if (take_(text, at, '-')) out.negative = true;
    else take_(text, at, '+');
    long long days;
    if (!digits_(text, at, 1, 9, days) || !take_(text, at, ' ') ||
        !time_(text, at, out.hours, out.minutes, out.seconds, out.nanos) || at != text.size())
        return false;
    out.days = days;
    return days <= kMaxDays_;
}

}  // namespace oci
