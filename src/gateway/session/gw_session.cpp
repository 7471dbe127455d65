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
 *   - Every request type is served by its row of the request table
 *     (gw_request.h); statement, transaction and LOB requests are refused
 *     at their header until the session has logged on.
 *   - A peer's protocol errors are logged once per session and counted; the
 *     count is logged when the session ends.
 *
 * A refused logon is answered only when its peer host's throttle says
 * (gateway/session/gw_peer_hosts.h): the thread sleeps until then, and the
 * connection's GW_LOGON_FAILURES_MAX-th ends the session after its reply.
 * Logons are served on workers only (the second port's thread hands them
 * on), so the sleep holds up no other connection.
 *
 * Every request, and the idle hook, passes the stop gate first
 * (gateway/session/gw_stop_gate.h): once the stop began, a request is
 * answered ERROR_SERVER_IN_SHUTDOWN and ends its session, so no database
 * call starts after it.
 *
 * The session ends on a closed connection, a socket failure, a time limit
 * that passed (gw_limits.h), the stop, a failed authentication, an Oracle system,
 * resource or two-task error, a protocol violation that left the byte stream
 * out of step, and an ERROR reply that could not be built or sent (the peer
 * would wait for it for ever).
 */
#include "gateway/session/gw_session.h"

#include <algorithm>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_err.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_peer_hosts.h"
#include "gateway/session/gw_reply.h"
#include "gateway/session/gw_stop_gate.h"
#include "gw_internal.h"
#include "gw_request.h"
#include "platform/thread.h"

namespace {

constexpr const char* kLoopName = "gw_process_request";

void release_held_(gw_dblink_t* dblink, gw_csr_t*& held) {
    if (held == nullptr) return;
    gw_csr_release(held, dblink);
    held = nullptr;
}

// Serves the received request by its row of the request table (the receive
// admitted its type and, where the row asks, the logon).
void dispatch_(gw_env_t* env, gw_csr_t*& held) {
    gw_zrconn_t* conn = env->conn;
    gw_dblink_t* dblink = env->dblink;
    const uint32_t type = conn->recv.record->type;
    const gw::request_kind* kind = gw::find_request(type);
    if (kind != nullptr && kind->cursor_path) {
        held = gw_csr_get(dblink, &conn->recv);
        gw::check_handler_result(dblink, gw_process_sql(conn, dblink, held, &conn->recv, &conn->send));
        release_held_(dblink, held);
        return;
    }
    if (kind == nullptr || kind->serve == nullptr) {
        gw_log_protocol_error(conn, CLIENT_LOG_FATAL, "UNKNOWN REQUEST: %d", static_cast<int>(type));
        gw_raise_code(kLoopName, ERROR_GW_INVALID_PROTOCOL);
    }
    if (kind->log_line != nullptr) gw_log_request(kind->log_line);
    kind->serve(env, &held);
}

// Database work let in by the stop gate, for the life of the object.
class gate_pass_ {
  public:
    gate_pass_() : in_(gw_stop_gate_enter()) {}
    ~gate_pass_() {
        if (in_) gw_stop_gate_leave();
    }
    gate_pass_(const gate_pass_&) = delete;
    gate_pass_& operator=(const gate_pass_&) = delete;
    bool in() const { return in_; }

  private:
    bool in_;
};

// Waits for the next request; once the peer has left its cursors unused
// for as long as the backend asks (counted from the last request that
// executed or fetched, so PINGs do not stretch it), lets the backend act on
// it once, unless the stop began. A wait that fails leaves the failure to
// the read that follows.
void await_request_(gw_env_t* env) {
    gw_zrconn_t* conn = env->conn;
    if (conn->ahead_end > conn->ahead_start) return;   // the next request has begun arriving
    const int64_t idle_ms = gw_session_idle_ms(env->dblink);
    if (idle_ms < 0 || conn->idle_acted) return;
    const int32_t waited = zr_sock_wait_readable_until(conn->fd, conn->cursors_used_ms + idle_ms);
    if (waited != 0) {
        conn->request_readable = waited > 0;
        return;
    }
    conn->idle_acted = 1;
    const gate_pass_ pass;
    if (pass.in()) gw_session_idle(env->dblink);
}

// Whether a request of `type` uses the session's cursors: it executes a
// statement (which may open one) or fetches.
bool uses_cursors_(uint32_t type) {
    return type == ZRMSG_EXECUTE || type == ZRMSG_EXECDIR || type == ZRMSG_PREPARE_EXECUTE ||
           type == ZRMSG_PREPARE_BATCHUPDATE || type == ZRMSG_FETCH;
}

// Restarts the cursors' idle clock as the request that used them ends,
// answered or failed.
class cursor_use_ {
  public:
    explicit cursor_use_(gw_zrconn_t* conn) : conn_(uses_cursors_(conn->recv.record->type) ? conn : nullptr) {}
    ~cursor_use_() {
        if (conn_ == nullptr) return;
        conn_->cursors_used_ms = zr_sock_clock_ms();
        conn_->idle_acted = 0;
    }
    cursor_use_(const cursor_use_&) = delete;
    cursor_use_& operator=(const cursor_use_&) = delete;

  private:
    gw_zrconn_t* conn_;
};

// A logon that succeeded: the connection waits for none any more, and its
// host's refusals are forgotten.
void note_logon_(gw_env_t* env) {
    if (env->conn->recv.record->type != ZRMSG_AUTH_REQ_WITH_VER || !env->dblink->logged_on) return;
    gw_env_logon_settled(env);
    gw_peer_host_logon_succeeded(env->conn->peer_host);
}

// Serves the received request, unless the stop began.
void serve_received_(gw_env_t* env, gw_csr_t*& held) {
    const gate_pass_ pass;
    if (!pass.in()) {
        client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "REQUEST REFUSED, THE GATEWAY IS STOPPING");
        gw_raise_code(kLoopName, ERROR_SERVER_IN_SHUTDOWN);
    }
    const cursor_use_ use(env->conn);
    dispatch_(env, held);
    note_logon_(env);
}

// Serves one request.
void serve_one_(gw_env_t* env, gw_csr_t*& held) {
    gw_zrconn_t* conn = env->conn;
    await_request_(env);
    gw_zrconn_recv(conn);
    serve_received_(env, held);
    gw_zrconn_send_reply(conn);
    gw_zrconn_reset(conn);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "======= REQUEST PROCESSING COMPLETED =======");
}

// Serves requests until a raise ends the run.
[[noreturn]] void serve_(gw_env_t* env, gw_csr_t*& held) {
    for (;;) serve_one_(env, held);
}

void log_caught_(int32_t code, const gw_zrconn_t* conn) {
    // A peer's protocol errors after its first are only counted.
    if (code == ERROR_GW_INVALID_PROTOCOL && conn->protocol_errors > 1) return;
    if (const zr_err_info_t* info = zr_err_info_lookup(code)) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "%s occurred", info->name);
    } else {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "ERROR %d occurred", code);
    }
}

// Whether the caught error refused a logon; such a refusal is counted and
// logged. It is answered when its host's throttle says, and the
// connection's last allowed one ends the session (after its reply): a
// password guesser gets a few slow tries per connection, and more
// connections only queue behind each other.
bool logon_refused_(gw_env_t* env) {
    gw_zrconn_t* conn = env->conn;
    if (conn->recv.record->type != ZRMSG_AUTH_REQ_WITH_VER || env->dblink->logged_on) return false;
    ++conn->logon_failures;
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "LOGON REFUSED [%u of %d]", conn->logon_failures,
                     GW_LOGON_FAILURES_MAX);
    return true;
}

bool ends_session_(int32_t code, const gw_zrconn_t* conn) {
    switch (code) {
        case ERROR_GW_CONN_CLOSED:
        case ERROR_SERVER_IN_SHUTDOWN:
        case ERROR_GW_ORA_SYSTEM_ERROR:
        case ERROR_GW_ORA_RESOURCE_ERROR:
        case ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR:
            return true;
        case ERROR_IO_SOCKET_TIMEOUT:
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "TIME LIMIT EXPIRED, SESSION CLOSED");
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

// Codes after which no ERROR reply is attempted: the connection is gone,
// broken, or held by a peer that stopped keeping to its time limits.
bool unanswerable_(int32_t code) {
    return code == ERROR_IO || code == ERROR_GW_CONN_CLOSED || code == ERROR_IO_SOCKET_TIMEOUT;
}

}  // namespace

extern "C" int32_t gw_process_error(zr_err_stack_t* stack, int32_t code, gw_zrconn_t* conn) {
    if (!unanswerable_(code)) {
        client_try(
            [&] {
                if (zr_err_stack_count(stack) == 0)
                    gw_err_push_code(stack, __FILE__, __LINE__, "gw_process_error", code);
                // The ERROR reply replaces any reply the failed request built.
                gw_msgbuf_reset(&conn->send);
                gw_msg_error_reply(&conn->send, stack);
                gw_zrconn_send_reply(conn);
            },
            [&](int32_t raised) {
                // The peer waits for a reply that will not come: the session
                // cannot go on, whatever the new code says.
                client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "ERROR REPLY FAILED [%d,%d]", code, raised);
                conn->out_of_step = 1;
                code = raised;
            });
    }
    gw_zrconn_reset(conn);
    return code;
}

namespace {

// Sleeps until the refused logon of the connection's host is due, or the
// stop begins: a waiting refusal holds no worker past the stop.
void wait_for_answer_(const gw_zrconn_t* conn) {
    constexpr int64_t kSliceMs = 100;
    const int64_t due = gw_peer_host_logon_refused(conn->peer_host, zr_sock_clock_ms());
    for (int64_t now = zr_sock_clock_ms(); now < due && !gw_stop_gate_closed(); now = zr_sock_clock_ms())
        zr_sleep_ms(static_cast<uint32_t>(std::min(due - now, kSliceMs)));
}

// Answers the caught `code` and ends the session when it must (`last_logon`:
// the connection's last allowed logon was refused): true when the session
// goes on.
bool answer_(gw_thr_t* slot, int32_t code, bool last_logon) {
    gw_env_t* env = slot->env;
    code = gw_process_error(&env->dblink->err_stack, code, env->conn);
    if (last_logon) client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "TOO MANY LOGONS REFUSED, SESSION CLOSED");
    if (last_logon || ends_session_(code, env->conn)) {
        gw_close(slot);
        return false;
    }
    zr_err_stack_clear(&env->dblink->err_stack);
    return true;
}

// Serves the session of `slot` until it ends (`once` false) or one request
// has been served (`once` true): true when the session goes on.
bool run_(gw_thr_t* slot, bool once) {
    gw_env_t* env = slot->env;
    if (env == nullptr) return false;  // the session could not be set up
    gw_dblink_t* dblink = env->dblink;
    gw_csr_t* held = nullptr;
    for (;;) {
        int32_t code = 0;
        bool served = false;
        client_try(
            [&] {
                if (!once) serve_(env, held);
                serve_one_(env, held);
                served = true;
            },
            [&](int32_t raised) { code = raised; });
        if (served) return true;
        log_caught_(code, env->conn);
        release_held_(dblink, held);
        const bool refused = logon_refused_(env);
        if (refused) wait_for_answer_(env->conn);
        const bool last_logon = refused && env->conn->logon_failures >= GW_LOGON_FAILURES_MAX;
        if (!answer_(slot, code, last_logon)) return false;
        if (once) return true;
    }
}

}  // namespace

extern "C" void gw_process_request(gw_thr_t* slot) { (void)run_(slot, false); }

extern "C" bool gw_process_one_request(gw_thr_t* slot) { return run_(slot, true); }
