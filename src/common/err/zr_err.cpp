/*
 * Setting an error on a stack from a code and the catalogue message's
 * arguments, and clearing a stack.
 *
 * zr_err_format_msg is the one place where a code becomes its catalogue row
 * and formatted message; the raise function uses it as well, so a raised
 * error and a set error read the same. User codes (-20999..-20000) take the
 * row of ERROR_PSM_USER_RAISE_APPLICATION through a copy that keeps their own
 * code, so their records report the application's number.
 *
 * Setting code 0 clears the stack, which is only allowed while no user error
 * is on it: a user error must reach the client, and only the gateway's own
 * request loop may drop it (with zr_err_stack_clear).
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/err/zr_err_stack.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_info.h"

extern "C" {

const zr_err_info_t* zr_err_format_msg(int32_t code, zr_err_info_t* usr_storage, char* msg,
                                       va_list ap) {
    ZR_ASSERT(msg != NULL);
    const zr_err_info_t* info = zr_err_row_of(code, usr_storage);
    va_list args;
    va_copy(args, ap);
    int written = std::vsnprintf(msg, ZR_ERR_MSG_SIZE, info->msg, args);
    va_end(args);
    // The bytes behind the text are zero in every record; a formatting error
    // leaves an empty message.
    size_t len = written < 0 ? 0 : strnlen(msg, ZR_ERR_MSG_SIZE - 1);
    std::memset(msg + len, 0, ZR_ERR_MSG_SIZE - len);
    return info;
}

void zr_err_set_va(zr_err_stack_t* errstack, const zr_err_src_t* src, va_list ap) {
    ZR_ASSERT(errstack != NULL && src != NULL);
    if (src->code == 0) {
        zr_err_clear(errstack);
        return;
    }
    zr_err_info_t usr_info;
    char msg[ZR_ERR_MSG_SIZE];
    const zr_err_info_t* info = zr_err_format_msg(src->code, &usr_info, msg, ap);
    zr_err_stack_push(errstack, zr_err_inst_new(errstack->allocator, src, info, msg));
}

int32_t zr_err_vset(zr_err_stack_t* errstack, const char* file, uint32_t line, const char* function,
                    int32_t code, va_list ap) {
    const zr_err_src_t src = {code, 0, 0, &zr_err_default_pos, file, line, function};
    zr_err_set_va(errstack, &src, ap);
    return code;
}

int32_t zr_err_set(zr_err_stack_t* errstack, const char* file, uint32_t line, const char* function,
                   int32_t code, ...) {
    va_list ap;
    va_start(ap, code);
    zr_err_vset(errstack, file, line, function, code, ap);
    va_end(ap);
    return code;
}

void zr_err_clear(zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    ZR_ASSERT(errstack->usrcount == 0);
    zr_err_stack_clear(errstack);
}

}  // extern "C"
