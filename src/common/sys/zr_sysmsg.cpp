/*
 * System message report. The catalogue row's format is applied to the
 * caller's arguments in a fixed buffer (the text is cut, never grown), then
 * the text goes to the registered event source, or to standard output as is.
 */
#include "common/sys/zr_sysmsg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/sys/zr_err_info.h"
#include "platform/event_log.h"

namespace {

int report_va_(uint16_t type, uint32_t event_id, int32_t code, va_list ap) {
    const zr_err_info_t* info = zr_get_err_info(code);
    char text[ZR_SYSMSG_SIZE];
    if (std::vsnprintf(text, sizeof text, info->msg, ap) < 0) text[0] = '\0';
    if (zr_event_report(type, event_id, text)) return static_cast<int>(std::strlen(text));
    return std::printf("%s", text);
}

}  // namespace

extern "C" {

void zr_sysmsg_register(const char* source) { zr_event_source_register(source); }

int zr_sysmsg_report(uint16_t type, uint32_t event_id, int32_t code, ...) {
    va_list ap;
    va_start(ap, code);
    const int count = report_va_(type, event_id, code, ap);
    va_end(ap);
    return count;
}

void zr_sysmsg_fatal(int32_t code, int status, ...) {
    va_list ap;
    va_start(ap, status);
    report_va_(ZR_SYSMSG_TYPE_ERROR, ZR_SYSMSG_EVENT_ID, code, ap);
    va_end(ap);
    std::fflush(stdout);
    // _Exit: the fatal path may run on any thread, and static destructors must
    // not run under the other threads' feet; standard output is flushed above.
    std::_Exit(status);
}

}  // extern "C"
