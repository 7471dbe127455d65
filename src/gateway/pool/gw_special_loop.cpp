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
 * the connection being served, and none between requests.
 */
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "common/log/client_log.h"
#include "common/net/zr_sock.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_limits.h"
#include "gateway/pool/gw_pool.h"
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

bool answer_held_(const waiting_& conn) { return conn.env->conn->answer_due_ms != 0; }

int64_t next_deadline_() { return zr_sock_clock_ms() + gw_time_limits()->special_idle_ms; }

// Sets up the session of a new connection and sets it aside: false when it
// could not be set up (the socket is closed then).
bool set_aside_new_(gw_thr_t* slot, int fd, waiting_* out) {
    if (!gw_worker_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME)) return false;
    *out = {gw_session_unpublish(slot), next_deadline_()};
    return true;
}

// Ends the session of a connection set aside, which is owed no reply: no
// drain, which would wait on a silent peer.
void close_(gw_thr_t* slot, const waiting_& conn) {
    gw_zrconn_drop(conn.env->conn);
    gw_session_publish(slot, conn.env);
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
bool accept_all_(gw_thr_t* slot, std::vector<waiting_>* table, uint32_t* backoff_ms) {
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
        if (table->size() >= GW_SPECIAL_CONNECTIONS_MAX) {
            auto first = std::min_element(table->begin(), table->end(), [](const waiting_& a, const waiting_& b) {
                return a.deadline_ms < b.deadline_ms;
            });
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__,
                             "TOO MANY SPECIAL CONNECTIONS WAITING, THE OLDEST CLOSED");
            close_(slot, *first);
            table->erase(first);
        }
        waiting_ conn{};
        if (set_aside_new_(slot, fd, &conn)) table->push_back(conn);
    }
}

// Serves what has arrived and closes what passed its limit.
void serve_ready_(gw_thr_t* slot, std::vector<waiting_>* table, const std::vector<pollfd>& polled) {
    std::vector<waiting_> kept;
    kept.reserve(table->size());
    const int64_t now = zr_sock_clock_ms();
    for (size_t i = 0; i < table->size(); ++i) {
        waiting_ conn = (*table)[i];
        if (answer_held_(conn)) {
            if (now < conn.deadline_ms || serve_(slot, &conn, true)) kept.push_back(conn);
            continue;
        }
        const bool polled_in = (polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) != 0;
        const int32_t arrived = polled_in ? gw_zrconn_take_arrived(conn.env->conn) : GW_ARRIVED_PART;
        if (arrived == GW_ARRIVED_REQUEST) {
            if (serve_(slot, &conn, false)) kept.push_back(conn);
        } else if (arrived == GW_ARRIVED_TOO_LARGE) {
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "SPECIAL REQUEST TOO LARGE, SESSION CLOSED");
            close_(slot, conn);
        } else if (now >= conn.deadline_ms) {
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "NO REQUEST WITHIN %lld MS",
                             static_cast<long long>(gw_time_limits()->special_idle_ms));
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "TIME LIMIT EXPIRED, SESSION CLOSED");
            close_(slot, conn);
        } else {
            kept.push_back(conn);
        }
    }
    table->swap(kept);
}

// How long the next poll may wait: until the first deadline, at most
// kStopCheckMs.
int poll_timeout_(const std::vector<waiting_>& table) {
    int64_t wait = kStopCheckMs;
    const int64_t now = zr_sock_clock_ms();
    for (const waiting_& conn : table) wait = std::min(wait, std::max<int64_t>(conn.deadline_ms - now, 0));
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
    std::vector<waiting_> table;
    std::vector<pollfd> polled;
    uint32_t backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
    while (!gw_stop_requested()) {
        polled.assign(1, pollfd{listening, POLLIN, 0});
        // A connection whose answer is held is not read (poll skips a
        // negative descriptor) until the answer has gone.
        for (const waiting_& conn : table)
            polled.push_back(pollfd{answer_held_(conn) ? -1 : conn.env->conn->fd, POLLIN | POLLRDHUP, 0});
        const int ready = poll(polled.data(), polled.size(), poll_timeout_(table));
        if (ready < 0 && errno != EINTR) {
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "SPECIAL PORT POLL FAILED [%d]", errno);
            break;
        }
        if (ready < 0) continue;
        serve_ready_(slot, &table, polled);
        if ((polled[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !accept_all_(slot, &table, &backoff_ms)) break;
    }
    for (const waiting_& conn : table) close_(slot, conn);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "CTHR [%u] STOPPED", slot->id);
}
