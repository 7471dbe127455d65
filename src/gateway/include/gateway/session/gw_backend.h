/*
 * The Oracle backend as the session loop sees it: the handler functions its
 * dispatch calls. The gateway library only declares them; the Oracle backend
 * defines them, and in tests a scripted backend stands behind the same names.
 *
 * Results: 0 on success; an OCI status (1 with info, 99 need data, 100 no
 * data, -1 error), which the loop turns into the session's error stack with
 * gw_make_zr_err_stack and raises; or a negative gateway code, which the loop
 * raises as itself. A refusal may also raise at once through gw_throw_err.
 * A handler that answers builds its reply in `reply`; the loop sends it.
 */
#pragma once

#include <stdint.h>

#include "common/err/zr_err_stack.h"
#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_dblink.h"
#include "gateway/session/gw_env.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gw_csr gw_csr_t;

enum {
    GW_OCI_SUCCESS_WITH_INFO = 1,
    GW_OCI_NEED_DATA = 99,
    GW_OCI_NO_DATA = 100,
    GW_OCI_ERROR = -1,
};

/* Cursors. gw_csr_get gives the cursor of a statement request (a new one for
 * a request with SQL text, the session's cursor of that id otherwise; NULL
 * for a CLOSE_CSR of an unknown id) or raises. gw_csr_release runs after
 * every request that got a cursor, on success and on error, keeps or
 * destroys it, and never raises. */
gw_csr_t* gw_csr_get(gw_dblink_t* dblink, gw_msgbuf_t* request);
void gw_csr_release(gw_csr_t* csr, gw_dblink_t* dblink);

/* Statement requests. */
int32_t gw_csr_prepare_describe(gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* reply,
                                zr_err_stack_t* stack);
int32_t gw_csr_execute_prepared(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle,
                                gw_msgbuf_t* request, gw_msgbuf_t* reply, zr_err_stack_t* stack);
int32_t gw_csr_execute_direct(gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* reply,
                              zr_err_stack_t* stack);
int32_t gw_csr_prepare_execute(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle,
                               gw_msgbuf_t* request, gw_msgbuf_t* reply, zr_err_stack_t* stack);
int32_t gw_csr_fetch(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* reply,
                     zr_err_stack_t* stack);
int32_t gw_csr_close(gw_csr_t* csr, gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t* stack);
int32_t gw_csr_batch_update(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle,
                            gw_msgbuf_t* request, gw_msgbuf_t* reply, zr_err_stack_t* stack);

/* LONG, LOB and transactions. */
int32_t gw_long_read(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle);
int32_t gw_lob_get_length(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply);
int32_t gw_lob_read(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply);
int32_t gw_trans_commit(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t* stack);
int32_t gw_process_gtx(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply);

/* Logon and session key: build their reply or raise. */
void gw_dblink_login(gw_env_t* env);
void gw_dblink_sesskey_reply(gw_env_t* env);

/* Idle sessions. Between requests the loop asks gw_session_idle_ms how long
 * the peer may idle before the backend has something to do (-1: nothing),
 * and calls gw_session_idle once the peer has idled that long: a database
 * transaction that only the session's open queries hold ends there. Neither
 * raises; failures are logged. */
int64_t gw_session_idle_ms(gw_dblink_t* dblink);
void gw_session_idle(gw_dblink_t* dblink);
/* Interrupts the Oracle call of the session served by thread `thread_number`. */
void gw_cancel_thread(int32_t thread_number);
/* The same at the service's stop, from a thread without a session: logs
 * nothing and never raises; a slot without a logged-on session is left. */
void gw_cancel_for_stop(int32_t thread_number);

/* Pushes one record for the Oracle error of `handle` on `stack` and returns
 * the code to raise. Does not raise. */
int32_t gw_make_zr_err_stack(gw_handle* handle, zr_err_stack_t* stack);

/* Ends the Oracle session of the record, if any, and destroys every cursor of
 * the record, the one a request still holds included (a thread that faulted
 * mid-request never released it). Returns 0. Runs while the session is being
 * closed, outside any try block, also on a faulted thread's death path: it
 * must report failures in its log and never raise. */
int32_t gw_oraconn_disconnect(gw_dblink_t* dblink);

#ifdef __cplusplus
}
#endif
