/*
 * DATE and TIME to and from text, the model measures and checks, NEXT_DAY
 * and TRUNC/ROUND of a DATE.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datatype/datetime_text.h"
#include "datetime_text_internal.h"

using namespace datetime_text;

// Splits the DATE into a date part and a time part, so that write_value can send each element of
// the model to the part it needs. Returns 0 when the text fits and 1 when it is cut.
int zr_date_to_str(const zr_date_t* date, char* buf, int32_t size, const dt_fmt_ctx_t* fmt) {
    ZR_ASSERT(date != NULL);
    ZR_ASSERT(buf != NULL);
    if (size < 1) dt_fmt_raise(__func__, ERROR_DT_INVALID_STR_LEN);
    // Neither year byte of a valid DATE can be zero (year -4713 is stored as 53 and 87), so eight
    // zero bytes can only be the null value. It becomes an empty text before fmt is used.
    if (all_zero(date->bytes, sizeof date->bytes)) {
        buf[0] = '\0';
        return 0;
    }
    // value_parts holds non-const pointers, so the parts are local copies and the caller's value
    // stays out of reach.
    zr_date_t d = *date;
    zr_time_t t;
    zr_time_from_date(&t, &d);
    return write_value(fmt, {&d, &t, nullptr, ERROR_DT_NOT_DATE_TOKEN, true}, 0, buf, size);
}

// The model is compiled before the date is looked at, so a bad model raises even when the date is
// the null value.
int zr_date_to_str_fmt(const zr_date_t* date, char* buf, int32_t size, const char* fmt, int32_t fmt_len) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_DATE, 0);
    return zr_date_to_str(date, buf, size, model.get());
}

int zr_date_now_to_str(char* buf, int32_t size, const dt_fmt_ctx_t* fmt) {
    zr_date_t now;
    zr_date_now(&now);
    return zr_date_to_str(&now, buf, size, fmt);
}

int zr_date_now_to_str_fmt(char* buf, int32_t size, const char* fmt, int32_t fmt_len) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_DATE, 0);
    return zr_date_now_to_str(buf, size, model.get());
}

void zr_date_from_str(zr_date_t* date, const char* str, int32_t len, const dt_fmt_ctx_t* fmt) {
    ZR_ASSERT(date != NULL);
    len = input_len(str, len);
    zr_date_t d;
    // Fields the model does not name keep this start value: "13:45" read with HH24:MI gives
    // 2000-01-01 13:45:00.
    zr_date_init(&d);
    zr_time_t t;
    zr_time_from_date(&t, &d);
    dt_parse_ctx_t pctx;
    read_value(&pctx, fmt, {&d, &t, nullptr, ERROR_DT_NOT_DATE_TOKEN, true}, 0, str, len);
    // Hour, minute and second were parsed into t and go back into bytes 4-6 of the DATE.
    std::memcpy(d.bytes + 4, t.bytes, 3);
    // Needs the complete date, so it follows the loop, and it comes before zr_date_is_valid, which
    // can move a day in 1582-10-05..14 to the 15th. The caller's date is assigned last, so a raise
    // in any step leaves it unchanged.
    dt_fmt_check_ddd(&pctx, &d);
    dt_parse_check_input_trailing_space(&pctx);
    zr_date_is_valid(&d);
    *date = d;
}

void zr_date_from_str_fmt(zr_date_t* date, const char* str, int32_t len, const char* fmt, int32_t fmt_len) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_DATE, 1);
    zr_date_from_str(date, str, len, model.get());
}

int zr_time_to_str(const zr_time_t* time, char* buf, int32_t size, const dt_fmt_ctx_t* fmt, int32_t precision) {
    ZR_ASSERT(time != NULL);
    ZR_ASSERT(buf != NULL);
    if (size < 1) dt_fmt_raise(__func__, ERROR_DT_INVALID_STR_LEN);
    check_precision(precision);
    // No all-zero test as for a DATE: midnight is itself eight zero bytes and has to go through
    // the model.
    zr_time_t t = *time;
    return write_value(fmt, {nullptr, &t, nullptr, ERROR_DT_NOT_TIME_TOKEN, false}, precision, buf, size);
}

int zr_time_to_str_fmt(const zr_time_t* time, char* buf, int32_t size, const char* fmt, int32_t fmt_len,
                       int32_t precision) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIME, 0);
    return zr_time_to_str(time, buf, size, model.get(), precision);
}

void zr_time_from_str(zr_time_t* time, const char* str, int32_t len, const dt_fmt_ctx_t* fmt, int32_t precision) {
    ZR_ASSERT(time != NULL);
    ZR_ASSERT(str != NULL);
    // A length of 0 raises here, while zr_date_from_str takes it as a request to measure the text.
    if (len < 1) dt_fmt_raise(__func__, ERROR_DT_INVALID_STR_LEN);
    check_precision(precision);
    zr_time_t t{};
    dt_parse_ctx_t pctx;
    read_value(&pctx, fmt, {nullptr, &t, nullptr, ERROR_DT_NOT_TIME_TOKEN, false}, precision, str, len);
    dt_parse_check_input_trailing_space(&pctx);
    zr_time_is_valid(&t);
    *time = t;
}

void zr_time_from_str_fmt(zr_time_t* time, const char* str, int32_t len, const char* fmt, int32_t fmt_len,
                          int32_t precision) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIME, 1);
    zr_time_from_str(time, str, len, model.get(), precision);
}

// Compiled for writing, since the result sizes output. write_value keeps one byte of its buffer
// for the terminator, so a caller has to add that byte to this count.
uint32_t zr_date_fmt_max_len(const char* fmt, int32_t fmt_len) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_DATE, 0);
    return dt_fmt_ctx_get_str_len(model.get(), 0);
}

uint32_t zr_time_fmt_max_len(const char* fmt, int32_t fmt_len, int32_t precision) {
    const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIME, 0);
    return dt_fmt_ctx_get_str_len(model.get(), precision);
}

// Compiling is the whole check: parse = 1 applies the stricter rules for reading, a bad model
// raises, and the compiled form is freed on return.
void zr_date_fmt_check(const char* fmt, int32_t fmt_len) { const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_DATE, 1); }

void zr_time_fmt_check(const char* fmt, int32_t fmt_len) { const compiled_model model(fmt, fmt_len, DT_FMT_TYPE_TIME, 1); }

void zr_date_next_day(zr_date_t* date, const char* name, int32_t name_len, uint32_t lang, uint32_t charset_id) {
    ZR_ASSERT(date != NULL);
    ZR_ASSERT(name != NULL);
    if (name_len < 1) name_len = static_cast<int32_t>(std::strlen(name));
    const int32_t k = dt_fmt_get_day_idx_of_week(name, name_len, lang, charset_id);
    const int32_t w = dt_fmt_weekday(date);
    // The step is 1 to 7 days, never 0: k = 5 and w = 2 give 3, k = 2 and w = 5 give 4, and the
    // same weekday gives 7.
    zr_date_add_days(date, k > w ? k - w : k - w + 7);
}

namespace {

void trunc_or_round_(zr_date_t* date, const char* unit, int32_t unit_len, bool trunc) {
    ZR_ASSERT(date != NULL);
    // Tested before the default is chosen, so a negative length raises even when unit is null.
    if (unit_len < 0) dt_fmt_raise("zr_date_trunc_or_round", ERROR_DT_INVALID_FORMAT_TOKEN);
    if (unit == nullptr || unit[0] == '\0') {
        unit = "DD";
        unit_len = 2;
    }
    if (unit_len == 0) unit_len = static_cast<int32_t>(std::strlen(unit));
    dt_fmt_trunc_or_round(date, unit, unit_len, trunc);
}

}  // namespace

void zr_date_trunc(zr_date_t* date, const char* unit, int32_t unit_len) { trunc_or_round_(date, unit, unit_len, true); }

void zr_date_round(zr_date_t* date, const char* unit, int32_t unit_len) { trunc_or_round_(date, unit, unit_len, false); }
