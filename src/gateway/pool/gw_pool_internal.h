/*
 * What the listener, the pool and the death path share inside the gateway
 * library, and nothing outside needs. Each group names the file that owns it.
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_thread.h"
#include "platform/mutex.h"

enum { GW_LISTEN_MAIN = 0, GW_LISTEN_SPECIAL = 1 };

/* --- gw_listen_socket.cpp --- */

/* The listening socket of the main or the special port; -1 before it is open. */
int32_t gw_listen_socket(int which);

/* --- gw_listener.cpp --- */

/* Set when the listener starts, cleared for one connection served without
 * a pool (gw_one_shot): thread logs carry the thread id only in listener
 * mode. */
bool gw_listener_mode();
void gw_set_listener_mode(bool on);

/* --- gw_stop.cpp --- */

/* The count of live pool threads: raised before a thread is created,
 * lowered when it has ended, died, or could not be created. */
void gw_thread_started();
void gw_thread_ended();

/* --- gw_pool_table.cpp: thread count and busy bitmap --- */

/* Thread count now (ids 1..count), and the most the table holds. */
uint32_t gw_pool_count();
uint32_t gw_pool_max();
/* Raises or lowers the count; the listener thread only. */
void gw_pool_set_count(uint32_t count);
/* Sets, and logs, how many connections of one host may wait for their
 * logon in the pool the table holds (gw_option_logon_pending_limit); the
 * listener thread, once its log is open, before any worker accepts. */
void gw_pool_limit_pending_logons();
/* Under the pool mutex: the id's bit cleared (idle, waiting to accept), or
 * set, followed by the all-busy check that may tell the listener to grow. */
void gw_pool_mark_idle(uint32_t id);
void gw_pool_mark_busy(uint32_t id);
/* Under the pool mutex: ids first..last join the pool (bits cleared) or stay
 * out of it (bits set: never counted as idle). */
void gw_pool_admit(uint32_t first, uint32_t last);
void gw_pool_exclude(uint32_t first, uint32_t last);
/* One worker at a time accepts on the main port. */
zr_mutex_t* gw_accept_mutex();

/* --- gw_thread_create.cpp --- */

/* Creates the thread of slot `id` (state NEW, a new slot allocator), up to
 * ten tries: 0, or the error of the last try; the slot is then DEAD and
 * holds nothing. */
int gw_thr_create(uint32_t id);

/* --- gw_accept.cpp: what both accept loops share --- */

/* Accepts on `sock`, retrying interrupted calls and connections their peer
 * aborted: the descriptor, or -1 with the error in *error. */
int gw_accept(int32_t sock, int* error);
/* After a failed accept: false when the loop must end (stop), else true
 * after a logged pause of *backoff_ms, which then doubles up to a second. */
bool gw_accept_failed(int error, uint32_t* backoff_ms);
/* The first pause after a failure; a success resets the pause to it. */
enum { GW_ACCEPT_BACKOFF_FIRST_MS = 10 };

/* --- gw_handoff.cpp: second-port connections a worker serves --- */

/* A connection handed on: its socket and the bytes it had sent. */
struct gw_handoff_t {
    int32_t fd;
    uint32_t length;
    uint8_t bytes[GW_READ_AHEAD];
};
/* The special thread: queues the connection's socket and read-ahead bytes
 * and detaches the socket from it (fd -1); false, with nothing changed,
 * when the queue is full. */
bool gw_handoff_put(gw_zrconn_t* conn);
/* A worker: the oldest queued connection, without waiting; false when none. */
bool gw_handoff_take(gw_handoff_t* out);
/* Readable while the queue holds a connection; -1 when it could not be made. */
int gw_handoff_event_fd();

/* --- gw_special_loop.cpp --- */

/* The special thread's death path: takes the next connection its loop had
 * set aside out of the table, closes its socket (it is owed no reply) and
 * makes it the slot's session, for the death path to close; false when
 * none is left. */
bool gw_cthr_next_waiting(gw_thr_t* slot);

/* --- gw_thread_log.cpp --- */

/* A new log for the calling thread, from `allocator`, with the configured
 * attributes and the file name `name`. A file that cannot be opened never
 * ends the process: its lines go to standard error. */
client_log_hdl_t* gw_log_open_as(allocator_t* allocator, const char* name);
/* Closes and frees the calling thread's log (the slot's): `rotate` moves a
 * written file into the backup folder first, as at a thread's normal end. */
void gw_thr_close_log(gw_thr_t* slot, bool rotate);

/* --- gw_signal.cpp --- */

/* The death path of a pool thread after a fault (on its normal stack), and
 * the minimal one after a fault inside it. */
void gw_thr_fault_path(int signo, void* address, void* slot);
void gw_thr_second_fault_path(int signo, void* address, void* slot);

/* --- gw_death_watch.cpp --- */

/* Starts the watchdog thread, once per process; a thread that cannot be
 * started is fatal (start-up). */
void gw_death_watch_start();
/* The death path of slot `id` begins (its deadline is set) or has ended. */
void gw_death_watch_begin(uint32_t id);
void gw_death_watch_end(uint32_t id);

/* --- gw_signal.cpp: the fault handlers the listener installs --- */

/* Installs the handlers; once, before the pool is created. The requests
 * for signals this platform's signal layer does not carry are made with
 * ZR_SIGNAL_UNSUPPORTED and install nothing (common/sys/zr_signal.h). SIGINT
 * and SIGTERM are not taken here: they are the service's STOP
 * (platform/service.h). */
extern "C" void gw_signal_init(void);
