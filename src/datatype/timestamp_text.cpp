/*
 * TIMESTAMP, WITH TIME ZONE and WITH LOCAL TIME ZONE to and from text, and
 * the syntax test of canonical timestamp text.
 *
 * A value is built in a local copy and published when every check passed.
 * For WITH TIME ZONE text the day of year and the trailing input are settled
 * on the local time, before it is converted to UTC.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datatype/datetime_text.h"
#include "datetime_text_internal.h"

using namespace datetime_text;

namespace {

// The fixed model that zr_timestamp_check_str tests text against.
constexpr const char* kCanonicalModel = "YYYY-MM-DD HH24:MI:SS.FF9";

zr_date_t* date_view_(uint8_t* bytes) { return reinterpret_cast<zr_date_t*>(bytes); }
// Bytes 4-7 belong to both the date and the time view, so a time field set through one view is
// seen through the other.
zr_time_t* time_view_(uint8_t* bytes) { return reinterpret_cast<zr_time_t*>(bytes + 4); }
timezone_t* zone_view_(uint8_t* bytes) { return reinterpret_cast<timezone_t*>(bytes + ZR_TIMESTAMP_SIZE); }


// `bytes` holds the local time to print, while `original` is the value as stored and decides
// whether it is empty. An all-zero original gives an empty string and length 0. `tz` is null for
// types without a zone.
int write_checked_(uint8_t* bytes, const uint8_t* original, size_t n, timezone_t* tz, char* buf, int32_t size,
                   const dt_fmt_ctx_t* fmt, int32_t precision, int32_t refusal) {
    ZR_ASSERT(buf != NULL);
    // Must precede the all-zero branch, which writes a terminator into buf[0].
    if (size < 1) dt_fmt_raise("zr_timestamp_to_str", ERROR_DT_INVALID_STR_LEN);
    check_precision(precision);
    if (all_zero(original, n)) {
        buf[0] = '\0';
        return 0;
    }
    return write_value(fmt, {date_view_(bytes), time_view_(bytes), tz, refusal, false}, precision, buf, size);
}

}  // namespace

void zr_timestamp_from_str(zr_timestamp_t* ts, const char* str, int32_t len, const dt_fmt_ctx_t* fmt,
                           int32_t precision) {
    ZR_ASSERT(ts != NULL);
    len = input_len(str, len);
    check_precision(precision);
    zr_timestamp_t v;
    zr_timestamp_init(&v);
    dt_parse_ctx_t pctx;
    // The parser writes through the views straight into `v`. The null zone goes with a type that
    // has none.
    read_value(&pctx, fmt, {date_view_(v.bytes), time_view_(v.bytes), nullptr, ERROR_DT_NOT_TIME_TOKEN, false},
               precision, str, len);
    // Compares the day of year with the finished date, so it has to follow read_value, which may
    // meet the date fields in any order.
    dt_fmt_check_ddd(&pctx, date_view_(v.bytes));
    dt_parse_check_input_trailing_space(&pctx);
    zr_timestamp_is_valid(&v);
    *ts = v;
}

int zr_timestamp_to_str(const zr_timestamp_t* ts, char* buf, int32_t size, const dt_fmt_ctx_t* fmt,
                        int32_t precision) {
    ZR_ASSERT(ts != NULL);
    // The views need writable bytes, so a copy is passed and the caller's const value stays
    // untouched.
    zr_timestamp_t v = *ts;
    return write_checked_(v.bytes, ts->bytes, sizeof ts->bytes, nullptr, buf, size, fmt, precision,
                          ERROR_DT_NOT_TIME_TOKEN);
}

void zr_ts_tz_from_str(zr_ts_tz_t* ts_tz, const char* str, int32_t len, const dt_fmt_ctx_t* fmt,
                       int32_t precision, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_tz != NULL);
    ZR_ASSERT(sess_tz != NULL);
    len = input_len(str, len);
    check_precision(precision);
    zr_ts_tz_t v;
    zr_ts_tz_init(&v);
    // `tz` points into `v`, so whatever the parser, the session default or timezone_to_utc writes
    // there becomes part of the result.
    timezone_t* tz = zone_view_(v.bytes);
    dt_parse_ctx_t pctx;
    read_value(&pctx, fmt, {date_view_(v.bytes), time_view_(v.bytes), tz, ERROR_DT_NOT_TIMEZONE_TOKEN, false},
               precision, str, len);
    dt_fmt_check_ddd(&pctx, date_view_(v.bytes));
    dt_parse_check_input_trailing_space(&pctx);
    // TZ_ID_MAX is the mark timezone_init leaves for a zone not set, so text without a zone takes
    // the session's. This has to come before the conversion, which reads its offset from `tz`.
    if (timezone_get_field(tz, 3) == TZ_ID_MAX) std::memcpy(tz, sess_tz, sizeof *tz);
    // Text 2024-01-01 00:00 +09:00 is stored as 2023-12-31 15:00 with its zone kept. For a region
    // zone, a parsed abbreviation helps select the record, and the offset found is cached in `tz`.
    timezone_to_utc(tz, date_view_(v.bytes), pctx.tzd[0] != '\0' ? pctx.tzd : nullptr);
    zr_ts_tz_is_valid(&v);
    *ts_tz = v;
}

int zr_ts_tz_to_str(const zr_ts_tz_t* ts_tz, char* buf, int32_t size, const dt_fmt_ctx_t* fmt, int32_t precision) {
    ZR_ASSERT(ts_tz != NULL);
    zr_timestamp_t local{};
    // An all-zero value has no usable zone to convert with; `local` then stays zero and
    // write_checked_ returns the empty string.
    if (!all_zero(ts_tz->bytes, sizeof ts_tz->bytes)) zr_timestamp_from_ts_tz(&local, ts_tz);
    timezone_t tz;
    std::memcpy(&tz, ts_tz->bytes + ZR_TIMESTAMP_SIZE, sizeof tz);
    // The zero test spans the zone bytes too. An initialised zone stores hour 0 as 100, so day 0
    // at midnight UTC is not mistaken for an empty value.
    return write_checked_(local.bytes, ts_tz->bytes, sizeof ts_tz->bytes, &tz, buf, size, fmt, precision,
                          ERROR_DT_NOT_TIMEZONE_TOKEN);
}

void zr_ts_ltz_from_str(zr_ts_ltz_t* ts_ltz, const char* str, int32_t len, const dt_fmt_ctx_t* fmt,
                        int32_t precision, timezone_t* sess_tz) {
    ZR_ASSERT(ts_ltz != NULL);
    ZR_ASSERT(sess_tz != NULL);
    zr_timestamp_t v;
    // Parsing and its checks finish on the local copy, so a raise here or in the conversion leaves
    // *ts_ltz as it was.
    zr_timestamp_from_str(&v, str, len, fmt, precision);
    // `sess_tz` is not const because a region zone gets its cached offset refreshed here; the
    // caller's session zone changes with the text read.
    timezone_to_utc(sess_tz, date_view_(v.bytes), nullptr);
    std::memcpy(ts_ltz->bytes, v.bytes, sizeof v.bytes);
}

int zr_ts_ltz_to_str(const zr_ts_ltz_t* ts_ltz, char* buf, int32_t size, const dt_fmt_ctx_t* fmt,
                     int32_t precision, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_ltz != NULL);
    zr_timestamp_t local{};
    // A zero value skips the conversion, so zr_timestamp_to_str sees zeros and prints an empty
    // string.
    if (!all_zero(ts_ltz->bytes, sizeof ts_ltz->bytes)) zr_timestamp_from_ts_ltz(&local, ts_ltz, sess_tz);
    return zr_timestamp_to_str(&local, buf, size, fmt, precision);
}

void zr_timestamp_from_str_fmt(zr_timestamp_t* ts, const char* str, int32_t len, const char* fmt,
                               int32_t fmt_len, int32_t precision) {
    // The last argument is 1 where the model reads or checks text and 0 where it writes or
    // measures. `model` owns the compiled format and must outlive the call that uses model.get().
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIMESTAMP, 1);
    zr_timestamp_from_str(ts, str, len, model.get(), precision);
}

int zr_timestamp_to_str_fmt(const zr_timestamp_t* ts, char* buf, int32_t size, const char* fmt,
                            int32_t fmt_len, int32_t precision) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIMESTAMP, 0);
    return zr_timestamp_to_str(ts, buf, size, model.get(), precision);
}

void zr_ts_tz_from_str_fmt(zr_ts_tz_t* ts_tz, const char* str, int32_t len, const char* fmt, int32_t fmt_len,
                           int32_t precision, const timezone_t* sess_tz) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TS_TZ, 1);
    zr_ts_tz_from_str(ts_tz, str, len, model.get(), precision, sess_tz);
}

int zr_ts_tz_to_str_fmt(const zr_ts_tz_t* ts_tz, char* buf, int32_t size, const char* fmt, int32_t fmt_len,
                        int32_t precision) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TS_TZ, 0);
    return zr_ts_tz_to_str(ts_tz, buf, size, model.get(), precision);
}

void zr_ts_ltz_from_str_fmt(zr_ts_ltz_t* ts_ltz, const char* str, int32_t len, const char* fmt,
                            int32_t fmt_len, int32_t precision, timezone_t* sess_tz) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TS_LTZ, 1);
    zr_ts_ltz_from_str(ts_ltz, str, len, model.get(), precision, sess_tz);
}

int zr_ts_ltz_to_str_fmt(const zr_ts_ltz_t* ts_ltz, char* buf, int32_t size, const char* fmt,
                         int32_t fmt_len, int32_t precision, const timezone_t* sess_tz) {
    // Compiled as a plain TIMESTAMP, because zr_ts_ltz_to_str first converts to session local time
    // and prints that through zr_timestamp_to_str, without a zone.
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIMESTAMP, 0);
    return zr_ts_ltz_to_str(ts_ltz, buf, size, model.get(), precision, sess_tz);
}

uint32_t zr_timestamp_fmt_max_len(const char* fmt, int32_t fmt_len, int32_t precision) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIMESTAMP, 0);
    // Measures from the format and precision alone, before there is a value, so callers can size a
    // buffer.
    return dt_fmt_ctx_get_str_len(model.get(), precision);
}

uint32_t zr_ts_tz_fmt_max_len(const char* fmt, int32_t fmt_len, int32_t precision) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TS_TZ, 0);
    return dt_fmt_ctx_get_str_len(model.get(), precision);
}

void zr_timestamp_fmt_check(const char* fmt, int32_t fmt_len) {
    // Building the model is the whole test. Nothing is returned, so a refused format can show
    // itself only by a raise from the constructor.
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIMESTAMP, 1);
}

void zr_ts_tz_fmt_check(const char* fmt, int32_t fmt_len) { const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TS_TZ, 1); }

int zr_timestamp_now_to_str(char* buf, int32_t size, const dt_fmt_ctx_t* fmt) {
    zr_timestamp_t now;
    zr_timestamp_now(&now);
    // Prints with a fractional precision of 6, that is, microseconds.
    return zr_timestamp_to_str(&now, buf, size, fmt, 6);
}

int zr_ts_tz_now_to_str(char* buf, int32_t size, const dt_fmt_ctx_t* fmt, const timezone_t* sess_tz) {
    zr_ts_tz_t now;
    zr_ts_tz_now(&now, sess_tz);
    return zr_ts_tz_to_str(&now, buf, size, fmt, 6);
}

int zr_timestamp_check_str(uint32_t charset_id, const char* str, int32_t len) {
    // Null and empty text count as valid; a negative length does not.
    if (str == nullptr || len == 0) return 1;
    if (len < 0) return 0;
    dt_fmt_ctx_t ctx{};
    // The guard exists before the format is compiled, so the context's memory is released on each
    // return below.
    struct freer {
        dt_fmt_ctx_t* c;
        ~freer() { dt_fmt_ctx_free(&_system_allocator, c); }
    } const guard{&ctx};
    dt_fmt_ctx_set(&_system_allocator, &ctx, kCanonicalModel, 0, DT_FMT_TYPE_TIMESTAMP, 1, charset_id);
    // Reads the text in place: text beyond the parser's copy is no timestamp.
    if (len > DT_PARSE_INPUT_MAX) return 0;
    dt_parse_ctx_t pctx;
    dt_parse_ctx_init(&pctx, &ctx, str, len, nullptr, 0, 1);
    // Matches the text token by token without building a timestamp, and stops at the first
    // mismatch. kCanonicalModel holds date, time and literal tokens, so the default case is not
    // expected.
    for (int32_t i = 0; i < ctx.token_cnt; ++i) {
        pctx.token = &ctx.tokens[i];
        bool ok = false;
        switch (pctx.token->class_) {
            case DT_FMT_CLASS_DATE: ok = dt_fmt_check_date_token(&pctx); break;
            case DT_FMT_CLASS_TIME: ok = dt_fmt_check_time_token(&pctx); break;
            case DT_FMT_CLASS_LITERAL: ok = dt_fmt_skip_punc(&pctx); break;
            default: ZR_ASSERT(false);
        }
        if (!ok) return 0;
    }
    // Once the tokens are used up, what remains may consist of delimiters alone. The cast keeps
    // bytes of 0x80 and above from turning negative.
    for (int32_t i = pctx.str_pos; i < pctx.str_len; ++i) {
        if (!is_fmt_delimiter(static_cast<uint8_t>(pctx.str[i]))) return 0;
    }
    return 1;
}
