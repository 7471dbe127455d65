/*
 * Interval text: parsing under one of the thirteen qualifiers, printing, and
 * the small text helpers.
 *
 * A qualifier is a row of element kinds (leading and trailing fields,
 * separators, the fraction) that the parser walks in order over a working
 * copy of the text: at most 223 characters after the leading blanks, longer
 * text is refused. A leading "-" negates every field.
 */
#include <cstdio>
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "interval_internal.h"

using namespace interval_internal;

namespace {

// Leading kinds take any number of up to nine digits and let it carry into larger fields, while
// trailing kinds are held to the range of their unit. The last four are separators and store
// nothing.
enum element_kind_ {
    kLeadYears = 0,
    kLeadMonths = 1,
    kLeadDays = 2,
    kLeadHours = 3,
    kLeadMinutes = 4,
    kLeadSeconds = 5,
    kTrailMonths = 6,
    kTrailHours = 7,
    kTrailMinutes = 8,
    kTrailSeconds = 9,
    kFraction = 10,
    kBlank = 11,
    kColon = 12,
    kPoint = 13,
    kHyphen = 14,
};

constexpr int kMaxElements = 10;
constexpr int kWorkSize = 224;  // the working copy, terminator included
// Nine digits give at most 999999999, which fits both an int32_t and the largest field value, 2^30
// - 1.
constexpr int kMaxFieldDigits = 9;
constexpr int kMaxPrecision = 9;

// Unused slots are zero, which is also the value of kLeadYears, so a walk over kinds must stop at
// count.
struct qualifier_row_ {
    int count;
    int kinds[kMaxElements];
};

// Indexed directly by the qualifier number, so the order of the rows must match the numbering of
// the qualifiers.
constexpr qualifier_row_ kQualifiers[ZR_ITV_QUALIFIER_COUNT] = {
    {3, {kLeadYears, kHyphen, kTrailMonths}},
    {1, {kLeadYears}},
    {1, {kLeadMonths}},
    {1, {kLeadDays}},
    {3, {kLeadDays, kBlank, kTrailHours}},
    {5, {kLeadDays, kBlank, kTrailHours, kColon, kTrailMinutes}},
    {9, {kLeadDays, kBlank, kTrailHours, kColon, kTrailMinutes, kColon, kTrailSeconds, kPoint, kFraction}},
    {1, {kLeadHours}},
    {3, {kLeadHours, kColon, kTrailMinutes}},
    {7, {kLeadHours, kColon, kTrailMinutes, kColon, kTrailSeconds, kPoint, kFraction}},
    {1, {kLeadMinutes}},
    {5, {kLeadMinutes, kColon, kTrailSeconds, kPoint, kFraction}},
    {3, {kLeadSeconds, kPoint, kFraction}},
};

// Pairs of plus and minus forms: an odd index prints "-". The sign is part of the format because
// the fields are passed as magnitudes, which lets it show even when the leading field is 0.
constexpr const char* kFormats[6] = {
    "+%.*d-%.02d", "-%.*d-%.02d", "+%.*d %.02d:%.02d:%.02d", "-%.*d %.02d:%.02d:%.02d",
    "+%.*d %.02d:%.02d:%.02d.%.*d", "-%.*d %.02d:%.02d:%.02d.%.*d",
};

// Powers 10^0 to 10^9; code that indexes with 9 - precision relies on the precision being checked
// as 0..9 first.
constexpr int64_t kPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The parser's position in the working copy.
struct cursor_ {
    char text[kWorkSize];
    int len;  // bytes copied; a NUL among them ends the fields
    int pos;
    bool negative;
    const char* fn;

    char peek() const { return text[pos]; }
    bool at_end() const { return text[pos] == '\0'; }
    // The end test is needed because zr_itv_is_blank also accepts NUL; without it the loop would
    // run past the terminator.
    void skip_blanks() {
        while (!at_end() && zr_itv_is_blank(peek())) ++pos;
    }
    // Up to nine digits, negated for a negative text; *digits their count.
    int32_t read_number(int* digits) {
        int32_t v = 0;
        // Reading stops after nine digits. A tenth digit stays in the text and fails at the next
        // separator or in finish_.
        const int n = zr_itv_parse_digits(text + pos, &v);
        if (n == 0) raise(fn, ERROR_ITV_INVALID_INPUT_STR);
        pos += n;
        *digits = n;
        // The sign lives in the cursor and is applied to every number, so "-0 01:00:00" still
        // gives -3600 s although its day field is 0.
        return negative ? -v : v;
    }
    void expect(char c) {
        if (peek() != c) raise(fn, ERROR_ITV_INVALID_INPUT_STR);
        ++pos;
    }
};

// Steps 1-4 of both parsers: length, working copy, sign.
void start_(cursor_* c, const char* text, int32_t len, int qualifier, int leading_prec, const char* fn) {
    c->fn = fn;
    ZR_ASSERT(text != nullptr);
    ZR_ASSERT(qualifier >= 0 && qualifier < ZR_ITV_QUALIFIER_COUNT);
    if (leading_prec < 0 || leading_prec > kMaxPrecision) raise(fn, ERROR_ITV_INVALID_PREC_INPUT);
    // A length of 0 means the text ends at its NUL; the search for it stops after 448 bytes.
    if (len == 0) len = static_cast<int32_t>(strnlen(text, kWorkSize * 2));
    if (len <= 0) raise(fn, ERROR_ITV_INVALID_INPUT_STR);
    // Nothing but blanks, or more than the working copy holds: refused.
    const int32_t rest = zr_itv_copy_trimmed(c->text, sizeof c->text, text, len);
    // Covers both refusals of the copy: 0 when only blanks were given, -1 when the rest does not
    // fit.
    if (rest <= 0) raise(fn, ERROR_ITV_INVALID_INPUT_STR);
    c->len = rest;
    c->pos = 0;
    c->negative = c->peek() == '-';
    // The sign is stepped over here. Blanks between it and the first digit are accepted, since
    // each leading field skips blanks before reading.
    if (c->peek() == '-' || c->peek() == '+') ++c->pos;
}

// Whatever follows the last field, up to the given length, must be blank.
void finish_(cursor_* c) {
    // Runs to the copied length rather than to the first NUL. Padding with blanks or NULs passes,
    // but other characters hidden behind a NUL raise.
    for (; c->pos < c->len; ++c->pos)
        if (!zr_itv_is_blank(c->text[c->pos])) raise(c->fn, ERROR_DT_FMT_ENDS_BEFORE_CONVERT);
}

void ytm_parse_value_(cursor_* c, zr_itv_ytm_t* ytm, int kind, int leading_prec) {
    c->skip_blanks();
    // The text ran out with elements still to come, such as "5" under a year-to-month qualifier.
    if (c->at_end()) raise(c->fn, ERROR_DT_INPUT_STR_ENDS_BEFORE_CONVERT);
    int digits = 0;
    switch (kind) {
        case kLeadYears:
            zr_itv_ytm_set_field(ytm, ZR_ITV_FIELD_YEAR, c->read_number(&digits));
            break;
        case kLeadMonths:
            // Goes through the month total, so "14" is stored as 1 year 2 months, and the
            // precision check below then sees the year count 1.
            zr_itv_ytm_add_month(ytm, c->read_number(&digits));
            break;
        case kTrailMonths: {
            const int32_t months = c->read_number(&digits);
            // Both bounds are needed because a negative text yields negative months. A value of 12
            // is refused, not carried into the years.
            if (months < -11 || months > 11) raise(c->fn, ERROR_ITV_INVALID_MONTH_RANGE);
            zr_itv_ytm_set_field(ytm, ZR_ITV_FIELD_MONTH, months);
            break;
        }
        case kHyphen:
            c->expect('-');
            return;
        default:
            // Reached when the qualifier belongs to the day-to-second group.
            raise(c->fn, ERROR_ITV_INVALID_FMT);
    }
    zr_itv_ytm_check_leading_prec(ytm, leading_prec);
}

void add_ranged_(cursor_* c, zr_itv_dts_t* dts, int32_t v, int32_t limit, int32_t code, int64_t unit_sec) {
    if (v < -limit || v > limit) raise(c->fn, code);
    // The product is computed in 64 bits. Each field adds to the running total: "-1 02:03" adds
    // -86400, -7200 and -180 s and ends as -1 day and -7380 s.
    zr_itv_dts_add_sec(dts, v * unit_sec);
}

void dts_parse_value_(cursor_* c, zr_itv_dts_t* dts, int kind, int leading_prec, int fraction_prec) {
    // Before kBlank the blank is itself the separator and must not be consumed. Extra blanks after
    // it are skipped by the next element.
    if (kind != kBlank) c->skip_blanks();
    // The fraction is optional, so a text may stop after the seconds or right after the point.
    if ((kind == kFraction || kind == kPoint) && c->at_end()) return;
    if (c->at_end()) raise(c->fn, ERROR_DT_INPUT_STR_ENDS_BEFORE_CONVERT);
    int digits = 0;
    switch (kind) {
        case kLeadDays: zr_itv_dts_add_day(dts, c->read_number(&digits)); break;
        // A leading hour count may exceed a day: "30" becomes 1 day and 21600 s.
        case kLeadHours: zr_itv_dts_add_hour(dts, c->read_number(&digits)); break;
        case kLeadMinutes: zr_itv_dts_add_min(dts, c->read_number(&digits)); break;
        case kLeadSeconds: zr_itv_dts_add_sec(dts, c->read_number(&digits)); break;
        case kTrailHours: add_ranged_(c, dts, c->read_number(&digits), 23, ERROR_ITV_INVALID_HOUR_RANGE, 3600); break;
        case kTrailMinutes: add_ranged_(c, dts, c->read_number(&digits), 59, ERROR_ITV_INVALID_MINUTE_RANGE, 60); break;
        case kTrailSeconds: add_ranged_(c, dts, c->read_number(&digits), 59, ERROR_ITV_INVALID_SECOND_RANGE, 1); break;
        case kFraction: {
            const int64_t read = c->read_number(&digits);
            // Scales by the digits read, leading zeros included: ".5" is 5 * 10^8 ns and ".05" is
            // 5 * 10^7 ns.
            const int64_t ns = read * kPow10[kMaxFieldDigits - digits];
            // Added to the total instead of stored as a field because rounding can reach a full
            // second: ".999999999" at precision 6 becomes 1000000000 ns and must carry.
            zr_itv_dts_add_nsec(dts, static_cast<double>(zr_itv_round_digits(ns, 9 - fraction_prec)));
            break;
        }
        case kBlank: c->expect(' '); return;
        case kColon: c->expect(':'); return;
        case kPoint: c->expect('.'); return;
        default: return;  // the YEAR TO MONTH kinds
    }
    // Repeated after each field since a later one can raise the day count: "99 23:59:59.9999999"
    // with fraction precision 6 rounds up to 100 days and fails leading precision 2.
    zr_itv_dts_check_leading_prec(dts, leading_prec);
}

// Formats into 256 bytes and copies what fits; 1 when cut.
int copy_out_(const char* text, char* buf, size_t size) {
    const size_t n = std::strlen(text);
    // With no room even for a terminator nothing is written, and the text counts as cut. Otherwise
    // at most size - 1 characters are kept.
    if (size == 0) return 1;
    const size_t kept = n < size - 1 ? n : size - 1;
    std::memcpy(buf, text, kept);
    buf[kept] = '\0';
    return kept < n ? 1 : 0;
}

int64_t abs64_(int64_t v) { return v < 0 ? -v : v; }

// The printf precision of the leading field: "%.0d" prints nothing at all
// for 0, and "+ 04:05:06" would not read back.
int leading_digits_(int leading_prec) { return leading_prec < 1 ? 1 : leading_prec; }

}  // namespace

extern "C" {

// NUL counts as a blank, so texts padded with zero bytes are accepted; loops over a terminated
// string need their own end test.
bool zr_itv_is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// Returns how many digits were read, leading zeros included: "007" gives the value 7 and the count
// 3. A count of 0 means no digit was found, as with a sign.
int zr_itv_parse_digits(const char* text, int32_t* value) {
    int32_t v = 0;
    int n = 0;
    for (; n < kMaxFieldDigits && text[n] >= '0' && text[n] <= '9'; ++n) v = v * 10 + (text[n] - '0');
    *value = v;
    return n;
}

int32_t zr_itv_copy_trimmed(char* dst, size_t size, const char* text, int32_t len) {
    int32_t first = 0;
    while (first < len && zr_itv_is_blank(text[first])) ++first;
    const int32_t rest = len - first;
    // One byte is kept for the terminator: 223 characters fit a 224-byte buffer, 224 do not.
    // Trailing blanks are kept and counted.
    if (rest < 0 || static_cast<size_t>(rest) >= size) return -1;
    std::memcpy(dst, text + first, static_cast<size_t>(rest));
    dst[rest] = '\0';
    return rest;
}

int64_t zr_itv_round_digits(int64_t value, int n) {
    const int64_t p = n < 1 ? 1 : kPow10[n > 9 ? 9 : n];
    const int64_t rest = value % p;
    // Looks only at the first dropped digit. For 123456789 and n = 3 the rest is 789, 7890 / 1000
    // is 7, and the result is 123457000. With n below 1 the value comes back unchanged.
    return value / p * p + (10 * rest / p >= 5 ? p : 0);
}

int64_t zr_itv_trunc_digits(int64_t value, int n) {
    const int64_t p = n < 1 ? 1 : kPow10[n > 9 ? 9 : n];
    return value - value % p;
}

void zr_itv_ytm_from_str(zr_itv_ytm_t* ytm, const char* text, int32_t len, int qualifier, int leading_prec) {
    ZR_ASSERT(ytm != NULL);
    cursor_ c;
    start_(&c, text, len, qualifier, leading_prec, "zr_itv_ytm_from_str");
    // The result is reset only after the length, precision and sign steps have passed. An error in
    // a later element can leave it partly filled.
    zr_itv_ytm_init(ytm);
    const qualifier_row_& row = kQualifiers[qualifier];
    for (int i = 0; i < row.count; ++i) ytm_parse_value_(&c, ytm, row.kinds[i], leading_prec);
    finish_(&c);
}

void zr_itv_dts_from_str(zr_itv_dts_t* dts, const char* text, int32_t len, int qualifier, int leading_prec,
                         int fraction_prec) {
    ZR_ASSERT(dts != NULL);
    cursor_ c;
    start_(&c, text, len, qualifier, leading_prec, "zr_itv_dts_from_str");
    // Must follow start_, which sets the function name the error reports.
    if (fraction_prec < 0 || fraction_prec > kMaxPrecision) raise(c.fn, ERROR_ITV_INVALID_PREC_INPUT);
    dts_zero(dts);
    const qualifier_row_& row = kQualifiers[qualifier];
    for (int i = 0; i < row.count; ++i) dts_parse_value_(&c, dts, row.kinds[i], leading_prec, fraction_prec);
    finish_(&c);
}

int zr_itv_ytm_to_str(const zr_itv_ytm_t* ytm, char* buf, int leading_prec, size_t size) {
    ZR_ASSERT(ytm != NULL && buf != NULL);
    if (leading_prec < 0 || leading_prec > kMaxPrecision) raise("zr_itv_ytm_to_str", ERROR_ITV_INVALID_PREC_INPUT);
    const int64_t years = zr_itv_ytm_get_field(ytm, ZR_ITV_FIELD_YEAR);
    const int64_t months = zr_itv_ytm_get_field(ytm, ZR_ITV_FIELD_MONTH);
    // Either field can carry the sign: with 0 years and -3 months only the month shows it.
    const bool negative = years < 0 || months < 0;
    char text[256];
    // The precision is a minimum width, not a limit: at 2, year 5 prints as "05" and year 123
    // prints in full.
    std::snprintf(text, sizeof text, kFormats[negative ? 1 : 0], leading_digits_(leading_prec),
                  static_cast<int>(abs64_(years)),
                  static_cast<int>(abs64_(months)));
    return copy_out_(text, buf, size);
}

int zr_itv_dts_to_str(const zr_itv_dts_t* dts, char* buf, int leading_prec, int fraction_prec, size_t size) {
    ZR_ASSERT(dts != NULL && buf != NULL);
    if (leading_prec < 0 || leading_prec > kMaxPrecision || fraction_prec < 0 || fraction_prec > kMaxPrecision)
        raise("zr_itv_dts_to_str", ERROR_ITV_INVALID_PREC_INPUT);
    const int64_t days = zr_itv_dts_get_field(dts, ZR_ITV_FIELD_DAY);
    const int64_t secs = zr_itv_dts_get_field(dts, ZR_ITV_FIELD_SECOND);
    const int64_t ns = zr_itv_dts_get_field(dts, ZR_ITV_FIELD_NSEC);
    const bool negative = days < 0 || secs < 0 || ns < 0;
    const int64_t s = abs64_(secs);
    // The seconds field holds the whole time of day: 7384 splits into 2 hours, 3 minutes and 4
    // seconds.
    const int hours = static_cast<int>(s / 3600);
    const int minutes = static_cast<int>((s - hours * 3600) / 60);
    const int seconds = static_cast<int>(s % 60);
    char text[256];
    if (fraction_prec > 0) {
        // Cuts without rounding, so printing never carries into the seconds. The format pads the
        // result back with zeros: 5000000 ns at precision 3 gives 5 and prints "005".
        const int fraction = static_cast<int>(abs64_(ns) / kPow10[9 - fraction_prec]);
        std::snprintf(text, sizeof text, kFormats[negative ? 5 : 4], leading_digits_(leading_prec),
                      static_cast<int>(abs64_(days)),
                      hours, minutes, seconds, fraction_prec, fraction);
    } else {
        std::snprintf(text, sizeof text, kFormats[negative ? 3 : 2], leading_digits_(leading_prec),
                      static_cast<int>(abs64_(days)),
                      hours, minutes, seconds);
    }
    return copy_out_(text, buf, size);
}

}  // extern "C"
