/*
 * Reads of the socket I/O: whole reads (zr_sock_readn_*), single reads
 * (zr_sock_read_once_*) and line reads (zr_sock_read_line*).
 *
 * Each read asks for all the bytes that remain, so a request header or body
 * usually costs one system call. End of stream is not an error: the reads
 * return the short count and the caller decides what it means. A read that
 * would block waits with poll() until the descriptor is readable; the timed
 * forms wait before every read, with the limit applying to each wait.
 */
#include <cerrno>

#include "common/zr_err_codes.h"
#include "common/zr_sock.h"
#include "zr_sock_sys.h"

using zr_sock::after;
using zr_sock::wait_result;

namespace {

// The wait before a read of the timed forms: always when they have a limit,
// without one only after a read that would have blocked.
wait_result wait_before_read_(int fd, int32_t timeout_sec, bool would_block) {
    if (timeout_sec == 0 && !would_block) return wait_result::ready;
    return zr_sock::wait_for(fd, POLLIN, zr_sock::wait_ms_of_seconds(timeout_sec));
}

[[noreturn]] void raise_timeout_(const char* op) {
    zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO_SOCKET_TIMEOUT);
}

// One successful receive, waiting first when `timed` and the limit is set.
int32_t read_once_(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, int32_t flags, bool timed,
                   const char* op) {
    auto hard_failure = [&](ssize_t n) -> int32_t {
        zr_sock::log_error(__FILE__, __LINE__,
                           timed ? "zr_sock_read_once_nonb_ex error. fd:%d nread:%d errno:%d"
                                 : "zr_sock_read_once_ex error. fd:%d nread:%d errno:%d",
                           fd, static_cast<int>(n), errno);
        zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
    };
    bool sock = zr_sock_is_socket(fd) != 0;  // the flags apply to sockets only
    int sys_flags = 0;
    if (sock && !zr_sock::map_msg_flags(flags, &sys_flags)) return hard_failure(-1);
    const size_t len = nbytes > 0 ? static_cast<size_t>(nbytes) : 0;
    bool would_block = false;
    for (;;) {
        const wait_result w = wait_before_read_(fd, timed ? timeout_sec : 0, would_block);
        if (w == wait_result::expired) raise_timeout_(op);
        if (w == wait_result::stopped) zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
        if (w == wait_result::failed) return hard_failure(-1);
        const ssize_t n = zr_sock::read_some(fd, sock, buf, len, sys_flags);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) {
            if (zr_sock::interrupt_requested()) zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
            continue;
        }
        if (errno != EAGAIN) return hard_failure(n);
        would_block = true;
    }
}

// One byte per read up to a newline, waiting first when `timed`.
int32_t read_line_(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, bool timed, const char* op) {
    auto hard_failure = [&](ssize_t n) -> int32_t {
        zr_sock::log_error(__FILE__, __LINE__,
                           timed ? "zr_sock_read_line_nonb error. fd:%d rc:%d errno:%d"
                                 : "zr_sock_read_line error. fd:%d rc:%d errno:%d",
                           fd, static_cast<int>(n), errno);
        zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
    };
    if (nbytes <= 0) return nbytes == 0 ? 0 : -1;
    bool sock = true;  // until the descriptor says otherwise
    auto* bytes = static_cast<char*>(buf);
    int32_t stored = 0;
    bool would_block = false;
    while (stored < nbytes) {
        const wait_result w = wait_before_read_(fd, timed ? timeout_sec : 0, would_block);
        if (w == wait_result::expired) raise_timeout_(op);
        if (w == wait_result::stopped) zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
        if (w == wait_result::failed) return hard_failure(-1);
        const ssize_t n = zr_sock::read_some(fd, sock, bytes + stored, 1, 0);
        if (n == 0) return stored;  // end of stream
        if (n > 0) {
            would_block = false;
            if (bytes[stored++] == '\n') return stored;
            continue;
        }
        if (errno == EINTR) {
            if (zr_sock::interrupt_requested()) zr_sock::raise(__FILE__, __LINE__, op, ERROR_IO);
            continue;
        }
        if (errno != EAGAIN) return hard_failure(n);
        would_block = true;
    }
    return -1;  // nbytes bytes without a newline
}

}  // namespace

extern "C" {

int32_t zr_sock_readn_ex(int32_t fd, void* buf, int32_t nbytes, char nothrow) {
    if (nbytes <= 0) return 0;
    bool sock = true;  // until the descriptor says otherwise
    auto* pos = static_cast<char*>(buf);
    int32_t nleft = nbytes;
    while (nleft > 0) {
        const ssize_t n = zr_sock::read_some(fd, sock, pos, static_cast<size_t>(nleft), 0);
        if (n > 0) {
            pos += n;
            nleft -= static_cast<int32_t>(n);
            continue;
        }
        if (n == 0) break;  // the peer closed
        const after next = zr_sock::after_failure(fd, POLLIN);
        if (next == after::again) continue;
        if (next == after::fail) {
            zr_sock::log_error(__FILE__, __LINE__,
                               "zr_sock_readn_ex error. fd:%d nbytes:%d nleft:%d nread:%d errno:%d", fd,
                               nbytes, nleft, static_cast<int>(n), errno);
        }
        return zr_sock::fail(nothrow != 0, __FILE__, __LINE__, __func__);
    }
    return nbytes - nleft;
}

int32_t zr_sock_readn_sig(int32_t fd, void* buf, int32_t nbytes) {
    if (nbytes <= 0) return 0;
    bool sock = true;  // until the descriptor says otherwise
    auto* pos = static_cast<char*>(buf);
    int32_t nleft = nbytes;
    while (nleft > 0) {
        const ssize_t n = zr_sock::read_some(fd, sock, pos, static_cast<size_t>(nleft), 0);
        if (n > 0) {
            pos += n;
            nleft -= static_cast<int32_t>(n);
            continue;
        }
        if (n == 0) break;
        // A signal ends this read whatever the interrupt flag says; so does
        // one that arrives while it waits for a descriptor that would block.
        if (errno == EAGAIN && zr_sock_wait_readable(fd) > 0) continue;
        zr_sock::log_error(__FILE__, __LINE__, "zr_sock_readn_sig error. fd:%d nbytes:%d nleft:%d nread:%d errno:%d",
                           fd, nbytes, nleft, -1, errno);
        return -1;
    }
    return nbytes - nleft;
}

int32_t zr_sock_readn_nonb_ex(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, char nothrow) {
    if (nbytes <= 0) return 0;
    bool sock = true;  // until the descriptor says otherwise
    auto* pos = static_cast<char*>(buf);
    int32_t nleft = nbytes;
    bool would_block = false;
    while (nleft > 0) {
        const wait_result w = wait_before_read_(fd, timeout_sec, would_block);
        if (w == wait_result::expired) {
            if (nothrow != 0) return ERROR_IO_SOCKET_TIMEOUT;
            raise_timeout_(__func__);
        }
        if (w == wait_result::stopped) return zr_sock::fail(nothrow != 0, __FILE__, __LINE__, __func__);
        const ssize_t n =
            w == wait_result::failed ? -1 : zr_sock::read_some(fd, sock, pos, static_cast<size_t>(nleft), 0);
        if (n > 0) {
            pos += n;
            nleft -= static_cast<int32_t>(n);
            would_block = false;
            continue;
        }
        if (n == 0) break;
        if (w == wait_result::ready && errno == EINTR) {
            if (zr_sock::interrupt_requested()) return zr_sock::fail(nothrow != 0, __FILE__, __LINE__, __func__);
            continue;
        }
        if (w == wait_result::ready && errno == EAGAIN) {
            would_block = true;
            continue;
        }
        // A failed read, or a failed wait (poll's errno).
        if (nothrow != 0) return -1;
        zr_sock::log_error(__FILE__, __LINE__,
                           "zr_sock_readn_nonb_ex error. fd:%d nbytes:%d nleft:%d nread:%d errno:%d", fd, nbytes,
                           nleft, static_cast<int>(n), errno);
        zr_sock::raise(__FILE__, __LINE__, __func__, ERROR_IO);
    }
    return nbytes - nleft;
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
