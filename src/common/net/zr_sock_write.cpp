/*
 * Single-buffer writes of the socket I/O: the whole write the gateway sends
 * its replies with (zr_sock_writen_ex), one send (zr_sock_write_once_ex) and
 * one non-blocking send (zr_sock_writen_nonb_ex).
 *
 * Each send offers all the bytes that remain. A send that would block waits
 * with poll() until the descriptor is writable; the non-blocking send instead
 * reports 0. Sockets are written with MSG_NOSIGNAL.
 */
#include <cerrno>

#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "zr_sock_sys.h"

using zr_sock::after;

extern "C" {

int32_t zr_sock_writen_ex(int32_t fd, const void* buf, int32_t nbytes, int32_t, char nothrow) {
    if (nbytes <= 0) return 0;
    bool sock = true;  // until the descriptor says otherwise
    auto* pos = static_cast<const char*>(buf);
    int32_t nleft = nbytes;
    while (nleft > 0) {
        ssize_t n = zr_sock::write_some(fd, sock, pos, static_cast<size_t>(nleft), 0);
        if (n > 0) {
            pos += n;
            nleft -= static_cast<int32_t>(n);
            continue;
        }
        if (n == 0) errno = EIO;  // nothing taken and no reason given: retrying could spin
        const after next = zr_sock::after_failure(fd, POLLOUT);
        if (next == after::again) continue;
        if (next == after::fail) {
            zr_sock::log_error(__FILE__, __LINE__,
                               sock ? "zr_sock_writen error. fd:%d nbytes:%d nleft:%d nwritten:%d ec:%d"
                                    : "zr_sock_writen error. fd:%d nbytes:%d nleft:%d nwritten:%d errno:%d",
                               fd, nbytes, nleft, static_cast<int>(n), errno);
        }
        return zr_sock::give_up(next, nothrow != 0, __FILE__, __LINE__, __func__);
    }
    return 0;
}

int32_t zr_sock_write_once_ex(int32_t fd, const void* buf, int32_t nbytes, int32_t flags) {
    bool sock = zr_sock_is_socket(fd) != 0;  // the flags apply to sockets only
    const size_t len = nbytes > 0 ? static_cast<size_t>(nbytes) : 0;
    int sys_flags = 0;
    after next = after::fail;
    if (!sock || zr_sock::map_msg_flags(flags, &sys_flags)) {
        for (;;) {
            const ssize_t n = zr_sock::write_some(fd, sock, buf, len, sys_flags);
            if (n != -1) return static_cast<int32_t>(n);
            next = zr_sock::after_failure(fd, POLLOUT);
            if (next != after::again) break;
        }
    }
    if (next == after::fail) {
        zr_sock::log_error(__FILE__, __LINE__, "zr_sock_write_once_ex error: %d", -1);
        zr_sock::log_error(__FILE__, __LINE__, "zr_sock_write_once_ex error: %d", errno);
    }
    return zr_sock::give_up(next, false, __FILE__, __LINE__, __func__);
}

int32_t zr_sock_writen_nonb_ex(int32_t fd, const void* buf, int32_t nbytes, char nothrow) {
    if (nbytes <= 0) return 0;
    bool sock = true;  // until the descriptor says otherwise
    for (;;) {
        const ssize_t n = zr_sock::write_nonblocking(fd, sock, buf, static_cast<size_t>(nbytes));
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        return zr_sock::fail(nothrow != 0, __FILE__, __LINE__, __func__);
    }
}

}  // extern "C"
