/*
 * Readers of the server's binary forms and the server's text of them (see
 * oci_pg_binary.h).
 *
 * The text follows the server's own output routines: numeric prints its
 * display scale's digits (cut, never rounded); dates and timestamps ISO
 * fields with at least four year digits, the fraction without trailing
 * zeros and " BC" for years before 1; intervals the SQL-standard shape,
 * with one leading sign when every field shares it and a sign on each
 * field when they differ.
 */
#include "oci_pg_binary.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "oci_hex.h"
#include "oci/oci_fetchable.h"

namespace oci {

namespace {

constexpr ub4 kNumericPositive_ = 0x0000, kNumericNegative_ = 0x4000, kNumericNaN_ = 0xC000,
              kNumericInfinity_ = 0xD000, kNumericMinusInfinity_ = 0xF000;
constexpr int kMaxDisplayScale_ = 0x3FFF;
constexpr long long kMicrosPerDay_ = 86400000000LL;
// 2000-01-01, the server's epoch, in days after 1970-01-01.
constexpr long long kServerEpochDays_ = 10957;
constexpr int kNumberPairs_ = 21;   // 20 kept, the 21st rounds

ub4 u16_(const char* p) {
    return (static_cast<ub4>(static_cast<unsigned char>(p[0])) << 8) | static_cast<unsigned char>(p[1]);
}
int s16_(const char* p) { return static_cast<int16_t>(static_cast<uint16_t>(u16_(p))); }
int32_t s32_(const char* p) { return static_cast<int32_t>((u16_(p) << 16) | u16_(p + 2)); }
int64_t s64_(const char* p) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(s32_(p))) << 32) |
                                static_cast<uint32_t>(s32_(p + 4)));
}

// The numeric header, checked against the value's length and digits.
struct Numeric_ {
    int ndigits, weight, dscale;
    ub4 sign;
    const char* digits;
    int digit(int i) const { return i >= 0 && i < ndigits ? static_cast<int>(u16_(digits + 2 * i)) : 0; }
};

// The header, checked against the value's length; the digits unchecked.
bool read_numeric_header_(std::string_view value, Numeric_& n) {
    if (value.size() < 8) return false;
    const char* p = value.data();
    n.ndigits = s16_(p);
    n.weight = s16_(p + 2);
    n.sign = u16_(p + 4);
    n.dscale = static_cast<int>(u16_(p + 6));
    n.digits = p + 8;
    if (n.ndigits < 0 || value.size() != 8 + 2 * static_cast<size_t>(n.ndigits) || n.dscale > kMaxDisplayScale_)
        return false;
    if (n.sign != kNumericPositive_ && n.sign != kNumericNegative_)
        return (n.sign == kNumericNaN_ || n.sign == kNumericInfinity_ || n.sign == kNumericMinusInfinity_) &&
               n.ndigits == 0;
    return true;
}

bool read_numeric_(std::string_view value, Numeric_& n) {
    if (!read_numeric_header_(value, n)) return false;
    for (int i = 0; i < n.ndigits; ++i)
        if (n.digit(i) > 9999) return false;
    return true;
}

// Digit `i` (of value `d`) as the text shows it: decimal places past the
// display scale are cut.
int shown_digit_(const Numeric_& n, int i, int d) {
    static constexpr int kPower[] = {1, 10, 100, 1000, 10000};
    const int places = 4 * (i - n.weight);   // decimal places up to the end of this digit
    if (places <= n.dscale) return d;
    const int cut = places - n.dscale;
    return cut >= 4 ? 0 : d - d % kPower[cut];
}

constexpr long long kMarchYear0Days_ = 719468;   // 0000-03-01 to 1970-01-01

// Base-10000 digits that make at most 20 base-100 pairs: nothing to round.
constexpr int kShortNumericDigits_ = 10;

// A numeric of at most kShortNumericDigits_ digits and none to cut, as the
// general path below reads it but without its cutting and rounding steps.
NumberParse short_numeric_(const Numeric_& n, OraNumber& out) {
    int pairs[2 * kShortNumericDigits_];
    int count = 0, exponent = 0;
    for (int i = 0; i < n.ndigits; ++i) {
        const int d = static_cast<int>(u16_(n.digits + 2 * i));
        if (d > 9999) return NumberParse::invalid;
        const int high = d / 100;
        if (count == 0) {
            if (d == 0) continue;   // a leading zero digit
            exponent = 2 * (n.weight - i) + (high != 0 ? 1 : 0);
            if (high != 0) pairs[count++] = high;
        } else {
            pairs[count++] = high;
        }
        pairs[count++] = d % 100;
    }
    return number_from_base100(n.sign == kNumericNegative_, exponent, pairs, count, out);
}

// Days after 1970-01-01 to a proleptic Gregorian date, astronomical year.
void civil_from_days_(long long z, long long& year, int& month, int& day) {
    z += kMarchYear0Days_;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Days from the server's epoch to January 1 of `year` (astronomical).
constexpr long long days_since_2000_(long long year) {
    const long long y = year - 1;   // the March-based year of the January
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + 306;   // March 1 + 306 days: January 1
    return era * 146097 + doe - kMarchYear0Days_ - kServerEpochDays_;
}
static_assert(days_since_2000_(2000) == 0 && days_since_2000_(1970) == -kServerEpochDays_);

// Days after 0000-03-01 (astronomical) that the 32-bit form below takes,
// which holds every day of Oracle's years after 1 BC.
constexpr uint32_t kShortCivilDays_ = uint32_t{1} << 30;

// civil_from_days_ for 0 <= `z` < kShortCivilDays_ days after 0000-03-01,
// in 32-bit steps with no division left to the processor: the century by
// one division by a constant, the year of the century and its day by one
// multiply, month and day by one more. The same proleptic calendar, its
// year starting on March 1 so that the leap day is the year's last.
void short_civil_from_days_(uint32_t z, long long& year, int& month, int& day) {
    const uint32_t n1 = 4 * z + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t century_day = n1 % 146097 / 4;
    const uint64_t p2 = uint64_t{2939745} * (4 * century_day + 3);
    const uint32_t year_of_century = static_cast<uint32_t>(p2 >> 32);
    const uint32_t year_day = static_cast<uint32_t>(p2) / 2939745 / 4;   // from March 1
    const uint32_t n3 = 2141 * year_day + 197913;
    const bool january_or_february = year_day >= 306;
    const uint32_t march_month = n3 >> 16;   // 3..14
    month = static_cast<int>(january_or_february ? march_month - 12 : march_month);
    day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
    year = static_cast<long long>(100 * century + year_of_century) + (january_or_february ? 1 : 0);
}

void set_date_(long long days_since_2000, DateTime& out) {
    long long year;
    const long long z = days_since_2000 + kServerEpochDays_ + kMarchYear0Days_;
    if (z >= 0 && z < kShortCivilDays_)
        short_civil_from_days_(static_cast<uint32_t>(z), year, out.month, out.day);
    else
        civil_from_days_(days_since_2000 + kServerEpochDays_, year, out.month, out.day);
    out.year = static_cast<int>(year <= 0 ? year - 1 : year);   // astronomical 0 is 1 BC
}

void append_number_(std::string& out, long long value, int min_digits = 1) {
    char buffer[24];
    // The magnitude as unsigned, so that the most negative value has one.
    const unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    const int digits = static_cast<int>(end - buffer);
    if (value < 0) out.push_back('-');
    if (digits < min_digits) out.append(static_cast<size_t>(min_digits - digits), '0');
    out.append(buffer, end);
}

// Seconds as two digits and a fraction of up to six without trailing zeros.
void append_seconds_(std::string& out, long long seconds, long long micros) {
    append_number_(out, seconds < 0 ? -seconds : seconds, 2);
    if (micros == 0) return;
    if (micros < 0) micros = -micros;
    char fraction[7];
    for (int i = 5; i >= 0; --i, micros /= 10) fraction[i] = static_cast<char>('0' + micros % 10);
    int digits = 6;
    while (fraction[digits - 1] == '0') --digits;
    out.push_back('.');
    out.append(fraction, static_cast<size_t>(digits));
}

// "H:MM:SS[.ffffff]" of a time's magnitude, the hours of at least
// `hour_digits` digits.
void append_clock_(std::string& out, long long hour, long long minute, long long second, long long micros,
                   int hour_digits) {
    append_number_(out, hour < 0 ? -hour : hour, hour_digits);
    out.push_back(':');
    append_number_(out, minute < 0 ? -minute : minute, 2);
    out.push_back(':');
    append_seconds_(out, second, micros);
}

void append_date_(std::string& out, const DateTime& value) {
    append_number_(out, value.year < 0 ? -value.year : value.year, 4);
    out.push_back('-');
    append_number_(out, value.month, 2);
    out.push_back('-');
    append_number_(out, value.day, 2);
}

// Dates and timestamps keep their infinities at the ends of their range.
template <class T>
bool is_infinity_(T value) {
    return value == std::numeric_limits<T>::max() || value == std::numeric_limits<T>::min();
}

// Appends the text of an infinity; false for any other value.
template <class T>
bool infinity_text_(T value, std::string& out) {
    if (!is_infinity_(value)) return false;
    out += value > 0 ? "infinity" : "-infinity";
    return true;
}

bool numeric_text_(std::string_view value, std::string& out) {
    Numeric_ n;
    if (!read_numeric_(value, n)) return false;
    if (n.sign == kNumericNaN_) out += "NaN";
    else if (n.sign == kNumericInfinity_) out += "Infinity";
    else if (n.sign == kNumericMinusInfinity_) out += "-Infinity";
    if (n.sign != kNumericPositive_ && n.sign != kNumericNegative_) return true;
    if (n.sign == kNumericNegative_) out.push_back('-');
    if (n.weight < 0) out.push_back('0');
    for (int i = 0; i <= n.weight; ++i) append_number_(out, n.digit(i), i == 0 ? 1 : 4);
    if (n.dscale == 0) return true;
    out.push_back('.');
    const size_t end = out.size() + static_cast<size_t>(n.dscale);
    for (int i = n.weight + 1; out.size() < end; ++i) append_number_(out, n.digit(i), 4);
    out.resize(end);
    return true;
}

bool timestamp_text_(std::string_view value, std::string& out) {
    if (value.size() != 8) return false;
    if (infinity_text_(s64_(value.data()), out)) return true;
    DateTime stamp;
    binary_timestamp(value, stamp);
    append_date_(out, stamp);
    out.push_back(' ');
    append_clock_(out, stamp.hour, stamp.minute, stamp.second, stamp.nanos / 1000, 2);
    if (stamp.year < 0) out += " BC";
    return true;
}

bool date_text_(std::string_view value, std::string& out) {
    if (value.size() != 4) return false;
    const int32_t days = s32_(value.data());
    if (infinity_text_(days, out)) return true;
    DateTime date;
    set_date_(days, date);
    append_date_(out, date);
    if (date.year < 0) out += " BC";
    return true;
}

bool interval_text_(std::string_view value, std::string& out) {
    long long months, days, micros;
    if (!binary_interval(value, months, days, micros)) {   // malformed, or an infinity
        if (value.size() != 16) return false;
        out += s64_(value.data()) < 0 ? "-infinity" : "infinity";
        return true;
    }
    long long year = months / 12, month = months % 12, hour = micros / 3600000000LL,
              minute = micros / 60000000LL % 60, second = micros / 1000000LL % 60, fraction = micros % 1000000LL;
    const bool negative = year < 0 || month < 0 || days < 0 || hour < 0 || minute < 0 || second < 0 || fraction < 0;
    const bool positive = year > 0 || month > 0 || days > 0 || hour > 0 || minute > 0 || second > 0 || fraction > 0;
    const bool year_month = year != 0 || month != 0;
    const bool day_time = days != 0 || hour != 0 || minute != 0 || second != 0 || fraction != 0;
    const bool standard = !(negative && positive) && !(year_month && day_time);
    if (!negative && !positive) {
        out.push_back('0');
        return true;
    }
    auto abs = [](long long v) { return v < 0 ? -v : v; };
    if (!standard) {   // every field signed
        out.push_back(year < 0 || month < 0 ? '-' : '+');
        append_number_(out, abs(year));
        out.push_back('-');
        append_number_(out, abs(month));
        out += days < 0 ? " -" : " +";
        append_number_(out, abs(days));
        out += hour < 0 || minute < 0 || second < 0 || fraction < 0 ? " -" : " +";
        append_clock_(out, hour, minute, second, fraction, 1);
        return true;
    }
    if (negative) out.push_back('-');   // one sign for the whole interval
    if (year_month) {
        append_number_(out, abs(year));
        out.push_back('-');
        append_number_(out, abs(month));
        return true;
    }
    if (days != 0) {
        append_number_(out, abs(days));
        out.push_back(' ');
    }
    append_clock_(out, hour, minute, second, fraction, 1);
    return true;
}

void hex_text_(std::string_view value, std::string& out) {
    out += "\\x";
    append_hex(out, value.data(), value.size(), false);
}

}  // namespace

bool binary_readable(Oid type) {
    using namespace pg_type;
    switch (type) {
        case kBool: case kBytea: case kName: case kInt8: case kInt2: case kInt4: case kText: case kBpchar:
        case kVarchar: case kDate: case kTimestamp: case kInterval: case kNumeric: return true;
        default: return false;
    }
}

bool binary_integer(std::string_view value, long long& out) {
    switch (value.size()) {
        case 2: out = s16_(value.data()); return true;
        case 4: out = s32_(value.data()); return true;
        case 8: out = s64_(value.data()); return true;
        default: return false;
    }
}

NumberParse binary_numeric(std::string_view value, OraNumber& out) {
    Numeric_ n;
    if (!read_numeric_header_(value, n) || (n.sign != kNumericPositive_ && n.sign != kNumericNegative_))
        return NumberParse::invalid;
    // Only a value whose last digit ends past the display scale has digits to cut.
    const bool cut = 4 * (n.ndigits - 1 - n.weight) > n.dscale;
    if (!cut && n.ndigits <= kShortNumericDigits_) return short_numeric_(n, out);
    // Two base-100 digits per base-10000 one; the first of digit i stands
    // at 100^(2 * (weight - i) + 1). Leading zero pairs are skipped and
    // nothing past the rounding pair is needed, but every digit is checked.
    int pairs[kNumberPairs_];
    int npairs = 0, exponent = 0;
    for (int i = 0; i < n.ndigits; ++i) {
        int d = static_cast<int>(u16_(n.digits + 2 * i));
        if (d > 9999) return NumberParse::invalid;
        if (npairs == kNumberPairs_) continue;
        if (cut) d = shown_digit_(n, i, d);
        const int halves[2] = {d / 100, d % 100};
        for (int h = 0; h < 2 && npairs < kNumberPairs_; ++h) {
            if (npairs == 0) {
                if (halves[h] == 0) continue;
                exponent = 2 * (n.weight - i) + 1 - h;
            }
            pairs[npairs++] = halves[h];
        }
    }
    return number_from_base100(n.sign == kNumericNegative_, exponent, pairs, npairs, out);
}

bool binary_date(std::string_view value, DateTime& out) {
    if (value.size() != 4) return false;
    const int32_t days = s32_(value.data());
    if (is_infinity_(days)) return false;
    out = DateTime{};
    set_date_(days, out);
    return true;
}

bool binary_timestamp(std::string_view value, DateTime& out) {
    if (value.size() != 8) return false;
    const int64_t micros = s64_(value.data());
    if (is_infinity_(micros)) return false;
    // The time of day from the remainder: days * kMicrosPerDay_ would
    // overflow for the earliest days of the 64-bit range.
    const long long rest = micros % kMicrosPerDay_;
    const long long days = micros / kMicrosPerDay_ - (rest < 0 ? 1 : 0);
    out = DateTime{};
    set_date_(days, out);
    split_day_micros(rest < 0 ? rest + kMicrosPerDay_ : rest, out.hour, out.minute, out.second, out.nanos);
    return true;
}

bool binary_timestamp_unchecked(std::string_view value) {
    if (value.size() != 8) return false;
    // From the first wholly Gregorian year to the end of Oracle's last.
    constexpr long long kFrom = days_since_2000_(first_gregorian_year()) * kMicrosPerDay_;
    constexpr long long kTo = days_since_2000_(last_year() + 1) * kMicrosPerDay_;
    const int64_t micros = s64_(value.data());
    return micros >= kFrom && micros < kTo;
}

bool binary_interval(std::string_view value, long long& months, long long& days, long long& micros) {
    if (value.size() != 16) return false;
    micros = s64_(value.data());
    days = s32_(value.data() + 8);
    months = s32_(value.data() + 12);
    // The infinities have every field at the same end of its range.
    const auto all_at = [&](int64_t micros_end, int32_t day_end) {
        return micros == micros_end && days == day_end && months == day_end;
    };
    return !all_at(std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::max()) &&
           !all_at(std::numeric_limits<int64_t>::min(), std::numeric_limits<int32_t>::min());
}

bool binary_server_text(Oid type, std::string_view value, std::string& out) {
    using namespace pg_type;
    switch (type) {
        case kBool:
            if (value.size() != 1) return false;
            out.push_back(value[0] != 0 ? 't' : 'f');
            return true;
        case kInt2:
        case kInt4:
        case kInt8: {
            long long integer;
            if (!binary_integer(value, integer)) return false;
            append_number_(out, integer);
            return true;
        }
        case kNumeric: return numeric_text_(value, out);
        case kDate: return date_text_(value, out);
        case kTimestamp: return timestamp_text_(value, out);
        case kInterval: return interval_text_(value, out);
        case kBytea: hex_text_(value, out); return true;
        case kName:
        case kText:
        case kBpchar:
        case kVarchar: out.append(value); return true;
        default: return false;
    }
}

}  // namespace oci
