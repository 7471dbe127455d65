/*
 * The error catalogue: one constant table of every error code of the system,
 * sorted by strictly descending code and ended by the row ZR_ERR_END_OF_INFO
 * (code INT32_MIN). Lookups by code are binary searches; lookups by name scan.
 * The table is shared by all threads without locks.
 *
 * Codes -20999 to -20000 are user errors raised by applications: they are
 * reported through the row of ERROR_PSM_USER_RAISE_APPLICATION (-15116) while
 * keeping their own code (zr_get_usr_err_info).
 *
 * Returned rows point into the constant table and live for the whole process.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zr_err_info {
    int32_t code;
    const char* name;     /* ERROR_..., STDOUT_... or WARNING_... */
    const char* argtypes; /* one token per message argument: s d u x c T16_FMT X16_FMT T64_FMT X64_FMT */
    const char* msg;      /* printf format of the message */
    const char* cause;
    const char* action;
    char sqlstate[8]; /* five characters and NUL, or empty */
    int32_t compat;   /* compatible error number, -9999 when there is none */
    int32_t err_class; /* 2: code <= -500000, 1: warning, 3: other, 0: end row */
} zr_err_info_t;

enum {
    ZR_ERR_END_OF_INFO_CODE = INT32_MIN,
    ZR_USR_ERR_FIRST = -20999,
    ZR_USR_ERR_LAST = -20000,
};

/* Whether `code` lies in the user-error block -20999..-20000. */
static inline bool zr_err_is_usr_code(int32_t code) {
    return code >= ZR_USR_ERR_FIRST && code <= ZR_USR_ERR_LAST;
}

/* The whole table: *count receives the number of real rows (the end row
 * follows them). */
const zr_err_info_t* zr_err_info_table(int32_t* count);

/* Row of `code`, or NULL. The end row's code is not an error code and is never
 * found. No mapping of user codes. */
const zr_err_info_t* zr_err_info_find(int32_t code);
bool zr_err_info_exists(int32_t code);
const zr_err_info_t* zr_err_info_lookup(int32_t code);

/* Row of `code`, user codes mapped to -15116; an unknown code is an assertion
 * failure. */
const zr_err_info_t* zr_get_err_info(int32_t code);
/* Copies the row of `code` (user codes mapped) into `usr_errinfo` and writes
 * `code` into the copy; returns usr_errinfo. */
zr_err_info_t* zr_get_usr_err_info(int32_t code, zr_err_info_t* usr_errinfo);
/* The row an error record of `code` carries: for a user code its copy in
 * `usr_storage` (zr_get_usr_err_info), else the table's row (zr_get_err_info).
 * The result lives as long as the table, or as `usr_storage` for a user code. */
const zr_err_info_t* zr_err_row_of(int32_t code, zr_err_info_t* usr_storage);
/* The same for a code that may be unknown (one from a peer or the database):
 * NULL when the catalogue holds no row for it. */
const zr_err_info_t* zr_err_row_find(int32_t code, zr_err_info_t* usr_storage);

const char* zr_err_info_get_msg(int32_t code);
const char* zr_err_info_get_sqlstate(int32_t code);
int32_t zr_err_info_get_compat(int32_t code);

/* Index of the first row named `name` (exact), -1 when none. */
int32_t zr_err_info_index_by_name(const char* name);
/* Code of that row, INT32_MIN when none. */
int32_t zr_err_info_code_by_name(const char* name);
/* That row, or NULL. */
const zr_err_info_t* zr_err_info_by_name(const char* name);

#ifdef __cplusplus
}
#endif
