/*
 * The session/ folder: one database-link session: the connection record and
 * its buffers, the session loop, requests and replies, greetings, the session
 * environment, error push, session references and allocators, the dblink
 * record, arrays, the body budget, the SQL scanner, the peer limits, the
 * thread table that leads from a thread to its session, and the backend's
 * handlers (gw_backend.h). It uses config/, never pool/ or process/.
 *
 * The session loop: serves one database-link session from its first request
 * to its end on the calling pool thread.
 *
 * Each request is received, checked, dispatched by type to its handler and
 * answered; a raise anywhere on the way becomes an ERROR reply carrying the
 * session's error stack, and the loop goes on with the next request, unless
 * the error ends the session (the peer closed, a socket failure, a time limit
 * that passed, the stop, a failed authentication, an Oracle system, resource or
 * two-task error, a protocol violation that left the byte stream out of step,
 * or an ERROR reply that could not be sent).
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "common/err/zr_err_stack.h"
#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_dblink.h"
#include "gateway/session/gw_thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gw_csr gw_csr_t;

/* The cursor id of a request that names none. */
enum { GW_NO_CURSOR_ID = -1 };

/* Runs the session of `slot` to its end; the session is closed and freed on
 * return. */
void gw_process_request(gw_thr_t* slot);
/* Serves one request of the session of `slot` (answered, or refused with an
 * ERROR reply): true when the session goes on, false when it ended (closed
 * and freed) or was never set up. For a thread that serves many
 * connections, which must hand logons on rather than serve them here: a
 * refused logon's answer waits out its host's throttle. */
bool gw_process_one_request(gw_thr_t* slot);

/* Serves one statement request (types 3, 5, 6, 7, 18, 22, 31) on `csr` by the
 * statement handler of its row in the request table: 0, or the handler's
 * non-zero result. A PREPARE_EXECUTE that succeeded has its reply sent
 * already. A type without a statement handler raises
 * ERROR_GW_INVALID_PROTOCOL. */
int32_t gw_process_sql(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t* request,
                       gw_msgbuf_t* reply);

/* Answers `code` with an ERROR reply built from `stack` (nothing for
 * ERROR_IO, ERROR_GW_CONN_CLOSED and ERROR_IO_SOCKET_TIMEOUT), empties both
 * buffers and returns the code the caller must act on: `code`, or the code
 * raised while the reply was built or sent; the connection is then out of
 * step (the peer waits for an answer that will not come), which ends the
 * session. */
int32_t gw_process_error(zr_err_stack_t* stack, int32_t code, gw_zrconn_t* conn);

/* The cursor id the received request names: EXECUTE the first 4 bytes of its
 * cursor handle as stored, FETCH and CLOSE_CSR their first field, LONG_READ
 * the first 4 bytes of its text big-endian; GW_NO_CURSOR_ID for other types. */
int32_t gw_msg_get_csr_id(const gw_msgbuf_t* request);

#ifdef __cplusplus
}
#endif
