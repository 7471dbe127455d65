/*
 * The table of peer hosts; see gateway/session/gw_peer_hosts.h.
 *
 * One mutex guards the table; nothing but counting happens under it. A
 * lookup walks the table (GW_PEER_HOSTS_MAX entries), which costs less than
 * the accept or the logon it goes with.
 */
#include "gateway/session/gw_peer_hosts.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "gateway/config/gw_option.h"
#include "gateway/session/gw_limits.h"

namespace {

struct host_ {
    uint32_t address;
    uint32_t pending;      // connections waiting for their logon
    uint32_t refusals;     // recent refused logons
    int64_t last_refusal_ms;
    int64_t next_answer_ms;  // when the host's latest refusal is answered
};

bool unused_(const host_& entry) { return entry.pending == 0 && entry.refusals == 0; }

std::atomic<int32_t> pending_limit_{0};
std::mutex lock_;
host_ hosts_[GW_PEER_HOSTS_MAX];
size_t used_ = 0;

// Forgets refusals that are no longer recent.
void age_(host_* entry, int64_t now_ms) {
    if (entry->refusals != 0 && now_ms - entry->last_refusal_ms >= gw_limit_scaled_ms(GW_LOGON_FAILURE_MEMORY_MS))
        entry->refusals = 0;
}

// The entry of `address`, or NULL. Under the lock.
host_* find_(uint32_t address) {
    for (size_t i = 0; i < used_; ++i)
        if (hosts_[i].address == address) return &hosts_[i];
    return nullptr;
}

// The entry of `address`, made when missing; NULL when the table is full
// of hosts with connections pending. Under the lock.
host_* find_or_make_(uint32_t address) {
    if (host_* found = find_(address)) return found;
    host_* entry = nullptr;
    if (used_ < GW_PEER_HOSTS_MAX) {
        entry = &hosts_[used_++];
    } else {
        for (size_t i = 0; i < used_; ++i) {
            host_& candidate = hosts_[i];
            if (candidate.pending != 0) continue;
            if (entry == nullptr || unused_(candidate) || candidate.last_refusal_ms < entry->last_refusal_ms)
                entry = &candidate;
            if (unused_(candidate)) break;
        }
        if (entry == nullptr) return nullptr;
    }
    *entry = host_{address, 0, 0, 0, 0};
    return entry;
}

}  // namespace

extern "C" void gw_peer_hosts_set_pending_limit(int32_t limit) { pending_limit_.store(limit); }

extern "C" bool gw_peer_host_pending_begin(uint32_t host) {
    const int32_t limit = pending_limit_.load();
    std::lock_guard<std::mutex> guard(lock_);
    host_* entry = find_or_make_(host);
    if (entry == nullptr || (limit > 0 && entry->pending >= static_cast<uint32_t>(limit))) return false;
    ++entry->pending;
    return true;
}

extern "C" void gw_peer_host_pending_end(uint32_t host) {
    std::lock_guard<std::mutex> guard(lock_);
    host_* entry = find_(host);
    if (entry != nullptr && entry->pending != 0) --entry->pending;
}

extern "C" int64_t gw_peer_host_logon_refused(uint32_t host, int64_t now_ms) {
    const int64_t base_ms = gw_limit_scaled_ms(gw_option.logon_failure_delay_ms);
    const int64_t max_ms = std::max(base_ms, gw_limit_scaled_ms(GW_LOGON_DELAY_MAX_MS));
    std::lock_guard<std::mutex> guard(lock_);
    host_* entry = find_or_make_(host);
    if (entry == nullptr) return now_ms + max_ms;  // no room to keep count: the longest wait
    age_(entry, now_ms);
    // base << refusals, held below max_ms without overflowing.
    int64_t delay_ms = base_ms;
    for (uint32_t i = 0; i < entry->refusals && delay_ms < max_ms; ++i) delay_ms *= 2;
    delay_ms = std::min(delay_ms, max_ms);
    ++entry->refusals;
    entry->last_refusal_ms = now_ms;
    entry->next_answer_ms = std::max(now_ms, entry->next_answer_ms) + delay_ms;
    return entry->next_answer_ms;
}

extern "C" void gw_peer_host_logon_succeeded(uint32_t host) {
    std::lock_guard<std::mutex> guard(lock_);
    if (host_* entry = find_(host)) {
        entry->refusals = 0;
        entry->next_answer_ms = 0;
    }
}
