/*
 * Writing one compiled element of a DATE, TIME or zone value as text at the
 * write position of a parse context. Each writer answers 1 when its text did
 * not fit (what fits is copied), else 0; the buffer always keeps a byte for
 * the terminator (dt_parse_ctx_init_output).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datatype/nls.h"
#include "datetime_fmt_internal.h"
#include "datetime_fmt_spell.h"
#include "datetime_internal.h"
#include "zone_internal.h"
#include "zrstr/zrstr_charset.h"

using datetime_internal::days_in_month;
using datetime_internal::year_of;

namespace {

// Formats one model element per call from a date, time or zone value. The public writers check the
// token's class and a full buffer, derive the value and pass it to write_name_ for names or
// write_int_ for numbers, which apply the element's width, suffix and letter case. The text then
// goes through dt_fmt_write_text, which alone copies into the output and moves pctx->str_pos. The
// calendar helpers count weekdays from 0 for Monday.
void convert_case_(const dt_parse_ctx_t* pctx, int32_t mode, char* text) {
    zrstr_charsets[pctx->fmt->charset_id].convert_case(mode, reinterpret_cast<uint8_t*>(text),
                                                        static_cast<int32_t>(std::strlen(text)));
}

// The length snprintf reported, held to what the buffer kept.
int kept_(int n, size_t size) { return n < 0 ? 0 : n < static_cast<int>(size) ? n : static_cast<int>(size) - 1; }

// A name with the element's width form, or plain with FM in force.
int write_name_(dt_parse_ctx_t* pctx, const char* name, const char* form) {
    char text[DT_NAME_BUF_SIZE + 32];
    // form pads the name to the element's width; FM turns that off, so names come out at their own
    // length.
    const int n = pctx->token->fm ? std::snprintf(text, sizeof text, "%s", name)
                                  : std::snprintf(text, sizeof text, form, name);
    return dt_fmt_write_text(pctx, text, kept_(n, sizeof text));
}

// Formats v by the first rule that applies: words for a spelling suffix, fixed digits for FF, no
// padding under FM, otherwise the element's own form. A TH ending is added afterwards, because it
// depends on the finished digits.
int write_int_(dt_parse_ctx_t* pctx, int64_t v, int32_t prec = 0) {
    const dt_fmt_token_t* t = pctx->token;
    const dt_fmt_elem& e = dt_fmt_elems[t->id];
    char text[kSpellBufSize];
    // The printf forms take an int, so the value is narrowed for them; spelling uses the full v.
    const auto iv = static_cast<int>(v);
    int n;
    if (t->suffix == DT_FMT_SUFFIX_SP || t->suffix == DT_FMT_SUFFIX_THSP || t->suffix == DT_FMT_SUFFIX_SPTH) {
        // THSP and SPTH both give ordinal words, SP alone cardinal ones.
        dt_fmt_spell_number(v, t->suffix != DT_FMT_SUFFIX_SP, text, sizeof text);
        n = static_cast<int>(std::strlen(text));
    } else if (t->id == DT_FF) {
        // Leading zeros are part of a fraction: 5 at precision 3 has to be written as 005.
        n = std::snprintf(text, sizeof text, "%.*d", prec, iv);
    } else if (t->fm) {
        n = std::snprintf(text, sizeof text, "%d", iv);
    } else {
        n = std::snprintf(text, sizeof text, e.printf_form, iv);
    }
    n = kept_(n, sizeof text);
    if (t->suffix == DT_FMT_SUFFIX_TH) {
        // 11 to 19 take TH whatever their last digit, so 112 gives 112TH, while 21 gives 21ST and
        // 3 gives 3RD.
        const int64_t last2 = (v < 0 ? -v : v) % 100;
        const char last = n > 0 ? text[n - 1] : '0';
        const char* th = last2 >= 11 && last2 <= 19 ? "TH"
                         : last == '1'              ? "ST"
                         : last == '2'              ? "ND"
                         : last == '3'              ? "RD"
                                                    : "TH";
        n = kept_(n + std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s", th), sizeof text);
    }
    // Only suffixed numbers contain letters, and those are built in upper case.
    if (t->suffix != DT_FMT_SUFFIX_NONE && t->letter_case != 0) convert_case_(pctx, 1, text);
    return dt_fmt_write_text(pctx, text, n);
}

// Adds the full months before the date to its day: March 1 of a leap year is 31 + 29 + 1 = 61.
int32_t day_of_year_(const zr_date_t* date) {
    const int32_t y = year_of(date->bytes);
    int32_t doy = date->bytes[3];
    for (int m = 1; m < date->bytes[2]; ++m) doy += days_in_month(y, m);
    // October 5 to 14, 1582 were dropped in the change to the Gregorian calendar; each counts as
    // the 15th, so all of them give 273 + 15 = 288.
    if (y == 1582 && date->bytes[2] == 10 && date->bytes[3] >= 5 && date->bytes[3] <= 14) doy += 15 - date->bytes[3];
    return doy;
}

// ISO 8601 week-numbering year and week of the date.
void iso_week_(const zr_date_t* date, int32_t* iso_year, int32_t* week) {
    // A week belongs to the year that holds its Thursday, so both results come from that day.
    // Friday 2021-01-01 has its Thursday on 2020-12-31, day 366, which gives week 365 / 7 + 1 = 53
    // of 2020.
    const int32_t jd = zr_date_get_julian_day(date);
    const int32_t thursday = jd - dt_fmt_weekday(date) + 3;
    zr_date_t th = *date;
    // Near either end of the calendar the Thursday can fall outside the Julian day range, so it is
    // held to the limits before conversion.
    zr_date_from_julian_day(&th, thursday < 0 ? 0 : thursday > ZR_JULIAN_DAY_MAX ? ZR_JULIAN_DAY_MAX : thursday);
    *iso_year = year_of(th.bytes);
    *week = (day_of_year_(&th) - 1) / 7 + 1;
}

int32_t abs32_(int32_t v) { return v < 0 ? -v : v; }

int write_date_text_(dt_parse_ctx_t* pctx, const zr_date_t* date) {
    const dt_fmt_token_t* t = pctx->token;
    const uint32_t lc = t->letter_case;
    const int32_t y = year_of(date->bytes);
    const uint32_t lang = pctx->fmt->date_lang;
    switch (t->id) {
        case DT_AD: case DT_BC:
            // Indexes 0 and 2 are the plain AD and BC names, 1 and 3 the dotted ones. The year's
            // sign chooses, not the element, so an AD model writes BC for a negative year.
            return write_name_(pctx, zr_nls_get_era_name(pctx, y < 0 ? 2 : 0, lc), "%s");
        case DT_A_D_: case DT_B_C_:
            return write_name_(pctx, zr_nls_get_era_name(pctx, y < 0 ? 3 : 1, lc), "%s");
        case DT_YEAR: case DT_SYEAR: {
            char text[kSpellBufSize + 1];
            text[0] = '\0';
            // SYEAR has a sign column, blank for positive years. The spelling starts behind it,
            // because dt_fmt_spell_year empties the buffer it is given and would erase the sign.
            if (t->id == DT_SYEAR) text[0] = y < 1 ? '-' : ' ';
            dt_fmt_spell_year(y, text + (t->id == DT_SYEAR ? 1 : 0), sizeof text - 1);
            // The words arrive in upper case, so mode 1 runs for any other letter case; for case
            // 2, mode 3 then works on that result.
            if (lc != 0) convert_case_(pctx, 1, text);
            if (lc == 2) convert_case_(pctx, 3, text);
            return dt_fmt_write_text(pctx, text, static_cast<int32_t>(std::strlen(text)));
        }
        case DT_MON:
            return write_name_(pctx, zr_nls_get_month_abbr(pctx, date->bytes[2] - 1, lc), zr_nls_name_width_form(lang, t->id));
        case DT_MONTH:
            return write_name_(pctx, zr_nls_get_month_name(pctx, date->bytes[2] - 1, lc), zr_nls_name_width_form(lang, t->id));
        case DT_RM:
            return write_name_(pctx, zr_nls_get_roman_month(pctx, date->bytes[2] - 1, lc), "%-4s");
        case DT_DAY:
            return write_name_(pctx, zr_nls_get_day_name(pctx, dt_fmt_weekday(date), lc),
                               zr_nls_name_width_form(lang, t->id));
        default:  // DY
            return write_name_(pctx, zr_nls_get_day_abbr(pctx, dt_fmt_weekday(date), lc),
                               zr_nls_name_width_form(lang, t->id));
    }
}

// Derives the number for each element; padding and suffix are left to write_int_. Most year forms
// use the absolute year, while SYYYY keeps the sign.
int write_date_num_(dt_parse_ctx_t* pctx, const zr_date_t* date) {
    const int32_t y = year_of(date->bytes);
    const int32_t m = date->bytes[2], d = date->bytes[3];
    const int32_t ay = abs32_(y);
    int32_t iso_year = 0, week = 0;
    switch (pctx->token->id) {
        // A year ending in 00 closes its century: 1900 gives 19, 1901 and 2000 give 20.
        case DT_CC: case DT_SCC: return write_int_(pctx, ay % 100 == 0 ? ay / 100 : ay / 100 + 1);
        case DT_IYYY: case DT_IYY: case DT_IY: case DT_I: {
            iso_week_(date, &iso_year, &week);
            static constexpr int32_t kMod[] = {10000, 1000, 100, 10};
            // Indexing by the difference of ids needs DT_IYYY, DT_IYY, DT_IY and DT_I to stay
            // consecutive and in this order.
            return write_int_(pctx, abs32_(iso_year) % kMod[pctx->token->id - DT_IYYY]);
        }
        case DT_SYYYY: return write_int_(pctx, y % 10000);
        case DT_YYYY: case DT_RRRR: return write_int_(pctx, ay % 10000);
        case DT_YYY: return write_int_(pctx, ay % 1000);
        case DT_YY: case DT_RR: return write_int_(pctx, ay % 100);
        case DT_Y: return write_int_(pctx, ay % 10);
        case DT_MM: return write_int_(pctx, m);
        // Moves the Monday-based weekday to Sunday 1 through Saturday 7: Monday 0 gives 2, Sunday
        // 6 gives 1.
        case DT_D: return write_int_(pctx, (dt_fmt_weekday(date) + 1) % 7 + 1);
        case DT_DD: return write_int_(pctx, d);
        case DT_DDD: return write_int_(pctx, day_of_year_(date));
        // Weeks are counted from January 1, not from a Monday: day 7 is still in week 1 and day 8
        // starts week 2. W counts the same way from the first of the month.
        case DT_WW: return write_int_(pctx, (day_of_year_(date) + 6) / 7);
        case DT_W: return write_int_(pctx, (d + 6) / 7);
        case DT_Q: return write_int_(pctx, (m - 1) / 3 + 1);
        case DT_IW: iso_week_(date, &iso_year, &week); return write_int_(pctx, week);
        default: return write_int_(pctx, zr_date_get_julian_day(date));  // J
    }
}

// Digits the FF that follows X writes, which decides whether X writes.
int32_t fraction_digits_after_(const dt_parse_ctx_t* pctx, int32_t default_prec) {
    // Looks past any elements in between to the first later FF, and falls back to the default
    // precision when there is none.
    const dt_fmt_token_t* end = pctx->fmt->tokens + pctx->fmt->token_cnt;
    for (const dt_fmt_token_t* t = pctx->token + 1; t < end; ++t) {
        if (t->id == DT_FF) return t->fsec_prec != 0 ? t->fsec_prec : default_prec;
    }
    return default_prec;
}

int32_t fraction_prec_(const dt_fmt_token_t* t, int32_t default_prec) {
    // 0 in the token means that FF gave no precision of its own, so the default applies.
    const int32_t prec = t->fsec_prec != 0 ? t->fsec_prec : default_prec;
    if (prec < 0 || prec > 9) dt_fmt_raise("zr_time_write_num_val_", ERROR_DT_INVALID_FRACTION_FMT);
    return prec;
}

}  // namespace

// Copies as much as fits and reports whether something was cut off. No terminator is written here.
int dt_fmt_write_text(dt_parse_ctx_t* pctx, const char* text, int32_t n) {
    const int32_t room = pctx->str_len - pctx->str_pos;
    const int32_t copied = n < room ? n : room;
    if (copied > 0) std::memcpy(pctx->str + pctx->str_pos, text, static_cast<size_t>(copied));
    pctx->str_pos += copied;
    return copied < n ? 1 : 0;
}

int dt_fmt_write_punc(dt_parse_ctx_t* pctx) {
    return dt_fmt_write_text(pctx, pctx->token->text, static_cast<int32_t>(pctx->token->width));
}

int dt_fmt_write_date(dt_parse_ctx_t* pctx, const zr_date_t* date) {
    ZR_ASSERT(pctx != NULL && date != NULL);
    if (pctx->token->class_ != DT_FMT_CLASS_DATE) dt_fmt_raise(__func__, ERROR_DT_NOT_DATE_TOKEN);
    // With no room left the writer answers 1 before working anything out.
    if (pctx->str_pos >= pctx->str_len) return 1;
    return dt_fmt_elems[pctx->token->id].text != 0 ? write_date_text_(pctx, date) : write_date_num_(pctx, date);
}

int dt_fmt_write_time(dt_parse_ctx_t* pctx, const zr_time_t* time, int32_t default_prec) {
    ZR_ASSERT(pctx != NULL && time != NULL);
    const dt_fmt_token_t* t = pctx->token;
    if (t->class_ != DT_FMT_CLASS_TIME) dt_fmt_raise(__func__, ERROR_DT_NOT_TIME_TOKEN);
    // Applies even to elements that would write nothing, such as FF at precision 0.
    if (pctx->str_pos >= pctx->str_len) return 1;
    const int32_t h = time->bytes[0], mi = time->bytes[1], s = time->bytes[2];
    switch (t->id) {
        case DT_AM: case DT_PM:
            // Hours 0 to 11 are AM and 12 to 23 PM, whichever marker the model uses.
            return write_name_(pctx, zr_nls_get_meridian_name(pctx, h < 12 ? 0 : 2, t->letter_case), "%s");
        case DT_A_M_: case DT_P_M_:
            return write_name_(pctx, zr_nls_get_meridian_name(pctx, h < 12 ? 1 : 3, t->letter_case), "%s");
        case DT_X: {
            // Without fraction digits the radix is left out too, so no point is left hanging after
            // the seconds.
            if (fraction_digits_after_(pctx, default_prec) == 0) return 0;
            const char radix = static_cast<char>(pctx->fmt->radix_char);
            return dt_fmt_write_text(pctx, &radix, 1);
        }
        // Midnight and noon both show 12: hour 0 gives 12, 12 stays and 13 gives 1.
        case DT_HH: case DT_HH12: return write_int_(pctx, h > 12 ? h - 12 : h == 0 ? 12 : h);
        case DT_HH24: return write_int_(pctx, h);
        case DT_MI: return write_int_(pctx, mi);
        case DT_SS: return write_int_(pctx, s);
        case DT_SSSSS: return write_int_(pctx, h * 3600 + mi * 60 + s);
        default: {  // FF
            const int32_t prec = fraction_prec_(t, default_prec);
            if (prec == 0) return 0;
            int32_t ns = zr_time_get_field(time, ZR_DT_NSEC);
            // Cuts digits off without rounding: 999999999 at precision 3 gives 999, so a fraction
            // never carries into the seconds.
            for (int32_t i = prec; i < 9; ++i) ns /= 10;
            return write_int_(pctx, ns, prec);
        }
    }
}

int dt_fmt_write_tz(dt_parse_ctx_t* pctx, const timezone_t* tz) {
    ZR_ASSERT(pctx != NULL && tz != NULL);
    const dt_fmt_token_t* t = pctx->token;
    if (t->class_ != DT_FMT_CLASS_TZ) dt_fmt_raise(__func__, ERROR_DT_NOT_TIMEZONE_TOKEN);
    if (pctx->str_pos >= pctx->str_len) return 1;
    char text[TZ_NAME_SIZE + 8];
    int n = 0;  // short enough for text by construction
    switch (t->id) {
        case DT_TZH: {
            // The sign is the whole offset's: -00:30 writes "-00".
            const int32_t minutes = zone_internal::offset_minutes(tz);
            // The sign is written as a character because an hour of 0 cannot carry one: -210
            // minutes gives -03 and -30 gives -00.
            n = std::snprintf(text, sizeof text, "%c%.2d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60);
            break;
        }
        case DT_TZM: n = std::snprintf(text, sizeof text, "%.2d", timezone_get_field(tz, 1)); break;
        case DT_TZR:
            timezone_get_name(tz, text, sizeof text);
            n = static_cast<int>(std::strlen(text));
            break;
        default: break;  // TZD writes nothing
    }
    return dt_fmt_write_text(pctx, text, n);
}
