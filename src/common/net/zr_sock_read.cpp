/*
 * Reads of the socket I/O: whole reads (zr_sock_readn_*), single reads
 * (zr_sock_read_once_*) and line reads (zr_sock_read_line*).
 *
 * Each read asks for all the bytes that remain, so a request header or body
 * usually costs one system call. End of stream is not an error: the reads
 * return the short count and the caller decides what it means. A read that
 * would block waits with poll() until the descriptor is readable; the timed
 * forms wait before every read, with the limit applying to each wait.
 *
 * The three whole reads share one loop (read_all_) and differ only in their
 * failure policy: what to do before a read and after one that failed. The
 * single and line reads share one step (read_when_ready_): one read that
 * succeeded, after the waits, retries and raises every such read needs.
 */
#include <cerrno>
#include <optional>

#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "zr_sock_sys.h"

using zr_sock::after;
using zr_sock::wait_result;

namespace {

// The wait before a read of the timed forms: always when they have a limit,
// without one only after a read that would have blocked, and then no longer
// than the thread's deadline.
wait_result wait_before_read_(int fd, int32_t timeout_sec, bool would_block) {
    if (timeout_sec == 0 && !would_block) return wait_result::ready;
    const int64_t timeout_ms =
        timeout_sec == 0 ? zr_sock::deadline_wait_ms() : zr_sock::wait_ms_of_seconds(timeout_sec);
    return zr_sock::wait_for(fd, POLLIN, timeout_ms);
}

[[noreturn]] void raise_timeout_(const char* op) {
    zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO_SOCKET_TIMEOUT);
}

// Reads until `nbytes` bytes are in or the peer closed; the bytes read. The
// policy has the rest: `before_read(nleft)` runs before each read and
// `after_failure(nleft)` after a read that failed (errno set); each answers
// nullopt to go on or the result that ends the read.
template <class Policy>
int32_t read_all_(int32_t fd, void* buf, int32_t nbytes, Policy& policy) {
    if (nbytes <= 0) return 0;
    bool sock = true;  // until the descriptor says otherwise
    auto* pos = static_cast<char*>(buf);
    int32_t nleft = nbytes;
    while (nleft > 0) {
        if (const std::optional<int32_t> end = policy.before_read(nleft)) return *end;
        const ssize_t n = zr_sock::read_some(fd, sock, pos, static_cast<size_t>(nleft), 0);
        if (n > 0) {
            pos += n;
            nleft -= static_cast<int32_t>(n);
            continue;
        }
        if (n == 0) break;  // the peer closed
        if (const std::optional<int32_t> end = policy.after_failure(nleft)) return *end;
    }
    return nbytes - nleft;
}

// zr_sock_readn_ex: the interrupt rule, a wait after a read that would block,
// and hard failures logged, then -1 or a raise.
struct blocking_policy_ {
    int32_t fd;
    int32_t nbytes;
    bool nothrow;

    std::optional<int32_t> before_read(int32_t) const { return std::nullopt; }
    std::optional<int32_t> after_failure(int32_t nleft) const {
        const after next = zr_sock::after_failure(fd, POLLIN);
        if (next == after::again) return std::nullopt;
        if (next == after::fail) {
            zr_sock::log_error(__FILE__, __LINE__,
                               "zr_sock_readn_ex error. fd:%d nbytes:%d nleft:%d nread:%d errno:%d", fd, nbytes,
                               nleft, -1, errno);
        }
        return zr_sock::give_up(next, nothrow, __FILE__, __LINE__, "zr_sock_readn_ex");
    }
};

// zr_sock_readn_sig: a signal ends the read whatever the interrupt flag says;
// so does one that arrives while it waits for a descriptor that would block.
// Every failure is logged and returns -1.
struct signal_policy_ {
    int32_t fd;
    int32_t nbytes;

    std::optional<int32_t> before_read(int32_t) const { return std::nullopt; }
    std::optional<int32_t> after_failure(int32_t nleft) const {
        if (errno == EAGAIN && zr_sock_wait_readable(fd) > 0) return std::nullopt;
        zr_sock::log_error(__FILE__, __LINE__, "zr_sock_readn_sig error. fd:%d nbytes:%d nleft:%d nread:%d errno:%d",
                           fd, nbytes, nleft, -1, errno);
        return -1;
    }
};

// zr_sock_readn_nonb_ex: a wait before each read when there is a limit (and
// after a read that would block), the interrupt rule, and an expired wait
// that returns or raises the socket time-out. A failed wait is a failed read
// with poll's errno; hard failures return -1 unlogged in the no-throw form.
struct timed_policy_ {
    int32_t fd;
    int32_t nbytes;
    int32_t timeout_sec;
    bool nothrow;
    bool would_block = false;

    std::optional<int32_t> before_read(int32_t nleft) {
        const wait_result w = wait_before_read_(fd, timeout_sec, would_block);
        would_block = false;
        switch (w) {
        case wait_result::ready:
            return std::nullopt;
        case wait_result::expired:
            if (nothrow) return ERROR_IO_SOCKET_TIMEOUT;
            raise_timeout_("zr_sock_readn_nonb_ex");
        case wait_result::stopped:
            return zr_sock::fail(nothrow, __FILE__, __LINE__, "zr_sock_readn_nonb_ex");
        case wait_result::failed:
            break;
        }
        return hard_failure(nleft);
    }
    std::optional<int32_t> after_failure(int32_t nleft) {
        if (errno == EINTR) {
            if (!zr_sock::interrupt_requested()) return std::nullopt;
            return zr_sock::fail(nothrow, __FILE__, __LINE__, "zr_sock_readn_nonb_ex");
        }
        if (errno == EAGAIN) {
            would_block = true;
            return std::nullopt;
        }
        return hard_failure(nleft);
    }
    int32_t hard_failure(int32_t nleft) const {
        if (nothrow) return -1;
        zr_sock::log_error(__FILE__, __LINE__,
                           "zr_sock_readn_nonb_ex error. fd:%d nbytes:%d nleft:%d nread:%d errno:%d", fd, nbytes,
                           nleft, -1, errno);
        zr_sock::raise(__FILE__, __LINE__, "zr_sock_readn_nonb_ex", ERROR_IO);
    }
};

// One read of at most `len` bytes that succeeded (0 at end of stream) for the
// single and line reads. Waits first when `timeout_sec` is set, and after a
// read that would block; EINTR follows the interrupt rule. An expired wait
// raises the socket time-out, a stop raises ERROR_IO, and a hard failure is
// reported with `report(result)` (errno set) and raises ERROR_IO.
template <class Report>
size_t read_when_ready_(int32_t fd, bool& sock, void* buf, size_t len, int flags, int32_t timeout_sec,
                        const char* op, Report report) {
    bool would_block = false;
    for (;;) {
        const wait_result w = wait_before_read_(fd, timeout_sec, would_block);
        if (w == wait_result::expired) raise_timeout_(op);
        if (w == wait_result::stopped) zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
        ssize_t n = -1;
        if (w == wait_result::ready) {
            n = zr_sock::read_some(fd, sock, buf, len, flags);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno == EINTR) {
                if (zr_sock::interrupt_requested()) zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
                continue;
            }
            if (errno == EAGAIN) {
                would_block = true;
                continue;
            }
        }
        report(n);  // a failed read, or a failed wait (poll's errno)
        zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
    }
}

// One receive with ZR_MSG_* `flags`, waiting first when `timeout_sec` is set;
// `timed` picks the timed form's log message.
int32_t read_once_(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, int32_t flags, bool timed,
                   const char* op) {
    const auto report = [&](ssize_t n) {
        zr_sock::log_error(__FILE__, __LINE__,
                           timed ? "zr_sock_read_once_nonb_ex error. fd:%d nread:%d errno:%d"
                                 : "zr_sock_read_once_ex error. fd:%d nread:%d errno:%d",
                           fd, static_cast<int>(n), errno);
    };
    // The flags apply to sockets only; without flags the first read tells.
    bool sock = flags == 0 || zr_sock_is_socket(fd) != 0;
    int sys_flags = 0;
    if (sock && !zr_sock::map_msg_flags(flags, &sys_flags)) {
        report(-1);
        zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
    }
    const size_t len = nbytes > 0 ? static_cast<size_t>(nbytes) : 0;
    return static_cast<int32_t>(read_when_ready_(fd, sock, buf, len, sys_flags, timeout_sec, op, report));
}

// One byte per read up to a newline, waiting before each when `timeout_sec`
// is set; `timed` picks the timed form's log message.
int32_t read_line_(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, bool timed, const char* op) {
    const auto report = [&](ssize_t n) {
        zr_sock::log_error(__FILE__, __LINE__,
                           timed ? "zr_sock_read_line_nonb error. fd:%d rc:%d errno:%d"
                                 : "zr_sock_read_line error. fd:%d rc:%d errno:%d",
                           fd, static_cast<int>(n), errno);
    };
    if (nbytes <= 0) return nbytes == 0 ? 0 : -1;
    bool sock = true;  // until the descriptor says otherwise
    auto* bytes = static_cast<char*>(buf);
    for (int32_t stored = 0; stored < nbytes;) {
        const size_t n = read_when_ready_(fd, sock, bytes + stored, 1, 0, timeout_sec, op, report);
        if (n == 0) return stored;  // end of stream
        if (bytes[stored++] == '\n') return stored;
    }
    return -1;  // nbytes bytes without a newline
}

}  // namespace

extern "C" {

int32_t zr_sock_readn_ex(int32_t fd, void* buf, int32_t nbytes, char nothrow) {
    blocking_policy_ policy{fd, nbytes, nothrow != 0};
    return read_all_(fd, buf, nbytes, policy);
}

int32_t zr_sock_readn_sig(int32_t fd, void* buf, int32_t nbytes) {
    signal_policy_ policy{fd, nbytes};
    return read_all_(fd, buf, nbytes, policy);
}

int32_t zr_sock_readn_nonb_ex(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, char nothrow) {
    timed_policy_ policy{fd, nbytes, timeout_sec, nothrow != 0};
    return read_all_(fd, buf, nbytes, policy);
}

int32_t zr_sock_read_once_ex(int32_t fd, void* buf, int32_t nbytes, int32_t flags) {
    return read_once_(fd, buf, nbytes, 0, flags, false, __func__);
}

int32_t zr_sock_read_once_nonb_ex(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, int32_t flags) {
    return read_once_(fd, buf, nbytes, timeout_sec, flags, true, __func__);
}

int32_t zr_sock_read_line(int32_t fd, void* buf, int32_t nbytes) {
    return read_line_(fd, buf, nbytes, 0, false, __func__);
}

int32_t zr_sock_read_line_nonb(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec) {
    return read_line_(fd, buf, nbytes, timeout_sec, true, __func__);
}

}  // extern "C"
