/*
 * Datetime parsing, binary forms and NLS formatting.
 *
 * The parsers accept exactly the server's ISO output and refuse anything
 * else, so a surprise in the server's settings shows as an error instead of
 * a wrong value. Calendar arithmetic is proleptic Gregorian on astronomical
 * years (Oracle year -1 is astronomical 0).
 */
#include "oci_datetime.h"

#include <cstdio>
#include <cstring>

#include "oci/oci_fetchable.h"

namespace oci {

namespace {

// Converts dates and intervals between text, binary forms and display formats, with DateTime and
// Interval as the common middle step. The parsers walk the text with a shared position that small
// readers advance, and a reader that fails makes the whole parse fail. Server intervals are first
// summed as months, days and microseconds, then split into fields. Display goes through NlsFormat:
// compile() turns a format into elements and, where it can, a fixed template, which format() and
// write() then use for each value. Writer_ does no bounds checks, so its callers size the buffer
// first.
bool is_digit_(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at `pos`; false when there are none.
bool read_int_(std::string_view text, size_t& pos, int max_digits, long long& value) {
    // Stops after max_digits even when more digits follow; the rest stays for the caller to
    // refuse. Callers ask for at most 18 digits, which a long long holds without overflow.
    size_t start = pos;
    value = 0;
    while (pos < text.size() && is_digit_(text[pos]) && static_cast<int>(pos - start) < max_digits)
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

// Moves `pos` only on a match, so a failed call can also serve as a test for an optional
// character.
bool expect_(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Reads min_digits..max_digits digits at `pos`, with no digit after them.
bool read_digits_(std::string_view text, size_t& pos, int min_digits, int max_digits, long long& value) {
    // With a maximum of 2, "123" reads as 12 and is then refused because a 3 follows; read_int_
    // alone would accept it and leave the 3.
    const size_t start = pos;
    return read_int_(text, pos, max_digits, value) && static_cast<int>(pos - start) >= min_digits &&
           (pos == text.size() || !is_digit_(text[pos]));
}

// Fraction digits after the point as nanoseconds (extra digits ignored).
ub4 read_fraction_(std::string_view text, size_t& pos) {
    // The value is scaled up to nine digits: "5" gives 500000000 and "000123" gives 123000. Digits
    // past the ninth are skipped but still consumed, so the caller finds `pos` after the fraction.
    // No digits at all gives 0.
    ub4 nanos = 0;
    int digits = 0;
    while (pos < text.size() && is_digit_(text[pos])) {
        if (digits < 9) {
            nanos = nanos * 10 + static_cast<ub4>(text[pos] - '0');
            ++digits;
        }
        ++pos;
    }
    for (; digits < 9; ++digits) nanos *= 10;
    return nanos;
}

// H:MI:SS[.f] of bound text at `pos`: the hour of one or two digits, below 24.
bool read_bound_time_(std::string_view text, size_t& pos, int& hour, int& minute, int& second, ub4& nanos) {
    // The fields are read into locals and handed over once all of them pass, so a refused time
    // leaves the outputs as they were. "7:05:09.25" gives 7, 5, 9 and 250000000 nanoseconds, while
    // "7:5:09" is refused because minutes need two digits.
    long long h, m, sec;
    if (!read_digits_(text, pos, 1, 2, h) || !expect_(text, pos, ':') || !read_digits_(text, pos, 2, 2, m) ||
        !expect_(text, pos, ':') || !read_digits_(text, pos, 2, 2, sec) || h > 23 || m > 59 || sec > 59)
        return false;
    hour = static_cast<int>(h);
    minute = static_cast<int>(m);
    second = static_cast<int>(sec);
    nanos = expect_(text, pos, '.') ? read_fraction_(text, pos) : 0;
    return true;
}

// There is no year 0 in Oracle's count, so -1 becomes 0 and -5 becomes -4. Leap years and day
// counts need this gapless numbering.
int astronomical_(int oracle_year) { return oracle_year < 0 ? oracle_year + 1 : oracle_year; }

bool leap_(int oracle_year) {
    int y = astronomical_(oracle_year);
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days since 1970-01-01 (proleptic Gregorian), for the day of the week.
long long days_from_civil_(int oracle_year, int month, int day) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // therefore belong to the year before. 1970-01-01 has y = 1969, era 4, yoe 369, doy 306 and
    // doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    long long y = astronomical_(oracle_year) - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted by 399 first; that keeps yoe
    // within 0 to 399 for them too.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Names must be upper case: Writer_::name makes lower case by a fixed shift of the letter.
constexpr const char* kMonths_[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                    "MAY",     "JUNE",     "JULY",      "AUGUST",
                                    "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Sunday comes first because NlsFormat::write computes the weekday with Sunday as 0.
constexpr const char* kDays_[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                  "THURSDAY", "FRIDAY", "SATURDAY"};

enum Kind_ {
    kLiteral, kSyyyy, kYyyy, kYyy, kYy, kY, kMm, kMon, kMonth, kDd, kDy, kDay,
    kHh24, kHh12, kMi, kSs, kFf, kX, kAm, kAmDots, kTzh, kTzm, kTzr,
};

// Several spellings can share a kind: RRRR writes like YYYY, RR like YY and HH like HH12. The text
// must be upper case, since starts_with_ci_ raises only the format's letters before comparing.
struct Pattern_ {
    const char* text;
    int kind;
};

// Longest first where one element begins another.
constexpr Pattern_ kPatterns_[] = {
    {"SYYYY", kSyyyy}, {"YYYY", kYyyy}, {"RRRR", kYyyy}, {"YYY", kYyy}, {"YY", kYy},
    {"RR", kYy},       {"Y", kY},       {"MONTH", kMonth}, {"MON", kMon}, {"MM", kMm},
    {"MI", kMi},       {"DAY", kDay},   {"DY", kDy},       {"DD", kDd},   {"HH24", kHh24},
    {"HH12", kHh12},   {"HH", kHh12},   {"SS", kSs},       {"FF", kFf},   {"X", kX},
    {"A.M.", kAmDots}, {"P.M.", kAmDots}, {"AM", kAm},     {"PM", kAm},   {"TZH", kTzh},
    {"TZM", kTzm},     {"TZR", kTzr},
};

bool starts_with_ci_(std::string_view text, const char* pattern) {
    // A format that ends inside an element does not match it, so "YYY" falls past YYYY to the
    // shorter pattern.
    size_t n = std::strlen(pattern);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != pattern[i]) return false;
    }
    return true;
}

// 0 all upper, 1 capitalised, 2 all lower: how the format spelled a name.
int letter_case_(std::string_view spelled) {
    // The first two characters decide: "MON" gives 0, "Mon" gives 1, and "mon" or "mON" gives 2. A
    // one-letter upper-case element counts as capitalised.
    bool first_upper = !spelled.empty() && spelled[0] >= 'A' && spelled[0] <= 'Z';
    bool second_upper = spelled.size() > 1 && spelled[1] >= 'A' && spelled[1] <= 'Z';
    if (first_upper) return second_upper ? 0 : 1;
    return 2;
}

constexpr char kPairDigits_[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value` must be 0 to 99, as it indexes the table directly; 7 copies the two characters at offset
// 14, "07".
void put_pair_(char* at, int value) { std::memcpy(at, kPairDigits_ + 2 * value, 2); }

// Writes into space reserved in advance (see NlsFormat::format), so the
// fetch path appends without a capacity check per character.
struct Writer_ {
    // The next byte to write. The writer holds no end pointer, so the caller must have room for
    // everything it puts, and finds the length as `p` minus the start.
    char* p;
    void put(char c) { *p++ = c; }
    void put(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) p[i] = text[i];
        p += n;
    }
    // Zero-padded decimal of a non-negative value of at most 18 digits,
    // written in place (a staging buffer and a copy stall the store buffer).
    void number(long long value, int width) {
        // Digits are counted first so that they can be written from the right. The width is a
        // minimum and cuts nothing: 7 at width 2 gives "07", and 12345 at width 4 gives all five
        // digits.
        int digits = 1;
        for (long long rest = value / 10; rest > 0 && digits < 18; rest /= 10) ++digits;
        if (digits < width) digits = width < 18 ? width : 18;
        for (int i = digits - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        p += digits;
    }
    // The first `digits` digits of a nine-digit nanosecond fraction.
    void fraction(ub4 nanos, int digits) {
        // `digits` must be 0 to 9, as it indexes this table. Digits are cut, not rounded:
        // 123456789 with 3 is divided by 1000000, leaving 123.
        static constexpr ub4 kDrop[] = {1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
        ub4 kept = nanos / kDrop[digits];
        // Two digits a step: half the chain of divisions.
        int i = digits;
        for (; i >= 2; i -= 2) {
            // Pairs are filled from the right. For 123 in three digits, "23" goes to p + 1, and
            // the leftover 1 is written at p[0] after the loop.
            put_pair_(p + i - 2, static_cast<int>(kept % 100));
            kept /= 100;
        }
        if (i == 1) p[0] = static_cast<char>('0' + kept);
        p += digits;
    }
    void name(const char* text, int letter_case, size_t length, size_t pad_to) {
        // `length` cuts the name and `pad_to` fills it with blanks: MAY with 9 and 9 gives "MAY"
        // and six blanks, and SEPTEMBER with 3 and 3 gives "SEP".
        size_t n = std::strlen(text);
        if (length < n) n = length;
        for (size_t i = 0; i < n; ++i) {
            char c = text[i];
            if (letter_case == 2 || (letter_case == 1 && i > 0)) c = static_cast<char>(c - 'A' + 'a');
            put(c);
        }
        for (size_t i = n; i < pad_to; ++i) put(' ');
    }
};

// The most bytes one element writes, literals aside.
constexpr size_t kElementMax_ = 20;

}  // namespace

int datetime_days_in_month(int oracle_year, int month) {
    // `month` must be 1 to 12, since it indexes the table; callers check it before they call.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_(oracle_year) ? 29 : kDays[month - 1];
}

bool datetime_on_unheld_day(const DateTime& v) { return unheld_day_reason(v.year, v.month, v.day) != nullptr; }

bool datetime_valid(const DateTime& v) {
    if (!year_in_range(v.year) || datetime_on_unheld_day(v)) return false;
    // This must come before the day check, which passes the month to datetime_days_in_month as an
    // index.
    if (v.month < 1 || v.month > 12) return false;
    if (v.day < 1 || v.day > datetime_days_in_month(v.year, v.month)) return false;
    return v.hour >= 0 && v.hour < 24 && v.minute >= 0 && v.minute < 60 && v.second >= 0 &&
           v.second < 60 && v.nanos < 1000000000u;
}

namespace {

// The server's everyday timestamp text, "YYYY-MM-DD HH:MI:SS[.f{1,9}]" with
// no zone and no era, read at fixed offsets without a scan. False means "not
// this layout" and leaves the text to the general parser, which also gives
// the verdict on what is malformed.
bool parse_server_fixed_(std::string_view text, DateTime& out) {
    const size_t n = text.size();
    // 19 characters have no fraction, and 21 to 29 have a point and one to nine digits. At 20 the
    // point would have no digit after it, so that text goes to the general parser.
    if (n < 19 || n == 20 || n > 29) return false;
    const char* p = text.data();
    if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':' || (n > 19 && p[19] != '.'))
        return false;
    // The offsets of every digit in the fixed part; the separators between them have been checked
    // above. After this loop, two() can subtract '0' without looking.
    static constexpr unsigned char kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (unsigned char at : kDigits)
        if (!is_digit_(p[at])) return false;
    static constexpr ub4 kScale[] = {1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
    ub4 nanos = 0;
    for (size_t i = 20; i < n; ++i) {
        if (!is_digit_(p[i])) return false;
        nanos = nanos * 10 + static_cast<ub4>(p[i] - '0');
    }
    const auto two = [p](int at) { return (p[at] - '0') * 10 + (p[at + 1] - '0'); };
    const int year = two(0) * 100 + two(2);
    // Year 0 does not exist in Oracle's count. The general parser gets the text next and refuses
    // it for the same reason.
    if (year == 0) return false;
    out = DateTime{};
    out.year = year;
    out.month = two(5);
    out.day = two(8);
    out.hour = two(11);
    out.minute = two(14);
    out.second = two(17);
    // The fraction was read as a plain integer and is scaled by its length: ".25" makes n 22, so
    // 25 * kScale[2] is 250000000. Without a fraction nanos is 0 and the factor does not matter.
    out.nanos = nanos * kScale[n > 19 ? n - 20 : 0];
    return true;
}

}  // namespace

bool datetime_parse_server(std::string_view text, DateTime& out) {
    // True here and below stands for the layout and a non-zero year; the ranges of month, day and
    // time are what datetime_valid checks.
    if (parse_server_fixed_(text, out)) return true;
    out = DateTime{};
    size_t pos = 0;
    long long year, month, day;
    if (!read_int_(text, pos, 9, year) || !expect_(text, pos, '-') || !read_int_(text, pos, 2, month) ||
        !expect_(text, pos, '-') || !read_int_(text, pos, 2, day))
        return false;
    out.year = static_cast<int>(year);
    out.month = static_cast<int>(month);
    out.day = static_cast<int>(day);
    // A digit must follow the blank, so that in "0044-03-15 BC" the blank is left for the era test
    // below and not taken as the start of a time.
    if (pos < text.size() && text[pos] == ' ' && pos + 1 < text.size() && is_digit_(text[pos + 1])) {
        ++pos;
        long long hour, minute, second;
        if (!read_int_(text, pos, 2, hour) || !expect_(text, pos, ':') || !read_int_(text, pos, 2, minute) ||
            !expect_(text, pos, ':') || !read_int_(text, pos, 2, second))
            return false;
        out.hour = static_cast<int>(hour);
        out.minute = static_cast<int>(minute);
        out.second = static_cast<int>(second);
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            out.nanos = read_fraction_(text, pos);
        }
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            // The sign is kept apart from the numbers because it covers hours and minutes
            // together: "-03:30" gives -(3 * 60 + 30), which is -210. Minutes are optional, as in
            // "+02".
            bool west = text[pos++] == '-';
            long long h = 0, m = 0, s = 0;
            if (!read_int_(text, pos, 2, h)) return false;
            if (expect_(text, pos, ':') && !read_int_(text, pos, 2, m)) return false;
            // Seconds of an offset are consumed so that the text ends where expected, but
            // tz_minutes counts whole minutes and leaves them out.
            if (expect_(text, pos, ':') && !read_int_(text, pos, 2, s)) return false;
            out.has_tz = true;
            out.tz_minutes = static_cast<int>((h * 60 + m) * (west ? -1 : 1));
        }
    }
    if (text.substr(pos) == " BC") {
        out.year = -out.year;
        pos = text.size();
    }
    // Anything left over makes the text invalid, so trailing characters are not silently dropped.
    return pos == text.size() && out.year != 0;
}

bool datetime_read_bound(std::string_view text, DateTime& out) {
    out = DateTime{};
    size_t pos = 0;
    long long year, month, day;
    // Bound text is looser than the server's: the year has at least four digits, but month and day
    // may have one, and either '-' or '/' may separate them.
    if (!read_digits_(text, pos, 4, 9, year) || pos >= text.size() || (text[pos] != '-' && text[pos] != '/'))
        return false;
    // The second separator must equal the first, so "2024/1/5" passes and "2024/1-5" does not.
    const char separator = text[pos++];
    if (!read_digits_(text, pos, 1, 2, month) || !expect_(text, pos, separator) || !read_digits_(text, pos, 1, 2, day))
        return false;
    if (pos + 1 < text.size() && text[pos] == ' ' && is_digit_(text[pos + 1]) &&
        !read_bound_time_(text, ++pos, out.hour, out.minute, out.second, out.nanos))
        return false;
    // An offset may follow the date directly as well as a time, but needs two digits for both
    // hours and minutes, with minutes up to 59.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool west = text[pos++] == '-';
        long long hours, minutes;
        if (!read_digits_(text, pos, 2, 2, hours) || !expect_(text, pos, ':') ||
            !read_digits_(text, pos, 2, 2, minutes) || minutes > 59)
            return false;
        out.has_tz = true;
        out.tz_minutes = static_cast<int>((hours * 60 + minutes) * (west ? -1 : 1));
    }
    const bool bc = text.substr(pos) == " BC";
    if (!bc && pos != text.size()) return false;
    // The month is checked here because datetime_days_in_month below indexes a table with it.
    if (year == 0 || month < 1 || month > 12) return false;
    out.year = static_cast<int>(bc ? -year : year);
    out.month = static_cast<int>(month);
    out.day = static_cast<int>(day);
    // A day that julian_only_leap_day accepts passes before the Gregorian month length is asked,
    // which could refuse it.
    return julian_only_leap_day(out.year, out.month, out.day) ||
           (out.day >= 1 && out.day <= datetime_days_in_month(out.year, out.month));
}

std::string datetime_to_server(const DateTime& v) {
    char buffer[96];
    // The year is written without its sign, and the era goes at the very end as " BC", after any
    // offset. Year -44 thus starts with "0044", the form the parsers above turn back into -44.
    int year = v.year < 0 ? -v.year : v.year;
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, v.month, v.day,
                          v.hour, v.minute, v.second);
    std::string out(buffer, static_cast<size_t>(n));
    if (v.nanos != 0) {
        n = std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(v.nanos));
        out.append(buffer, static_cast<size_t>(n));
    }
    if (v.has_tz) {
        // The sign is taken from tz_minutes itself, because the hour part can be zero: -30 divided
        // by 60 would lose it, while this writes "-00:30".
        int offset = v.tz_minutes < 0 ? -v.tz_minutes : v.tz_minutes;
        n = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", v.tz_minutes < 0 ? '-' : '+', offset / 60,
                          offset % 60);
        out.append(buffer, static_cast<size_t>(n));
    }
    if (v.year < 0) out += " BC";
    return out;
}

void datetime_to_dat(const DateTime& v, ub1 out[7]) {
    // Century and year of century are stored around 100, above it for AD and below it for BC: 2024
    // gives 120 and 124, and -4712 gives 53 and 88. Hour, minute and second are stored one higher.
    // Fraction and zone have no place in the seven bytes.
    int year = v.year < 0 ? -v.year : v.year;
    if (v.year >= 0) {
        out[0] = static_cast<ub1>(year / 100 + 100);
        out[1] = static_cast<ub1>(year % 100 + 100);
    } else {
        out[0] = static_cast<ub1>(100 - year / 100);
        out[1] = static_cast<ub1>(100 - year % 100);
    }
    out[2] = static_cast<ub1>(v.month);
    out[3] = static_cast<ub1>(v.day);
    out[4] = static_cast<ub1>(v.hour + 1);
    out[5] = static_cast<ub1>(v.minute + 1);
    out[6] = static_cast<ub1>(v.second + 1);
}

bool datetime_from_dat(const ub1 in[7], DateTime& out) {
    out = DateTime{};
    // Both bytes must be tested, since either one can be exactly 100 in a BC year: -44 is stored
    // as 100 and 56, and -100 as 99 and 100.
    if (in[0] >= 100 && in[1] >= 100) out.year = (in[0] - 100) * 100 + (in[1] - 100);
    else out.year = -((100 - in[0]) * 100 + (100 - in[1]));
    out.month = in[2];
    out.day = in[3];
    // A zero byte becomes -1 here, which datetime_valid then refuses.
    out.hour = in[4] - 1;
    out.minute = in[5] - 1;
    out.second = in[6] - 1;
    return datetime_valid(out);
}

// OCIDate has no fraction and no zone, so nanos and tz_minutes are not carried over.
void datetime_to_ocidate(const DateTime& v, OCIDate& out) {
    out.OCIDateYYYY = static_cast<sb2>(v.year);
    out.OCIDateMM = static_cast<ub1>(v.month);
    out.OCIDateDD = static_cast<ub1>(v.day);
    out.OCIDateTime.OCITimeHH = static_cast<ub1>(v.hour);
    out.OCIDateTime.OCITimeMI = static_cast<ub1>(v.minute);
    out.OCIDateTime.OCITimeSS = static_cast<ub1>(v.second);
}

bool datetime_from_ocidate(const OCIDate& in, DateTime& out) {
    out = DateTime{};
    out.year = in.OCIDateYYYY;
    out.month = in.OCIDateMM;
    out.day = in.OCIDateDD;
    out.hour = in.OCIDateTime.OCITimeHH;
    out.minute = in.OCIDateTime.OCITimeMI;
    out.second = in.OCIDateTime.OCITimeSS;
    return datetime_valid(out);
}

bool interval_parse_server(std::string_view text, bool year_month, Interval& out) {
    out = Interval{};
    // Summed wide and kept to the server's own fields (32-bit months and
    // days, 64-bit microseconds): longer text is not the server's.
    __int128 months = 0, days = 0, micros = 0;
    constexpr long long kInt32Max = 2147483647LL, kInt64Max = 9223372036854775807LL;
    // The lower bound is one further from zero than the upper, as in a signed integer of that
    // size. The check runs after each field, so the wide sums stay far from overflow however many
    // fields the text has.
    const auto within = [](__int128 value, long long max) { return value >= -__int128{max} - 1 && value <= max; };
    size_t pos = 0;
    bool any = false;
    // A field without a sign of its own takes the one before it: the server
    // writes one leading sign for an interval whose fields share it
    // ("-3 4:05:06" is minus three days and four hours...), and a sign on
    // every field when they differ.
    bool negative = false;
    // The character after the first number tells the field's kind: '-' for years and months, ':'
    // for a time, anything else for days. "1-2 3 4:05:06" gives 14 months, 3 days and 14706000000
    // microseconds.
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
        long long digits;
        if (!read_int_(text, pos, 18, digits)) return false;
        const __int128 first = digits, sign = negative ? -1 : 1;
        if (pos < text.size() && text[pos] == '-') {   // Y-M
            ++pos;
            long long m;
            if (!read_int_(text, pos, 2, m)) return false;
            months += sign * (first * 12 + m);
        } else if (pos < text.size() && text[pos] == ':') {   // H:MM:SS[.f]
            ++pos;
            long long m, s;
            if (!read_int_(text, pos, 2, m) || !expect_(text, pos, ':') || !read_int_(text, pos, 2, s))
                return false;
            long long frac = 0;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                // The fraction comes back as nanoseconds and is cut to the server's microseconds.
                frac = read_fraction_(text, pos) / 1000;
            }
            micros += sign * (((first * 60 + m) * 60 + s) * 1000000 + frac);
        } else {
            days += sign * first;
        }
        if (!within(months, kInt32Max) || !within(days, kInt32Max) || !within(micros, kInt64Max)) return false;
        any = true;
    }
    // Empty or all-blank text never sets `any` and is refused, not read as a zero interval.
    if (!any) return false;
    interval_from_parts(static_cast<long long>(months), static_cast<long long>(days), static_cast<long long>(micros),
                        year_month, out);
    return true;
}

bool interval_read_bound(std::string_view text, Interval& out) {
    out = Interval{};
    size_t pos = 0;
    // The sign is optional and covers the whole interval. A '+' is only skipped, so the result of
    // that call is not needed.
    if (expect_(text, pos, '-')) out.negative = true;
    else expect_(text, pos, '+');
    long long days;
    if (!read_digits_(text, pos, 1, 9, days) || !expect_(text, pos, ' ') ||
        !read_bound_time_(text, pos, out.hours, out.minutes, out.seconds, out.nanos) || pos != text.size())
        return false;
    out.days = days;
    // The fields are already filled in at this point, so `out` holds a value even when the day
    // count is over the limit; use it only on true.
    return days <= kMaxIntervalLeading;
}

void interval_from_parts(long long months, long long days, long long micros, bool year_month, Interval& out) {
    out = Interval{};
    if (year_month) {
        // The sign is stored apart and the fields are kept non-negative: -14 months gives
        // negative, 1 year and 2 months. Days and microseconds play no part in this form.
        out.negative = months < 0;
        long long total = out.negative ? -months : months;
        out.years = total / 12;
        out.months = total % 12;
        return;
    }
    // Wide enough for any of the server's intervals: 2^31 months of 30 days
    // are past 64 bits of microseconds.
    __int128 total = static_cast<__int128>(days + months * 30) * 86400000000LL + micros;
    // Parts of opposite sign are netted before the split: 1 day and -3600000000 microseconds total
    // 82800000000, which is 0 days and 23 hours.
    out.negative = total < 0;
    if (out.negative) total = -total;
    out.days = static_cast<long long>(total / 86400000000LL);
    split_day_micros(static_cast<long long>(total % 86400000000LL), out.hours, out.minutes, out.seconds, out.nanos);
}

void split_day_micros(long long micros, int& hour, int& minute, int& second, ub4& nanos) {
    // Expects 0 up to less than one day of microseconds. Each step takes out the largest unit and
    // passes the remainder on; the last remainder is multiplied by 1000 to give nanoseconds.
    hour = static_cast<int>(micros / 3600000000LL);
    micros %= 3600000000LL;
    minute = static_cast<int>(micros / 60000000LL);
    micros %= 60000000LL;
    second = static_cast<int>(micros / 1000000LL);
    nanos = static_cast<ub4>(micros % 1000000LL) * 1000u;
}

std::string interval_to_oracle(const Interval& v, bool year_month, int lead_precision, int frac_precision) {
    // The caps keep the longest output, a sign, 18 digits of days, the time and nine fraction
    // digits, at 38 characters, within the 64 reserved below. They also keep frac_precision inside
    // the table of Writer_::fraction.
    if (lead_precision > 18) lead_precision = 18;
    if (frac_precision > 9) frac_precision = 9;
    std::string out(64, '\0');
    Writer_ w{out.data()};
    w.put(v.negative ? '-' : '+');
    if (year_month) {
        w.number(v.years, lead_precision);
        w.put('-');
        w.number(v.months, 2);
    } else {
        w.number(v.days, lead_precision);
        w.put(' ');
        w.number(v.hours, 2);
        w.put(':');
        w.number(v.minutes, 2);
        w.put(':');
        w.number(v.seconds, 2);
        if (frac_precision > 0) {
            w.put('.');
            w.fraction(v.nanos, frac_precision);
        }
    }
    // The string was made longer than needed for the writer; it is cut here to what was written.
    out.resize(static_cast<size_t>(w.p - out.data()));
    return out;
}

bool NlsFormat::compile(std::string_view text) {
    // Elements are collected in a local vector and stored at the end, so a refused format leaves
    // the one compiled before in use.
    std::vector<Element> elements;
    size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '"') {
            // Quoted text is copied without its quotes and without a look inside, so letters in it
            // are not taken as elements. A quote that is never closed refuses the format.
            size_t end = text.find('"', pos + 1);
            if (end == std::string_view::npos) return false;
            elements.push_back({kLiteral, 0, std::string(text.substr(pos + 1, end - pos - 1))});
            pos = end + 1;
            continue;
        }
        if (std::strchr(" -/,.;:", c) != nullptr) {
            elements.push_back({kLiteral, 0, std::string(1, c)});
            ++pos;
            continue;
        }
        const Pattern_* match = nullptr;
        for (const Pattern_& pattern : kPatterns_)
            if (starts_with_ci_(text.substr(pos), pattern.text)) {
                match = &pattern;
                // The first match wins, which is why the order of kPatterns_ matters.
                break;
            }
        if (match == nullptr) return false;
        size_t length = std::strlen(match->text);
        int arg = letter_case_(text.substr(pos, length));
        if (match->kind == kFf) {
            // For FF the argument is a digit count, not a letter case. FF3 stores 3, and a bare FF
            // stores 0, which stands for the caller's frac_digits at write time.
            arg = 0;
            if (pos + 2 < text.size() && text[pos + 2] >= '1' && text[pos + 2] <= '9') {
                arg = text[pos + 2] - '0';
                ++length;
            }
        }
        elements.push_back({match->kind, arg, {}});
        pos += length;
    }
    max_length_ = 0;
    ascii_ = true;
    for (const Element& e : elements) {
        // An upper bound, not the exact length: format() sizes its buffer by it, so a new element
        // that could write more than kElementMax_ must raise that constant.
        max_length_ += e.kind == kLiteral ? e.literal.size() : kElementMax_;
        for (char c : e.literal) ascii_ = ascii_ && static_cast<unsigned char>(c) < 0x80;
    }
    elements_ = std::move(elements);
    // Must follow the move above, as it reads elements_.
    lay_out_fixed_();
    return true;
}

void NlsFormat::lay_out_fixed_() {
    // Stays false until every element has been placed. An early return can leave a partial
    // template behind, and this flag keeps write() from using it.
    fixed_ = false;
    fixed_template_.clear();
    fixed_fields_.clear();
    fixed_ff_ = -1;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const Element& e = elements_[i];
        switch (e.kind) {
            case kLiteral: fixed_template_ += e.literal; break;
            case kX: fixed_template_ += '.'; break;
            case kSyyyy:
                fixed_template_ += ' ';   // the template serves years after 1 only
                add_pair_(kPairCentury);
                add_pair_(kPairYearOfCentury);
                break;
            case kYyyy:
                add_pair_(kPairCentury);
                add_pair_(kPairYearOfCentury);
                break;
            case kYy: add_pair_(kPairYearOfCentury); break;
            case kMm: add_pair_(kPairMonth); break;
            case kDd: add_pair_(kPairDay); break;
            case kHh24: add_pair_(kPairHour); break;
            case kHh12: add_pair_(kPairHour12); break;
            case kMi: add_pair_(kPairMinute); break;
            case kSs: add_pair_(kPairSecond); break;
            case kFf:
                // The width of a fraction can change from call to call, which would shift all that
                // follows it; the template therefore allows FF only as the last element.
                if (i + 1 != elements_.size()) return;
                fixed_ff_ = e.arg;
                break;
            // Names, AM marks, zones and the one- and three-digit years are not fixed pairs of
            // digits, so a format with them is written element by element.
            default: return;
        }
    }
    fixed_ = true;
}

void NlsFormat::add_pair_(PairSource source) {
    // The offset is taken before the placeholder is added. "HH24:MI" becomes "00:00" with fields
    // at 0 and 3.
    fixed_fields_.push_back({source, fixed_template_.size()});
    fixed_template_ += "00";
}

size_t NlsFormat::write_fixed_(const DateTime& v, int frac_digits, char* out) const {
    std::memcpy(out, fixed_template_.data(), fixed_template_.size());
    // Every field a table look-up, without a branch on its kind.
    const int hour12 = v.hour % 12 == 0 ? 12 : v.hour % 12;
    // Indexed by PairSource, so the order here must follow that enum. Each value must be 0 to 99
    // for put_pair_, which the range tests in write() ensure.
    const int pairs[kPairSources] = {v.year / 100, v.year % 100, v.month, v.day, v.hour, hour12, v.minute, v.second};
    for (const FixedField& f : fixed_fields_) put_pair_(out + f.offset, pairs[f.source]);
    size_t n = fixed_template_.size();
    if (fixed_ff_ >= 0) {
        // fixed_ff_ is -1 for no fraction, 0 for the caller's digit count and 1 to 9 for a count
        // in the format. The count is clamped because Writer_::fraction indexes a table with it.
        int digits = fixed_ff_ != 0 ? fixed_ff_ : frac_digits;
        digits = digits > 9 ? 9 : (digits < 0 ? 0 : digits);
        Writer_ w{out + n};
        w.fraction(v.nanos, digits);
        n += static_cast<size_t>(digits);
    }
    return n;
}

void NlsFormat::format(const DateTime& value, int frac_digits, std::string& out) const {
    // Into a stack buffer when the format's longest output fits, appended once.
    char local[512];
    std::string heap;
    char* buffer = local;
    // max_length_ comes from compile(), so `buffer` has room for whatever write() puts there.
    if (max_length_ > sizeof local) {
        heap.resize(max_length_);
        buffer = heap.data();
    }
    out.append(buffer, write(value, frac_digits, buffer));
}

size_t NlsFormat::write(const DateTime& v, int frac_digits, char* buffer) const {
    // The template holds every field of a valid value of a four-digit year.
    if (fixed_ && v.year > 0 && v.year <= 9999 && v.month >= 1 && v.month <= 12 && v.day >= 1 && v.day <= 31 &&
        v.hour >= 0 && v.hour < 24 && v.minute >= 0 && v.minute < 60 && v.second >= 0 && v.second < 60)
        return write_fixed_(v, frac_digits, buffer);
    // The slower path serves BC years, years past 9999 and formats without a template. The
    // caller's buffer must hold max_length_ bytes; no terminating zero is written.
    Writer_ w{buffer};
    const int year = v.year < 0 ? -v.year : v.year;
    for (const Element& e : elements_) {
        switch (e.kind) {
            case kLiteral: w.put(e.literal.data(), e.literal.size()); break;
            case kSyyyy:
                w.put(v.year < 0 ? '-' : ' ');
                w.number(year, 4);
                break;
            case kYyyy: w.number(year, 4); break;
            case kYyy: w.number(year % 1000, 3); break;
            case kYy: w.number(year % 100, 2); break;
            case kY: w.number(year % 10, 1); break;
            case kMm: w.number(v.month, 2); break;
            // The format's own spelling sets the case: for March, "MON" writes MAR, "Mon" writes
            // Mar and "mon" writes mar.
            case kMon: w.name(kMonths_[v.month - 1], e.arg, 3, 3); break;
            case kMonth: w.name(kMonths_[v.month - 1], e.arg, 9, 9); break;
            case kDd: w.number(v.day, 2); break;
            case kDy:
            case kDay: {
                long long days = days_from_civil_(v.year, v.month, v.day);
                // Adding 11 keeps the sum positive for days before 1970, where the remainder can
                // be as low as -6. Day 0 gives 4, Thursday, and day -1 gives 3, Wednesday.
                int weekday = static_cast<int>(((days % 7) + 11) % 7);   // 1970-01-01 was a Thursday
                w.name(kDays_[weekday], e.arg, e.kind == kDy ? 3 : 9, e.kind == kDy ? 3 : 9);
                break;
            }
            case kHh24: w.number(v.hour, 2); break;
            // Midnight and noon both show as 12, and 13 shows as 01.
            case kHh12: w.number(v.hour % 12 == 0 ? 12 : v.hour % 12, 2); break;
            case kMi: w.number(v.minute, 2); break;
            case kSs: w.number(v.second, 2); break;
            case kFf: {
                int digits = e.arg != 0 ? e.arg : frac_digits;
                w.fraction(v.nanos, digits > 9 ? 9 : (digits < 0 ? 0 : digits));
                break;
            }
            case kX: w.put('.'); break;
            case kAm:
            case kAmDots: {
                const char* mark = e.kind == kAm ? (v.hour < 12 ? "AM" : "PM") : (v.hour < 12 ? "A.M." : "P.M.");
                // "A.M." has a dot as its second character, so letter_case_ reports it as
                // capitalised; that case is written all upper here. No padding is added, as the
                // marks differ in length.
                w.name(mark, e.arg == 1 ? 0 : e.arg, 4, 0);
                break;
            }
            case kTzh:
            case kTzm:
            case kTzr: {
                int offset = v.tz_minutes < 0 ? -v.tz_minutes : v.tz_minutes;
                // The sign goes with the hours, so TZM alone has none: -210 minutes gives "-03"
                // for TZH, "30" for TZM and "-03:30" for TZR.
                if (e.kind != kTzm) {
                    w.put(v.tz_minutes < 0 ? '-' : '+');
                    w.number(offset / 60, 2);
                }
                if (e.kind == kTzr) w.put(':');
                if (e.kind != kTzh) w.number(offset % 60, 2);
                break;
            }
        }
    }
    return static_cast<size_t>(w.p - buffer);
}

}  // namespace oci
