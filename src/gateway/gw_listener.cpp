/*
 * The listener thread: the listening sockets, the event loop that re-creates
 * dead threads and grows the pool, and the stop sequence.
 *
 * The listening sockets stay open until the process ends: at stop they are
 * only shut down, which fails every pending and later accept at once. Closing
 * them while a thread may still call accept would let the descriptor number
 * be reused under it.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "common/client_log.h"
#include "common/gw_raise.h"
#include "common/zr_network.h"
#include "gateway/gw_option.h"
#include "gateway/gw_pool.h"
#include "gateway/gw_signal.h"
#include "gw_pool_internal.h"
#include "platform/thread.h"

namespace {

constexpr int kBacklog = 1024;
// The wait in gw_server_finalize counts sleeps, not clock time: 1000 / 10 gives at most 100 naps
// before it gives up on threads still running.
constexpr uint32_t kStopWaitMs = 1000;
constexpr uint32_t kStopPollMs = 10;

// Indexed by GW_LISTEN_MAIN and GW_LISTEN_SPECIAL. A slot holds -1 until gw_server_sockets_init
// fills it, and gw_server_finalize skips negative entries, so a stop during startup is harmless
// here.
std::atomic<int32_t> sockets_[2] = {-1, -1};
std::atomic<bool> stop_{false};
std::atomic<bool> listener_mode_{false};
// create_thr_ raises this before it creates the thread, so the stop wait cannot read zero while a
// new thread is still starting.
std::atomic<uint32_t> live_threads_{0};

const char* family_name_(int family) {
    switch (family) {
        case AF_INET: return "AF_INET";
        case AF_INET6: return "AF_INET6";
        default: return "UNKNOWN";
    }
}

const char* socktype_name_(int type) {
    switch (type) {
        case SOCK_STREAM: return "SOCK_STREAM";
        case SOCK_DGRAM: return "SOCK_DGRAM";
        default: return "UNKNOWN";
    }
}

}  // namespace

int32_t gw_listen_socket(int which) { return sockets_[which].load(); }
bool gw_listener_mode() { return listener_mode_.load(); }
void gw_thread_started() { live_threads_.fetch_add(1); }
void gw_thread_ended() { live_threads_.fetch_sub(1); }

// Setting the flag does not wake a thread blocked in accept; the shutdown in gw_server_finalize
// does that.
extern "C" void gw_request_stop(void) { stop_.store(true); }
extern "C" bool gw_stop_requested(void) { return stop_.load(); }

extern "C" int32_t gw_socket_init(int32_t port) {
    if (zr_network_init() != 0) gw_fatal(__FILE__, __LINE__, "WSAStartup failed [%d,%d]", errno, errno);
    char port_text[16];
    if (std::snprintf(port_text, sizeof port_text, "%d", port) < 0)
        gw_fatal(__FILE__, __LINE__, "zr_network_connect (snprintf): ");
    // AI_PASSIVE with a null host name yields the wildcard address, so the socket listens on all
    // IPv4 interfaces.
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(nullptr, port_text, &hints, &result);
    if (rc != 0) gw_fatal(__FILE__, __LINE__, "gw_socket_init (getaddrinfo). Error-%d", rc);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "making a soket...\n");
    // The lookup serves the log line alone and returns null when the protocol database has no
    // entry, hence the fallback text.
    const protoent* proto = getprotobynumber(result->ai_protocol);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "family:%s\tsocktype:%s\tprotocol:%s\n",
                     family_name_(result->ai_family), socktype_name_(result->ai_socktype),
                     proto != nullptr ? proto->p_name : "UNKNOWN");
    const int sock = ::socket(result->ai_family, result->ai_socktype | SOCK_CLOEXEC, result->ai_protocol);
    if (sock < 0) gw_fatal(__FILE__, __LINE__, "socket() failed [%d]", errno);
    // Must be set before bind: it lets a restarted gateway take the port while old connections
    // linger in TIME_WAIT.
    const int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        gw_fatal(__FILE__, __LINE__, "setsockopt() failed [%d]", errno);
    if (bind(sock, result->ai_addr, result->ai_addrlen) != 0)
        gw_fatal(__FILE__, __LINE__, "bind() at port %d failed [%d]", port, errno);
    // Not earlier, because bind reads the address out of this list.
    freeaddrinfo(result);
    if (listen(sock, kBacklog) != 0) gw_fatal(__FILE__, __LINE__, "listen() at port %d failed [%d]", port, errno);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Socket: Listening at port %d", port);
    return sock;
}

extern "C" void gw_server_sockets_init(void) {
    sockets_[GW_LISTEN_MAIN].store(gw_socket_init(gw_option.listener_port));
    // The special port is derived, not configured: with the default 9999, special connections go
    // to 10000.
    sockets_[GW_LISTEN_SPECIAL].store(gw_socket_init(gw_option.listener_port + 1));
}

extern "C" void gw_listener_start(void) {
    gw_signal_init();
    gw_listener_loop();
}

// The order matters. The mode flag comes first because gw_log_open reads it to put the thread id
// in log names; the pool table must exist before gw_thr_main_init takes slot 0; the sockets must
// be open before the workers start to accept on them.
extern "C" void gw_listener_loop(void) {
    listener_mode_.store(true);
    gw_thr_pool_init();
    gw_thr_main_init();
    gw_server_sockets_init();
    gw_thr_create_all();
    for (;;) {
        const uint64_t bits = gw_event_wait(0, GW_EVENT_THREAD_DIED | GW_EVENT_ALL_BUSY);
        // Both bits can arrive from one wait, so they are tested separately. The restart scans the
        // whole table, so several deaths reported by a single event are all handled.
        if ((bits & GW_EVENT_THREAD_DIED) != 0) gw_thr_restart_dead();
        if ((bits & GW_EVENT_ALL_BUSY) != 0) gw_thr_grow();
    }
}

// Expects gw_request_stop to have been called: the accept loops leave on a failed accept only when
// the flag is set, and otherwise log the error and retry.
extern "C" void gw_server_finalize(void) {
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "FINALIZE REQUESTED");
    for (std::atomic<int32_t>& sock : sockets_) {
        const int32_t fd = sock.load();
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    if (zr_network_finalize() != 0)
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "WSACleanup FAILED [%d]", errno);
    for (uint32_t waited = 0; live_threads_.load() != 0 && waited < kStopWaitMs; waited += kStopPollMs)
        zr_sleep_ms(kStopPollMs);
    // Read again, since threads may have ended during the last nap. Those left are only reported,
    // not waited for.
    const uint32_t left = live_threads_.load();
    if (left != 0)
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "%u THREADS STILL SERVING SESSIONS", left);
}
