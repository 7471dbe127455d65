/*
 * Recording an error on a given stack without unwinding, with a text that is
 * already formatted. Used where the caller has the text (Oracle's message) or
 * decides itself when to raise, or has a code without a record.
 *
 * Pushed codes need not be the program's own: the database's error mapping
 * and a handler's result hand them on. A code the catalogue holds no row for
 * is recorded with its own number and no SQLSTATE (with a generic text where
 * the caller gave none) instead of ending the process; only the raise of our
 * own code treats such a code as a broken program.
 */
#include "gateway/session/gw_err.h"

#include <cstdio>

#include "common/sys/zr_err_info.h"

namespace {

/* The text recorded for a code pushed without one: its catalogue text, or
 * its catalogue name when the text wants message arguments (which only the
 * raiser had), or a generic text for a code without a row. */
const char* catalogue_text_(const zr_err_info_t* info, int32_t code, char (&buf)[ZR_ERR_MSG_SIZE]) {
    if (info == nullptr) {
        std::snprintf(buf, sizeof buf, " Unknown error %d.   ", code);
        return buf;
    }
    return info->argtypes[0] == '\0' ? info->msg : info->name;
}

}  // namespace

extern "C" void gw_err_push_rec(zr_err_stack_t* stack, const zr_err_src_t* src, const char* msg) {
    if (src->code == 0) {
        zr_err_stack_clear(stack);
        return;
    }
    zr_err_info_t usr_info;
    const zr_err_info_t* info = zr_err_row_find(src->code, &usr_info);
    char generic[ZR_ERR_MSG_SIZE];
    if (msg == nullptr) msg = catalogue_text_(info, src->code, generic);
    zr_err_stack_push(stack, zr_err_inst_new(stack->allocator, src, info, msg));
}

extern "C" int32_t gw_err_push(zr_err_stack_t* stack, const char* file, uint32_t line, const char* function,
                               int32_t code, const char* msg) {
    const zr_err_src_t src = {code, 0, 0, &zr_err_default_pos, file, line, function};
    gw_err_push_rec(stack, &src, msg);
    return code;
}

extern "C" int32_t gw_err_push_code(zr_err_stack_t* stack, const char* file, uint32_t line,
                                    const char* function, int32_t code) {
    return gw_err_push(stack, file, line, function, code, nullptr);
}
