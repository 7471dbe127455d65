/*
 * The accept loop of a worker: take a turn at waiting under the accept
 * mutex for the next connection, a new one of the main port or one of the
 * second port that the special thread handed on for its logon
 * (gw_handoff.cpp), serve the session to its end, wait again.
 *
 * The waiting worker polls the listening socket and the hand-off queue
 * together, cut to kStopCheckMs so it sees the stop flag; a handed-on
 * connection goes first, as its peer has waited already. A worker pauses
 * after a failed accept while it still holds the accept mutex, so the idle
 * workers queued behind it do not each fail in turn. A failed accept does
 * not mark the worker busy.
 */
#include <poll.h>

#include <atomic>
#include <cerrno>

#include "common/log/client_log.h"
#include "gateway/session/gw_env.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_session.h"
#include "gw_pool_internal.h"
#include "platform/service.h"

namespace {

constexpr int kStopCheckMs = 200;

void set_state_(gw_thr_t* slot, uint32_t state) { std::atomic_ref<uint32_t>(slot->state).store(state); }

// The next connection: a handed-on one (`*handed` true, its bytes in
// `handoff`) or a main-port one; -1 when the loop must end (stop).
int next_connection_(uint32_t* backoff_ms, gw_handoff_t* handoff, bool* handed) {
    zr::MutexLock lock(gw_accept_mutex());
    const int32_t listening = gw_listen_socket(GW_LISTEN_MAIN);
    while (!gw_stop_requested()) {
        *handed = gw_handoff_take(handoff);
        if (*handed) return handoff->fd;
        pollfd polled[2] = {{listening, POLLIN, 0}, {gw_handoff_event_fd(), POLLIN, 0}};
        gw_env_log_refusals();
        const int ready = poll(polled, 2, kStopCheckMs);
        if (ready < 0 && errno != EINTR && !gw_accept_failed(errno, backoff_ms)) return -1;
        if (ready <= 0 || (polled[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        int error = 0;
        const int fd = gw_accept(listening, &error);
        if (fd >= 0) {
            *backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
            return fd;
        }
        // Another waiter's peer reset its connection first: nothing to take.
        if (error == EAGAIN || error == EWOULDBLOCK) continue;
        if (!gw_accept_failed(error, backoff_ms)) return -1;
    }
    return -1;
}

}  // namespace

extern "C" void gw_wthr_main(gw_thr_t* slot) {
    gw_svc_set_status(ZR_SVC_RUNNING, GW_SVC_NEXT_CHECKPOINT);
    uint32_t backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
    gw_handoff_t handoff;
    while (!gw_stop_requested()) {
        set_state_(slot, GW_THR_STATE_IDLE);
        gw_pool_mark_idle(slot->id);
        bool handed = false;
        const int fd = next_connection_(&backoff_ms, &handoff, &handed);
        if (fd < 0) break;
        gw_pool_mark_busy(slot->id);
        set_state_(slot, GW_THR_STATE_BUSY);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "New connection accepted at descriptor %d", fd);
        gw_svc_set_status(GW_SVC_KEEP_STATE, GW_SVC_NEXT_CHECKPOINT);
        const bool set_up = handed ? gw_special_takeover(slot, fd, handoff.bytes, handoff.length, GW_PROGNAME)
                                   : gw_wthr_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME);
        if (set_up) gw_process_request(slot);
    }
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "WTHR [%u] STOPPED", slot->id);
}
