/*
 * The gateway's memory budget; see gw_gateway_budget.h.
 *
 * One atomic count: a take is a compare-and-swap that never lets the count
 * pass the budget, so sessions racing for the last bytes cannot together
 * overshoot it; a give is a plain subtraction of what was taken.
 */
#include "gw_gateway_budget.h"

#include <atomic>

#include "common/sys/zr_assert.h"
#include "gateway/config/gw_option.h"

namespace {

std::atomic<uint64_t> held_{0};

uint64_t budget_() { return static_cast<uint64_t>(gw_option.max_gateway_memory); }

}  // namespace

bool gw_gateway_budget_take(uint64_t bytes, uint64_t* taken) {
    const uint64_t budget = budget_();
    uint64_t held = held_.load(std::memory_order_relaxed);
    do {
        if (bytes > budget || held > budget - bytes) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    *taken += bytes;
    return true;
}

bool gw_gateway_budget_fits(uint64_t bytes) {
    const uint64_t budget = budget_(), held = held_.load(std::memory_order_relaxed);
    return bytes <= budget && held <= budget - bytes;
}

void gw_gateway_budget_give(uint64_t* taken) { gw_gateway_budget_give_part(*taken, taken); }

void gw_gateway_budget_give_part(uint64_t bytes, uint64_t* taken) {
    ZR_ASSERT(bytes <= *taken);
    if (bytes == 0) return;
    const uint64_t before = held_.fetch_sub(bytes, std::memory_order_relaxed);
    ZR_ASSERT(before >= bytes);
    *taken -= bytes;
}

uint64_t gw_gateway_budget_held() { return held_.load(std::memory_order_relaxed); }
