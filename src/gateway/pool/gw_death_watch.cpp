/*
 * The death-path watchdog.
 *
 * A pool thread's death path runs ordinary code (free, the backend's
 * disconnect, the log) after a fault that may have hit inside malloc or
 * under a lock the path takes again; it can then hang for ever, its slot
 * never DEAD and never re-created. Each death path is watched from its first
 * step: one that has not ended within the limit ends the process with a
 * fatal line. The line is written as last words (platform/last_words.h): the
 * hung path may hold the heap's or stdio's locks.
 *
 * The watchdog thread sleeps on a condition variable while no death path is
 * under way and otherwise until the earliest deadline. Deadlines are
 * steady-clock times by slot id, guarded by mutex_; a death path takes the
 * mutex only to set and clear its own deadline.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "common/err/gw_raise.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/pool/gw_signal.h"
#include "gw_pool_internal.h"
#include "platform/last_words.h"
#include "platform/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kDefaultLimitMs = 5000;
constexpr size_t kWatchdogStackSize = 64 * 1024;

std::atomic<uint32_t> limit_ms_{kDefaultLimitMs};
std::mutex mutex_;
std::condition_variable begun_;
Clock::time_point deadlines_[GW_POOL_MAX_THREADS + 1];  // guarded by mutex_; epoch: none
uint32_t watched_ = 0;                                   // guarded by mutex_

[[noreturn]] void end_process_(uint32_t id) {
    zr_line_t line{};
    zr_line_add(&line, "THREAD ");
    zr_line_add_int(&line, id);
    zr_line_add(&line, " DEATH PATH DID NOT END WITHIN ");
    zr_line_add_int(&line, limit_ms_.load());
    zr_line_add(&line, " MS: PROCESS ENDED");
    zr_last_words(&line);
    _exit(1);
}

void* watch_(void*) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (watched_ == 0) {
            begun_.wait(lock);
            continue;
        }
        uint32_t first = 0;
        for (uint32_t id = 1; id <= GW_POOL_MAX_THREADS; ++id) {
            if (deadlines_[id] != Clock::time_point{} && (first == 0 || deadlines_[id] < deadlines_[first]))
                first = id;
        }
        if (Clock::now() >= deadlines_[first]) end_process_(first);
        begun_.wait_until(lock, deadlines_[first]);
    }
}

}  // namespace

extern "C" void gw_death_watch_set_limit_ms(uint32_t ms) { limit_ms_.store(ms); }

void gw_death_watch_start() {
    static std::once_flag once;
    std::call_once(once, [] {
        const int rc = zr_thread_create(kWatchdogStackSize, watch_, nullptr);
        if (rc != 0) gw_fatal(__FILE__, __LINE__, "CANNOT CREATE WATCHDOG THREAD: %s", std::strerror(rc));
    });
}

void gw_death_watch_begin(uint32_t id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (deadlines_[id] == Clock::time_point{}) ++watched_;
        deadlines_[id] = Clock::now() + std::chrono::milliseconds(limit_ms_.load());
    }
    begun_.notify_one();
}

void gw_death_watch_end(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (deadlines_[id] == Clock::time_point{}) return;
    deadlines_[id] = Clock::time_point{};
    --watched_;
}
