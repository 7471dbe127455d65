/*
 * The process environment as a snapshot taken once, on the first lookup, and
 * a lookup that falls back to a second name and a default.
 *
 * Later changes to the environment are not seen. Names compare exactly (case
 * matters). A value is everything after the first "=" of its entry, so it may
 * itself hold "="; an entry "NAME=" has the empty value, which counts as set.
 * Returned values live for the whole process and must not be changed.
 *
 * Safe from any thread: the snapshot is built once under a mutex that is
 * itself created on first use.
 */
#pragma once

#include "platform/mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Locks *handle, creating the mutex first when *handle is NULL; two threads
 * that create one at once agree on a single mutex (the loser destroys its
 * own). 0 when locked (the caller unlocks with zr_mutex_unlock), -1 when no
 * mutex could be created. */
int zr_mutex_lock_lazy(zr_mutex_t** handle);

/* Takes the snapshot unless it exists already (one per process, whichever
 * thread comes first). 0 when it exists afterwards, -1 when no mutex could be
 * created to build it (a later call tries again). */
int zr_env_snapshot(void);

/* The value of `name` in the snapshot (taken first when needed), or NULL when
 * `name` is NULL, not in it, has no "=" in its entry, or no snapshot could
 * be taken. The first of equal names wins. */
const char* zr_env_lookup(const char* name);

/* The value of `name`, else of `alt_name` when one is given, else `dflt`. */
const char* zr_getenv_alt(const char* name, const char* alt_name, const char* dflt);

#ifdef __cplusplus
}
#endif
