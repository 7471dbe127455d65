/*
 * Cursors: one Oracle statement with its SQL text and result set, named to
 * the server by an id 0..63, kept in the session's pool (gw_cpool_t of the
 * dblink record) between requests while it can be used again.
 *
 * Invariants: a cursor exists exactly while its id's bit is set and it is
 * in the pool's by_id table; only executed cursors are on the pooled list;
 * a request's cursor is never on it while the request runs. Ids are given
 * lowest first; when all 64 are taken the oldest pooled cursor is
 * destroyed for its id, and with none pooled the new cursor is refused
 * (ERROR_GW_CURSOR_OPEN_FAILED).
 *
 * Ownership: the record comes from the pool's allocator; everything else
 * the cursor owns (SQL copy, result set) from its own region allocator
 * under the pool's; its statement handle from the session's environment.
 * gw_csr_destroy gives all of it back.
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_dblink.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_tab.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GW_STYPE_UNKNOWN = 0,
    GW_STYPE_SELECT = 1,
    GW_STYPE_DML = 2,
    GW_STYPE_DDL = 3,
    GW_STYPE_PLSQL = 4,
};

enum {
    CSR_STATE_CLOSED = 0,
    CSR_STATE_ALLOCATED = 1,
    CSR_STATE_DESCRIBED = 3,
    CSR_STATE_EXECUTED = 5,
    CSR_STATE_FETCH_FAILED = 7,
    CSR_STATE_FETCH_END = 8,
};

struct gw_csr {
    uint32_t id;
    uint8_t pooled;
    gw_csr_t* next; /* pooled list, toward the oldest */
    gw_csr_t* prev; /* pooled list, toward the newest */
    OCIStmt* stmt;
    char* sql;          /* NUL-terminated copy of the request's text */
    uint32_t sql_len;   /* its length, as sent */
    uint32_t stype;
    uint32_t state;
    uint8_t direct;     /* made by EXECDIR */
    uint32_t iterations;
    gw_tab_t* binds;    /* NULL between requests */
    gw_rset_t* rset;    /* NULL until described */
    uint32_t exec_cnt;
    allocator_t* allocator;
    OCIStmt* ref_stmt;  /* the statement of a REF CURSOR output, or NULL */
    int32_t long_param; /* -1 when no LONG parameter is bound */
    uint16_t* lob_types;
    /* Parameters per row of the last bind; 0 while never bound. OCI's binds
     * of a statement point into the bind table, freed at each release, so
     * a later execute must bind again. */
    uint32_t bound_params;
    uint8_t bind_descriptors; /* the bind table holds OCI descriptors */
    const gw_cpool_t* pool;   /* the session's cursors, whose tables share its memory budget */
    const gw_datetime_spares_t* spares; /* the session's spare datetime descriptors, in that budget too */
};

/* A new cursor for a request with SQL text (PREPARE, EXECDIR,
 * PREPARE_EXECUTE, PREPARE_BATCHUPDATE): statement handle allocated, id
 * taken. NULL for any other type, when the statement handle cannot be
 * allocated, or when all ids are held with none pooled. Raises
 * ERROR_GW_INVALID_PROTOCOL for a text with a NUL inside. */
gw_csr_t* gw_csr_new(gw_cpool_t* pool, gw_handle* handle, gw_msgbuf_t* request);
/* The lowest free id, taken; an evicted pooled cursor's id when none is
 * free; -1 when every id is held by a cursor outside the pool. */
int32_t gw_csr_alloc_id(gw_cpool_t* pool);
/* The pooled cursor of `id`, taken out of the pool; NULL when none. */
gw_csr_t* gw_csr_find(gw_cpool_t* pool, uint32_t id);
void gw_csr_pool_add(gw_csr_t* csr, gw_cpool_t* pool);
void gw_csr_pool_pick(gw_csr_t* csr, gw_cpool_t* pool);
/* Frees the statement handles, the cursor's allocator, its id and record. */
void gw_csr_destroy(gw_csr_t* csr, gw_cpool_t* pool);

/* Statement handles (the environment's), with the prefetch settings. */
int32_t gw_csr_alloc_stmt(gw_csr_t* csr, gw_handle* handle);
void gw_csr_free_stmt(gw_csr_t* csr);
/* Prepares the SQL text and sets the statement kind. */
int32_t gw_csr_prepare(gw_csr_t* csr, OCIError* err);
void gw_csr_set_stype(gw_csr_t* csr, uint16_t oci_stmt_type);
/* Describes the select list into a new result set; 0 or an OCI status. */
int32_t gw_csr_describe(gw_csr_t* csr, gw_handle* handle);

/* Binding: a bind table of `rows` x `params` values, stored as the
 * cursor's, converted and bound by position; *descriptors becomes 1 when
 * the conversion made OCI descriptors. 0, an OCI status or a gateway code. */
int32_t gw_csr_bind_params(gw_csr_t* csr, gw_handle* handle, uint32_t rows, uint32_t params,
                           const zrmsg_struct3_t* values, uint8_t* descriptors);
/* As gw_csr_bind_params for one row whose last parameter is an output REF
 * CURSOR, bound to the cursor's ref-cursor statement. */
int32_t gw_csr_bind_refcsr_params(gw_csr_t* csr, gw_handle* handle, uint32_t rows, uint32_t params,
                                  const zrmsg_struct3_t* values, uint8_t* descriptors);
int32_t gw_csr_bind_by_pos(gw_csr_t* csr, gw_handle* handle, uint32_t rows, uint32_t params,
                           const zrmsg_struct3_t* values, gw_tab_t* binds);
/* The memory budgets (gw_session_budget.cpp) over what sessions hold
 * beyond their messages. A new table of `bytes` for `csr` must fit the
 * session's (MAX_SESSION_MEMORY, over its cursors' fetch and bind tables)
 * and the gateway's (MAX_GATEWAY_MEMORY, over every session's tables and
 * what is held of deferred values): the bytes are then taken from the gateway's
 * and added to *taken, which the holder gives back when it frees the table
 * (gw_gateway_budget_give); `taken` NULL only checks. Else raises
 * ERROR_OUT_OF_PHYSICAL_MEM, logged with `what` and the sizes, nothing
 * taken; the session goes on. */
void gw_csr_budget_table(const gw_csr_t* csr, uint64_t bytes, const char* what, uint64_t* taken);
/* The same for `bytes` more held of a deferred value the request sends
 * (gw_held_value), of which *taken are counted already: both budgets, the
 * session's over its tables and that value. A status: 0 or
 * ERROR_OUT_OF_PHYSICAL_MEM. */
int32_t gw_csr_budget_take_gathered(const gw_csr_t* csr, uint64_t bytes, uint64_t* taken);
/* Raises as gw_csr_bind_params would, before making anything, when the
 * bind table of `rows` x `params` (checked) values would pass the budget
 * (or GW_BIND_TABLE_MAX); nothing is kept. */
void gw_csr_budget_binds(gw_csr_t* csr, uint32_t rows, uint32_t params, const zrmsg_struct3_t* values);

/* Executes by statement kind; 0 (the cursor executed), or the status. */
int32_t gw_csr_execute(gw_csr_t* csr, gw_handle* handle);
/* The rows the cursor's last execute touched (OCI_ATTR_ROW_COUNT); 0, and
 * the error logged, when OCI cannot tell. */
ub4 gw_csr_row_count(const gw_csr_t* csr, OCIError* err);
/* Frees the OCI descriptors the conversion made in a bind table. */
void gw_bind_table_free_descriptors(gw_tab_t* binds);
/* Frees the cursor's bind table, its descriptors first; none is harmless. */
void gw_csr_free_binds(gw_csr_t* csr);
/* The reply after an execute, by statement kind. */
void gw_csr_execdir_reply(gw_csr_t* csr, gw_msgbuf_t* reply);

/* Whether the result set is fetched one row per FETCH (a LOB or LONG
 * column): its fetch table is made for one row. */
int gw_rset_fetched_by_row(const gw_rset_t* rset);
/* Fetch: the rows the last fetch gave into the result set's row_cnt; 0. */
int32_t gw_csr_get_rows_fetched(gw_csr_t* csr, gw_handle* handle);

/* Replies that describe or answer an executed cursor. */
void gw_msg_exec_rset_reply(gw_msgbuf_t* reply, const gw_csr_t* csr);
void gw_msg_exec_psm_rset_reply(gw_msgbuf_t* reply, const gw_csr_t* csr);
void gw_msg_exec_psm_reply(gw_msgbuf_t* reply, gw_csr_t* csr);

/* PREPARE reply: the cursor's handle and a copy of its column descriptions
 * (none without a result set) that the reply owns. */
void gw_msg_prepare_reply(gw_msgbuf_t* reply, const gw_csr_t* csr);

#ifdef __cplusplus
}
#endif
