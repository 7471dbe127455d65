/*
 * Waits of the socket I/O, all over poll(): a descriptor of any number can be
 * waited on (select() cannot hold descriptors above 1023, and the gateway runs
 * up to 1,024 threads with a connection each), and there is no highest
 * descriptor to pass.
 *
 * Time limits are deadlines on CLOCK_MONOTONIC: a wait interrupted by a signal
 * goes on for the rest of its time only, and a change of the wall clock does
 * not stretch or cut it. poll() takes an int of milliseconds, so longer waits
 * are made in slices.
 */
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "zr_sock_sys.h"

namespace {

// What select reports as readable and writable.
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr short kWritable = POLLOUT | POLLERR;

// One wait without limit on one descriptor; the result of poll.
int32_t wait_once_(int fd, short events) {
    pollfd p{fd, events, 0};
    return zr_sock::sys().poll(&p, 1, -1);
}

}  // namespace

namespace zr_sock {
namespace {

int poll_slice_ms_(int64_t deadline_ms) {
    if (deadline_ms < 0) return -1;
    const int64_t left = deadline_ms - monotonic_ms();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

}  // namespace

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t wait_ms_of_seconds(int32_t seconds) {
    if (seconds == 0) return -1;
    return seconds < 0 ? 0 : static_cast<int64_t>(seconds) * 1000;
}

wait_result wait_for(std::span<pollfd> fds, int64_t timeout_ms) {
    // Rounded up by one millisecond so that a wait never ends early.
    const int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms + (timeout_ms > 0);
    for (;;) {
        const int slice = poll_slice_ms_(deadline);
        const int rc = sys().poll(fds.data(), fds.size(), slice);
        if (rc > 0) return wait_result::ready;
        // poll keeps to its time-out; only a slice cut to INT_MAX leaves more.
        if (rc == 0) {
            if (slice < INT_MAX) return wait_result::expired;
            continue;
        }
        if (errno != EINTR) return wait_result::failed;
        if (interrupt_requested()) return wait_result::stopped;
    }
}

wait_result wait_for(int fd, short events, int64_t timeout_ms) {
    pollfd p{fd, events, 0};
    return wait_for(std::span<pollfd>(&p, 1), timeout_ms);
}

after after_failure(int fd, short events) {
    if (errno == EINTR) return interrupt_requested() ? after::stop : after::again;
    if (errno != EAGAIN) return after::fail;  // EWOULDBLOCK is the same value
    switch (wait_for(fd, events, -1)) {
    case wait_result::ready:
        return after::again;
    case wait_result::stopped:
        return after::stop;
    default:
        return after::fail;
    }
}

}  // namespace zr_sock

using zr_sock::sys;

extern "C" {

int32_t zr_sock_is_socket(int32_t fd) {
    const int saved = errno;
    int type = 0;
    socklen_t len = sizeof type;
    const bool sock = getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
    errno = saved;
    return sock ? 1 : 0;
}

int32_t zr_sock_select(int32_t, zr_fd_set_t* readfds, zr_fd_set_t* writefds, zr_fd_set_t* exceptfds,
                       const zr_sock_timeval_t* timeout) {
    int timeout_ms = -1;
    if (timeout != nullptr) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0 || timeout->tv_usec > 999999) {
            errno = EINVAL;
            return -1;
        }
        const int64_t ms = timeout->tv_sec * 1000 + (timeout->tv_usec + 999) / 1000;
        timeout_ms = static_cast<int>(std::min<int64_t>(ms, INT_MAX));
    }
    // Events of each set as select reports them; a failed connect shows in
    // the exception set too.
    struct set_kind {
        zr_fd_set_t* set;
        short events;
        short ready_when;
    };
    const set_kind kinds[] = {{readfds, POLLIN, kReadable},
                              {writefds, POLLOUT, kWritable},
                              {exceptfds, POLLPRI, POLLPRI | POLLERR}};
    std::vector<pollfd> fds;
    for (const set_kind& kind : kinds) {
        if (kind.set == nullptr) continue;
        if (kind.set->fd_count > ZR_FD_SETSIZE) {
            errno = EINVAL;
            return -1;
        }
        for (uint32_t i = 0; i < kind.set->fd_count; ++i) fds.push_back({kind.set->fd_array[i], kind.events, 0});
    }
    const int rc = sys().poll(fds.data(), fds.size(), timeout_ms);
    if (rc < 0) return -1;
    if (std::any_of(fds.begin(), fds.end(), [](const pollfd& p) { return (p.revents & POLLNVAL) != 0; })) {
        errno = EBADF;
        return -1;
    }
    int32_t ready = 0;
    size_t next = 0;
    for (const set_kind& kind : kinds) {
        if (kind.set == nullptr) continue;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < kind.set->fd_count; ++i, ++next) {
            if ((fds[next].revents & kind.ready_when) != 0) kind.set->fd_array[kept++] = kind.set->fd_array[i];
        }
        kind.set->fd_count = kept;
        ready += static_cast<int32_t>(kept);
    }
    return ready;
}

int32_t zr_sock_wait_readable_timeo(int32_t fd, int32_t timeout_sec) {
    const int64_t timeout_ms = timeout_sec <= 0 ? 0 : static_cast<int64_t>(timeout_sec) * 1000;
    switch (zr_sock::wait_for(fd, POLLIN, timeout_ms)) {
    case zr_sock::wait_result::ready:
        return 1;
    case zr_sock::wait_result::expired:
        return 0;
    default:
        return -1;
    }
}

int32_t zr_sock_wait_readable(int32_t fd) { return wait_once_(fd, POLLIN); }

int32_t zr_sock_wait_writable(int32_t fd) { return wait_once_(fd, POLLOUT); }

}  // extern "C"
