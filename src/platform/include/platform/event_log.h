/*
 * The system's event log, standing in for the Windows event log: an event
 * source is registered once per process under a name, and events of a source
 * go to syslog under that name. Without a registered source nothing is
 * written here; the caller decides where the text goes instead.
 *
 * Registration happens at most once and is never undone; it and reporting
 * are safe from any thread.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event types, numbered as the Windows event log numbers them. */
enum {
    ZR_EVENT_ERROR = 1,
    ZR_EVENT_WARNING = 2,
    ZR_EVENT_INFORMATION = 4,
};

/* Registers the process's event source under `name` (cut to 63 characters)
 * unless one is registered already; true when this call registered it. */
bool zr_event_source_register(const char* name);

/* Sends `text` as one event of the registered source, with the priority of
 * its type (an unknown type counts as information); false, and nothing sent,
 * when no source is registered. The event id is not part of a syslog record. */
bool zr_event_report(uint16_t type, uint32_t event_id, const char* text);

#ifdef __cplusplus
}
#endif
