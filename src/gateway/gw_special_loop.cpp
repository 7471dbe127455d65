/*
 * The accept loop of the special-connection thread (id 1): it alone accepts
 * on LISTENER_PORT + 1, without the accept mutex, and serves each session
 * without a CONNECT greeting. It counts as busy for its whole life.
 */
#include <atomic>

#include "common/client_log.h"
#include "gateway/gw_env.h"
#include "gateway/gw_pool.h"
#include "gateway/gw_service.h"
#include "gateway/gw_session.h"
#include "gateway/gw_start.h"
#include "gw_pool_internal.h"
#include "platform/service.h"

extern "C" void gw_cthr_main(gw_thr_t* slot) {
    std::atomic_ref<uint32_t>(slot->state).store(GW_THR_STATE_BUSY);
    gw_svc_set_status(ZR_SVC_RUNNING, GW_SVC_NEXT_CHECKPOINT);
    uint32_t backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
    while (!gw_stop_requested()) {
        int error = 0;
        const int fd = gw_accept(gw_listen_socket(GW_LISTEN_SPECIAL), &error);
        if (fd < 0) {
            if (!gw_accept_failed(error, &backoff_ms)) break;
            continue;
        }
        backoff_ms = GW_ACCEPT_BACKOFF_FIRST_MS;
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Special connection accepted at descriptor %d", fd);
        gw_svc_set_status(GW_SVC_KEEP_STATE, GW_SVC_NEXT_CHECKPOINT);
        if (gw_worker_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME)) gw_process_request(slot);
    }
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "CTHR [%u] STOPPED", slot->id);
}
