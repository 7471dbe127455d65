/*
 * The request types the gateway serves, one row each: what the receive
 * admits (the type, its largest body, whether it needs a logon first) and
 * what the session loop does with it (the log line, the cursor path or not,
 * the handler). Every switch over request types of the gateway reads this
 * one table; a type added here is admitted, checked and dispatched alike.
 *
 * Handlers:
 *   - a cursor-path row has a statement handler, which gw_process_sql runs
 *     with the cursor the backend gave for the request (gw_csr_get);
 *   - any other row has a session handler, run with the session environment
 *     and the loop's held-cursor slot (a handler that takes a cursor stores
 *     it there, so the loop's catch releases it after a raise);
 *   - a row with neither (PUT_DATA outside a put-data loop, the batch update
 *     of the second kind) is admitted for the put-data loops and the cursor
 *     layer, and raises ERROR_GW_INVALID_PROTOCOL when served as a request.
 * A handler's non-zero result is raised by gw_request_check_result.
 *
 * Internal to src/gateway.
 */
#pragma once

#include <cstdint>

#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_dblink.h"
#include "gateway/session/gw_env.h"

typedef struct gw_csr gw_csr_t;

namespace gw {

// What a type's body may hold at most (gw_limits.h).
enum class body_limit : uint8_t {
    exact, // integers and fixed bytes only: the catalogue's one size
    text,  // GW_BODY_MAX_TEXT
    bulk,  // GW_BODY_MAX_BULK
};

using statement_handler = int32_t (*)(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr,
                                      gw_msgbuf_t* request, gw_msgbuf_t* reply);
using session_handler = void (*)(gw_env_t* env, gw_csr_t** held);

struct request_kind {
    uint32_t type;
    const char* log_line;  // level 3 before the handler runs; nullptr: the handler logs
    bool needs_logon;      // refused right after the header until the session logged on
    bool cursor_path;      // gw_csr_get, then gw_process_sql
    body_limit body;
    statement_handler statement;  // cursor path
    session_handler serve;        // every other row
    // An array field whose elements the receive checks and leaves in the
    // body (gw_msgbuf_t's kept_at), -1 for none: a batch's rows, which its
    // handler reads a window at a time instead of all at once.
    int32_t kept_array = -1;
};

// The row of `type`, nullptr for a type the gateway does not accept.
const request_kind* find_request(uint32_t type);

// The largest body the receive admits for `kind`.
uint32_t max_body_size(const request_kind& kind);

// Raises what a handler's non-zero result says: a gateway code as itself
// (recorded unless the handler recorded it), an OCI status through the
// Oracle error mapping. 0 returns.
void check_handler_result(gw_dblink_t* dblink, int32_t result);

}  // namespace gw
