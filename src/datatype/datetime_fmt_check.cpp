/*
 * Lookups over the engine that read text without building a value: the
 * syntax test of canonical timestamp text and the day index of a day name.
 */
#include <cstring>
#include <iterator>
#include <strings.h>

#include "common/sys/zr_err_codes.h"
#include "datatype/nls.h"
#include "datetime_fmt_internal.h"

namespace {

// Tests timestamp text one token at a time through a shared cursor, str_pos. With pctx->token set
// beforehand, the date and time tests move the cursor over an element's digits, and
// dt_fmt_skip_punc moves it over one separator. The answer is only yes or no: month 13 passes,
// since no range is tested. The day lookup stands apart: it fills its own contexts and compares
// the name with the language's day names before trying a day number.
const char* at_(const dt_parse_ctx_t* pctx) { return pctx->str + pctx->str_pos; }

// Skips a "-" that follows punctuation; false for any other "-" unless the
// element is SYYYY (which reads it).
bool accept_minus_(dt_parse_ctx_t* pctx) {
    if (*at_(pctx) != '-') return true;
    // In "2024--05" the second "-" is skipped because a "-" precedes it. A "-" right after the 4
    // is refused.
    if (pctx->str_pos > 0 && is_fmt_punc_or_sign(static_cast<uint8_t>(pctx->str[pctx->str_pos - 1]))) {
        ++pctx->str_pos;
        return true;
    }
    return pctx->token->id == DT_SYYYY;
}

bool check_digits_(dt_parse_ctx_t* pctx, const int32_t* allowed, size_t n) {
    const dt_fmt_token_t* t = pctx->token;
    if (dt_fmt_elems[t->id].input == 0) return false;
    if (!accept_minus_(pctx)) return false;
    // Input used up (or only trailing blanks left): the rest is left out.
    int32_t rest = pctx->str_pos;
    while (rest < pctx->str_len && is_fmt_delimiter(static_cast<uint8_t>(pctx->str[rest]))) ++rest;
    // An element outside the allowed list still passes here, and the cursor stays in front of the
    // trailing blanks.
    if (rest >= pctx->str_len) return true;
    bool ok = false;
    for (size_t i = 0; i < n; ++i) ok = ok || allowed[i] == t->id;
    if (!ok) return false;
    const int32_t width = t->id == DT_FF ? 9 : static_cast<int32_t>(dt_fmt_elems[t->id].width);
    int32_t digits = 0;
    while (digits < width && at_(pctx)[digits] >= '0' && at_(pctx)[digits] <= '9') ++digits;
    // A run shorter than the width passes, so MM takes the single 5 of "2024-5".
    pctx->str_pos += digits;
    return digits > 0;
}

}  // namespace

bool dt_fmt_check_date_token(dt_parse_ctx_t* pctx) {
    static constexpr int32_t kAllowed[] = {DT_YYYY, DT_MM, DT_DD};
    return check_digits_(pctx, kAllowed, std::size(kAllowed));
}

bool dt_fmt_check_time_token(dt_parse_ctx_t* pctx) {
    static constexpr int32_t kAllowed[] = {DT_HH24, DT_MI, DT_SS, DT_FF};
    return check_digits_(pctx, kAllowed, std::size(kAllowed));
}

// The separator is optional and at most one is taken, so a second blank makes the next digit test
// fail.
bool dt_fmt_skip_punc(dt_parse_ctx_t* pctx) {
    if (pctx->str_pos < pctx->str_len && is_fmt_punc_or_sign(static_cast<uint8_t>(*at_(pctx)))) ++pctx->str_pos;
    return true;
}

int32_t dt_fmt_get_day_idx_of_week(const char* name, int32_t name_len, uint32_t lang, uint32_t charset_id) {
    ZR_ASSERT(zr_nls_date_lang_is_valid (lang));
    ZR_ASSERT(name != NULL);
    dt_fmt_ctx_t ctx{};
    ctx.date_lang = lang;
    ctx.charset_id = charset_id;
    dt_parse_ctx_t pctx;
    dt_parse_ctx_init(&pctx, &ctx, name, name_len, nullptr, 0, 1);
    const char* text = pctx.str;
    const size_t len = static_cast<size_t>(pctx.str_len);
    const auto same = [&](const char* candidate, bool exact) {
        return std::strlen(candidate) == len &&
               (exact ? std::memcmp(candidate, text, len) == 0 : strncasecmp(candidate, text, len) == 0);
    };
    for (int32_t day = 0; day < 7; ++day) {
        if (lang == ZR_NLS_LANG_VIETNAMESE) {
            for (uint32_t lc = 0; lc < 2; ++lc) {
                // Each name is compared at once because the next call overwrites name_buf.
                if (same(zr_nls_get_day_name(&pctx, day, lc), true)) return day;
                if (same(zr_nls_get_day_abbr(&pctx, day, lc), true)) return day;
            }
        } else {
            if (same(zr_nls_get_day_name(&pctx, day, 0), false)) return day;
            if (same(zr_nls_get_day_abbr(&pctx, day, 0), false)) return day;
        }
    }
    // 1 Sunday .. 7 Saturday.
    int32_t read_len = 0, digits = 0;
    // Empty text gives n = 0, which the range test below refuses although read_len equals len.
    const int64_t n = len > 0 && len < 32 ? dt_parse_read_int(text, static_cast<int32_t>(len), &read_len, &digits) : 0;
    // 1 gives 6 (Sunday), 2 gives 0 (Monday) and 7 gives 5 (Saturday).
    if (read_len == static_cast<int32_t>(len) && n >= 1 && n <= 7) return static_cast<int32_t>((n + 5) % 7);
    dt_fmt_raise_input(__func__, "day", text, "Inconsistent with NLS_DATE_LANGUAGE");
}
