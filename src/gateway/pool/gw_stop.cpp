/*
 * The stop: the stop flag, the count of live pool threads, and the stop
 * sequence the service's STOP control runs.
 *
 * The stop flag is the stop gate (gateway/session/gw_stop_gate.h): once it
 * is closed no session starts database work. The sequence shuts both
 * listening sockets down, which wakes every thread blocked in accept; idle
 * threads leave their loops when they see the flag. Every session's
 * database call still running is cancelled, again every few milliseconds
 * until no work the gate let in is left: the process's end closes the
 * database connections, but a server busy with a statement notices that
 * only when the statement ends, and until then its row locks would outlive
 * the gateway; a call that started between two rounds is caught by the
 * next, and while work is left the last round comes just before the
 * sequence returns. Once none is left the rounds stop: the gate lets none
 * in again.
 * Sessions themselves are not ended here. It waits a bounded time for the
 * work and the pool threads to end and frees nothing a running thread could
 * use; the threads still running then serve live sessions, which the
 * process's end cuts, and their number is logged. Last the listener thread
 * closes its log, which moves it to the backups as the pool threads' went.
 */
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "common/log/client_log.h"
#include "common/net/zr_network.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_stop_gate.h"
#include "gw_pool_internal.h"
#include "platform/thread.h"

namespace {

// Idle sessions keep their threads: they are waited for this long. Work
// that the gate let in is waited for (and cancelled) up to the longer wait.
constexpr uint32_t kThreadWaitMs = 1000;
constexpr uint32_t kWorkWaitMs = 2000;
constexpr uint32_t kStopPollMs = 10;

std::atomic<uint32_t> live_threads_{0};

void cancel_running_calls_() {
    for (uint32_t id = 1; id <= gw_pool_count(); ++id) gw_cancel_for_stop(static_cast<int32_t>(id));
}

bool settled_(uint32_t waited_ms) {
    return gw_stop_gate_inside() == 0 && (live_threads_.load() == 0 || waited_ms >= kThreadWaitMs);
}

}  // namespace

void gw_thread_started() { live_threads_.fetch_add(1); }
void gw_thread_ended() { live_threads_.fetch_sub(1); }

extern "C" void gw_request_stop(void) { gw_stop_gate_close(); }
extern "C" bool gw_stop_requested(void) { return gw_stop_gate_closed(); }

extern "C" void gw_server_finalize(void) {
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "FINALIZE REQUESTED");
    for (int which : {GW_LISTEN_MAIN, GW_LISTEN_SPECIAL}) {
        const int32_t fd = gw_listen_socket(which);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    if (zr_network_finalize() != 0)
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "WSACleanup FAILED [%d]", errno);
    uint32_t waited = 0;
    for (;;) {
        // With the gate closed and no work inside, none can start again: a
        // further round would only break the calls of sessions that are
        // ending (their rollback, their logoff).
        if (waited == 0 || !gw_stop_gate_closed() || gw_stop_gate_inside() != 0) cancel_running_calls_();
        if (settled_(waited) || waited >= kWorkWaitMs) break;
        zr_sleep_ms(kStopPollMs);
        waited += kStopPollMs;
    }
    const uint32_t working = gw_stop_gate_inside();
    if (working != 0)
        client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "STOP LEAVES %u CANCELLED REQUESTS RUNNING", working);
    const uint32_t cut = live_threads_.load();
    if (cut != 0) client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "STOP CUTS %u LIVE SESSIONS", cut);
    gw_listener_end(kThreadWaitMs);
}
