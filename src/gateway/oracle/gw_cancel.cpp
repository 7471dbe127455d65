/*
 * Cancel of another thread's Oracle call; see gw_oracle/gw_cancel.h.
 *
 * Lock order: the session lock (briefly, inside gw_session_acquire), then
 * the target slot's cancel lock. The target's session end takes its cancel
 * lock before its Oracle side goes and only then waits for references, so
 * a cancel that holds a reference always gets the lock.
 */
#include "gw_oracle/gw_cancel.h"

#include "common/log/client_log.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_session_ref.h"
#include "gw_oracle/gw_handle.h"
#include "platform/mutex.h"

namespace {

// A reference to another slot's session, given back on every path.
class session_ref_ {
public:
    explicit session_ref_(uint32_t thread_number) : env_(gw_session_acquire(thread_number)) {}
    ~session_ref_() {
        if (env_ != nullptr) gw_session_release(env_);
    }
    session_ref_(const session_ref_&) = delete;
    session_ref_& operator=(const session_ref_&) = delete;
    gw_env_t* get() const { return env_; }

private:
    gw_env_t* env_;
};

void log_status_(bool logged, const char* call, sword status) {
    if (logged && (status == OCI_SUCCESS_WITH_INFO || status == OCI_ERROR))
        gw_ora_call_failed(call, status);
}

// Breaks and resets the call of the session thread `thread_number` serves,
// when it has a logged-on one.
void interrupt_(uint32_t thread_number, bool logged) {
    gw_thr_t* slot = gw_thr_slot(thread_number);
    if (slot == nullptr) return;
    const session_ref_ target(thread_number);
    if (target.get() == nullptr) return;
    zr::MutexLock hold(slot->cancel_lock);
    const gw_dblink_t* dblink = target.get()->dblink;
    gw_handle* h = dblink->handle;
    if (h == nullptr || !dblink->logged_on) {
        if (logged) client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "Thread %u is not logged on", thread_number);
        return;
    }
    // The target's error handle is its own thread's: the break reports
    // through one of the canceller's.
    OCIError* own = nullptr;
    if (OCIHandleAlloc(h->env, reinterpret_cast<void**>(&own), OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS) {
        log_status_(logged, "OCIHandleAlloc", OCI_ERROR);
        return;
    }
    log_status_(logged, "OCIBreak", OCIBreak(h->svc, own));
    log_status_(logged, "OCIReset", OCIReset(h->svc, own));
    OCIHandleFree(own, OCI_HTYPE_ERROR);
}

}  // namespace

extern "C" void gw_cancel_thread(int32_t thread_number) {
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "Trying to cancel thread %d", thread_number);
    // A negative number names no slot.
    if (thread_number < 0) return;
    interrupt_(static_cast<uint32_t>(thread_number), true);
}

extern "C" void gw_cancel_current(int32_t) { interrupt_(0, false); }

extern "C" void gw_cancel_for_stop(int32_t thread_number) {
    if (thread_number >= 0) interrupt_(static_cast<uint32_t>(thread_number), false);
}
