/*
 * The element loops of the text conversions: each element goes to the
 * writer or parser of its class, or is refused when the value has no such
 * part.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datetime_text_internal.h"

namespace datetime_text {

namespace {

constexpr uint32_t kModelCharset = 2;  // MSWIN949

// A null part refuses its whole class. With date_only a time part is present, yet FF and X are
// still refused, as a DATE holds no fraction. Literals, FM and FX need no part and pass.
bool refused_(const value_parts& v, const dt_fmt_token_t* t) {
    switch (t->class_) {
        case DT_FMT_CLASS_DATE: return v.date == nullptr;
        case DT_FMT_CLASS_TIME: return v.time == nullptr || (v.date_only && (t->id == DT_FF || t->id == DT_X));
        case DT_FMT_CLASS_TZ: return v.tz == nullptr;
        default: return false;
    }
}

}  // namespace

int32_t input_len(const char* str, int32_t len) {
    ZR_ASSERT(str != NULL);
    if (len == 0) len = static_cast<int32_t>(std::strlen(str));
    // Tested after measuring, so an empty text passed with length 0 raises just as a negative
    // length does.
    if (len < 1) dt_fmt_raise("input_len", ERROR_DT_INVALID_STR_LEN);
    return len;
}

void check_precision(int32_t precision) {
    // Nine digits is the finest fraction, as a TIME counts nanoseconds.
    if (precision < 0 || precision > 9) dt_fmt_raise("check_precision", ERROR_DT_INVALID_FRACTION_FMT);
}

bool all_zero(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

int write_value(const dt_fmt_ctx_t* fmt, const value_parts& v, int32_t precision, char* buf, int32_t size) {
    ZR_ASSERT(fmt != NULL);
    ZR_ASSERT(buf != NULL);
    if (size < 1) dt_fmt_raise("write_value", ERROR_DT_INVALID_STR_LEN);
    dt_parse_ctx_t pctx;
    dt_parse_ctx_init_output(&pctx, fmt, buf, size);
    int status = 0;
    // A nonzero status ends the loop at the first element that is cut, so elements after it are
    // neither written nor tested for refusal.
    for (int32_t i = 0; i < fmt->token_cnt && status == 0; ++i) {
        pctx.token = &fmt->tokens[i];
        if (refused_(v, pctx.token)) dt_fmt_raise("write_value", v.refusal);
        switch (pctx.token->class_) {
            case DT_FMT_CLASS_DATE: status = dt_fmt_write_date(&pctx, v.date); break;
            case DT_FMT_CLASS_TIME: status = dt_fmt_write_time(&pctx, v.time, precision); break;
            case DT_FMT_CLASS_LITERAL: status = dt_fmt_write_punc(&pctx); break;
            case DT_FMT_CLASS_TZ: status = dt_fmt_write_tz(&pctx, v.tz); break;
            default: break;  // FM and FX took effect when compiling
        }
    }
    // The context was given size - 1 bytes, which leaves room for this terminator: with size 5, at
    // most 4 characters precede it. A model without elements gives an empty text.
    buf[pctx.str_pos] = '\0';
    return status;
}

void read_value(dt_parse_ctx_t* pctx, const dt_fmt_ctx_t* fmt, const value_parts& v, int32_t precision,
                const char* str, int32_t len) {
    ZR_ASSERT(fmt != NULL);
    // Copies the text into pctx, so the caller's finishing checks work on that copy through the
    // same context.
    dt_parse_ctx_init(pctx, fmt, str, len, nullptr, 0, 1);
    for (int32_t i = 0; i < fmt->token_cnt; ++i) {
        pctx->token = &fmt->tokens[i];
        // X is let through when reading a DATE, though write_value refuses it. The exception also
        // bypasses the null test on v.time, so a date_only value must bring a time part.
        if (refused_(v, pctx->token) && !(v.date_only && pctx->token->id == DT_X))
            dt_fmt_raise("read_value", v.refusal);
        switch (pctx->token->class_) {
            case DT_FMT_CLASS_DATE: dt_fmt_parse_date(pctx, v.date); break;
            // The index is passed by address, so the parser can move the loop past further
            // elements; the literal parser gets it too.
            case DT_FMT_CLASS_TIME: dt_fmt_parse_time(pctx, v.time, precision, &i); break;
            case DT_FMT_CLASS_LITERAL: dt_fmt_parse_punc_token(pctx, &i); break;
            case DT_FMT_CLASS_TZ: dt_fmt_parse_tz(pctx, v.tz); break;
            default: break;
        }
    }
}

compiled_model::compiled_model(const char* model, int32_t model_len, int32_t datatype, uint8_t parse) {
    ZR_ASSERT(model != NULL);
    // owned_ is already built and zeroed here, so its destructor has a defined context to free if
    // this raises.
    dt_fmt_ctx_set(&_system_allocator, &owned_.ctx, model, model_len, datatype, parse, kModelCharset);
}

// Must name the same allocator the constructor compiled with.
compiled_model::owned_ctx::~owned_ctx() { dt_fmt_ctx_free(&_system_allocator, &ctx); }

}  // namespace datetime_text
