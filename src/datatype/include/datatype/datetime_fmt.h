/*
 * Date-time format models ("YYYY/MM/DD HH24:MI:SSXFF"): compiled once into a
 * dt_fmt_ctx_t, a list of elements, then used read-only to parse text into a
 * DATE, TIME or TIMESTAMP, to write one as text, or to truncate and round a
 * DATE.
 *
 * A context is compiled for a datatype (5 DATE, 6 TIME, 7 TIMESTAMP, 21 WITH
 * TIME ZONE, 22 WITH LOCAL TIME ZONE; other codes get no element check) and
 * for parsing (parse = 1: no TH/SP suffixes, conflicting elements refused) or
 * for writing (parse = 0). Its token array and literal texts are taken from
 * the allocator given to dt_fmt_ctx_set; the caller frees them with
 * dt_fmt_ctx_free on the same allocator, also after a raise during
 * compilation (the tokens counted so far are freed).
 *
 * Compilation errors raise through gw_throw_err.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/alloc/allocator.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Datatype codes a model is compiled for. */
enum {
    DT_FMT_TYPE_DATE = 5,
    DT_FMT_TYPE_TIME = 6,
    DT_FMT_TYPE_TIMESTAMP = 7,
    DT_FMT_TYPE_TS_TZ = 21,
    DT_FMT_TYPE_TS_LTZ = 22,
};

/* Element classes. */
enum {
    DT_FMT_CLASS_DATE = 0,
    DT_FMT_CLASS_TIME = 1,
    DT_FMT_CLASS_LITERAL = 2,
    DT_FMT_CLASS_FM = 3,
    DT_FMT_CLASS_FX = 4,
    DT_FMT_CLASS_TZ = 5,
};

/* Suffixes of numeric elements. */
enum { DT_FMT_SUFFIX_NONE, DT_FMT_SUFFIX_TH, DT_FMT_SUFFIX_SP, DT_FMT_SUFFIX_THSP, DT_FMT_SUFFIX_SPTH };

typedef struct dt_fmt_token {
    int32_t id;           /* element id 0..52, 54 for a run of punctuation */
    uint32_t letter_case; /* 0 upper, 1 lower, 2 initial capital */
    uint32_t suffix;
    uint8_t class_;
    uint8_t fsec_prec;    /* digit after FF, 0 when none */
    uint32_t width;       /* element width, or the literal's length */
    char* text;           /* literal text, NUL-terminated; null otherwise */
    uint8_t fm;           /* FM switch after this element */
    uint8_t fx;           /* FX switch after this element */
    uint8_t punc_follows; /* punctuation or a sign follows in the model */
} dt_fmt_token_t;

typedef struct dt_fmt_ctx {
    int32_t token_cnt;
    int32_t token_cap;
    dt_fmt_token_t* tokens;
    uint32_t total_width; /* widths from the first year element on */
    uint8_t has_tz;
    uint8_t has_fsec;
    uint8_t radix_char;
    uint32_t charset_id;  /* character set of date-language names */
    uint32_t user_date_lang;
    uint32_t user_calendar;
    uint32_t date_lang;
    uint32_t calendar;
} dt_fmt_ctx_t;

/* Compiles model_len characters of model (0: NUL-terminated). */
void dt_fmt_ctx_set(allocator_t* allocator, dt_fmt_ctx_t* ctx, const char* model, int32_t model_len,
                    int32_t datatype, uint8_t parse, uint32_t charset_id);
void dt_fmt_ctx_free(allocator_t* allocator, dt_fmt_ctx_t* ctx);
/* Applies one NLS_DATE_LANGUAGE or NLS_CALENDAR setting text; a null or
 * empty text changes nothing; another setting raises
 * ERROR_EXP_INVALID_NLS_PARAM. */
void dt_fmt_ctx_set_user_nls(allocator_t* allocator, dt_fmt_ctx_t* ctx, const char* setting,
                             int32_t setting_len);
/* Most characters one value written through ctx can take (FF without a
 * digit counted as fsec_prec digits). */
uint32_t dt_fmt_ctx_get_str_len(const dt_fmt_ctx_t* ctx, int32_t fsec_prec);
/* A self-contained image of ctx in one buffer: the record, the tokens, the
 * literal texts; the copy's pointers point into buf. */
size_t dt_fmt_ctx_get_flat_size(const dt_fmt_ctx_t* ctx);
void dt_fmt_ctx_copy_flat(const dt_fmt_ctx_t* ctx, void* buf, size_t buf_size);

#ifdef __cplusplus
}
#endif
