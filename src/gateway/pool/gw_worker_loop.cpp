/*
 * The accept loop of a worker: take a turn at accepting on the main port
 * under the accept mutex, serve the session to its end, accept again.
 *
 * A worker pauses after a failed accept while it still holds the accept
 * mutex, so the idle workers queued behind it do not each fail in turn. A
 * failed accept does not mark the worker busy.
 */
#include <atomic>

#include "common/log/client_log.h"
#include "gateway/session/gw_env.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_session.h"
#include "gw_pool_internal.h"
#include "platform/service.h"

namespace {

void set_state_(gw_thr_t* slot, uint32_t state) { std::atomic_ref<uint32_t>(slot->state).store(state); }

// The next main-port connection, or -1 when the loop must end (stop).
int accept_next_(uint32_t* backoff_ms) {
    zr::MutexLock lock(gw_accept_mutex());
    for (;;) {
        int error = 0;
        const int fd = gw_accept(gw_listen_socket(GW_LISTEN_MAIN), &error);
        if (fd >= 0) {
            *backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
            return fd;
        }
        if (!gw_accept_failed(error, backoff_ms)) return -1;
    }
}

}  // namespace

extern "C" void gw_wthr_main(gw_thr_t* slot) {
    gw_svc_set_status(ZR_SVC_RUNNING, GW_SVC_NEXT_CHECKPOINT);
    uint32_t backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
    while (!gw_stop_requested()) {
        set_state_(slot, GW_THR_STATE_IDLE);
        gw_pool_mark_idle(slot->id);
        const int fd = accept_next_(&backoff_ms);
        if (fd < 0) break;
        gw_pool_mark_busy(slot->id);
        set_state_(slot, GW_THR_STATE_BUSY);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "New connection accepted at descriptor %d", fd);
        gw_svc_set_status(GW_SVC_KEEP_STATE, GW_SVC_NEXT_CHECKPOINT);
        if (gw_wthr_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME)) gw_process_request(slot);
    }
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "WTHR [%u] STOPPED", slot->id);
}
