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
 *
 * The thread makes no database call: a cancel, a PING or a session key is
 * served here, but a connection whose next request is a logon is handed on
 * to a worker with what it has sent (gw_handoff.cpp), which serves the rest
 * of its session; so no connect to a host that never answers, no statement
 * and no refused logon's delay holds up another connection's cancel.
 * A silent or trickling peer holds up nobody either; it is closed when it
 * has not completed a request within the special idle limit of its accept
 * or its previous request, and its close does not wait on it.
 *
 * At most GW_SPECIAL_CONNECTIONS_MAX wait at once. A flood of connects must
 * not cost a waiting canceller its place: the thread accepts at most
 * GW_SPECIAL_ACCEPT_BATCH before it serves what has arrived again, and a
 * connection beyond the table closes the oldest one that has not yet sent
 * a whole request; when every waiting one has, the one idle the longest of
 * a host holding more than GW_SPECIAL_HOST_SHARE of the table, or itself
 * when no host does; these closes, and those of requests too large, are
 * logged as a count (gw_log_tally.h), not a line each.
 *
 * Only this thread touches the table; the slot names the environment of
 * the connection being served, and none between requests. A connection
 * leaves the table before it is served or closed and comes back when it
 * goes on, so each is always in one place, the table or the slot: after a
 * fault the death path closes the slot's session and then every connection
 * of the table (gw_cthr_next_waiting), which the fault's jump left behind.
 * They are told nothing, as at the limit: none is owed a reply.
 */
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "common/log/client_log.h"
#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_log_tally.h"
#include "gateway/session/gw_session.h"
#include "gateway/session/gw_session_ref.h"
#include "gw_pool_internal.h"
#include "platform/service.h"

namespace {

// The poll wait is cut to this, so the loop sees the stop flag.
constexpr int64_t kStopCheckMs = 200;

struct waiting_ {
    gw_env_t* env;
    // zr_sock_clock_ms by which a whole request must have come
    int64_t deadline_ms;
    // it has sent a whole request: closed to make room only as its host's
    // idlest when the host holds more than its share
    bool served;
};

// The table; at file scope, not in the loop's frame, which a fault's jump
// leaves. Trivially destructible: the process's end may come while the
// thread still runs.
struct table_t_ {
    waiting_ conns[GW_SPECIAL_CONNECTIONS_MAX];
    size_t count;
};
table_t_ table_;

gw_log_tally_t closed_for_room_ = {"SPECIAL CONNECTIONS CLOSED FOR ROOM", 0, 0};
gw_log_tally_t refused_handoffs_ = {"SECOND PORT LOGONS REFUSED, NO WORKER QUEUE ROOM", 0, 0};
gw_log_tally_t closed_too_large_ = {"SPECIAL REQUESTS TOO LARGE, SESSIONS CLOSED", 0, 0};

void put_(const waiting_& conn) { table_.conns[table_.count++] = conn; }

// Takes connection `at` out of the table; the others keep their order.
waiting_ take_(size_t at) {
    const waiting_ conn = table_.conns[at];
    std::copy(table_.conns + at + 1, table_.conns + table_.count, table_.conns + at);
    --table_.count;
    return conn;
}

int64_t next_deadline_() { return zr_sock_clock_ms() + gw_time_limits()->special_idle_ms; }

// Sets up the session of a new connection and sets it aside: false when it
// could not be set up (the socket is closed then).
bool set_aside_new_(gw_thr_t* slot, int fd, waiting_* out) {
    if (!gw_worker_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME)) return false;
    *out = {gw_session_unpublish(slot), next_deadline_(), false};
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

// Whether the request that has arrived whole on `conn` is a logon.
bool logon_next_(const gw_zrconn_t* conn) {
    return zrmsg_read_header(conn->ahead + conn->ahead_start).type == ZRMSG_AUTH_REQ_WITH_VER;
}

// Hands the slot's session on to a worker for its logon, and ends it here;
// with no room in the queue the connection is closed.
void hand_on_(gw_thr_t* slot) {
    gw_zrconn_t* conn = slot->env->conn;
    if (!gw_handoff_put(conn)) {
        gw_log_tally_add(&refused_handoffs_);
        gw_zrconn_drop(conn);
    }
    gw_close(slot);
}

// Serves a connection set aside whose request has arrived whole, then the
// requests that came with it (those it sent together come in together),
// until one is a logon, handed on to a worker: true when it goes on here
// (set aside again, with the next request's deadline).
bool serve_(gw_thr_t* slot, waiting_* conn) {
    gw_session_publish(slot, conn->env);
    const gw_zrconn_t* held = conn->env->conn;
    bool goes_on = true;
    do {
        if (logon_next_(held)) {
            hand_on_(slot);
            return false;
        }
        goes_on = gw_process_one_request(slot);
    } while (goes_on && gw_zrconn_request_held(held));
    if (!goes_on) return false;
    conn->env = gw_session_unpublish(slot);
    conn->deadline_ms = next_deadline_();
    conn->served = true;
    return true;
}

uint32_t host_of_(const waiting_& conn) { return conn.env->conn->peer_host; }

// The oldest connection of the table that has not sent a whole request.
const waiting_* oldest_unserved_() {
    const waiting_* oldest = nullptr;
    for (const waiting_* conn = table_.conns; conn != table_.conns + table_.count; ++conn)
        if (!conn->served && (oldest == nullptr || conn->deadline_ms < oldest->deadline_ms)) oldest = conn;
    return oldest;
}

// The connection idle the longest of the host holding the most of the
// table, when that host holds more than its share; else none.
const waiting_* crowding_hosts_idlest_() {
    size_t most = 0;
    uint32_t crowding = 0;
    for (size_t i = 0; i < table_.count; ++i) {
        const uint32_t host = host_of_(table_.conns[i]);
        const size_t held = static_cast<size_t>(std::count_if(
            table_.conns, table_.conns + table_.count, [host](const waiting_& c) { return host_of_(c) == host; }));
        if (held > most) most = held, crowding = host;
    }
    if (most <= GW_SPECIAL_HOST_SHARE) return nullptr;
    const waiting_* idlest = nullptr;
    for (const waiting_* conn = table_.conns; conn != table_.conns + table_.count; ++conn)
        if (host_of_(*conn) == crowding && (idlest == nullptr || conn->deadline_ms < idlest->deadline_ms))
            idlest = conn;
    return idlest;
}

// Makes room in the full table for one more connection: closes the oldest
// that has not sent a whole request, else the idlest of a host holding
// more than its share, so that one host's busy connections do not lock
// the others' cancels out; false when there is neither.
bool make_room_(gw_thr_t* slot) {
    const waiting_* victim = oldest_unserved_();
    if (victim == nullptr) victim = crowding_hosts_idlest_();
    if (victim == nullptr) return false;
    close_(slot, take_(static_cast<size_t>(victim - table_.conns)));
    return true;
}

// Takes up to GW_SPECIAL_ACCEPT_BATCH of the connections the listening
// socket holds; false when the loop must end (stop).
bool accept_batch_(gw_thr_t* slot, uint32_t* backoff_ms) {
    for (int taken = 0; taken < GW_SPECIAL_ACCEPT_BATCH; ++taken) {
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
            gw_log_tally_add(&closed_for_room_);
            if (!make_room_(slot)) {
                (void)zr_network_close(fd);
                continue;
            }
        }
        waiting_ conn{};
        if (set_aside_new_(slot, fd, &conn)) put_(conn);
    }
    return !gw_stop_requested();
}

// Serves what has arrived and closes what passed its limit. polled[i + 1]
// is the table's connection i of the `waiting` at the poll: each is taken
// from the front and put back at the end when it goes on.
void serve_ready_(gw_thr_t* slot, const pollfd* polled, size_t waiting) {
    const int64_t now = zr_sock_clock_ms();
    for (size_t i = 0; i < waiting; ++i) {
        waiting_ conn = take_(0);
        const bool polled_in = (polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) != 0;
        const int32_t arrived = polled_in ? gw_zrconn_take_arrived(conn.env->conn) : GW_ARRIVED_PART;
        if (arrived == GW_ARRIVED_REQUEST && !gw_zrconn_request_held(conn.env->conn)) {
            // The peer closed or reset before its request was whole: nothing
            // to answer, and a line each would let a flood write the log.
            close_(slot, conn);
        } else if (arrived == GW_ARRIVED_REQUEST) {
            if (serve_(slot, &conn)) put_(conn);
        } else if (arrived == GW_ARRIVED_TOO_LARGE) {
            // As fast as a peer can connect: counted, not a line each.
            gw_log_tally_add(&closed_too_large_);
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
    // Non-blocking (gw_listen_socket.cpp): the loop waits in poll, on
    // every connection.
    const int32_t listening = gw_listen_socket(GW_LISTEN_SPECIAL);
    // A death path that faulted itself left what it had not closed: this
    // thread starts with none.
    table_.count = 0;
    // On the stack, which a fault's jump gives back: the listening socket,
    // then the table's connections.
    pollfd polled[GW_SPECIAL_CONNECTIONS_MAX + 1];
    uint32_t backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
    while (!gw_stop_requested()) {
        polled[0] = pollfd{listening, POLLIN, 0};
        const size_t waiting = table_.count;
        for (size_t i = 0; i < waiting; ++i) polled[i + 1] = pollfd{table_.conns[i].env->conn->fd, POLLIN | POLLRDHUP, 0};
        const int ready = poll(polled, waiting + 1, poll_timeout_());
        if (ready < 0 && errno != EINTR) {
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "SPECIAL PORT POLL FAILED [%d]", errno);
            break;
        }
        if (ready < 0) continue;
        serve_ready_(slot, polled, waiting);
        gw_log_tally_flush(&closed_for_room_);
        gw_log_tally_flush(&refused_handoffs_);
        gw_log_tally_flush(&closed_too_large_);
        if ((polled[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !accept_batch_(slot, &backoff_ms)) break;
    }
    while (table_.count != 0) close_(slot, take_(0));
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "CTHR [%u] STOPPED", slot->id);
}

bool gw_cthr_next_waiting(gw_thr_t* slot) {
    if (table_.count == 0) return false;
    publish_to_close_(slot, take_(0));
    return true;
}
