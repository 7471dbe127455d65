// References to another slot's session; see gw_session_ref.h.
#include "gateway/session/gw_session_ref.h"

#include <condition_variable>
#include <mutex>

#include "common/sys/zr_assert.h"

namespace {

// The session lock: guards every slot's env pointer against other threads
// and every environment's reference count.
std::mutex lock_;
std::condition_variable released_;

}  // namespace

extern "C" gw_env_t* gw_session_acquire(uint32_t thread_number) {
    gw_thr_t* slot = gw_thr_slot(thread_number);
    if (slot == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    gw_env_t* env = slot->env;
    if (env != nullptr) ++env->refs;
    return env;
}

extern "C" void gw_session_release(gw_env_t* env) {
    std::lock_guard<std::mutex> guard(lock_);
    ZR_ASSERT(env->refs > 0);
    if (--env->refs == 0) released_.notify_all();
}

extern "C" void gw_session_publish(gw_thr_t* slot, gw_env_t* env) {
    std::lock_guard<std::mutex> guard(lock_);
    slot->env = env;
}

extern "C" gw_env_t* gw_session_unpublish(gw_thr_t* slot) {
    std::unique_lock<std::mutex> guard(lock_);
    gw_env_t* env = slot->env;
    slot->env = nullptr;
    if (env != nullptr) released_.wait(guard, [env] { return env->refs == 0; });
    return env;
}
