/*
 * The session loop.
 *
 * Design. One try block covers the receive, the dispatch and the send of any
 * number of requests; a raise anywhere lands in its handler, which releases
 * the request's cursor, answers with an ERROR reply built from the session's
 * error stack and then either ends the session or clears the stack and opens
 * a fresh try block for the next request. Handlers report failures in two
 * ways, and both end in a raise: they raise themselves (a refusal of the
 * gateway), or they return a non-zero result, which is raised here: an OCI
 * status through the Oracle error mapping (gw_make_zr_err_stack), a gateway
 * code as itself.
 *
 * Invariants.
 *   - Between requests both message buffers are empty and, after an answered
 *     error, the error stack too: nothing of one request reaches the next.
 *   - The held cursor (the one the request in progress got from the backend)
 *     is released after every request, on success and on error alike, so no
 *     cursor or cursor id outlives its request unreleased.
 *   - A request gets at most one reply: a reply is sent once and then gone
 *     from the send buffer, and the ERROR reply replaces whatever reply the
 *     failed handler had built.
 *   - Statement, transaction and LOB requests are refused until the session
 *     has logged on.
 *
 * The session ends on a closed connection, a socket failure, a failed
 * authentication, an Oracle system, resource or two-task error, and on a
 * protocol violation that left the byte stream out of step.
 */
#include "gateway/gw_session.h"

#include "common/client_log.h"
#include "common/client_try.h"
#include "common/gw_raise.h"
#include "common/zr_err_codes.h"
#include "common/zr_err_info.h"
#include "gateway/gw_backend.h"
#include "gateway/gw_env.h"
#include "gateway/gw_err.h"
#include "gateway/gw_reply.h"
#include "gw_internal.h"

namespace {

constexpr const char* kLoopName = "gw_process_request";


bool is_cursor_request_(uint32_t type) {
    switch (type) {
        case ZRMSG_PREPARE: case ZRMSG_EXECUTE: case ZRMSG_EXECDIR: case ZRMSG_PREPARE_EXECUTE:
        case ZRMSG_FETCH: case ZRMSG_CLOSE_CSR: case ZRMSG_PREPARE_BATCHUPDATE:
        case ZRMSG_PREPARE_BATCHUPDATE2:
            return true;
        default:
            return false;
    }
}

bool is_gtx_request_(uint32_t type) { return type >= ZRMSG_BEGIN_GTX && type <= ZRMSG_2PC_ROLLBACK; }

// Requests that act on the Oracle session and so need a logon first.
bool needs_logon_(uint32_t type) {
    return is_cursor_request_(type) || is_gtx_request_(type) || type == ZRMSG_LONG_READ ||
           type == ZRMSG_COMMIT || type == ZRMSG_LOB_LENGTH || type == ZRMSG_LOB_READ;
}

// A gateway code (a catalogue code below the OCI statuses) rather than an OCI
// status for the Oracle error mapping.
bool is_gateway_code_(int32_t result) {
    return result < GW_OCI_ERROR && (zr_err_is_usr_code(result) || zr_err_info_lookup(result) != nullptr);
}

// Raises what a handler's non-zero result says. A gateway code is raised as
// itself, recorded unless the handler recorded it already.
[[noreturn]] void raise_handler_result_(gw_dblink_t* dblink, int32_t result) {
    zr_err_stack_t* stack = &dblink->err_stack;
    if (is_gateway_code_(result)) {
        if (zr_err_stack_top_code(stack) != result)
            gw_err_push_code(stack, __FILE__, __LINE__, kLoopName, result);
        client_throw(result);
    }
    client_throw(gw_make_zr_err_stack(dblink->handle, stack));
}

void check_result_(gw_dblink_t* dblink, int32_t result) {
    if (result != 0) raise_handler_result_(dblink, result);
}

void release_held_(gw_dblink_t* dblink, gw_csr_t*& held) {
    if (held == nullptr) return;
    gw_csr_release(held, dblink);
    held = nullptr;
}

// Thread number that a SESSKILL or STMTCANCEL names (their first field).
int32_t cancel_target_(const zrmsg_t* msg) {
    return msg->type == ZRMSG_SESSKILL ? reinterpret_cast<const zrmsg_sesskill_t*>(msg)->f0
                                       : reinterpret_cast<const zrmsg_stmtcancel_t*>(msg)->f0;
}

void dispatch_(gw_env_t* env, uint32_t type, gw_csr_t*& held) {
    gw_zrconn_t* conn = env->conn;
    gw_dblink_t* dblink = env->dblink;
    gw_msgbuf_t* request = &conn->recv;
    gw_msgbuf_t* reply = &conn->send;
    zr_err_stack_t* stack = &dblink->err_stack;

    if (needs_logon_(type) && !dblink->logged_on) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "REQUEST %u BEFORE LOGON", type);
        gw_raise_code(kLoopName, ERROR_GW_INVALID_PROTOCOL);
    }
    if (is_cursor_request_(type)) {
        held = gw_csr_get(dblink, request);
        check_result_(dblink, gw_process_sql(conn, dblink, held, request, reply));
        release_held_(dblink, held);
        return;
    }
    if (is_gtx_request_(type)) {
        check_result_(dblink, gw_process_gtx(dblink, request, reply));
        return;
    }
    switch (type) {
        case ZRMSG_LONG_READ:
            gw_log_request("LONG READ REQUESTED");
            held = gw_csr_get(dblink, request);
            check_result_(dblink, gw_long_read(conn, held, dblink->handle));
            release_held_(dblink, held);
            return;
        case ZRMSG_COMMIT:
            gw_log_request("TRANSACTION COMMIT REQUESTED");
            check_result_(dblink, gw_trans_commit(dblink, reply, stack));
            return;
        case ZRMSG_LOB_LENGTH:
            gw_log_request("LOB LENGTH REQUESTED");
            check_result_(dblink, gw_lob_get_length(dblink, request, reply));
            return;
        case ZRMSG_LOB_READ:
            gw_log_request("LOB READ REQUESTED");
            check_result_(dblink, gw_lob_read(dblink, request, reply));
            return;
        case ZRMSG_SESSKILL:
        case ZRMSG_STMTCANCEL:
            gw_log_request(type == ZRMSG_SESSKILL ? "SESSION KILL REQUESTED" : "STMT CANCEL REQUESTED");
            gw_cancel_thread(cancel_target_(request->record));
            return;
        case ZRMSG_ZR_PING:
            gw_log_request("PING REQUESTED");
            gw_msg_ok_reply(reply, nullptr);
            return;
        case ZRMSG_AUTH_REQ_WITH_VER:
            gw_log_request("DBLINK LOGON REQUESTED");
            gw_dblink_login(env);
            return;
        case ZRMSG_REQUEST_SESSKEY:
            gw_log_request("DBLINK REQUEST SESSKEY");
            gw_dblink_sesskey_reply(env);
            return;
        default:
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "UNKNOWN REQUEST: %d", static_cast<int>(type));
            gw_raise_code(kLoopName, ERROR_GW_INVALID_PROTOCOL);
    }
}

// Serves requests until a raise ends the run.
[[noreturn]] void serve_(gw_env_t* env, gw_csr_t*& held) {
    gw_zrconn_t* conn = env->conn;
    for (;;) {
        const uint32_t type = gw_zrconn_recv_type(conn);
        dispatch_(env, type, held);
        gw_zrconn_send_reply(conn);
        gw_zrconn_reset(conn);
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "======= REQUEST PROCESSING COMPLETED =======");
    }
}

void log_caught_(int32_t code) {
    if (const zr_err_info_t* info = zr_err_info_lookup(code)) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "%s occurred", info->name);
    } else {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "ERROR %d occurred", code);
    }
}

bool ends_session_(int32_t code, const gw_zrconn_t* conn) {
    switch (code) {
        case ERROR_GW_CONN_CLOSED:
        case ERROR_GW_ORA_SYSTEM_ERROR:
        case ERROR_GW_ORA_RESOURCE_ERROR:
        case ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR:
            return true;
        case ERROR_IO:
        case ERROR_GW_AUTHENTFICATION_FAILED:
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "FATAL ERROR [%d]", code);
            return true;
        default:
            if (!conn->out_of_step) return false;
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "SESSION OUT OF STEP, CLOSED [%d]", code);
            return true;
    }
}

}  // namespace

extern "C" int32_t gw_process_error(zr_err_stack_t* stack, int32_t code, gw_zrconn_t* conn) {
    if (code != ERROR_IO && code != ERROR_GW_CONN_CLOSED) {
        client_try(
            [&] {
                if (zr_err_stack_count(stack) == 0)
                    gw_err_push_code(stack, __FILE__, __LINE__, "gw_process_error", code);
                // The ERROR reply replaces any reply the failed request built.
                gw_msgbuf_reset(&conn->send);
                gw_msg_error_reply(&conn->send, stack);
                gw_zrconn_send_reply(conn);
            },
            [&](int32_t raised) { code = raised; });
    }
    gw_zrconn_reset(conn);
    return code;
}

extern "C" void gw_process_request(gw_thr_t* slot) {
    gw_env_t* env = slot->env;
    gw_dblink_t* dblink = env->dblink;
    gw_csr_t* held = nullptr;
    for (;;) {
        int32_t code = 0;
        client_try([&] { serve_(env, held); }, [&](int32_t raised) { code = raised; });
        log_caught_(code);
        release_held_(dblink, held);
        code = gw_process_error(&dblink->err_stack, code, env->conn);
        if (ends_session_(code, env->conn)) {
            gw_close(slot);
            return;
        }
        zr_err_stack_clear(&dblink->err_stack);
    }
}
