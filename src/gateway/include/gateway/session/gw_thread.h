/*
 * The thread table: one slot per gateway thread, indexed by thread number.
 *
 * Slot 0 belongs to the listener thread, slot 1 to the special-connection
 * thread and the others to workers. Each thread stores its number in a
 * thread-local slot (gw_thr_set_id); gw_thr_id reads it, UINT32_MAX (no slot)
 * for a thread that never stored one. The raise function finds a session's error stack through
 * this table: thread number -> slot -> session environment -> dblink record.
 *
 * Concurrency: the table is made once, before any thread that uses it starts,
 * and is read without a lock; a slot's state and session environment are
 * written only by the thread that owns the slot (the state also by the
 * listener before the slot's thread exists), and the state is read by the
 * listener with atomic loads. A slot's event bits are guarded by its event
 * mutex (gateway/pool/gw_pool.h).
 */
#pragma once

#include <stdint.h>

#include "common/alloc/allocator.h"
#include "common/log/client_log.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gw_env gw_env_t;

enum {
    GW_THR_ROLE_MAIN = 0,
    GW_THR_ROLE_SPECIAL = 1,
    GW_THR_ROLE_WORKER = 2,
};

enum {
    GW_THR_STATE_NEW = 0,
    GW_THR_STATE_IDLE = 1,
    GW_THR_STATE_BUSY = 2,
    GW_THR_STATE_DEAD = 3,
};

typedef struct gw_thr {
    allocator_t* allocator; /* the slot's region allocator; session environments come from it */
    uint32_t id;            /* index in the thread table */
    uint32_t role;          /* GW_THR_ROLE_* */
    uint32_t state;         /* GW_THR_STATE_* */
    /* The session being served, or NULL. Written only by the slot's own
     * thread, through gw_session_publish/unpublish; another thread (a
     * cancel) reaches it only with gw_session_acquire, whose reference keeps
     * it from being freed (gateway/session/gw_session_ref.h). */
    gw_env_t* env;
    /* Held by a cancel from another thread while it reads the handle set of
     * the slot's session and interrupts its call, and by the slot's own
     * thread while it replaces that handle set (logon) or ends the session's
     * Oracle side: a cancel never meets a handle set half made or freed.
     * Made with the table, for the process's life. */
    zr_mutex_t* cancel_lock;
    uint8_t in_signal;      /* set while the thread's fault path logs */
    zr_mutex_t* event_mutex; /* guards event_bits */
    uint64_t event_bits;    /* news for the slot's thread (gw_event_post) */
    zr_sem_t* sem;          /* wakes the slot's thread; maximum count 1 */
    client_log_hdl_t* log;  /* the thread's own log, from the slot's allocator */
} gw_thr_t;

/* Makes the table of `nslots` zeroed slots (slot k has id k, each with its
 * cancel lock) from `allocator` and installs the raise function's finder of
 * session error stacks. Called once per process. */
void gw_thr_table_init(allocator_t* allocator, uint32_t nslots);

/* The slot of thread number `id`, or NULL when the table has none. */
gw_thr_t* gw_thr_slot(uint32_t id);

/* Sets up the thread-number slot at start-up: the calling thread has no
 * number again (UINT32_MAX). The slot is a thread_local, which the compiler
 * allocates, so nothing can fail; the call stays as the start-up's step. */
void gw_tls_init(void);

/* Store and read the calling thread's number. */
void gw_thr_set_id(uint32_t id);
uint32_t gw_thr_id(void);

#ifdef __cplusplus
}
#endif
