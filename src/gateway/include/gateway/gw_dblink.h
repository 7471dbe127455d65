/*
 * The dblink record: what one session keeps of its Oracle side, and the
 * session's error stack.
 *
 * The record is made with the session environment and lives until the
 * session ends. The error stack is where every raise on the session's thread
 * records its error (through the thread table); the session loop clears it
 * after each answered error. The handle set belongs to the Oracle backend,
 * which also sets the logged-on flag; statement, transaction and LOB
 * requests are refused until it is set.
 *
 * Ownership: the record is taken from the session allocator and owns a region
 * allocator under the same parent; the error records and whatever the backend
 * takes for the handle set come from it.
 */
#pragma once

#include <stdint.h>

#include "common/allocator.h"
#include "common/zr_err_stack.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The Oracle handle set; defined by the backend. */
typedef struct gw_handle gw_handle;

enum { GW_CLIENT_ID_SIZE = 65 };

typedef struct gw_dblink {
    allocator_t* allocator;
    gw_handle* handle; /* NULL until the first logon request */
    uint8_t logged_on; /* 1 once a logon succeeded */
    char client_id[GW_CLIENT_ID_SIZE]; /* "%d,%d" of the process id and the thread number */
    zr_err_stack_t err_stack;
} gw_dblink_t;

/* A new record from the session allocator `allocator`. */
gw_dblink_t* gw_dblink_new(allocator_t* allocator);
/* Deletes the record's allocator (with every error record) and frees the
 * record to `allocator`. Does not log off. */
void gw_dblink_free(allocator_t* allocator, gw_dblink_t* dblink);

#ifdef __cplusplus
}
#endif
