/*
 * The gate between the service's stop and the work sessions do on the
 * database. Every request a session serves, and the idle hook between
 * requests, passes the gate first; once the stop has closed it, nothing
 * passes (the request is answered ERROR_SERVER_IN_SHUTDOWN and its session
 * ends), so no database call starts after the stop began.
 *
 * The stop then cancels the calls still running until no work is inside
 * (gateway/pool/gw_pool.h, gw_server_finalize): whatever the gate let in
 * before it closed is counted, so nothing the stop did not wait for, or
 * cancel, runs on when the process ends. Closing stores the flag and then
 * reads the count, entering raises the count and then reads the flag, both
 * sequentially consistent: either the entering thread sees the gate closed
 * or the stop sees it inside.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The stop begins: the gate closes for good. */
void gw_stop_gate_close(void);
bool gw_stop_gate_closed(void);

/* Lets one piece of database work in: false, with nothing counted, once
 * the gate is closed. A true answer must be matched by gw_stop_gate_leave. */
bool gw_stop_gate_enter(void);
void gw_stop_gate_leave(void);
/* The pieces of work inside now. */
uint32_t gw_stop_gate_inside(void);

#ifdef __cplusplus
}
#endif
