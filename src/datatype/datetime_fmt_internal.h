/*
 * The format-model engine inside: the element table, the working record of
 * one compile, parse or write, and the per-element operations that the text
 * conversions loop over.
 *
 * A dt_parse_ctx_t lives on the caller's stack for one conversion. For a
 * parse it holds its own copy of at most DT_PARSE_INPUT_MAX input characters;
 * for a write, `str` is the output buffer, `str_len` its size and `str_pos`
 * the bytes written.
 */
#pragma once

#include <cstdint>

#include "datatype/datetime.h"
#include "datatype/datetime_fmt.h"
#include "datatype/timezone.h"

// Element ids used by name.
enum dt_fmt_elem_id : int32_t {
    DT_AD = 0, DT_A_D_ = 1, DT_BC = 2, DT_B_C_ = 3, DT_CC = 4, DT_SCC = 5,
    DT_IYYY = 6, DT_IYY = 7, DT_IY = 8, DT_I = 9, DT_YEAR = 10, DT_SYEAR = 11,
    DT_SYYYY = 12, DT_YYYY = 13, DT_YYY = 14, DT_YY = 15, DT_Y = 16, DT_RR = 17,
    DT_RRRR = 18, DT_MM = 19, DT_MON = 20, DT_MONTH = 21, DT_RM = 22, DT_D = 23,
    DT_DAY = 24, DT_DD = 25, DT_DDD = 26, DT_DY = 27, DT_WW = 28, DT_W = 29,
    DT_Q = 30, DT_IW = 31, DT_J = 32, DT_AM = 33, DT_A_M_ = 34, DT_PM = 35,
    DT_P_M_ = 36, DT_HH = 37, DT_HH12 = 38, DT_HH24 = 39, DT_MI = 40, DT_SS = 41,
    DT_SSSSS = 42, DT_FF = 43, DT_X = 44, DT_TZH = 45, DT_TZM = 46, DT_TZR = 47,
    DT_TZD = 48, DT_FM = 49, DT_FX = 50, DT_DQ = 51, DT_BLANK = 52, DT_PUNC = 54,
};

// Field bits of the elements; FM and FX switches share the word.
enum : uint32_t {
    DT_F_YEAR = 0x1, DT_F_MONTH = 0x2, DT_F_DAY = 0x4, DT_F_HOUR12 = 0x8,
    DT_F_MINUTE = 0x10, DT_F_SECOND = 0x20, DT_F_FRACTION = 0x40, DT_F_AD = 0x80,
    DT_F_BC = 0x100, DT_F_AM = 0x200, DT_F_PM = 0x400, DT_F_SYEAR = 0x800,
    DT_F_HOUR24 = 0x1000, DT_F_DDD = 0x2000, DT_F_SSSSS = 0x4000, DT_F_JULIAN = 0x8000,
    DT_F_FM = 0x10000, DT_F_FX = 0x20000, DT_F_TZR = 0x100000, DT_F_TZD = 0x200000,
    DT_F_TZH = 0x400000, DT_F_TZM = 0x800000,
};

struct dt_fmt_elem {
    char name[8];
    uint32_t len;
    uint32_t class_;
    uint32_t input;
    uint32_t width;
    char printf_form[8];
    uint32_t text;
    uint32_t field_bit;
    int16_t fallback[2];
};

constexpr int DT_FMT_ELEM_COUNT = 53;
extern const dt_fmt_elem dt_fmt_elems[DT_FMT_ELEM_COUNT];

constexpr int DT_PARSE_INPUT_MAX = 129;
constexpr int DT_NAME_BUF_SIZE = 64;
constexpr int DT_TZD_MAX = 12;

struct dt_parse_ctx_t {
    const dt_fmt_ctx_t* fmt;
    const dt_fmt_token_t* token;
    char* str;
    int32_t str_len;
    int32_t str_pos;
    char str_copy[DT_PARSE_INPUT_MAX + 1];
    const char* model;
    int32_t model_len;
    int32_t model_pos;
    uint32_t flags;
    uint8_t parse;
    int32_t ddd;
    bool tz_west;  // TZH was read with a minus: the whole offset is west of UTC
    char tzd[DT_TZD_MAX + 1];
    char name_buf[DT_NAME_BUF_SIZE];
};

bool is_fmt_punc(uint8_t c);
bool is_fmt_punc_or_sign(uint8_t c);
bool is_fmt_delimiter(uint8_t c);
inline bool is_fmt_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Clears pctx and stores its context, input and model. With parse set the
// input is copied (at most DT_PARSE_INPUT_MAX characters); input beyond that
// which is not blank raises ERROR_DT_INVALID_STR_LEN.
void dt_parse_ctx_init(dt_parse_ctx_t* pctx, const dt_fmt_ctx_t* ctx, const char* input,
                       int32_t input_len, const char* model, int32_t model_len, uint8_t parse);
// For writing: output buffer of `size` bytes.
void dt_parse_ctx_init_output(dt_parse_ctx_t* pctx, const dt_fmt_ctx_t* ctx, char* buf, int32_t size);

// The element of the table at the start of an upper-cased model text
// (len characters): its id, or -1 when none fits.
int32_t dt_fmt_match_element(const char* upper, int32_t len);
// Token width counted by dt_fmt_ctx_get_str_len.
uint32_t dt_fmt_token_width(const dt_fmt_token_t* token, int32_t default_prec);

// Date-language names of the context's language and character set, in the
// given letter case, converted into pctx->name_buf (overwritten each call).
const char* zr_nls_get_month_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case);
const char* zr_nls_get_month_abbr(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case);
const char* zr_nls_get_day_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case);
const char* zr_nls_get_day_abbr(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case);
const char* zr_nls_get_era_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case);
const char* zr_nls_get_meridian_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case);
const char* zr_nls_get_roman_month(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case);
// UTF-16BE text into the character set (slot from_ucs2), NUL-terminated.
char* zr_nls_name_to_charset(uint32_t charset_id, const uint8_t* text, int32_t byte_len,
                             int32_t buf_size, char* buf);
// printf form of MONTH, MON, DAY or DY for the language, without FM.
const char* zr_nls_name_width_form(uint32_t lang, int32_t elem_id);

// Writers: 1 when the output was cut, else 0.
int dt_fmt_write_date(dt_parse_ctx_t* pctx, const zr_date_t* date);
int dt_fmt_write_time(dt_parse_ctx_t* pctx, const zr_time_t* time, int32_t default_prec);
int dt_fmt_write_tz(dt_parse_ctx_t* pctx, const timezone_t* tz);
int dt_fmt_write_punc(dt_parse_ctx_t* pctx);
// Copies n bytes of text at the write position; 1 when cut.
int dt_fmt_write_text(dt_parse_ctx_t* pctx, const char* text, int32_t n);

void dt_fmt_trunc_or_round(zr_date_t* date, const char* unit, int32_t unit_len, bool trunc);

// Parsers of one token each.
void dt_fmt_parse_date(dt_parse_ctx_t* pctx, zr_date_t* date);
void dt_fmt_parse_time(dt_parse_ctx_t* pctx, zr_time_t* time, int32_t default_prec, int32_t* token_idx);
void dt_fmt_parse_tz(dt_parse_ctx_t* pctx, timezone_t* tz);
void dt_fmt_parse_punc_token(dt_parse_ctx_t* pctx, int32_t* token_idx);
void dt_fmt_check_ddd(dt_parse_ctx_t* pctx, zr_date_t* date);
void dt_parse_check_input_trailing_space(const dt_parse_ctx_t* pctx);
// Timestamp-text syntax test of one token.
bool dt_fmt_check_date_token(dt_parse_ctx_t* pctx);
bool dt_fmt_check_time_token(dt_parse_ctx_t* pctx);
bool dt_fmt_skip_punc(dt_parse_ctx_t* pctx);
// The date's weekday, 0 Monday .. 6 Sunday.
inline int32_t dt_fmt_weekday(const zr_date_t* date) { return zr_date_get_julian_day(date) % 7; }
// 0 Monday .. 6 Sunday.
int32_t dt_fmt_get_day_idx_of_week(const char* name, int32_t name_len, uint32_t lang, uint32_t charset_id);
// Reads an optional sign, blanks and up to max_len digits (in 64 bits);
// read_len -1 when no digit was read.
int64_t dt_parse_read_int(const char* text, int32_t max_len, int32_t* read_len, int32_t* digit_cnt);

// Raises code with the caller's location and the message arguments.
[[noreturn]] void dt_fmt_raise(const char* fn, int32_t code, const char* file = __builtin_FILE(),
                               uint32_t line = __builtin_LINE());
[[noreturn]] void dt_fmt_raise_input(const char* fn, const char* word, const char* text,
                                     const char* why, const char* file = __builtin_FILE(),
                                     uint32_t line = __builtin_LINE());
