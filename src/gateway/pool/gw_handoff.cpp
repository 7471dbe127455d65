/*
 * The hand-off queue: second-port connections whose logon a worker serves.
 *
 * The special thread serves every cancel of the second port, so it makes no
 * database call itself: a logon there (a connect to a host that may never
 * answer, then statements that may run for minutes) would hold up every
 * cancel behind it. A connection whose next request is a logon is handed on
 * with the bytes it has sent so far; a worker takes it as it takes a
 * main-port connection (gw_worker_loop.cpp) and serves its session to the
 * end, as a second-port session (no greeting, the port's idle limit).
 *
 * At most GW_HANDOFF_MAX wait; the queue is a ring under one mutex, and an
 * eventfd tells the waiting worker that it is not empty (its counter is
 * non-zero exactly while the queue holds a connection, both changed under
 * the mutex). A connection still queued when the process ends is cut by
 * the end, as one in the listen backlog is.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "gateway/session/gw_limits.h"
#include "gw_pool_internal.h"

namespace {

struct queue_t_ {
    std::mutex lock;
    gw_handoff_t ring[GW_HANDOFF_MAX];
    size_t first = 0;
    size_t count = 0;
};
queue_t_ queue_;

// Made on first use, for the process's life; -1 when the system gives none
// (the second port then refuses logons).
int event_fd_() {
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

}  // namespace

int gw_handoff_event_fd() { return event_fd_(); }

bool gw_handoff_put(gw_zrconn_t* conn) {
    const int event = event_fd_();
    if (event < 0) return false;
    std::lock_guard<std::mutex> guard(queue_.lock);
    if (queue_.count == GW_HANDOFF_MAX) return false;
    gw_handoff_t& slot = queue_.ring[(queue_.first + queue_.count) % GW_HANDOFF_MAX];
    slot.fd = conn->fd;
    slot.length = conn->ahead_end - conn->ahead_start;
    std::memcpy(slot.bytes, conn->ahead + conn->ahead_start, slot.length);
    ++queue_.count;
    const uint64_t one = 1;
    (void)::write(event, &one, sizeof one);
    conn->fd = -1;  // the worker's now
    return true;
}

bool gw_handoff_take(gw_handoff_t* out) {
    std::lock_guard<std::mutex> guard(queue_.lock);
    if (queue_.count == 0) return false;
    *out = queue_.ring[queue_.first];
    queue_.first = (queue_.first + 1) % GW_HANDOFF_MAX;
    if (--queue_.count == 0) {
        uint64_t taken = 0;
        (void)::read(event_fd_(), &taken, sizeof taken);
    }
    return true;
}
