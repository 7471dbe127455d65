/*
 * The accept loop of the special-connection thread (id 1): it alone accepts
 * on LISTENER_PORT + 1, without the accept mutex, and serves each session
 * without a CONNECT greeting. It counts as busy for its whole life.
 *
 * Its connections are served side by side, a request at a time: each keeps
 * its own session environment, set aside (unpublished) while it waits, and
 * the thread takes in what each connection sends as it comes and serves it
 * only once a whole request has arrived (gw_zrconn_take_arrived), so the
 * receive never waits on a peer. A request too large for the read-ahead
 * buffer is no cancel: its connection is closed.
 * A silent or trickling peer therefore holds up no other connection's
 * cancel; it is closed when it has not completed a request within the
 * special idle limit of its accept or its previous request. A refused
 * logon's answer waits out its delay with its connection, which is not read
 * meanwhile (gw_process_one_request holds it), so a password guesser holds
 * up nobody either. At most
 * GW_SPECIAL_CONNECTIONS_MAX wait at once: a new one beyond them closes the
 * one whose limit ends first.
 *
 * Only this thread touches the table; the slot names the environment of
 * the connection being served, and none between requests. A connection
 * leaves the table before it is served or closed and comes back when it
 * goes on, so each is always in one place, the table or the slot: after a
 * fault the death path closes the slot's session and then every connection
 * of the table (gw_cthr_next_waiting), which the fault's jump left behind.
 * They are told nothing, as at the limit: none is owed a reply.
 */
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "common/log/client_log.h"
#include "common/net/zr_sock.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_session.h"
#include "gateway/session/gw_session_ref.h"
#include "gw_pool_internal.h"
#include "platform/service.h"

namespace {

// The poll wait is cut to this, so the loop sees the stop flag.
constexpr int64_t kStopCheckMs = 200;

struct waiting_ {
    gw_env_t* env;
    // zr_sock_clock_ms by which a whole request must have come, or at which
    // the held answer is due
    int64_t deadline_ms;
};

// The table; at file scope, not in the loop's frame, which a fault's jump
// leaves. Trivially destructible: the process's end may come while the
// thread still runs.
struct table_t_ {
    waiting_ conns[GW_SPECIAL_CONNECTIONS_MAX];
    size_t count;
};
table_t_ table_;

void put_(const waiting_& conn) { table_.conns[table_.count++] = conn; }

// Takes connection `at` out of the table; the others keep their order.
waiting_ take_(size_t at) {
    const waiting_ conn = table_.conns[at];
    std::copy(table_.conns + at + 1, table_.conns + table_.count, table_.conns + at);
    --table_.count;
    return conn;
}

bool answer_held_(const waiting_& conn) { return conn.env->conn->answer_due_ms != 0; }

int64_t next_deadline_() { return zr_sock_clock_ms() + gw_time_limits()->special_idle_ms; }

// Sets up the session of a new connection and sets it aside: false when it
// could not be set up (the socket is closed then).
bool set_aside_new_(gw_thr_t* slot, int fd, waiting_* out) {
    if (!gw_worker_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME)) return false;
    *out = {gw_session_unpublish(slot), next_deadline_()};
    return true;
}

// Makes a connection taken out of the table the slot's session to be
// closed: its socket closed already, as it is owed no reply (no drain,
// which would wait on a silent peer).
void publish_to_close_(gw_thr_t* slot, const waiting_& conn) {
    gw_zrconn_drop(conn.env->conn);
    gw_session_publish(slot, conn.env);
}

// Ends the session of a connection taken out of the table.
void close_(gw_thr_t* slot, const waiting_& conn) {
    publish_to_close_(slot, conn);
    gw_close(slot);
}

// Serves a connection set aside: its held answer, now due (`answer`), or the
// request that has arrived whole, then the requests that came with it (those
// it sent together come in together) until one holds its answer: true when
// it goes on (set aside again, with a new deadline: the held answer's, else
// the next request's).
bool serve_(gw_thr_t* slot, waiting_* conn, bool answer) {
    gw_session_publish(slot, conn->env);
    const gw_zrconn_t* held = conn->env->conn;
    bool goes_on = answer ? gw_answer_held(slot) : gw_process_one_request(slot);
    while (goes_on && held->answer_due_ms == 0 && gw_zrconn_request_held(held))
        goes_on = gw_process_one_request(slot);
    if (!goes_on) return false;
    conn->env = gw_session_unpublish(slot);
    conn->deadline_ms = held->answer_due_ms != 0 ? held->answer_due_ms : next_deadline_();
    return true;
}

// Takes every connection the listening socket holds; false when the loop
// must end (stop).
bool accept_all_(gw_thr_t* slot, uint32_t* backoff_ms) {
    for (;;) {
        int error = 0;
        const int fd = gw_accept(gw_listen_socket(GW_LISTEN_SPECIAL), &error);
        if (fd < 0) {
            if (error == EAGAIN || error == EWOULDBLOCK) return !gw_stop_requested();
            return gw_accept_failed(error, backoff_ms);
        }
        *backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Special connection accepted at descriptor %d", fd);
        gw_svc_set_status(GW_SVC_KEEP_STATE, GW_SVC_NEXT_CHECKPOINT);
        if (table_.count >= GW_SPECIAL_CONNECTIONS_MAX) {
            const waiting_* first = std::min_element(
                table_.conns, table_.conns + table_.count,
                [](const waiting_& a, const waiting_& b) { return a.deadline_ms < b.deadline_ms; });
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__,
                             "TOO MANY SPECIAL CONNECTIONS WAITING, THE OLDEST CLOSED");
            close_(slot, take_(static_cast<size_t>(first - table_.conns)));
        }
        waiting_ conn{};
        if (set_aside_new_(slot, fd, &conn)) put_(conn);
    }
}

// Serves what has arrived and closes what passed its limit. polled[i + 1]
// is the table's connection i of the `waiting` at the poll: each is taken
// from the front and put back at the end when it goes on.
void serve_ready_(gw_thr_t* slot, const pollfd* polled, size_t waiting) {
    const int64_t now = zr_sock_clock_ms();
    for (size_t i = 0; i < waiting; ++i) {
        waiting_ conn = take_(0);
        if (answer_held_(conn)) {
            if (now < conn.deadline_ms || serve_(slot, &conn, true)) put_(conn);
            continue;
        }
        const bool polled_in = (polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) != 0;
        const int32_t arrived = polled_in ? gw_zrconn_take_arrived(conn.env->conn) : GW_ARRIVED_PART;
        if (arrived == GW_ARRIVED_REQUEST) {
            if (serve_(slot, &conn, false)) put_(conn);
        } else if (arrived == GW_ARRIVED_TOO_LARGE) {
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "SPECIAL REQUEST TOO LARGE, SESSION CLOSED");
            close_(slot, conn);
        } else if (now >= conn.deadline_ms) {
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "NO REQUEST WITHIN %lld MS",
                             static_cast<long long>(gw_time_limits()->special_idle_ms));
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "TIME LIMIT EXPIRED, SESSION CLOSED");
            close_(slot, conn);
        } else {
            put_(conn);
        }
    }
}

// How long the next poll may wait: until the first deadline, at most
// kStopCheckMs.
int poll_timeout_() {
    int64_t wait = kStopCheckMs;
    const int64_t now = zr_sock_clock_ms();
    for (size_t i = 0; i < table_.count; ++i) {
        const waiting_& conn = table_.conns[i];
        wait = std::min(wait, std::max<int64_t>(conn.deadline_ms - now, 0));
    }
    return static_cast<int>(wait);
}

}  // namespace

extern "C" void gw_cthr_main(gw_thr_t* slot) {
    std::atomic_ref<uint32_t>(slot->state).store(GW_THR_STATE_BUSY);
    gw_svc_set_status(ZR_SVC_RUNNING, GW_SVC_NEXT_CHECKPOINT);
    // Accepts must not wait: the loop waits in poll, on every connection.
    const int32_t listening = gw_listen_socket(GW_LISTEN_SPECIAL);
    const int flags = fcntl(listening, F_GETFL);
    if (flags >= 0) (void)fcntl(listening, F_SETFL, flags | O_NONBLOCK);
    // A death path that faulted itself left what it had not closed: this
    // thread starts with none.
    table_.count = 0;
    // On the stack, which a fault's jump gives back: the listening socket,
    // then the table's connections.
    pollfd polled[GW_SPECIAL_CONNECTIONS_MAX + 1];
    uint32_t backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
    while (!gw_stop_requested()) {
        polled[0] = pollfd{listening, POLLIN, 0};
        // A connection whose answer is held is not read (poll skips a
        // negative descriptor) until the answer has gone.
        const size_t waiting = table_.count;
        for (size_t i = 0; i < waiting; ++i) {
            const waiting_& conn = table_.conns[i];
            polled[i + 1] = pollfd{answer_held_(conn) ? -1 : conn.env->conn->fd, POLLIN | POLLRDHUP, 0};
        }
        const int ready = poll(polled, waiting + 1, poll_timeout_());
        if (ready < 0 && errno != EINTR) {
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "SPECIAL PORT POLL FAILED [%d]", errno);
            break;
        }
        if (ready < 0) continue;
        serve_ready_(slot, polled, waiting);
        if ((polled[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !accept_all_(slot, &backoff_ms)) break;
    }
    while (table_.count != 0) close_(slot, take_(0));
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "CTHR [%u] STOPPED", slot->id);
}

bool gw_cthr_next_waiting(gw_thr_t* slot) {
    if (table_.count == 0) return false;
    publish_to_close_(slot, take_(0));
    return true;
}
