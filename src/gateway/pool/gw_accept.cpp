/*
 * Accepting, as both accept loops do it.
 *
 * A failing accept (descriptors exhausted, say) is logged and retried after a
 * pause that doubles up to a second, so a persistent failure neither spins
 * nor floods the log; the loop serves again as soon as accept succeeds (peers
 * left and gave their descriptors back). The pause is taken in short steps
 * that watch the stop flag, so it never outlasts the stop wait.
 */
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "common/log/client_log.h"
#include "gateway/pool/gw_pool.h"
#include "gw_pool_internal.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kBackoffMaxMs = 1000;
constexpr uint32_t kBackoffStepMs = 10;

}  // namespace

int gw_accept(int32_t sock, int* error) {
    for (;;) {
        const int fd = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        *error = errno;
        // An interrupted call, or a peer that reset its connection before it
        // was taken: nothing failed here, and no log line is owed a peer.
        const bool retry = *error == EINTR || *error == ECONNABORTED;
        if (!retry || gw_stop_requested()) return -1;
    }
}

bool gw_accept_failed(int error, uint32_t* backoff_ms) {
    if (gw_stop_requested()) return false;
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "ACCEPT FAILED [%d]", error);
    for (uint32_t slept = 0; slept < *backoff_ms && !gw_stop_requested(); slept += kBackoffStepMs)
        zr_sleep_ms(kBackoffStepMs);
    *backoff_ms = std::min(*backoff_ms * 2, kBackoffMaxMs);
    return !gw_stop_requested();
}
