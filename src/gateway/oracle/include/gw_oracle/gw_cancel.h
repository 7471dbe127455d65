/*
 * Interrupting the Oracle call of a session from another thread.
 *
 * gw_cancel_thread (gateway/session/gw_backend.h) serves SESSKILL and STMTCANCEL,
 * on whichever connection of either port they arrive: it finds the target
 * through the thread table, holds the session with a reference
 * (gateway/session/gw_session_ref.h) and the slot's cancel lock (gateway/
 * gw_thread.h) while it reads the session's handle set, and makes OCIBreak
 * and OCIReset on its service context with an error handle of its own. The
 * break ends only the statement the target is running, never the layer's
 * own commands around it. The interrupted call fails on the
 * target's own thread, which reports the Oracle error itself; the canceller
 * only logs the statuses and never reads the target's error records (they
 * belong to the target's thread). A thread number outside the table, a slot
 * without a session and a session not logged on are ignored.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Interrupts, without logging, the Oracle call of the session slot 0 serves
 * (a session served on the listener's own thread, without a pool). It takes
 * locks, so it is no signal handler: SIGINT and SIGTERM stay the service's
 * STOP control. */
void gw_cancel_current(int32_t signal_number);

#ifdef __cplusplus
}
#endif
