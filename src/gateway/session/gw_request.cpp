/*
 * The table of request types and their handlers; see gw_request.h.
 *
 * The statement handlers adapt the backend's cursor handlers to one shape,
 * each passing the objects its backend call takes. PREPARE_EXECUTE sends its
 * reply as soon as its handler succeeded (the server may act on it before
 * anything else); a failed one sends nothing here, so its only answer is the
 * loop's ERROR reply: one reply per request.
 */
#include "gw_request.h"

#include "common/err/client_try.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "gateway/config/gw_option.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_err.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_reply.h"
#include "gateway/session/gw_session_ref.h"
#include "gw_internal.h"

namespace gw {
namespace {

constexpr const char* kLoopName = "gw_process_request";

// A gateway code (a catalogue code below the OCI statuses) rather than an OCI
// status for the Oracle error mapping.
bool is_gateway_code_(int32_t result) {
    return result < GW_OCI_ERROR && (zr_err_is_usr_code(result) || zr_err_info_lookup(result) != nullptr);
}

// Statement handlers (cursor path).

int32_t prepare_(gw_zrconn_t*, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t*, gw_msgbuf_t* reply) {
    return gw_csr_prepare_describe(csr, dblink->handle, reply, &dblink->err_stack);
}

int32_t execute_(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t* request, gw_msgbuf_t* reply) {
    return gw_csr_execute_prepared(conn, csr, dblink->handle, request, reply, &dblink->err_stack);
}

int32_t execute_direct_(gw_zrconn_t*, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t*, gw_msgbuf_t* reply) {
    return gw_csr_execute_direct(csr, dblink->handle, reply, &dblink->err_stack);
}

int32_t prepare_execute_(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t* request,
                         gw_msgbuf_t* reply) {
    const int32_t result = gw_csr_prepare_execute(conn, csr, dblink->handle, request, reply, &dblink->err_stack);
    if (result == 0) gw_zrconn_send_reply(conn);
    return result;
}

int32_t fetch_(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t*, gw_msgbuf_t* reply) {
    return gw_csr_fetch(conn, csr, dblink->handle, reply, &dblink->err_stack);
}

int32_t close_cursor_(gw_zrconn_t*, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t*, gw_msgbuf_t* reply) {
    return gw_csr_close(csr, dblink, reply, &dblink->err_stack);
}

int32_t batch_update_(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t* request,
                      gw_msgbuf_t* reply) {
    return gw_csr_batch_update(conn, csr, dblink->handle, request, reply, &dblink->err_stack);
}

// Session handlers.

void long_read_(gw_env_t* env, gw_csr_t** held) {
    gw_dblink_t* dblink = env->dblink;
    *held = gw_csr_get(dblink, &env->conn->recv);
    check_handler_result(dblink, gw_long_read(env->conn, *held, dblink->handle));
    gw_csr_release(*held, dblink);
    *held = nullptr;
}

void commit_(gw_env_t* env, gw_csr_t**) {
    check_handler_result(env->dblink, gw_trans_commit(env->dblink, &env->conn->send, &env->dblink->err_stack));
}

void lob_length_(gw_env_t* env, gw_csr_t**) {
    check_handler_result(env->dblink, gw_lob_get_length(env->dblink, &env->conn->recv, &env->conn->send));
}

void lob_read_(gw_env_t* env, gw_csr_t**) {
    check_handler_result(env->dblink, gw_lob_read(env->dblink, &env->conn->recv, &env->conn->send));
}

void global_transaction_(gw_env_t* env, gw_csr_t**) {
    check_handler_result(env->dblink, gw_process_gtx(env->dblink, &env->conn->recv, &env->conn->send));
}

// Whether the peer of `conn` may cancel the session of `target`: it connected
// from the same host, or the setting allows any host. An unknown host is
// nobody's.
bool may_cancel_(const gw_zrconn_t* conn, const gw_env_t* target) {
    if (gw_option.cancel_from_any_host) return true;
    return conn->peer_host != 0 && conn->peer_host == target->conn->peer_host;
}

// SESSKILL and STMTCANCEL: the thread number is the first field of both.
// Neither is answered, not even when the cancel fails: the server sends
// them without waiting for a reply, so one would put the connection out of
// step. A failure is logged and leaves nothing on the error stack. Thread
// numbers are small and easy to guess, so a cancel is carried out only for a
// peer on the target session's host; the reference held across the cancel
// keeps that session, the one checked, in its slot until the cancel is done.
void cancel_(gw_env_t* env, gw_csr_t**) {
    const zrmsg_t* msg = env->conn->recv.record;
    const int32_t thread_number = msg->type == ZRMSG_SESSKILL ? reinterpret_cast<const zrmsg_sesskill_t*>(msg)->f0
                                                              : reinterpret_cast<const zrmsg_stmtcancel_t*>(msg)->f0;
    if (thread_number < 0) return;
    gw_env_t* target = gw_session_acquire(static_cast<uint32_t>(thread_number));
    if (target == nullptr) return;
    const bool allowed = may_cancel_(env->conn, target);
    if (!allowed) {
        client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "CANCEL OF THREAD %d FROM ANOTHER HOST IGNORED",
                         thread_number);
    }
    if (allowed) client_try([&] { gw_cancel_thread(thread_number); },
               [&](int32_t code) {
                   client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "CANCEL OF THREAD %d FAILED [%d]",
                                    thread_number, code);
                   zr_err_stack_clear(&env->dblink->err_stack);
               });
    gw_session_release(target);
}

void ping_(gw_env_t* env, gw_csr_t**) { gw_msg_ok_reply(&env->conn->send, nullptr); }

void logon_(gw_env_t* env, gw_csr_t**) { gw_dblink_login(env); }

void session_key_(gw_env_t* env, gw_csr_t**) { gw_dblink_sesskey_reply(env); }

using enum body_limit;

// PREPARE_BATCHUPDATE's bind values: its fields are the text, four
// integers and the values.
constexpr int32_t kBatchValuesField = 5;

constexpr request_kind kRequests[] = {
    // type, log line, needs logon, cursor path, body, statement handler, session handler[, kept array]
    {ZRMSG_PREPARE, "PREPARE REQUESTED", true, true, text, prepare_, nullptr},
    {ZRMSG_EXECUTE, "EXECUTE REQUESTED", true, true, bulk, execute_, nullptr},
    {ZRMSG_EXECDIR, "EXECUTE DIRECT REQUESTED", true, true, text, execute_direct_, nullptr},
    {ZRMSG_PREPARE_EXECUTE, "PREPARE EXECUTE REQUESTED", true, true, bulk, prepare_execute_, nullptr},
    {ZRMSG_FETCH, "FETCH REQUESTED", true, true, exact, fetch_, nullptr},
    {ZRMSG_CLOSE_CSR, "CURSOR CLOSE REQUESTED", true, true, exact, close_cursor_, nullptr},
    {ZRMSG_PREPARE_BATCHUPDATE, "PREPARE BATCH UPDATE REQUESTED", true, true, bulk, batch_update_, nullptr,
     kBatchValuesField},
    // No cursor is made for this type: gw_csr_get refuses it.
    {ZRMSG_PREPARE_BATCHUPDATE2, nullptr, true, true, text, nullptr, nullptr},
    {ZRMSG_COMMIT, "TRANSACTION COMMIT REQUESTED", true, false, exact, nullptr, commit_},
    {ZRMSG_LOB_LENGTH, "LOB LENGTH REQUESTED", true, false, text, nullptr, lob_length_},
    {ZRMSG_LOB_READ, "LOB READ REQUESTED", true, false, text, nullptr, lob_read_},
    {ZRMSG_LONG_READ, "LONG READ REQUESTED", true, false, text, nullptr, long_read_},
    // Read by the put-data loops of a statement in progress.
    {ZRMSG_PUT_DATA, nullptr, true, false, bulk, nullptr, nullptr},
    {ZRMSG_SESSKILL, "SESSION KILL REQUESTED", false, false, exact, nullptr, cancel_},
    {ZRMSG_STMTCANCEL, "STMT CANCEL REQUESTED", false, false, exact, nullptr, cancel_},
    {ZRMSG_BEGIN_GTX, nullptr, true, false, text, nullptr, global_transaction_},
    {ZRMSG_2PC_PREPARE, nullptr, true, false, text, nullptr, global_transaction_},
    {ZRMSG_2PC_COMMIT, nullptr, true, false, exact, nullptr, global_transaction_},
    {ZRMSG_2PC_ROLLBACK, nullptr, true, false, exact, nullptr, global_transaction_},
    {ZRMSG_ZR_PING, "PING REQUESTED", false, false, exact, nullptr, ping_},
    {ZRMSG_AUTH_REQ_WITH_VER, "DBLINK LOGON REQUESTED", false, false, text, nullptr, logon_},
    {ZRMSG_REQUEST_SESSKEY, "DBLINK REQUEST SESSKEY", false, false, exact, nullptr, session_key_},
};

}  // namespace

const request_kind* find_request(uint32_t type) {
    for (const request_kind& kind : kRequests) {
        if (kind.type == type) return &kind;
    }
    return nullptr;
}

uint32_t max_body_size(const request_kind& kind) {
    switch (kind.body) {
        case exact:
            return static_cast<uint32_t>(zrmsg_get_fixed_body_size(kind.type));
        case text:
            return GW_BODY_MAX_TEXT;
        case bulk:
            return GW_BODY_MAX_BULK;
    }
    return 0;
}

void check_handler_result(gw_dblink_t* dblink, int32_t result) {
    if (result == 0) return;
    zr_err_stack_t* stack = &dblink->err_stack;
    if (is_gateway_code_(result)) {
        if (zr_err_stack_top_code(stack) != result)
            gw_err_push_code(stack, __FILE__, __LINE__, kLoopName, result);
        client_throw(result);
    }
    client_throw(gw_make_zr_err_stack(dblink->handle, stack));
}

}  // namespace gw
