/*
 * Compilation of format models into dt_fmt_ctx_t: literals, elements by
 * longest match, letter case, FF precision, TH/SP suffixes, the datatype's
 * element check and, for parsing, the refusal of conflicting elements. Also
 * the context's measure, flat copy, NLS adjustment and release.
 *
 * Every token is complete before it is counted, so a raise leaves only whole
 * tokens (and their literal texts) for dt_fmt_ctx_free.
 */
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "common/text/zr_str_util.h"
#include "datatype/nls.h"
#include "datetime_fmt_internal.h"
#include "number_internal.h"

namespace {

// Turns a model into an array of tokens, one per loop step of dt_fmt_ctx_set: read_literal_ takes
// punctuation and quoted text, compile_element_ takes the rest, and both move model_pos forward.
// The tokens and their texts belong to the context and go back through dt_fmt_ctx_free with the
// same allocator. Setting a context clears it first, so a filled one must be freed before it is
// set again, and NLS settings must come after the set. For a flat copy, ask for the size first,
// then copy into a buffer of at least that size.
constexpr int32_t kFirstTokens = 12;
constexpr int32_t kGrowTokens = 5;
// Bounds the stack copy used for matching. The longest element name has five characters, so
// cutting the model here cannot change a match.
constexpr int32_t kMatchWindow = 255;

// The position matters: entry i stands for suffix value i + 1, which match_suffix_ returns and
// compile_element_ turns back into an index.
constexpr const char* kSuffixes[] = {"TH", "SP", "THSP", "SPTH"};

// Longest cardinal spelling of each element's values (worked out over their
// whole range with the spelling rules); the ordinal forms add at most 2.
uint32_t spelled_width_(int32_t id, uint32_t digits) {
    // Indexed by the number of digits: one digit needs at most 5 characters ("SEVEN"), two at most
    // 13 ("SEVENTY-SEVEN").
    static constexpr uint8_t kFractionWidths[10] = {0, 5, 13, 27, 42, 50, 64, 78, 86, 100};
    switch (id) {
        case DT_IYYY: case DT_YYYY: case DT_RRRR: case DT_SYYYY: return 42;
        case DT_IYY: case DT_YYY: return 27;
        case DT_I: case DT_Y: case DT_D: case DT_W: case DT_Q: return 5;
        case DT_MM: case DT_HH: case DT_HH12: return 6;
        case DT_CC: case DT_SCC: case DT_IY: case DT_YY: case DT_RR: return 13;
        case DT_DDD: return 26;
        case DT_J: return 78;
        case DT_SSSSS: return 50;
        case DT_FF: return kFractionWidths[digits <= 9 ? digits : 9];
        default: return 12;  // DD, WW, IW, HH24, MI, SS
    }
}

// Returns 0 for upper case, 1 for lower and 2 for capitalised, judged by the first two letters
// only: "MONTH" gives 0, "month" 1, "Month" 2, and "MOnth" 0 again.
uint32_t letter_case_(const char* text, int32_t len) {
    ZR_ASSERT(text != NULL);
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (!(text[0] >= 'A' && text[0] <= 'Z')) return 1;
    // Must come before text[1] is read, since that character is no longer part of a one-letter
    // element. In "Dmon" the m would otherwise make the D look capitalised.
    if (len == 1) return 0;
    if (lower(text[1])) return 2;
    // In dotted names the second letter stands after the dot, so "A.d." counts as capitalised.
    if (text[1] == '.' && len > 2 && lower(text[2])) return 2;
    return 0;
}

// Expects punctuation, a sign or a quote at model_pos and moves past at least one character, which
// keeps the compile loop advancing.
void read_literal_(allocator_t* allocator, dt_parse_ctx_t* pctx, dt_fmt_token_t* token) {
    const char* m = pctx->model;
    int32_t start = pctx->model_pos, end;
    if (m[start] == '"') {
        ++start;
        end = start;
        while (end < pctx->model_len && m[end] != '"') ++end;
        // Steps over the closing quote. Without one, the literal runs to the end of the model.
        pctx->model_pos = end < pctx->model_len ? end + 1 : end;
        token->id = DT_DQ;
    } else {
        // A quote is itself punctuation, so the run has to stop at it: a comma followed by a
        // quoted word becomes two tokens, DT_PUNC and then DT_DQ.
        end = start;
        while (end < pctx->model_len && m[end] != '"' && is_fmt_punc_or_sign(static_cast<uint8_t>(m[end]))) ++end;
        pctx->model_pos = end;
        token->id = DT_PUNC;
    }
    // An empty pair of quotes gives n = 0 but still a one-byte text, so each literal token has a
    // non-null text.
    const int32_t n = end - start;
    auto* text = static_cast<char*>(allocator_alloc(allocator, n + 1, __FILE__, __LINE__));
    std::memcpy(text, m + start, static_cast<size_t>(n));
    text[n] = '\0';
    token->text = text;
    token->width = static_cast<uint32_t>(n);
    token->class_ = DT_FMT_CLASS_LITERAL;
}

// Returns the longest suffix at model_pos without moving it, or 0 for none. For "THSP", TH matches
// first with length 2 and THSP then replaces it with length 4, giving 3.
uint32_t match_suffix_(const dt_parse_ctx_t* pctx) {
    const int32_t left = pctx->model_len - pctx->model_pos;
    uint32_t best = 0, best_len = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const auto n = static_cast<uint32_t>(std::strlen(kSuffixes[i]));
        // The length test keeps the comparison inside the model, which need not end in a NUL when
        // its length was given.
        if (static_cast<int32_t>(n) > left || n <= best_len) continue;
        if (strncasecmp(pctx->model + pctx->model_pos, kSuffixes[i], n) == 0) {
            best = i + 1;
            best_len = n;
        }
    }
    return best;
}

[[noreturn]] void raise_dup_(const char* word) {
    gw_throw_err(__FILE__, __LINE__, "check_duplicated_token_", nullptr, 0, ERROR_DT_FMT_ALREADY_UPDATED, word);
    assert_abort();
}

// Refuses an element whose field conflicts with those already compiled.
void check_duplicated_token_(int32_t id, uint32_t* flags) {
    // Ids must be bounded before they index the table: DT_PUNC is 54, while the table has 53
    // entries.
    if (id >= DT_FMT_ELEM_COUNT) return;
    const uint32_t bit = dt_fmt_elems[id].field_bit;
    const uint32_t f = *flags;
    const auto refuse = [](int32_t code) { dt_fmt_raise("check_duplicated_token_", code); };
    switch (bit) {
        // All year forms but SYYYY share this bit, so "YYYY YY" is refused as a second year.
        case DT_F_YEAR:
            if (f & (DT_F_YEAR | DT_F_SYEAR)) raise_dup_("YEAR");
            if (f & DT_F_JULIAN) raise_dup_("Julian date");
            break;
        case DT_F_SYEAR:
            // A conflict is found when the later element of a pair arrives. SYYYY therefore looks
            // for AD or BC here, and their own case looks for SYYYY.
            if (f & (DT_F_AD | DT_F_BC)) refuse(ERROR_DT_SYYY_WITH_AD_BC);
            if (f & DT_F_YEAR) raise_dup_("YEAR");
            if (f & DT_F_JULIAN) raise_dup_("Julian date");
            break;
        case DT_F_MONTH:
            if (f & DT_F_MONTH) raise_dup_("MONTH");
            if (f & DT_F_JULIAN) raise_dup_("Julian date");
            break;
        case DT_F_DAY:
            if (f & DT_F_DAY) raise_dup_("DAY");
            if (f & DT_F_JULIAN) raise_dup_("Julian date");
            break;
        // DDD has its own bit and may stand beside a month and a day; only a repeat or a Julian
        // date is refused.
        case DT_F_DDD:
            if (f & DT_F_DDD) raise_dup_("DDD");
            if (f & DT_F_JULIAN) raise_dup_("Julian date");
            break;
        case DT_F_JULIAN:
            // A Julian date fixes the whole date by itself, so year, month, day, DDD and era are
            // refused, while time elements may still join it.
            if (f & (DT_F_YEAR | DT_F_SYEAR | DT_F_MONTH | DT_F_DAY | DT_F_AD | DT_F_BC | DT_F_DDD))
                raise_dup_("Julian date");
            break;
        case DT_F_AD:
        case DT_F_BC:
            // Either era mark excludes both, so "AD BC" fails just as "AD AD" does.
            if (f & (DT_F_AD | DT_F_BC)) raise_dup_("AD/BC");
            if (f & DT_F_SYEAR) refuse(ERROR_DT_SYYY_WITH_AD_BC);
            if (f & DT_F_JULIAN) raise_dup_("Julian date");
            break;
        case DT_F_HOUR12:
            if (f & DT_F_HOUR12) raise_dup_("HOUR");
            if (f & DT_F_SSSSS) refuse(ERROR_DT_HOUR_CONFLICT_WITH_SSSSS);
            break;
        case DT_F_HOUR24:
            if (f & (DT_F_AM | DT_F_PM)) refuse(ERROR_DT_HH24_WITH_AM_PM);
            if (f & DT_F_HOUR12) raise_dup_("HOUR");
            if (f & DT_F_SSSSS) refuse(ERROR_DT_HOUR_CONFLICT_WITH_SSSSS);
            break;
        case DT_F_AM:
        case DT_F_PM:
            if (f & (DT_F_AM | DT_F_PM)) raise_dup_("AM/PM");
            if (f & DT_F_HOUR24) refuse(ERROR_DT_HH24_WITH_AM_PM);
            break;
        case DT_F_MINUTE:
            if (f & DT_F_MINUTE) raise_dup_("MINUTE");
            if (f & DT_F_SSSSS) refuse(ERROR_DT_MIN_CONFLICT_WITH_SSSSS);
            break;
        case DT_F_SECOND:
            if (f & DT_F_SECOND) raise_dup_("SECOND");
            if (f & DT_F_SSSSS) refuse(ERROR_DT_SEC_CONFLICT_WITH_SSSSS);
            break;
        case DT_F_SSSSS:
            if (f & DT_F_HOUR12) refuse(ERROR_DT_HOUR_CONFLICT_WITH_SSSSS);
            if (f & DT_F_MINUTE) refuse(ERROR_DT_MIN_CONFLICT_WITH_SSSSS);
            if (f & DT_F_SECOND) refuse(ERROR_DT_SEC_CONFLICT_WITH_SSSSS);
            break;
        case DT_F_FRACTION:
            if (f & DT_F_FRACTION) raise_dup_("fractions of a second");
            break;
        case DT_F_TZR:
            if (f & DT_F_TZR) raise_dup_("TZR");
            // Region and offset exclude each other, but TZR may go with TZD, and TZH with TZM.
            if (f & (DT_F_TZH | DT_F_TZM)) refuse(ERROR_DT_TZR_CONFLICT_WITH_TZH);
            break;
        case DT_F_TZD:
            if (f & DT_F_TZD) raise_dup_("TZD");
            if (f & (DT_F_TZH | DT_F_TZM)) refuse(ERROR_DT_TZR_CONFLICT_WITH_TZH);
            break;
        case DT_F_TZH:
            if (f & DT_F_TZH) raise_dup_("TZH");
            if (f & (DT_F_TZR | DT_F_TZD)) refuse(ERROR_DT_TZH_CONFLICT_WITH_TZR);
            break;
        case DT_F_TZM:
            if (f & DT_F_TZM) raise_dup_("TZM");
            if (f & (DT_F_TZR | DT_F_TZD)) refuse(ERROR_DT_TZH_CONFLICT_WITH_TZR);
            break;
        default: break;
    }
    *flags |= bit;
}

// Recognises and compiles the element at the model position into token.
void compile_element_(dt_parse_ctx_t* pctx, dt_fmt_token_t* token) {
    char upper[kMatchWindow];
    const int32_t left = pctx->model_len - pctx->model_pos;
    const int32_t n = left < kMatchWindow ? left : kMatchWindow;
    str_copy_upper(upper, pctx->model + pctx->model_pos, n);
    const int32_t id = dt_fmt_match_element(upper, n);
    if (id < 0 || id >= DT_FMT_ELEM_COUNT) dt_fmt_raise("parse_dt_fmt_", ERROR_DT_INVALID_FORMAT_TOKEN);
    const dt_fmt_elem& e = dt_fmt_elems[id];
    token->id = id;
    // The case is read from the model itself because the matching copy has lost it.
    token->letter_case = (id == DT_TZR || id == DT_FM || id == DT_FX)
                             ? 0
                             : letter_case_(pctx->model + pctx->model_pos, static_cast<int32_t>(e.len));
    pctx->model_pos += static_cast<int32_t>(e.len);
    if (id == DT_FF && pctx->model_pos < pctx->model_len) {
        const char c = pctx->model[pctx->model_pos];
        // FF takes at most one digit. FF3 sets precision 3, plain FF keeps 0 and uses the caller's
        // default, and in FF12 the 2 is left over and fails as the next element.
        if (c == '0') dt_fmt_raise("parse_fsec_prec_", ERROR_DT_INVALID_FRACTION_FMT);
        if (c >= '1' && c <= '9') {
            token->fsec_prec = static_cast<uint8_t>(c - '0');
            ++pctx->model_pos;
        }
    }
    // Suffixes exist only for writing. When parsing, the TH of "DDTH" stays in the model and is
    // refused on the next step, as no element name fits it.
    if (pctx->parse == 0) {
        token->suffix = match_suffix_(pctx);
        if (token->suffix != DT_FMT_SUFFIX_NONE) {
            // Only numeric elements can be spelled out or made ordinal, so "MONTHTH" is refused.
            if (e.text != 0) dt_fmt_raise("dt_fmt_match_suffix", ERROR_DT_INVALID_FORMAT_TOKEN);
            pctx->model_pos += static_cast<int32_t>(std::strlen(kSuffixes[token->suffix - 1]));
        }
    } else {
        check_duplicated_token_(id, &pctx->flags);
    }
    token->width = e.width;
    token->class_ = static_cast<uint8_t>(e.class_);
    // A switch, not a setting: in "FMDD FMMM" the second FM turns the mode off again, so DD gets
    // fm = 1 and MM gets fm = 0.
    if (id == DT_FM) pctx->flags ^= DT_F_FM;
    if (id == DT_FX) pctx->flags ^= DT_F_FX;
}

// A DATE model may hold time elements such as HH24 but no FF or zone, a TIME model may hold FF but
// no date or zone, and a TIMESTAMP model refuses only zones. Literals, FM and FX pass for all
// three.
void check_datatype_(const dt_fmt_token_t* token, int32_t datatype) {
    const uint8_t cls = token->class_;
    if (datatype == DT_FMT_TYPE_DATE && (token->id == DT_FF || cls == DT_FMT_CLASS_TZ))
        dt_fmt_raise("dt_fmt_ctx_set", ERROR_DT_NOT_DATE_TOKEN);
    if (datatype == DT_FMT_TYPE_TIME && (cls == DT_FMT_CLASS_DATE || cls == DT_FMT_CLASS_TZ))
        dt_fmt_raise("dt_fmt_ctx_set", ERROR_DT_NOT_TIME_TOKEN);
    if (datatype == DT_FMT_TYPE_TIMESTAMP && cls == DT_FMT_CLASS_TZ)
        dt_fmt_raise("dt_fmt_ctx_set", ERROR_DT_NOT_TIME_TOKEN);
}

uint32_t tz_token_width_(const dt_fmt_token_t* token) {
    switch (token->id) {
        // The extra character is the sign, so "TZH:TZM" counts 3 + 1 + 2 = 6.
        case DT_TZH: return token->width + 1;
        case DT_TZD: return 0;
        default: return token->width;
    }
}

}  // namespace

// The header's default arguments are evaluated at the call, so file and line point at the code
// that raises.
void dt_fmt_raise(const char* fn, int32_t code, const char* file, uint32_t line) {
    number_internal::raise(fn, code, file, line);
}

void dt_fmt_raise_input(const char* fn, const char* word, const char* text, const char* why,
                        const char* file, uint32_t line) {
    gw_throw_err(file, line, fn, nullptr, 0, ERROR_DT_INVALID_DT_INPUT, word, text, why);
    assert_abort();
}

// The suffix decides how the plain width is used: DD gives 2, DDTH 2 + 2 = 4, DDSP 12 and DDSPTH
// 14.
uint32_t dt_fmt_token_width(const dt_fmt_token_t* token, int32_t default_prec) {
    uint32_t w;
    if (token->id == DT_FF) {
        w = token->fsec_prec != 0 ? token->fsec_prec : static_cast<uint32_t>(default_prec);
    } else {
        // SYYYY has table width 4 and needs one more place for its sign.
        w = token->width + (token->id == DT_SYYYY ? 1 : 0);
    }
    switch (token->suffix) {
        case DT_FMT_SUFFIX_NONE: return w;
        case DT_FMT_SUFFIX_TH: return w + 2;
        case DT_FMT_SUFFIX_SP: return spelled_width_(token->id, w);
        default: return spelled_width_(token->id, w) + 2;
    }
}

void dt_fmt_ctx_set(allocator_t* allocator, dt_fmt_ctx_t* ctx, const char* model, int32_t model_len,
                    int32_t datatype, uint8_t parse, uint32_t charset_id) {
    ZR_ASSERT(allocator != NULL);
    ZR_ASSERT(ctx != NULL);
    ZR_ASSERT(model != NULL);
    // Length 0 means a NUL-terminated model, so an empty string compiles to no tokens at all.
    if (model_len == 0) model_len = static_cast<int32_t>(std::strlen(model));
    dt_parse_ctx_t pctx;
    dt_parse_ctx_init(&pctx, ctx, nullptr, 0, model, model_len, parse);
    std::memset(ctx, 0, sizeof *ctx);
    ctx->tokens = static_cast<dt_fmt_token_t*>(
        allocator_alloc(allocator, kFirstTokens * static_cast<int64_t>(sizeof(dt_fmt_token_t)), __FILE__, __LINE__));
    ctx->token_cap = kFirstTokens;
    bool year_seen = false;
    while (pctx.model_pos < pctx.model_len) {
        if (ctx->token_cnt == ctx->token_cap) {
            const int32_t cap = ctx->token_cap + kGrowTokens;
            ctx->tokens = static_cast<dt_fmt_token_t*>(allocator_realloc(
                allocator, ctx->tokens, cap * static_cast<int64_t>(sizeof(dt_fmt_token_t)), __FILE__, __LINE__));
            ctx->token_cap = cap;
        }
        // Taken only after the growth step, because the reallocation may move the array.
        dt_fmt_token_t* token = &ctx->tokens[ctx->token_cnt];
        // New array memory has no defined content, and later code relies on a null text, a zero
        // suffix and a zero precision meaning absent.
        std::memset(token, 0, sizeof *token);
        const auto c = static_cast<uint8_t>(pctx.model[pctx.model_pos]);
        if (is_fmt_punc_or_sign(c)) {
            // Counted at once, so its text is freed even when a later step raises.
            read_literal_(allocator, &pctx, token);
            ++ctx->token_cnt;
        } else {
            compile_element_(&pctx, token);
            ++ctx->token_cnt;
        }
        // Looks at what follows the whole token, including any precision digit or suffix.
        token->punc_follows = pctx.model_pos < pctx.model_len &&
                              is_fmt_punc_or_sign(static_cast<uint8_t>(pctx.model[pctx.model_pos]));
        check_datatype_(token, datatype);
        token->fm = (pctx.flags & DT_F_FM) != 0;
        token->fx = (pctx.flags & DT_F_FX) != 0;
        if (token->class_ == DT_FMT_CLASS_TZ) ctx->has_tz = 1;
        if (token->id == DT_FF) ctx->has_fsec = 1;
        // Relies on the year elements having consecutive ids from 6 to 18; CC and SCC lie below
        // and do not count.
        if (token->id >= DT_IYYY && token->id <= DT_RRRR) year_seen = true;
        // Counts from the first year element on and leaves out literals: "MM-YYYY-DD" gives 4 + 2
        // = 6, without the leading MM.
        if (year_seen && token->class_ != DT_FMT_CLASS_LITERAL) ctx->total_width += dt_fmt_token_width(token, 0);
    }
    // NONE shows that the user has chosen nothing, while date_lang and calendar below hold working
    // defaults.
    ctx->user_date_lang = ZR_NLS_LANG_NONE;
    ctx->user_calendar = ZR_NLS_CALENDAR_NONE;
    ctx->charset_id = charset_id;
    uint32_t id = 0;
    zr_nls_date_lang_from_str("KOREAN", &id);
    ctx->date_lang = id;
    zr_nls_calendar_from_str("GREGORIAN", &id);
    ctx->calendar = id;
    ctx->radix_char = '.';
}

// Must not be given a flat copy, whose tokens and texts are parts of one buffer and not
// allocations of their own.
void dt_fmt_ctx_free(allocator_t* allocator, dt_fmt_ctx_t* ctx) {
    ZR_ASSERT(allocator != NULL);
    ZR_ASSERT(ctx != NULL);
    if (ctx->tokens != nullptr) {
        for (int32_t i = 0; i < ctx->token_cnt; ++i) {
            // The texts go first, since their pointers are stored in the token array freed below.
            if (ctx->tokens[i].text != nullptr) allocator_free(allocator, ctx->tokens[i].text, __FILE__, __LINE__);
        }
        allocator_free(allocator, ctx->tokens, __FILE__, __LINE__);
    }
    ctx->tokens = nullptr;
    ctx->token_cnt = 0;
    ctx->token_cap = 0;
}

void dt_fmt_ctx_set_user_nls(allocator_t* /*allocator*/, dt_fmt_ctx_t* ctx, const char* setting,
                             int32_t setting_len) {
    ZR_ASSERT(ctx != NULL);
    // A missing or empty setting leaves the context as it is.
    if (setting == nullptr || setting[0] == '\0' || setting_len < 1) return;
    char text[ZR_NLS_SETTING_MAX + 1];
    // Longer settings are cut to what the buffer holds, and strnlen stops sooner at a NUL.
    const int32_t n = setting_len < ZR_NLS_SETTING_MAX ? setting_len : ZR_NLS_SETTING_MAX;
    const size_t real = strnlen(setting, static_cast<size_t>(n));
    std::memcpy(text, setting, real);
    text[real] = '\0';
    uint32_t kind = 0;
    zr_nls_value_t value;
    zr_nls_parse(text, &kind, &value);
    if (kind == ZR_NLS_DATE_LANGUAGE) {
        // Both fields change together: one is the value in use, the other records that the user
        // chose it.
        ctx->user_date_lang = ctx->date_lang = value.date_lang;
    } else if (kind == ZR_NLS_CALENDAR) {
        ctx->user_calendar = ctx->calendar = value.calendar;
    } else {
        dt_fmt_raise(__func__, ERROR_EXP_INVALID_NLS_PARAM);
    }
}

// Adds up the widths without a terminating NUL, so "YYYY-MM-DD" gives 4 + 1 + 2 + 1 + 2 = 10. FM
// and FX add nothing.
uint32_t dt_fmt_ctx_get_str_len(const dt_fmt_ctx_t* fmt_ctx, int32_t fsec_prec) {
    ZR_ASSERT(fmt_ctx != NULL);
    uint32_t total = 0;
    for (int32_t i = 0; i < fmt_ctx->token_cnt; ++i) {
        const dt_fmt_token_t* t = &fmt_ctx->tokens[i];
        switch (t->class_) {
            case DT_FMT_CLASS_DATE:
            case DT_FMT_CLASS_TIME: total += dt_fmt_token_width(t, fsec_prec); break;
            case DT_FMT_CLASS_LITERAL: total += t->width; break;
            case DT_FMT_CLASS_TZ: total += tz_token_width_(t); break;
            default: break;
        }
    }
    return total;
}

// Counts used tokens, not the array's capacity. "YYYY-MM" needs the context, three tokens and two
// bytes for "-" with its NUL. The layout must stay in step with dt_fmt_ctx_copy_flat.
size_t dt_fmt_ctx_get_flat_size(const dt_fmt_ctx_t* ctx) {
    ZR_ASSERT(ctx != NULL);
    size_t size = sizeof *ctx + static_cast<size_t>(ctx->token_cnt) * sizeof(dt_fmt_token_t);
    for (int32_t i = 0; i < ctx->token_cnt; ++i) {
        if (ctx->tokens[i].text != nullptr) size += std::strlen(ctx->tokens[i].text) + 1;
    }
    return size;
}

// The copy holds absolute pointers into buf, so it works only at that address and breaks if its
// bytes are moved. The buffer must be aligned for dt_fmt_ctx_t.
void dt_fmt_ctx_copy_flat(const dt_fmt_ctx_t* ctx, void* buf, size_t buf_size) {
    ZR_ASSERT(ctx != NULL);
    ZR_ASSERT(buf != NULL);
    auto* base = static_cast<char*>(buf);
    // Literal texts start right behind the last token, and offset then moves on by each text with
    // its NUL.
    size_t offset = sizeof *ctx + static_cast<size_t>(ctx->token_cnt) * sizeof(dt_fmt_token_t);
    ZR_ASSERT(offset <= buf_size);
    auto* copy = reinterpret_cast<dt_fmt_ctx_t*>(base);
    std::memcpy(copy, ctx, sizeof *ctx);
    copy->tokens = reinterpret_cast<dt_fmt_token_t*>(base + sizeof *ctx);
    // The copy has no spare slots, unlike the original, whose array may be larger than its token
    // count.
    copy->token_cap = ctx->token_cnt;
    if (ctx->token_cnt > 0) {
        std::memcpy(copy->tokens, ctx->tokens, static_cast<size_t>(ctx->token_cnt) * sizeof(dt_fmt_token_t));
    }
    for (int32_t i = 0; i < ctx->token_cnt; ++i) {
        const char* text = ctx->tokens[i].text;
        if (text == nullptr) continue;
        const size_t n = std::strlen(text) + 1;
        ZR_ASSERT(offset + n <= buf_size);
        std::memcpy(base + offset, text, n);
        // The token copied above still points at the original's text, so it is turned to the text
        // inside the buffer.
        copy->tokens[i].text = base + offset;
        offset += n;
    }
}
