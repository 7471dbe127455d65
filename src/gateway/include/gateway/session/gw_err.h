/*
 * Pushing errors without unwinding: the companions of gw_throw_err for code
 * that has a formatted text already (the Oracle error mapping) or that must
 * record an error and decide itself when to raise.
 */
#pragma once

#include <stdint.h>

#include "common/err/zr_err_stack.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records `code` with the text `msg` on `stack` (code 0 clears the stack
 * instead) and returns the code. User codes keep their own number with the
 * user-error catalogue row; a code without a catalogue row is recorded with
 * its number and no SQLSTATE. A NULL `msg` records what gw_err_push_code
 * would. */
int32_t gw_err_push(zr_err_stack_t* stack, const char* file, uint32_t line, const char* function,
                    int32_t code, const char* msg);
/* Records `code` with its catalogue text, for a code raised or returned
 * without a record of its own; a text that wants message arguments (which
 * only the raiser had) is replaced by the code's catalogue name, and a code
 * without a row gets " Unknown error <code>.   ". Returns the code. */
int32_t gw_err_push_code(zr_err_stack_t* stack, const char* file, uint32_t line, const char* function,
                         int32_t code);
/* The same from a prepared source record. */
void gw_err_push_rec(zr_err_stack_t* stack, const zr_err_src_t* src, const char* msg);

#ifdef __cplusplus
}
#endif
