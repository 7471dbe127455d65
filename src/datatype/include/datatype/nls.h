/*
 * NLS settings and date languages.
 *
 * Eight date languages name months, days, eras and meridians: 0 AMERICAN,
 * 1 KOREAN (the language a compiled format model starts with), 2 JAPANESE,
 * 3 VIETNAMESE, 4 BRAZILIAN PORTUGUESE, 5 TRADITIONAL CHINESE, 6 RUSSIAN,
 * 7 SIMPLIFIED CHINESE; 8 means none. One calendar: 0 GREGORIAN.
 *
 * Setting texts have the form key=value for the keys NLS_DATE_LANGUAGE,
 * NLS_CALENDAR, NLS_SORT and NLS_NUMERIC_CHARACTERS. The value parsers answer
 * true or false and may leave their output partly set; only zr_nls_parse
 * raises (ERROR_EXP_INVALID_NLS_PARAM). Nothing here keeps state.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "datatype/number_text.h"

#ifdef __cplusplus
extern "C" {
#endif

enum zr_nls_date_lang {
    ZR_NLS_LANG_AMERICAN = 0,
    ZR_NLS_LANG_KOREAN = 1,
    ZR_NLS_LANG_JAPANESE = 2,
    ZR_NLS_LANG_VIETNAMESE = 3,
    ZR_NLS_LANG_BRAZILIAN_PORTUGUESE = 4,
    ZR_NLS_LANG_TRADITIONAL_CHINESE = 5,
    ZR_NLS_LANG_RUSSIAN = 6,
    ZR_NLS_LANG_SIMPLIFIED_CHINESE = 7,
    ZR_NLS_LANG_NONE = 8,
};

enum { ZR_NLS_CALENDAR_GREGORIAN = 0, ZR_NLS_CALENDAR_NONE = 1 };

/* Kinds zr_nls_parse reports. */
enum zr_nls_kind {
    ZR_NLS_DATE_LANGUAGE = 3,
    ZR_NLS_CALENDAR = 4,
    ZR_NLS_SORT = 5,
    ZR_NLS_NUMERIC_CHARACTERS = 9,
};

/* Longest setting text zr_nls_parse takes. */
#define ZR_NLS_SETTING_MAX 256

typedef struct zr_nls_sort {
    uint32_t sort_id;     /* 0 BINARY, 1 EBCDIC, 2 GERMAN, 3 FRENCH, 4 DUTCH,
                             5 THAI DICTIONARY, 6 SCHINESE PINYIN */
    uint32_t extended;    /* 1 when the value began with X */
    uint32_t sensitivity; /* 0 accent-insensitive, 1 case-insensitive, 2 none */
} zr_nls_sort_t;

/* The NUMBER text routines read the decimal character from the same record. */
typedef number_numeric_chars zr_nls_numeric_chars_t;

/* The value zr_nls_parse fills, by kind. */
typedef union zr_nls_value {
    uint32_t date_lang;
    uint32_t calendar;
    zr_nls_sort_t sort;
    zr_nls_numeric_chars_t numeric_chars;
} zr_nls_value_t;

bool zr_nls_date_lang_is_valid(uint32_t lang);
/* Name equal to the text (ASCII letter case ignored): true and the id. */
bool zr_nls_date_lang_from_str(const char* str, uint32_t* id);
bool zr_nls_calendar_from_str(const char* str, uint32_t* id);
/* The language's name; "" for an invalid id. */
const char* zr_nls_date_lang_name(uint32_t lang);

bool zr_nls_sort_from_str(const char* str, zr_nls_sort_t* sort);
/* "BINARY" 0, "LINGUISTIC" 1. */
bool zr_nls_comp_from_str(const char* str, uint32_t* comp);
/* A quoted pair: decimal character, then group separator. */
bool zr_nls_numeric_chars_from_str(const char* str, zr_nls_numeric_chars_t* chars);
bool zr_nls_territory_is_valid(const char* str);
bool zr_nls_language_is_valid(const char* str);

/* One key=value setting (NUL-terminated): its kind and value. Any text that
 * is not one of the four settings with a valid value raises
 * ERROR_EXP_INVALID_NLS_PARAM. */
void zr_nls_parse(const char* str, uint32_t* kind, zr_nls_value_t* value);

/* Occurrences of c in str. */
int32_t zr_nls_count_char(const char* str, char c);
/* Removes trailing white space in place and answers the text after leading
 * white space (blank, form feed, TAB, CR, LF). */
char* zr_nls_trim(char* str);
/* Cuts str in place at each sep into at most max_parts trimmed parts;
 * answers the number of parts found (which may exceed max_parts; only
 * max_parts are stored). */
int32_t zr_nls_split(char* str, char sep, char** parts, int32_t max_parts);
/* Same length and equal ignoring ASCII letter case. */
bool zr_nls_str_equal(const char* a, const char* b);

#ifdef __cplusplus
}
#endif
