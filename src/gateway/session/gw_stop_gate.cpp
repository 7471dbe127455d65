// The stop gate; see gateway/session/gw_stop_gate.h for why the two
// atomics are read and written in opposite orders.
#include "gateway/session/gw_stop_gate.h"

#include <atomic>

namespace {

std::atomic<bool> closed_{false};
std::atomic<uint32_t> inside_{0};

}  // namespace

extern "C" void gw_stop_gate_close(void) { closed_.store(true); }

extern "C" bool gw_stop_gate_closed(void) { return closed_.load(); }

extern "C" bool gw_stop_gate_enter(void) {
    inside_.fetch_add(1);
    if (!closed_.load()) return true;
    inside_.fetch_sub(1);
    return false;
}

extern "C" void gw_stop_gate_leave(void) { inside_.fetch_sub(1); }

extern "C" uint32_t gw_stop_gate_inside(void) { return inside_.load(); }
