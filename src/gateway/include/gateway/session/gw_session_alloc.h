/*
 * Allocators of one session's records: the session environment, its
 * connection and message arrays, the dblink record, the cursor pool, each
 * cursor and each result set.
 *
 * A session's records are made, used and freed by the session's own thread
 * alone, its end included. The one other thread that reaches a session, a
 * cancel from another session, reads the Oracle handle set under the
 * session's cancel lock and allocates nothing. So these allocators are
 * thread-owned and take no lock; their children are still made and deleted
 * under the shared children lock.
 */
#pragma once

#include <stdint.h>

#include "common/alloc/allocator.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new thread-owned region allocator under `parent`, named by the caller's
 * `file` and `line`; freed with region_alloc_delete. Raises
 * ERROR_OUT_OF_PHYSICAL_MEM when the heap has none. */
allocator_t* gw_session_allocator_new(allocator_t* parent, const char* file, uint32_t line);

#ifdef __cplusplus
}
#endif
