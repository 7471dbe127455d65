/*
 * The pool/ folder: the listener and the thread pool: the pool table, growth
 * and restart, thread creation and logs, the listening sockets, accept, the
 * worker and special loops, one-shot service, the bitmap and events, and what
 * the threads' lives need around them: the fault handlers and the death
 * watch, the stop flag and stop sequence, the service status they advance.
 * It uses session/ and config/.
 *
 * The listener and the thread pool.
 *
 * The listener thread (slot 0, the service's thread) opens the two listening
 * sockets, creates the pool and then only reacts to its slot's events: a pool
 * thread died (re-create it) and every pool thread is busy (grow the pool by
 * five, never past the table). Pool thread 1 is the special-connection thread:
 * it alone accepts on LISTENER_PORT + 1 and serves those sessions without a
 * CONNECT greeting, but makes no database call: a session that logs on there
 * is handed on to a worker. Every other pool thread is a worker: workers take
 * turns waiting under the accept mutex for a connection of LISTENER_PORT or
 * a handed-on one, and serve each session to its end. Each pool thread has
 * its own log, "<program>_<id>".
 *
 * Sizes: the table holds MAX_POOL_SIZE (held to 1..1024) + 1 slots; the pool
 * starts with MIN_POOL_SIZE threads (read unsigned, held to at most
 * MAX_POOL_SIZE); the thread count never exceeds the table and never shrinks.
 * A thread of the initial pool that cannot be created ends the start-up; a
 * growth that cannot create a thread stops there and keeps the threads it
 * made, and a dead thread that cannot be re-created stays dead until the
 * next death news.
 *
 * Busy bitmap: thread id k (1..1024) owns bit 63 - (k - 1) % 64 of word
 * (k - 1) / 64; a set bit means busy or not (yet) a pool member. The pool is
 * all busy when words 0 to (count - 1) / 64 are all ones.
 *
 * Locks: the pool mutex guards the bitmap; the accept mutex admits one worker
 * to accept at a time and is never held with another lock; a slot's event
 * mutex guards its event bits. Order: pool mutex, then slot 0's event mutex.
 * The thread count and the stop flag are atomics: the count is written by the
 * listener only; the stop flag by the service's STOP control.
 *
 * Stop (gw_server_finalize): the stop flag is the stop gate
 * (gateway/session/gw_stop_gate.h), after which no session starts database
 * work; it shuts both listening sockets down, which wakes every thread
 * waiting to accept; threads leave their loops when they see the flag; the
 * database calls of sessions in progress are cancelled, round after round
 * until no work let in before the stop is left; the sessions are not ended.
 * It waits a bounded time for that work and the pool threads to end and
 * frees nothing a running thread could use.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "common/alloc/allocator.h"
#include "common/log/client_log.h"
#include "gateway/session/gw_thread.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every long-lived global block comes from it; start-up makes it before the
 * pool exists. */
extern allocator_t* gw_root_allocator;

enum {
    GW_POOL_MAX_THREADS = 1024,
    GW_POOL_BITMAP_WORDS = GW_POOL_MAX_THREADS / 64,
    GW_POOL_GROWTH = 5,
    GW_THR_STACK_SIZE = 0x40000,
    GW_EVENT_THREAD_DIED = 1,
    GW_EVENT_ALL_BUSY = 2,
    GW_EVENT_STOP = 4,
};

/* --- Listener --- */

/* Installs the fault handling, then runs gw_listener_loop, which returns
 * once the stop has had it close its log (gw_listener_end). */
void gw_listener_start(void);
void gw_listener_loop(void);
/* At the stop, with the stop gate closed: has the listener thread leave its
 * loop and move its log to the backups as every thread's goes, and waits up
 * to `wait_ms` for it. */
void gw_listener_end(uint32_t wait_ms);
/* A listening socket on LISTENER_ADDRESS (every IPv4 address by default) at
 * `port`; any failure is fatal. */
int32_t gw_socket_init(int32_t port);
/* The main socket on LISTENER_PORT and the special one on LISTENER_PORT + 1. */
void gw_server_sockets_init(void);
/* The stop sequence (above); the stop flag is set already. */
void gw_server_finalize(void);

/* Sets the stop flag; read with gw_stop_requested. */
void gw_request_stop(void);
bool gw_stop_requested(void);

/* A log for the main thread at start-up, from `allocator`, with the
 * configured attributes and the file name `name`: attributes that do not fit
 * (negative sizes, a path too long) are fatal there (gw_fatal). */
client_log_hdl_t* gw_log_open_at_start(allocator_t* allocator, const char* name);

/* --- Service status --- */

/* gw_svc_set_status arguments that keep the stored state, and that advance
 * the stored checkpoint by one. */
enum { GW_SVC_KEEP_STATE = -1, GW_SVC_NEXT_CHECKPOINT = -1 };

/* A negative state keeps the stored one; a negative checkpoint advances the
 * stored one by 1; then the record is reported, a failure logged. */
void gw_svc_set_status(int32_t state, int32_t checkpoint);
/* Starts the record afresh: start pending, checkpoint 0, STOP accepted. */
void gw_svc_status_reset(void);
/* Reports the record as it stands; false when the report fails. */
bool gw_svc_status_report(void);

/* --- Pool --- */

/* Table size (max threads) and the first thread count for the configured
 * MIN and MAX_POOL_SIZE, as held above. */
uint32_t gw_pool_max_threads(int32_t max_pool_size);
uint32_t gw_pool_initial_count(int32_t min_pool_size, uint32_t max_threads);

/* Standard input, output and error, the two listening sockets, the logs of
 * the listener thread and of the main thread. */
enum { GW_LISTENER_DESCRIPTORS = 7 };
/* Descriptors a pool of `max_threads` threads needs: a session socket and a
 * log file per thread, plus the listener's (GW_LISTENER_DESCRIPTORS). */
uint64_t gw_descriptors_needed(uint32_t max_threads);
/* The threads that `descriptor_limit` carries by that count, never fewer
 * than the special thread and one worker. The pool grows no further: a log
 * file stays open for its thread's life, so threads past it would hold the
 * descriptors that accepting a session needs even once every peer has gone. */
uint32_t gw_pool_threads_carried(uint64_t descriptor_limit);

void gw_thr_pool_init(void);
void gw_thr_main_init(void);
void gw_thr_create_all(void);
void gw_thr_restart_dead(void);
void gw_thr_grow(void);
/* The start routine of every pool thread: `arg` carries the slot id in its
 * value (nothing to allocate or free). Stores the id, opens the slot's log,
 * makes its semaphore and event, and runs gw_cthr_main (id 1) or
 * gw_wthr_main (any other id) under the thread's fault frame, so a fault
 * ends only this thread. Returns NULL when the loop ends at stop. */
void* gw_thr_entry(void* arg);
/* The accept loops: a worker's (turns under the accept mutex, on the main
 * port and the second port's handed-on logons) and the special-connection
 * thread's (the second port, no greeting). Each returns once the stop flag
 * is seen. */
void gw_wthr_main(gw_thr_t* slot);
void gw_cthr_main(gw_thr_t* slot);
/* Opens the slot's log: "<program>_<id>" in listener mode, else "<program>". */
void gw_log_open(gw_thr_t* slot);

/* --- Busy bitmap (GW_POOL_BITMAP_WORDS words) --- */

void gw_thr_set_busy(uint64_t* bitmap, uint32_t id);
void gw_thr_set_idle(uint64_t* bitmap, uint32_t id);
/* Every bit set, then the bits of ids 1..count cleared. */
void gw_thr_bitmap_init(uint64_t* bitmap, uint32_t count);
/* Whether the bits of words 0 to (count - 1) / 64 are all set; false for a
 * count of 0. */
bool gw_thr_all_busy(const uint64_t* bitmap, uint32_t count);
/* Posts GW_EVENT_ALL_BUSY to slot 0 when gw_thr_all_busy. */
void gw_thr_check_all_busy(const uint64_t* bitmap, uint32_t count);

/* --- Slot events --- */

/* Creates the slot's event mutex and zeroes its bits; destroys the mutex. */
void gw_event_init(uint32_t id);
void gw_event_destroy(uint32_t id);
/* Sets `bits` and wakes the slot's thread unless they were all set. */
void gw_event_post(uint32_t id, uint64_t bits);
/* Waits until a bit of `mask` is set; returns and clears those bits. */
uint64_t gw_event_wait(uint32_t id, uint64_t mask);
/* Returns and clears the bits of `mask` without waiting. */
uint64_t gw_event_poll(uint32_t id, uint64_t mask);

/* Semaphores of maximum count 1. A post at the maximum is not an error (the
 * waiter collects every set bit anyway); other failures end the process. */
zr_sem_t* gw_sem_init(uint32_t initial);
void gw_sem_post(zr_sem_t* sem);
void gw_sem_wait(zr_sem_t* sem);
/* Takes a post without waiting: true when one was there, false at once
 * otherwise. */
bool gw_sem_trywait(zr_sem_t* sem);

/* --- One connection without a pool --- */

/* Serves one connection already accepted on `fd` on the calling thread, as
 * a tool or test runs the gateway without its listener: listener mode off
 * (the log is "<program>"), slot 0 as the only slot, with the root
 * allocator (gw_root_allocator, which must exist) as its allocator; the
 * thread table of that one slot is made on the first call (a table made
 * earlier is used as it is). The session is set up as a worker's
 * (gw_wthr_init with `mode`: GW_ENV_MODE_BOOT sends "BOOT SUCCESS" before
 * the CONNECT reply) and served to its end; the socket is closed and the
 * log rotated out before it returns. Returns 0. The service never calls it. */
int32_t gw_one_shot(int32_t fd, int32_t mode, const char* progname);

#ifdef __cplusplus
}
#endif
