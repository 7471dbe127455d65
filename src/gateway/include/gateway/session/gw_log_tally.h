/*
 * A count of events of one kind that a peer can repeat as fast as it likes
 * (connections closed for room, connections refused for their host), logged
 * as a count: the first event's line at once, then at most one line per
 * GW_LOG_TALLY_INTERVAL_MS with the events since, so a flood writes a
 * bounded number of lines. Events after the last line are logged with the
 * next event past the interval, or by gw_log_tally_flush.
 *
 * A tally is a static of its user, zero-initialised but for its text;
 * every call is thread-safe and logs to the calling thread's log.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gw_log_tally {
    const char* what;   /* the line's text: "<what>: <n> IN <ms> MS" */
    uint64_t count;     /* events not logged yet */
    int64_t logged_ms;  /* zr_sock_clock_ms of the last line; 0: none yet */
} gw_log_tally_t;

/* Counts one event; logs the count when the interval has passed. */
void gw_log_tally_add(gw_log_tally_t* tally);
/* Logs the events not logged yet once the interval has passed. */
void gw_log_tally_flush(gw_log_tally_t* tally);

#ifdef __cplusplus
}
#endif
