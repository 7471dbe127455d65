/*
 * The stop: the stop flag, the count of live pool threads, and the stop
 * sequence the service's STOP control runs.
 *
 * The sequence shuts both listening sockets down, which wakes every thread
 * blocked in accept; idle threads leave their loops when they see the stop
 * flag. Every session's database call still running is cancelled: the
 * process's end closes the database connections, but a server busy with a
 * statement notices that only when the statement ends, and until then its
 * row locks would outlive the gateway. Sessions themselves are not ended
 * here. It waits a bounded time for the pool threads to end and frees
 * nothing a running thread could use; the threads still running then serve
 * live sessions, which the process's end cuts, and their number is logged.
 */
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "common/log/client_log.h"
#include "common/net/zr_network.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_backend.h"
#include "gw_pool_internal.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kStopWaitMs = 1000;
constexpr uint32_t kStopPollMs = 10;

std::atomic<bool> stop_{false};
std::atomic<uint32_t> live_threads_{0};

}  // namespace

void gw_thread_started() { live_threads_.fetch_add(1); }
void gw_thread_ended() { live_threads_.fetch_sub(1); }

extern "C" void gw_request_stop(void) { stop_.store(true); }
extern "C" bool gw_stop_requested(void) { return stop_.load(); }

extern "C" void gw_server_finalize(void) {
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "FINALIZE REQUESTED");
    for (int which : {GW_LISTEN_MAIN, GW_LISTEN_SPECIAL}) {
        const int32_t fd = gw_listen_socket(which);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    if (zr_network_finalize() != 0)
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "WSACleanup FAILED [%d]", errno);
    for (uint32_t id = 1; id <= gw_pool_count(); ++id) gw_cancel_for_stop(static_cast<int32_t>(id));
    for (uint32_t waited = 0; live_threads_.load() != 0 && waited < kStopWaitMs; waited += kStopPollMs)
        zr_sleep_ms(kStopPollMs);
    const uint32_t cut = live_threads_.load();
    if (cut != 0) client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "STOP CUTS %u LIVE SESSIONS", cut);
}
