/*
 * Reading text into a DATE, TIME or zone value, one compiled element at a
 * time, at the input position of a parse context (its own copy of the input,
 * NUL-terminated, so no reader runs past it). Numbers are read in 64 bits and
 * range-checked before they reach a field.
 *
 * The flags word of the context collects the field bits of the elements
 * read; later elements consult it (BC after a year, AM/PM after an hour).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/nls.h"
#include "datetime_fmt_internal.h"
#include "datetime_internal.h"
#include "zone_internal.h"

using datetime_internal::days_in_month;
using datetime_internal::is_leap_year;
using datetime_internal::raise_range;
using datetime_internal::year_of;

namespace {

// Reads one model element per call: the public readers take the element from pctx->token, check
// its class, convert the text at pctx->str_pos and move that position past what they used.
// Elements that depend on each other work through the shared context: pctx->flags tells a later
// element what is already stored, pctx->ddd holds a day of year until the year is known, and
// pctx->tz_west keeps the offset's sign. A missing time or zone element leaves its target
// untouched, while a missing date element raises. dt_fmt_check_ddd has to run after the date
// elements, and dt_parse_check_input_trailing_space after the last element.
constexpr const char* kDddRange = "Input values between 1 and 365, (366 only for leap year)";
// Longest region name, in bytes, that dt_fmt_parse_tz hands to timezone_parse.
constexpr int32_t kTzrMax = 64;

const char* at_(const dt_parse_ctx_t* pctx) { return pctx->str + pctx->str_pos; }
// Input ends at str_len or at an earlier NUL, whichever comes first.
bool at_end_(const dt_parse_ctx_t* pctx) { return pctx->str_pos >= pctx->str_len || *at_(pctx) == '\0'; }

void skip_blanks_(dt_parse_ctx_t* pctx) {
    while (!at_end_(pctx) && is_fmt_blank(static_cast<uint8_t>(*at_(pctx)))) ++pctx->str_pos;
}

// Common start of every element: false when the input is used up and the
// element may be left out.
bool skip_and_check_punc_token_(dt_parse_ctx_t* pctx) {
    // The order matters: blanks go first, so input with only blanks left counts as used up. Under
    // FX blanks stay and must be matched by the element itself.
    const dt_fmt_token_t* t = pctx->token;
    if (dt_fmt_elems[t->id].input == 0) dt_fmt_raise("skip_and_check_punc_token_", ERROR_DT_NOT_INPUT_TOKEN);
    if (!t->fx) skip_blanks_(pctx);
    // Only SYYYY may take a minus as the very first character. Without this test read_num_ would
    // accept the sign for any numeric element, since dt_parse_read_int allows one.
    if (pctx->str_pos == 0 && pctx->str[0] == '-' && t->id != DT_SYYYY)
        dt_fmt_raise_input("skip_and_check_punc_token_", "year", pctx->str, "The signed year is not allowed");
    if (!at_end_(pctx)) return true;
    // Time and zone elements may be missing at the end of the input, so callers just return on
    // false and the field keeps its earlier value. A date element may not.
    if (t->class_ == DT_FMT_CLASS_DATE) dt_fmt_raise("check_omitted_time_token_", ERROR_DT_ONLY_TIME_FMT_OMMITTED);
    return false;
}

// Reads a number of the element; raises without a digit or, under FX,
// without the element's full width.
int64_t read_num_(dt_parse_ctx_t* pctx, int32_t max_len, const char* word) {
    // digits leaves out the sign and blanks that read_len includes. The FX test therefore compares
    // digits with the width, while the position moves by read_len.
    int32_t read_len = 0, digits = 0;
    const int64_t v = dt_parse_read_int(at_(pctx), max_len, &read_len, &digits);
    if (read_len < 0) dt_fmt_raise_input("read_num_", word, at_(pctx), "");
    if (pctx->token->fx && digits != max_len) dt_fmt_raise("read_num_", ERROR_DT_NUMERIC_DIGITS_MISMATCH);
    pctx->str_pos += read_len;
    return v;
}

// Narrows to 32 bits, so callers must pass a value already known to fit; the Julian day, up to ten
// digits wide, does not come through here.
void set_date_(zr_date_t* date, int field, int64_t v) {
    zr_date_set_field(date, field, static_cast<int32_t>(v), false, false);
}

// Length of the first name in names (count) the input starts with, ignoring
// ASCII letter case; -1 when none. Blanks before it are counted in *skipped.
template <typename Getter>
int32_t match_name_(dt_parse_ctx_t* pctx, Getter get, int32_t first, int32_t last, int32_t step,
                    int32_t* which) {
    // The first match wins, so the scan order decides when one name is the beginning of another.
    // The returned length includes the leading blanks, so a caller adds it to str_pos as it is.
    int32_t skip = 0;
    while (is_fmt_blank(static_cast<uint8_t>(at_(pctx)[skip]))) ++skip;
    const char* input = at_(pctx) + skip;
    const size_t left = std::strlen(input);
    // The end test is for equality, so last must be reachable from first in whole steps. Eras use
    // 0 and 2 or 1 and 3 with step 2; months run from 11 down to 0 with step -1.
    for (int32_t i = first; i != last + step; i += step) {
        const char* name = get(i);
        const size_t n = std::strlen(name);
        // An empty name would match any input and take no characters, so it is skipped.
        if (n > 0 && n <= left && strncasecmp(name, input, n) == 0) {
            *which = i;
            return skip + static_cast<int32_t>(n);
        }
    }
    return -1;
}

// Tries the full name before the abbreviation: with JANUARY in the input, matching JAN first would
// leave UARY for the next element. Under FX only the form the element names is tried.
void parse_month_name_(dt_parse_ctx_t* pctx, zr_date_t* date, int32_t id) {
    const uint32_t lc = pctx->token->letter_case;
    const bool fx = pctx->token->fx;
    int32_t month = -1, n = -1;
    if (!fx || id == DT_MONTH)
        n = match_name_(pctx, [&](int32_t i) { return zr_nls_get_month_name(pctx, i, lc); }, 11, 0, -1, &month);
    if (n < 0 && (!fx || id == DT_MON))
        n = match_name_(pctx, [&](int32_t i) { return zr_nls_get_month_abbr(pctx, i, lc); }, 11, 0, -1, &month);
    if (n < 0) dt_fmt_raise_input("dt_fmt_parse_date", "month", at_(pctx), "");
    pctx->str_pos += n;
    // Name tables count from 0, the month field from 1.
    set_date_(date, ZR_DT_MONTH, month + 1);
}

// Keeps the longest numeral that matches, because shorter ones begin longer ones. VIII also
// matches V, VI and VII; each longer match replaces the last, ending with index 7 and month 8.
void parse_roman_(dt_parse_ctx_t* pctx, zr_date_t* date) {
    int32_t best = -1, best_len = 0;
    for (int32_t i = 0; i < 12; ++i) {
        const char* name = zr_nls_get_roman_month(pctx, i, 0);
        const auto n = static_cast<int32_t>(std::strlen(name));
        if (n > best_len && strncasecmp(name, at_(pctx), static_cast<size_t>(n)) == 0) {
            best = i;
            best_len = n;
        }
    }
    if (best < 0) dt_fmt_raise_input("dt_fmt_parse_date", "month", at_(pctx), "");
    pctx->str_pos += best_len;
    set_date_(date, ZR_DT_MONTH, best + 1);
}

// Four digits typed for a YY or RR element.
bool four_digit_year_(const dt_parse_ctx_t* pctx, int32_t first_read_len) {
    // With has_fsec set, the digit right after the first two decides, because a fraction of one to
    // nine digits makes a character count useless. Otherwise the letters and digits left in the
    // input are counted against the model's width: with total_width 6 and 1999-12-31 to read, 6 <
    // 8 means the year was typed in full.
    const dt_fmt_ctx_t* f = pctx->fmt;
    if (f->has_fsec) {
        const char next = at_(pctx)[first_read_len];
        return pctx->token->punc_follows && next >= '0' && next <= '9';
    }
    uint32_t alnum = 0;
    for (const char* p = at_(pctx); *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++alnum;
    }
    return f->total_width < alnum;
}

// Settles which element the typed digits really stand for, reads them once, then fills the missing
// leading digits from the year already in date. That year must therefore be set before the call.
// The trial reads do not move str_pos; only read_num_ does.
void parse_year_(dt_parse_ctx_t* pctx, zr_date_t* date, int32_t id) {
    const int32_t s = year_of(date->bytes);
    int64_t v;
    if (id == DT_YY || id == DT_RR) {
        int32_t read_len = 0, digits = 0;
        dt_parse_read_int(at_(pctx), 2, &read_len, &digits);
        if (read_len >= 0 && four_digit_year_(pctx, read_len)) {
            int32_t len4 = 0;
            dt_parse_read_int(at_(pctx), 4, &len4, &digits);
            // Four characters read turn YY into YYYY and RR into RRRR, so the century is taken
            // from the input and not from the stored year.
            if (len4 == 4) id = id == DT_YY ? DT_YYYY : DT_RRRR;
        }
    }
    if (id == DT_RRRR) {
        int32_t read_len = 0, digits = 0;
        dt_parse_read_int(at_(pctx), 4, &read_len, &digits);
        // RRRR with fewer than four digits follows the two-digit century rule of RR.
        if (digits != 4) id = DT_RR;
    }
    const int32_t width = id == DT_RRRR || id == DT_SYYYY ? 4 : static_cast<int32_t>(dt_fmt_elems[id].width);
    v = read_num_(pctx, width, "year");
    switch (id) {
        // With 2024 stored, YYY and 987 give 2987, YY and 31 give 2031, and Y and 7 give 2027.
        case DT_YYY: v = 1000 * (s / 1000) + v; break;
        case DT_YY: v = 100 * (s / 100) + v; break;
        case DT_Y: v = 10 * (s / 10) + v; break;
        case DT_RR: {
            // Values from 50 up go to the century before the stored one: with 2024 stored, 75
            // gives 1975 and 25 gives 2025.
            const int32_t c = 100 * (s / 100);
            v = v >= 50 ? c - 100 + v : c + v;
            break;
        }
        default: break;
    }
    // Covers an era marker that came before the year; parse_era_ handles the other order by
    // negating the stored year.
    if (pctx->flags & DT_F_BC) v = -v;
    if (v < -9999 || v > 9999) raise_range("dt_fmt_parse_date", "year", v, -9999, 9999);
    set_date_(date, ZR_DT_YEAR, v);
    pctx->flags |= DT_F_YEAR;
}

// Both era elements accept either era, so a BC model also reads AD. The form picks the dotted or
// plain spelling: indexes 0 and 2 are the plain names, 1 and 3 the dotted ones, and 2 or above
// means BC.
void parse_era_(dt_parse_ctx_t* pctx, zr_date_t* date, int32_t id) {
    const uint32_t lc = pctx->token->letter_case;
    const int32_t form = id == DT_A_D_ || id == DT_B_C_ ? 1 : 0;
    int32_t which = -1;
    const int32_t n = match_name_(pctx, [&](int32_t i) { return zr_nls_get_era_name(pctx, i, lc); }, form, form + 2, 2, &which);
    if (n < 0) dt_fmt_raise_input("dt_fmt_parse_date", "ad/bc", at_(pctx), "");
    pctx->str_pos += n;
    if (which >= 2) {
        pctx->flags |= DT_F_BC;
        // The year may still be to come. If it was read already it is negated here, so 100 BC
        // becomes -100; if not, DT_F_BC makes parse_year_ do it.
        if (pctx->flags & DT_F_YEAR) set_date_(date, ZR_DT_YEAR, -year_of(date->bytes));
    } else {
        pctx->flags |= DT_F_AD;
    }
}

// AM and PM elements accept either marker, with the index layout of the era names. The flag serves
// an hour still to be read; an hour already read is corrected here.
void parse_meridian_(dt_parse_ctx_t* pctx, zr_time_t* time, int32_t id) {
    const uint32_t lc = pctx->token->letter_case;
    const int32_t form = id == DT_A_M_ || id == DT_P_M_ ? 1 : 0;
    int32_t which = -1;
    const int32_t n = match_name_(pctx, [&](int32_t i) { return zr_nls_get_meridian_name(pctx, i, lc); }, form, form + 2, 2, &which);
    if (n < 0) dt_fmt_raise_input("dt_fmt_parse_time", "am/pm", at_(pctx), "");
    pctx->str_pos += n;
    const bool pm = which >= 2;
    pctx->flags |= pm ? DT_F_PM : DT_F_AM;
    // Only a 12-hour value is adjusted; an hour read by HH24 stays as it is. 12 AM becomes 0, 12
    // PM stays 12 and 3 PM becomes 15.
    if (pctx->flags & DT_F_HOUR12) {
        const int32_t h = time->bytes[0];
        if (!pm && h == 12) time->bytes[0] = 0;
        if (pm && h >= 1 && h <= 11) time->bytes[0] = static_cast<uint8_t>(h + 12);
    }
}

// Index of the next FF token after index i, or -1.
int32_t next_ff_(const dt_parse_ctx_t* pctx, int32_t i) {
    // Only literals are passed over: the first other element ends the search, so an FF further on
    // gives -1.
    for (int32_t k = i + 1; k < pctx->fmt->token_cnt; ++k) {
        if (pctx->fmt->tokens[k].class_ != DT_FMT_CLASS_LITERAL) return pctx->fmt->tokens[k].id == DT_FF ? k : -1;
    }
    return -1;
}

// Takes the radix character, or drops it together with the fraction. Dropping is allowed only when
// the model has a zone and FF is the next element, so that 12:30:15 +02:00 can be read by a model
// with a fraction. *token_idx is then set to the index of the FF itself, not to the one after it.
void parse_radix_(dt_parse_ctx_t* pctx, int32_t* token_idx) {
    const int32_t ff = next_ff_(pctx, *token_idx);
    const bool may_omit = pctx->fmt->has_tz && ff >= 0;
    if (at_end_(pctx)) {
        if (!may_omit) dt_fmt_raise("dt_fmt_parse_time", ERROR_DT_FMT_ENDS_BEFORE_CONVERT);
        *token_idx = ff;
        return;
    }
    // FX demands a point whatever radix_char the model carries.
    const char expected = pctx->token->fx ? '.' : static_cast<char>(pctx->fmt->radix_char);
    if (*at_(pctx) == expected) {
        ++pctx->str_pos;
        return;
    }
    if (!may_omit) dt_fmt_raise("dt_fmt_parse_time", ERROR_DT_INVALID_DIGIT_INPUT);
    *token_idx = ff;
}

// The precision is checked but does not limit the reading: up to nine digits are taken whatever it
// says, and under FX exactly nine are required.
void parse_fraction_(dt_parse_ctx_t* pctx, zr_time_t* time, int32_t default_prec) {
    const int32_t prec = pctx->token->fsec_prec != 0 ? pctx->token->fsec_prec : default_prec;
    if (prec < 0 || prec > 9) dt_fmt_raise("dt_fmt_parse_time", ERROR_DT_INVALID_FRACTION_FMT);
    int32_t read_len = 0, digits = 0;
    // Digits only: a sign or blank here is no fraction.
    const char c = *at_(pctx);
    // dt_parse_read_int would accept a sign or blanks, so the first character is tested before the
    // call. The other branch sets read_len to -1, the same answer as for no digits.
    int64_t v = c >= '0' && c <= '9' ? dt_parse_read_int(at_(pctx), 9, &read_len, &digits) : (read_len = -1, 0);
    if (read_len < 0) dt_fmt_raise_input("dt_fmt_parse_time", "fractional seconds", at_(pctx), "");
    if (pctx->token->fx && digits != 9) dt_fmt_raise("dt_fmt_parse_time", ERROR_DT_NUMERIC_DIGITS_MISMATCH);
    pctx->str_pos += read_len;
    // Scales to nanoseconds by the digits read, leading zeros included: 25 becomes 250000000,
    // while 025 has three digits and becomes 25000000.
    for (int32_t i = digits; i < 9; ++i) v *= 10;
    zr_time_set_field(time, ZR_DT_NSEC, static_cast<int32_t>(v), false, false);
    pctx->flags |= DT_F_FRACTION;
}

}  // namespace

// Reads an optional sign, blanks and then digits, without touching any context, so callers can use
// it to look ahead. Without a digit *read_len is -1 and the result 0, which tells a missing number
// from a typed zero.
int64_t dt_parse_read_int(const char* text, int32_t max_len, int32_t* read_len, int32_t* digit_cnt) {
    ZR_ASSERT(text != NULL);
    ZR_ASSERT(max_len < 32);
    int32_t i = 0, limit = max_len;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        ++i;
        // The sign is not charged to the width, but blanks are. With max_len 2, "-12" reads all
        // three characters, while " 12" reads only the 1.
        ++limit;
    }
    while (i < limit && (text[i] == ' ' || text[i] == '\t')) ++i;
    int64_t v = 0;
    int32_t digits = 0;
    while (i < limit && text[i] >= '0' && text[i] <= '9') {
        // 18 digits always fit in 64 bits; no element is that wide.
        if (digits == 18) break;
        v = v * 10 + (text[i] - '0');
        ++digits;
        ++i;
    }
    *digit_cnt = digits;
    *read_len = digits == 0 ? -1 : i;
    return digits == 0 ? 0 : negative ? -v : v;
}

// The common check runs first and may return with date unchanged or raise. After that each element
// stores its field and, where others depend on it, sets its flag bits.
void dt_fmt_parse_date(dt_parse_ctx_t* pctx, zr_date_t* date) {
    ZR_ASSERT(pctx != NULL && date != NULL);
    if (!skip_and_check_punc_token_(pctx)) return;
    const int32_t id = pctx->token->id;
    if (pctx->token->class_ != DT_FMT_CLASS_DATE) dt_fmt_raise(__func__, ERROR_DT_NOT_DATE_TOKEN);
    switch (id) {
        case DT_SYYYY: case DT_YYYY: case DT_YYY: case DT_YY: case DT_Y: case DT_RR: case DT_RRRR:
            parse_year_(pctx, date, id);
            return;
        case DT_MM: {
            // MM also takes a month name when the input does not start with a digit. Passing
            // DT_MON means that under FX only the abbreviation is accepted.
            const char c = *at_(pctx);
            if (c >= '0' && c <= '9') set_date_(date, ZR_DT_MONTH, read_num_(pctx, 2, "month"));
            else parse_month_name_(pctx, date, DT_MON);
            pctx->flags |= DT_F_MONTH;
            return;
        }
        case DT_MON: case DT_MONTH: parse_month_name_(pctx, date, id); pctx->flags |= DT_F_MONTH; return;
        case DT_RM: parse_roman_(pctx, date); pctx->flags |= DT_F_MONTH; return;
        case DT_DD: set_date_(date, ZR_DT_DAY, read_num_(pctx, 2, "day")); pctx->flags |= DT_F_DAY; return;
        // Only noted here, because month and day depend on whether the year is a leap year and the
        // year may come later in the model. dt_fmt_check_ddd does the conversion.
        case DT_DDD: {
            const int64_t v = read_num_(pctx, 3, "day of year");
            if (v < 1 || v > 366) dt_fmt_raise_input(__func__, "day of year", pctx->str, kDddRange);
            pctx->ddd = static_cast<int32_t>(v);
            return;
        }
        case DT_J: {
            const int64_t v = read_num_(pctx, 10, "julian day");
            // Ten digits can exceed 32 bits, so the range test has to come before the cast.
            if (v < 0 || v > ZR_JULIAN_DAY_MAX) raise_range(__func__, "julian day", v, 0, ZR_JULIAN_DAY_MAX);
            zr_date_from_julian_day(date, static_cast<int32_t>(v));
            // A Julian day fixes the whole date, so all three bits are set; dt_fmt_check_ddd then
            // compares a day of year against it.
            pctx->flags |= DT_F_YEAR | DT_F_MONTH | DT_F_DAY;
            return;
        }
        default: parse_era_(pctx, date, id); return;  // AD, A.D., BC, B.C.
    }
}

void dt_fmt_parse_time(dt_parse_ctx_t* pctx, zr_time_t* time, int32_t default_prec, int32_t* token_idx) {
    ZR_ASSERT(pctx != NULL && time != NULL && token_idx != NULL);
    const int32_t id = pctx->token->id;
    // X skips the common check because the end of the input means something else here:
    // parse_radix_ must either pass over the fraction or raise, not just return.
    if (id == DT_X && !pctx->token->fx) skip_blanks_(pctx);
    if (id == DT_X) {
        parse_radix_(pctx, token_idx);
        return;
    }
    if (!skip_and_check_punc_token_(pctx)) return;
    if (pctx->token->class_ != DT_FMT_CLASS_TIME) dt_fmt_raise(__func__, ERROR_DT_NOT_TIME_TOKEN);
    switch (id) {
        case DT_HH: case DT_HH12: {
            int64_t h = read_num_(pctx, 2, "hour");
            if (h < 1 || h > 12) raise_range(__func__, "hour", h, 1, 12);
            // Applies a marker read before the hour. 12 is left alone for PM and becomes 0 for AM;
            // parse_meridian_ covers a marker that follows.
            if ((pctx->flags & DT_F_PM) && h <= 11) h += 12;
            if ((pctx->flags & DT_F_AM) && h == 12) h = 0;
            time->bytes[0] = static_cast<uint8_t>(h);
            // Tells a later AM or PM that the stored hour is on the 12-hour clock.
            pctx->flags |= DT_F_HOUR12;
            return;
        }
        case DT_HH24: {
            const int64_t h = read_num_(pctx, 2, "hour");
            if (h < 0 || h > 23) raise_range(__func__, "hour", h, 0, 23);
            time->bytes[0] = static_cast<uint8_t>(h);
            pctx->flags |= DT_F_HOUR24;
            return;
        }
        case DT_MI: {
            const int64_t v = read_num_(pctx, 2, "minute");
            if (v < 0) raise_range(__func__, "minute", v, 0, 59);
            time->bytes[1] = static_cast<uint8_t>(v);
            pctx->flags |= DT_F_MINUTE;
            return;
        }
        case DT_SS: {
            const int64_t v = read_num_(pctx, 2, "second");
            if (v < 0) raise_range(__func__, "second", v, 0, 59);
            time->bytes[2] = static_cast<uint8_t>(v);
            pctx->flags |= DT_F_SECOND;
            return;
        }
        case DT_SSSSS: {
            const int64_t v = read_num_(pctx, 5, "seconds past midnight");
            if (v < 0 || v > 86399) raise_range(__func__, "seconds past midnight", v, 0, 86399);
            // Splits the count into the three bytes: 45296 gives 12, then 754 % 60 = 34, then 56.
            // The range test keeps the hour at 23 or less.
            time->bytes[0] = static_cast<uint8_t>(v / 3600);
            time->bytes[1] = static_cast<uint8_t>(v / 60 % 60);
            time->bytes[2] = static_cast<uint8_t>(v % 60);
            pctx->flags |= DT_F_HOUR24 | DT_F_MINUTE | DT_F_SECOND;
            return;
        }
        case DT_FF: parse_fraction_(pctx, time, default_prec); return;
        default: parse_meridian_(pctx, time, id); return;  // AM, A.M., PM, P.M.
    }
}

// Hours and minutes arrive as separate elements but are stored as one signed offset. Regions and
// abbreviations are taken as text up to the next delimiter.
void dt_fmt_parse_tz(dt_parse_ctx_t* pctx, timezone_t* tz) {
    ZR_ASSERT(pctx != NULL && tz != NULL);
    if (!skip_and_check_punc_token_(pctx)) return;
    if (pctx->token->class_ != DT_FMT_CLASS_TZ) dt_fmt_raise(__func__, ERROR_DT_NOT_TIMEZONE_TOKEN);
    const int32_t id = pctx->token->id;
    if (id == DT_TZH || id == DT_TZM) {
        // The sign before the hours is the whole offset's, "-00" included.
        if (id == DT_TZH) pctx->tz_west = *at_(pctx) == '-';
        const int64_t v = read_num_(pctx, 2, id == DT_TZH ? "timezone hour" : "timezone minute");
        if (id == DT_TZH && (v < -12 || v > 14)) raise_range(__func__, "timezone hour", v, -12, 14);
        if (id == DT_TZM && (v < 0 || v > 59)) raise_range(__func__, "timezone minute", v, 0, 59);
        // The half not being read comes from tz, so each element rebuilds the whole offset. For
        // -03:30, TZH stores -180; TZM then combines 3 * 60 + 30 and stores -210.
        const int64_t hours = id == DT_TZH ? v : timezone_get_field(tz, 0);
        const int64_t minutes = id == DT_TZM ? v : timezone_get_field(tz, 1);
        const int64_t whole = std::abs(hours) * 60 + minutes;
        zone_internal::store_offset_minutes(tz, static_cast<int32_t>(pctx->tz_west ? -whole : whole));
        // Marks the value as a plain offset, which makes a TZD read later raise a conflict.
        timezone_set_field(tz, 3, TZ_ID_OFFSET);
        pctx->flags |= dt_fmt_elems[id].field_bit;
        return;
    }
    // The scan has no bound of its own; it relies on the terminating NUL counting as a delimiter.
    int32_t n = 0;
    while (!is_fmt_delimiter(static_cast<uint8_t>(at_(pctx)[n]))) ++n;
    if (id == DT_TZR) {
        if (n > kTzrMax) dt_fmt_raise_input(__func__, "timezone region", at_(pctx), "");
        timezone_parse(tz, at_(pctx), n);
    } else {
        // Bounds the copy below: tzd must hold DT_TZD_MAX characters and the terminator.
        if (n > DT_TZD_MAX) dt_fmt_raise_input(__func__, "timezone abbreviation", at_(pctx), "");
        if (timezone_get_field(tz, 3) == TZ_ID_OFFSET) dt_fmt_raise(__func__, ERROR_DT_TZR_CONFLICT_WITH_TZH);
        std::memcpy(pctx->tzd, at_(pctx), static_cast<size_t>(n));
        pctx->tzd[n] = '\0';
    }
    pctx->str_pos += n;
    pctx->flags |= dt_fmt_elems[id].field_bit;
}

// FX wants the literal byte for byte. Otherwise matching is loose: blanks are skipped, other
// punctuation may stand in for the model's, and missing punctuation is accepted. What follows in
// the model decides the exceptions.
void dt_fmt_parse_punc_token(dt_parse_ctx_t* pctx, int32_t* token_idx) {
    ZR_ASSERT(pctx != NULL && token_idx != NULL);
    const dt_fmt_token_t* t = pctx->token;
    const auto width = static_cast<int32_t>(t->width);
    if (t->fx) {
        if (pctx->str_len - pctx->str_pos < width || std::memcmp(at_(pctx), t->text, static_cast<size_t>(width)) != 0)
            dt_fmt_raise(__func__, ERROR_DT_PUNC_CHAR_MISMATCH);
        pctx->str_pos += width;
        return;
    }
    skip_blanks_(pctx);
    if (at_end_(pctx)) return;
    int32_t next = *token_idx + 1;
    while (next < pctx->fmt->token_cnt && pctx->fmt->tokens[next].class_ == DT_FMT_CLASS_LITERAL) ++next;
    const int32_t next_id = next < pctx->fmt->token_cnt ? pctx->fmt->tokens[next].id : DT_PUNC;
    const char c = *at_(pctx);
    // With a zone in the model the fraction may be missing. In 12:30:15 +02:00 the next character
    // is a plus and not the literal's first one, so the index moves to the FF and the sign stays
    // for the zone.
    if (next_id == DT_FF) {
        const char first = width > 0 ? t->text[0] : '.';
        if (pctx->fmt->has_tz && c != first) {
            *token_idx = next;
            return;
        }
        if (std::strcmp(t->text, ".") == 0 && c != '.') dt_fmt_raise(__func__, ERROR_DT_INVALID_DIGIT_INPUT);
    }
    const bool zone_next = next_id == DT_TZH || next_id == DT_TZM || next_id == DT_TZR || next_id == DT_TZD;
    for (int32_t i = 0; i < width && !at_end_(pctx); ++i) {
        const auto ch = static_cast<uint8_t>(*at_(pctx));
        if (!is_fmt_punc_or_sign(ch) || is_fmt_blank(ch)) break;
        // A sign before a zone element belongs to the offset; taking it as punctuation would turn
        // -03 into +03.
        if (zone_next && (ch == '+' || ch == '-')) break;
        ++pctx->str_pos;
    }
}

// Turns the day of year into month and day once the year is final. A value of 0 or less means no
// DDD was read.
void dt_fmt_check_ddd(dt_parse_ctx_t* pctx, zr_date_t* date) {
    ZR_ASSERT(pctx != NULL && date != NULL);
    if (pctx->ddd <= 0) return;
    const int32_t y = year_of(date->bytes);
    if (pctx->ddd == 366 && !is_leap_year(y)) dt_fmt_raise_input(__func__, "day of year", pctx->str, kDddRange);
    // Takes off whole months until the rest fits: day 60 leaves 29 after January, which is
    // February 29 in a leap year, and March 1 otherwise.
    int32_t day = pctx->ddd, month = 1;
    while (month < 12 && day > days_in_month(y, month)) day -= days_in_month(y, month++);
    // A month or day also given in the input must agree with the computed one; otherwise the call
    // raises before either byte is overwritten.
    if ((pctx->flags & DT_F_MONTH) && date->bytes[2] != month) dt_fmt_raise(__func__, ERROR_DT_MONTH_CONFLICT_WITH_DDD);
    if ((pctx->flags & DT_F_DAY) && date->bytes[3] != day) dt_fmt_raise(__func__, ERROR_DT_DAY_CONFLICT_WITH_DDD);
    date->bytes[2] = static_cast<uint8_t>(month);
    date->bytes[3] = static_cast<uint8_t>(day);
}

// Only delimiters may remain after the last element; anything else means the input holds more than
// the model covers.
void dt_parse_check_input_trailing_space(const dt_parse_ctx_t* pctx) {
    ZR_ASSERT(pctx != NULL);
    for (int32_t i = pctx->str_pos; i < pctx->str_len; ++i) {
        if (!is_fmt_delimiter(static_cast<uint8_t>(pctx->str[i]))) dt_fmt_raise(__func__, ERROR_DT_FMT_ENDS_BEFORE_CONVERT);
    }
}
