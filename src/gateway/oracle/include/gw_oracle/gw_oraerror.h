/*
 * Oracle errors as Zorvan errors: the code an Oracle error number maps to,
 * and the one error record that all records of an error handle become.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/err/zr_err_stack.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The Zorvan code of ORA-`ora_code`: an exact number first, else the first
 * range holding it, else ERROR_GW_TARGET_DB_ERROR. Pure. */
int32_t gw_ora_err_to_zr_err(int32_t ora_code);

/* Reads error record `recno` (from 1) into `text` (`size` bytes, terminated)
 * and its number into *ora_code; false past the last record. */
typedef int (*gw_ora_err_reader_t)(void* source, uint32_t recno, int32_t* ora_code, char* text,
                                   size_t size);

/* Joins the records `read` gives into `msg` (ZR_ERR_MSG_SIZE bytes, always
 * terminated, at most 711 characters): each record's first ":" becomes ")"
 * behind a leading "(", so "ORA-01017: text" reads "(ORA-01017) text".
 * Returns the mapped code of the first record, ERROR_GW_SUCESS without
 * records. */
int32_t gw_ora_err_text(gw_ora_err_reader_t read, void* source, char* msg);

/* Pushes `code` with the Oracle text `msg` on `stack`; a code the catalogue
 * has no row for keeps its number and takes ERROR_GW_TARGET_DB_ERROR's row.
 * Returns the code. */
int32_t gw_ora_err_push(zr_err_stack_t* stack, int32_t code, const char* msg);

#ifdef __cplusplus
}
#endif
