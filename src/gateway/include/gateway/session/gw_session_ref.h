/*
 * How a thread reaches the session another slot serves (a cancel names the
 * thread whose statement it stops), and why that session cannot be freed
 * under it.
 *
 * A slot's session environment (gw_thr_t.env) is written only by the slot's
 * own thread, and only through gw_session_publish (once the environment is
 * complete) and gw_session_unpublish (before it is freed). Any other thread
 * reads it only through gw_session_acquire, which takes a reference under
 * the session lock; gw_session_unpublish clears the slot's pointer under the
 * same lock and then waits until every reference is given back, so an
 * environment is never freed while another thread holds it. A holder keeps
 * its reference for a bounded time (one call on the session's Oracle
 * connection) and does no I/O under the lock itself.
 *
 * Lock order: the session lock is taken alone; nothing is called under it.
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_env.h"
#include "gateway/session/gw_thread.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The session thread `thread_number` serves, with a reference the caller
 * must give back with gw_session_release; NULL when it serves none. */
gw_env_t* gw_session_acquire(uint32_t thread_number);
void gw_session_release(gw_env_t* env);

/* The slot's own thread only: makes `env` the slot's session. */
void gw_session_publish(gw_thr_t* slot, gw_env_t* env);
/* The slot's own thread only: the slot serves no session any more; returns
 * its former environment once no other thread holds it (NULL when there was
 * none). */
gw_env_t* gw_session_unpublish(gw_thr_t* slot);

#ifdef __cplusplus
}
#endif
