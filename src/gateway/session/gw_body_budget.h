/*
 * A budget of body bytes being read, shared by every session of the process:
 * a body's bytes are taken from it before the receive array grows for them
 * and given back when the request is done, so all peers together can make
 * the gateway hold no more than the budget in request bodies.
 *
 * take() never blocks past its deadline: a body that does not fit waits for
 * others to give bytes back and is refused when the deadline passes first
 * (or at once when it is larger than the whole budget). The common case,
 * a body that fits, is one atomic add; the lock is taken only to wait or to
 * wake a waiter.
 *
 * Internal to src/gateway.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace gw {

class BodyBudget {
  public:
    explicit BodyBudget(uint64_t capacity) : capacity_(capacity) {}
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    // Takes `bytes` from the budget, waiting until `deadline_ms` (on
    // zr_sock_clock_ms; -1: no wait) for them: false when refused.
    [[nodiscard]] bool take(uint64_t bytes, int64_t deadline_ms);
    // Gives back bytes taken earlier.
    void give(uint64_t bytes);

    uint64_t in_use() const { return in_use_.load(); }

  private:
    bool try_take_(uint64_t bytes);

    const uint64_t capacity_;
    std::atomic<uint64_t> in_use_{0};
    std::atomic<uint32_t> waiters_{0};
    std::mutex mutex_;
    std::condition_variable freed_;
};

// The process's budget of GW_BODY_BUDGET bytes.
BodyBudget& body_budget();

}  // namespace gw
