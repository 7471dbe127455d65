/*
 * The service status: the record reported to the service manager. The pool's
 * threads advance it as they start their loops and accept connections; the
 * service frame starts it and reports the stop.
 */
#include <mutex>

#include "common/log/client_log.h"
#include "gateway/pool/gw_pool.h"
#include "platform/service.h"

namespace {

std::mutex status_mutex_;
zr_svc_status_t status_{};  // guarded by status_mutex_

}  // namespace

extern "C" void gw_svc_status_reset(void) {
    std::lock_guard<std::mutex> lock(status_mutex_);
    status_ = {ZR_SVC_WIN32_OWN_PROCESS, ZR_SVC_START_PENDING, ZR_SVC_ACCEPT_STOP, 0, 0, 0, 0};
}

extern "C" bool gw_svc_status_report(void) {
    std::lock_guard<std::mutex> lock(status_mutex_);
    return zr_svc_set_status(&status_);
}

extern "C" void gw_svc_set_status(int32_t state, int32_t checkpoint) {
    std::lock_guard<std::mutex> lock(status_mutex_);
    // A thread that starts its loop while the service stops must not make it
    // look running again.
    if (state == ZR_SVC_RUNNING && gw_stop_requested()) state = -1;
    if (checkpoint < 0) {
        ++status_.checkpoint;
    } else {
        status_.checkpoint = static_cast<uint32_t>(checkpoint);
    }
    if (state >= 0) status_.current_state = static_cast<uint32_t>(state);
    if (!zr_svc_set_status(&status_))
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Cannot set service status");
}
