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

#include "common/alloc/allocator.h"
#include "common/err/zr_err_stack.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The Oracle handle set; defined by the backend. */
typedef struct gw_handle gw_handle;
/* A cursor; defined by the backend. */
typedef struct gw_csr gw_csr_t;

enum {
    GW_CLIENT_ID_SIZE = 65,
    GW_LOGON_TEXT_SIZE = 1024, /* logon strings: at most 1023 bytes and a NUL */
    GW_CSR_MAX = 64,           /* cursor ids 0..63 */
};

/* The session's cursors. The backend keeps it; the record only holds it.
 * Every existing cursor is in by_id under its id (bit id of `ids` set);
 * the pooled ones, kept between requests, are also on the list from
 * `newest` to `oldest` (through the cursors' own links), `count` of them.
 * Cursors come from `allocator`, a region allocator under the session
 * allocator, deleted with the record. */
typedef struct gw_cpool {
    uint32_t count;
    gw_csr_t* newest;
    gw_csr_t* oldest;
    uint64_t ids;
    gw_csr_t* by_id[GW_CSR_MAX];
    allocator_t* allocator;
} gw_cpool_t;

typedef struct gw_dblink {
    allocator_t* allocator;
    gw_handle* handle; /* NULL until the first logon request */
    uint8_t logged_on; /* 1 once a logon succeeded */
    gw_cpool_t cpool;
    char connect_str[GW_LOGON_TEXT_SIZE]; /* from the logon request */
    char user[GW_LOGON_TEXT_SIZE];
    char password[GW_LOGON_TEXT_SIZE];
    char client_id[GW_CLIENT_ID_SIZE]; /* "%d,%d" of the process id and the thread number */
    int32_t local_trans; /* bit 1 of the logon request's flags: local-transaction mode */
    zr_err_stack_t err_stack;
} gw_dblink_t;

/* A new record from the session allocator `allocator`, its cursor pool
 * empty. */
gw_dblink_t* gw_dblink_new(allocator_t* allocator);
/* Deletes the record's allocator (with every error record) and the cursor
 * pool's, and frees the record to `allocator`. Does not log off and frees
 * no cursor's Oracle statement: gw_oraconn_disconnect does that first. */
void gw_dblink_free(allocator_t* allocator, gw_dblink_t* dblink);
/* An empty pool whose allocator is made under `parent`. */
void gw_csr_pool_init(allocator_t* parent, gw_cpool_t* pool);

#ifdef __cplusplus
}
#endif
