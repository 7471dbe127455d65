/*
 * Waits of the socket I/O, all over poll(): a descriptor of any number can be
 * waited on (select() cannot hold descriptors above 1023, and the gateway runs
 * up to 1,024 threads with a connection each), and there is no highest
 * descriptor to pass.
 *
 * Time limits are deadlines on CLOCK_MONOTONIC (the runtime's tick counter):
 * a wait interrupted by a signal goes on for the rest of its time only, and a
 * change of the wall clock does not stretch or cut it. poll() takes an int of
 * milliseconds, so longer waits are made in slices against the one deadline.
 *
 * zr_sock_select counts for each set only the events select reports there;
 * a poll that woke for nothing a set counts (a hang-up in the write or
 * exception set) does not end the wait early: it polls again for the rest
 * of the time.
 */
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "zr_sock_sys.h"

namespace {

// What select reports as readable and writable.
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr short kWritable = POLLOUT | POLLERR;

// Milliseconds of a select time-out, rounded up; saturates.
int64_t timeval_ms_(const zr_sock_timeval_t& tv) {
    constexpr int64_t kMostSeconds = INT64_MAX / 1000 - 1;
    if (tv.tv_sec > kMostSeconds) return INT64_MAX;
    return tv.tv_sec * 1000 + (tv.tv_usec + 999) / 1000;
}

// One wait of at most `timeout_ms` (-1: no limit) for `fd` to be readable:
// 1 ready, 0 expired, -1 failed or stopped.
int32_t wait_readable_ms_(int fd, int64_t timeout_ms) {
    switch (zr_sock::wait_for(fd, POLLIN, timeout_ms)) {
    case zr_sock::wait_result::ready:
        return 1;
    case zr_sock::wait_result::expired:
        return 0;
    default:
        return -1;
    }
}

// One wait without limit on one descriptor; the result of poll.
int32_t wait_once_(int fd, short events) {
    pollfd p{fd, events, 0};
    return zr_sock::sys().poll(&p, 1, -1);
}

}  // namespace

namespace zr_sock {
namespace {

// The calling thread's deadline for the waits of its I/O (zr_sock_set_deadline),
// -1 for none. Per thread, as the interrupt flag is: it bounds the I/O of the
// one session a thread serves, down to the waits inside any operation that
// session's code calls, without a parameter through every caller.
thread_local int64_t thread_deadline_ms_ = -1;

// The milliseconds left before `deadline_ms` (0 once it passed), -1 for no
// deadline.
int64_t ms_until_(int64_t deadline_ms) {
    return deadline_ms < 0 ? -1 : std::max<int64_t>(deadline_ms - monotonic_ms(), 0);
}

// The deadline of a wait of `timeout_ms` milliseconds from now: -1 (none) for
// a negative time-out; saturates instead of overflowing. Rounded up by one
// millisecond so that a wait never ends early.
int64_t deadline_after_(int64_t timeout_ms) {
    if (timeout_ms < 0) return -1;
    const int64_t now = monotonic_ms();
    const int64_t span = timeout_ms + (timeout_ms > 0 ? 1 : 0);
    return timeout_ms >= INT64_MAX - now ? INT64_MAX : now + span;
}

// Milliseconds poll may wait of what is left before `deadline_ms` (-1: no
// limit); a longer rest is waited in slices of INT_MAX.
int poll_slice_ms_(int64_t deadline_ms) {
    if (deadline_ms < 0) return -1;
    const int64_t left = deadline_ms - monotonic_ms();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

// One poll bounded by `deadline_ms` (-1: none), made in slices poll can take:
// poll's result, 0 only once the deadline has passed.
int poll_until_(std::span<pollfd> fds, int64_t deadline_ms) {
    for (;;) {
        const int slice = poll_slice_ms_(deadline_ms);
        const int rc = sys().poll(fds.data(), fds.size(), slice);
        // poll keeps to its time-out; only a slice cut to INT_MAX leaves more.
        if (rc != 0 || slice < INT_MAX) return rc;
    }
}

}  // namespace

int64_t deadline_wait_ms() { return ms_until_(thread_deadline_ms_); }

int64_t wait_ms_of_seconds(int32_t seconds) {
    if (seconds == 0) return -1;
    return seconds < 0 ? 0 : static_cast<int64_t>(seconds) * 1000;
}

wait_result wait_for(std::span<pollfd> fds, int64_t timeout_ms) {
    const int64_t deadline = deadline_after_(timeout_ms);
    for (;;) {
        const int rc = poll_until_(fds, deadline);
        if (rc > 0) return wait_result::ready;
        if (rc == 0) return wait_result::expired;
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
    switch (wait_for(fd, events, deadline_wait_ms())) {
    case wait_result::ready:
        return after::again;
    case wait_result::stopped:
        return after::stop;
    case wait_result::expired:
        errno = ETIMEDOUT;
        return after::expired;
    default:
        return after::fail;
    }
}

int32_t give_up(after next, bool nothrow, const char* file, int line, const char* op) {
    if (nothrow) return -1;
    raise(file, line, op, next == after::expired ? ERROR_IO_SOCKET_TIMEOUT : ERROR_IO);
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
    int64_t timeout_ms = -1;
    if (timeout != nullptr) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0 || timeout->tv_usec > 999999) {
            errno = EINVAL;
            return -1;
        }
        timeout_ms = timeval_ms_(*timeout);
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
    std::vector<short> counted;  // ready_when of each entry of fds
    for (const set_kind& kind : kinds) {
        if (kind.set == nullptr) continue;
        if (kind.set->fd_count > ZR_FD_SETSIZE) {
            errno = EINVAL;
            return -1;
        }
        for (uint32_t i = 0; i < kind.set->fd_count; ++i) {
            fds.push_back({kind.set->fd_array[i], kind.events, 0});
            counted.push_back(kind.ready_when);
        }
    }
    const auto ready_at = [&](size_t i) { return (fds[i].revents & counted[i]) != 0; };
    const int64_t deadline = zr_sock::deadline_after_(timeout_ms);
    for (;;) {
        const int rc = zr_sock::poll_until_(fds, deadline);
        if (rc < 0) return -1;
        if (rc == 0) break;  // expired: every set comes back empty
        if (std::any_of(fds.begin(), fds.end(), [](const pollfd& p) { return (p.revents & POLLNVAL) != 0; })) {
            errno = EBADF;
            return -1;
        }
        bool any_ready = false;
        for (size_t i = 0; i < fds.size(); ++i) any_ready = any_ready || ready_at(i);
        if (any_ready) break;
        // Only flags no set counts came (a hang-up in the write or exception
        // set). A hang-up is final and would end every further poll at once,
        // so those entries sit out the rest of the wait.
        for (pollfd& p : fds) {
            if (p.revents != 0) p.fd = -1;
        }
    }
    int32_t ready = 0;
    size_t next = 0;
    for (const set_kind& kind : kinds) {
        if (kind.set == nullptr) continue;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < kind.set->fd_count; ++i, ++next) {
            if (ready_at(next)) kind.set->fd_array[kept++] = kind.set->fd_array[i];
        }
        kind.set->fd_count = kept;
        ready += static_cast<int32_t>(kept);
    }
    return ready;
}

int32_t zr_sock_wait_readable_timeo(int32_t fd, int32_t timeout_sec) {
    const int64_t timeout_ms = timeout_sec <= 0 ? 0 : static_cast<int64_t>(timeout_sec) * 1000;
    return wait_readable_ms_(fd, timeout_ms);
}

int32_t zr_sock_wait_readable(int32_t fd) { return wait_once_(fd, POLLIN); }

int64_t zr_sock_clock_ms(void) { return zr_sock::monotonic_ms(); }

void zr_sock_set_deadline(int64_t deadline_ms) { zr_sock::thread_deadline_ms_ = deadline_ms < 0 ? -1 : deadline_ms; }

int64_t zr_sock_get_deadline(void) { return zr_sock::thread_deadline_ms_; }

int32_t zr_sock_wait_readable_until(int32_t fd, int64_t deadline_ms) {
    return wait_readable_ms_(fd, zr_sock::ms_until_(deadline_ms));
}

int32_t zr_sock_wait_writable(int32_t fd) { return wait_once_(fd, POLLOUT); }

}  // extern "C"
