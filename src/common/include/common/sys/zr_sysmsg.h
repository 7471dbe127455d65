/*
 * The system message report: an error-catalogue message, formatted with its
 * arguments, sent to the system's event log when an event source is
 * registered, else printed to standard output.
 *
 * The text is cut to ZR_SYSMSG_SIZE - 1 characters. Reporting is safe from
 * any thread; registration happens at most once per process.
 */
#pragma once

#include <stdint.h>

#include "common/sys/zr_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZR_SYSMSG_SIZE = 1020,
    ZR_SYSMSG_TYPE_ERROR = 1,
};
/* The event id every report of the runtime carries. */
#define ZR_SYSMSG_EVENT_ID 0xE0000000u

/* Registers the event source `source` unless one is registered already. */
void zr_sysmsg_register(const char* source);

/* Reports the catalogue message of `code` (an unknown code is an assertion
 * failure) formatted with the arguments its row lists. Returns the number of
 * characters reported. */
int zr_sysmsg_report(uint16_t type, uint32_t event_id, int32_t code, ...);

/* Reports as an error with ZR_SYSMSG_EVENT_ID, flushes standard output and
 * ends the process with `status`. */
ZR_NORETURN void zr_sysmsg_fatal(int32_t code, int status, ...);

#ifdef __cplusplus
}
#endif
