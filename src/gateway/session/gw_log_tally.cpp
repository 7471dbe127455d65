// Counted log lines; see gateway/session/gw_log_tally.h. The fields are
// touched through atomic references only; the thread that moves logged_ms
// on takes the count and writes the line.
#include "gateway/session/gw_log_tally.h"

#include <atomic>

#include "common/log/client_log.h"
#include "common/net/zr_sock.h"
#include "gateway/session/gw_limits.h"

extern "C" void gw_log_tally_flush(gw_log_tally_t* tally) {
    std::atomic_ref<uint64_t> count(tally->count);
    std::atomic_ref<int64_t> logged(tally->logged_ms);
    if (count.load() == 0) return;
    const int64_t now = zr_sock_clock_ms();
    int64_t last = logged.load();
    if (last != 0 && now - last < GW_LOG_TALLY_INTERVAL_MS) return;
    if (!logged.compare_exchange_strong(last, now)) return;  // another thread writes this line
    const uint64_t events = count.exchange(0);
    if (events == 0) return;
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "%s: %llu IN %lld MS", tally->what,
                     static_cast<unsigned long long>(events),
                     static_cast<long long>(last == 0 ? 0 : now - last));
}

extern "C" void gw_log_tally_add(gw_log_tally_t* tally) {
    std::atomic_ref<uint64_t>(tally->count).fetch_add(1);
    gw_log_tally_flush(tally);
}
