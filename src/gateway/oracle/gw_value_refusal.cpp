/*
 * Refusals of values as Oracle errors (gw_value_refusal.h).
 */
#include "gw_value_refusal.h"

#include <cstdio>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "gw_oracle/gw_oraerror.h"

namespace {

constexpr int32_t kOraDayNotInMonth = 1839;

}  // namespace

void gw_value_refuse(int32_t ora_code, const char* text) {
    char msg[ZR_ERR_MSG_SIZE];
    // The padding to five digits turns 1839 into "(ORA-01839)"; a text too long for the buffer is
    // cut, still terminated.
    std::snprintf(msg, sizeof msg, "(ORA-%05d) %s", ora_code, text);
    client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "VALUE REFUSED: %s", msg);
    zr_err_stack_t* stack = gw_get_thread_err_stack();
    ZR_ASSERT(stack != NULL);
    // The argument is evaluated first, so the record is on this thread's stack before the throw
    // unwinds.
    client_throw(gw_ora_err_push(stack, gw_ora_err_to_zr_err(ora_code), msg));
}

void gw_refuse_unheld_day(const char* value, const char* reason) {
    char text[ZR_ERR_MSG_SIZE];
    // The "(ORA-01839) " prefix added later takes 12 characters of an equally large buffer, so a
    // very long reason loses its end first.
    std::snprintf(text, sizeof text, "date not valid for month specified: %s %s", value, reason);
    gw_value_refuse(kOraDayNotInMonth, text);
}
