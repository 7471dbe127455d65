/*
 * Event source over syslog. openlog keeps the identity pointer it is given,
 * so the source name lives in a buffer of this file for the whole process.
 * The registration claims the source with a compare-and-swap and publishes
 * it only after openlog has run, so a report never reaches syslog before its
 * identity is set.
 */
#include "platform/event_log.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>

namespace {

enum SourceState : int { kNone, kClaimed, kRegistered };

std::atomic<int> source_state_{kNone};
char source_name_[64];  // written once by the claiming thread, then read by syslog

int priority_(uint16_t type) {
    switch (type) {
        case ZR_EVENT_ERROR: return LOG_ERR;
        case ZR_EVENT_WARNING: return LOG_WARNING;
        default: return LOG_INFO;
    }
}

bool source_registered_() { return source_state_.load(std::memory_order_acquire) == kRegistered; }

}  // namespace

extern "C" {

bool zr_event_source_register(const char* name) {
    int expected = kNone;
    if (!source_state_.compare_exchange_strong(expected, kClaimed)) return false;
    std::snprintf(source_name_, sizeof source_name_, "%s", name);
    openlog(source_name_, LOG_PID, LOG_DAEMON);
    source_state_.store(kRegistered, std::memory_order_release);
    return true;
}

bool zr_event_report(uint16_t type, uint32_t, const char* text) {
    if (!source_registered_()) return false;
    syslog(priority_(type), "%s", text);
    return true;
}

}  // extern "C"
