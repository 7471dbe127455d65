// The process-wide budget of body bytes being read; see gw_body_budget.h.
#include "gw_body_budget.h"

#include <chrono>

#include "common/net/zr_sock.h"
#include "gateway/session/gw_limits.h"

namespace gw {

bool BodyBudget::try_take_(uint64_t bytes) {
    uint64_t used = in_use_.load();
    do {
        if (bytes > capacity_ - used) return false;
    } while (!in_use_.compare_exchange_weak(used, used + bytes));
    return true;
}

bool BodyBudget::take(uint64_t bytes, int64_t deadline_ms) {
    if (bytes > capacity_) return false;
    if (try_take_(bytes)) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    waiters_.fetch_add(1);
    bool taken = try_take_(bytes);
    while (!taken) {
        const int64_t left_ms = deadline_ms < 0 ? 0 : deadline_ms - zr_sock_clock_ms();
        if (left_ms <= 0) break;
        freed_.wait_for(lock, std::chrono::milliseconds(left_ms));
        taken = try_take_(bytes);
    }
    waiters_.fetch_sub(1);
    return taken;
}

void BodyBudget::give(uint64_t bytes) {
    if (bytes == 0) return;
    in_use_.fetch_sub(bytes);
    if (waiters_.load() == 0) return;
    // Under the lock, so a waiter between its last try and its wait cannot
    // miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    freed_.notify_all();
}

BodyBudget& body_budget() {
    static BodyBudget budget(GW_BODY_BUDGET);
    return budget;
}

}  // namespace gw
