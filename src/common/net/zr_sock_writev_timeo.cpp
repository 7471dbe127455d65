/*
 * zr_sock_writev_timeo: gathered write with a time budget and a cancel
 * descriptor.
 *
 * The records are written one after another with non-blocking sends. When the
 * descriptor is full the operation waits for it to become writable, or for the
 * cancel descriptor to become readable, within what is left of the budget.
 * The budget is a deadline on CLOCK_MONOTONIC taken at the start, so every
 * wait and every send counts against it and no clock rate is involved.
 *
 * Bytes a send accepted are always taken off their record before anything
 * else is decided, so when the time runs out the caller sees exactly what is
 * still to be written. A send that fails for any reason but EINTR and EAGAIN
 * raises ERROR_IO.
 */
#include <unistd.h>

#include <cerrno>

#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "zr_sock_sys.h"

using zr_sock::wait_result;

extern "C" int32_t zr_sock_writev_timeo(int32_t fd, zr_sock_buf_t* bufs, int32_t count, int32_t timeout_ms,
                                        int32_t cancel_fd) {
    if (count <= 0) return count;
    bool sock = true;  // until the descriptor says otherwise
    const int64_t deadline = zr_sock::monotonic_ms() + timeout_ms;
    for (int32_t done = 0; done < count; ++done) {
        zr_sock_buf_t& entry = bufs[done];
        while (entry.len != 0) {
            const ssize_t n = zr_sock::write_nonblocking(fd, sock, entry.buf, entry.len);
            if (n > 0) {
                entry.buf += n;
                entry.len -= static_cast<uint32_t>(n);
                if (entry.len == 0) break;
            }
            const int64_t left_ms = deadline - zr_sock::monotonic_ms();
            if (left_ms < 1) return done;
            if (n >= 0) continue;  // a short write: offer the rest
            if (errno == EINTR) {
                if (zr_sock::interrupt_requested()) zr_sock::raise(__FILE__, __LINE__, __func__, ERROR_IO);
                continue;
            }
            if (errno != EAGAIN) {
                zr_sock::log_error(__FILE__, __LINE__, "zr_sock_writev_timeo error. fd:%d nleft:%d errno:%d", fd,
                                   static_cast<int>(entry.len), errno);
                zr_sock::raise(__FILE__, __LINE__, __func__, ERROR_IO);
            }
            pollfd fds[2] = {{fd, POLLOUT, 0}, {cancel_fd, POLLIN, 0}};
            const size_t nfds = cancel_fd >= 0 ? 2 : 1;
            switch (zr_sock::wait_for(std::span<pollfd>(fds, nfds), left_ms)) {
            case wait_result::ready:
                break;
            case wait_result::expired:
                return done;
            case wait_result::stopped:
                zr_sock::raise(__FILE__, __LINE__, __func__, ERROR_IO);
            case wait_result::failed:
                zr_sock::log_error(__FILE__, __LINE__, "zr_sock_writev_timeo error. fd:%d nleft:%d errno:%d", fd,
                                   static_cast<int>(entry.len), errno);
                zr_sock::raise(__FILE__, __LINE__, __func__, ERROR_IO);
            }
            if (nfds == 2 && fds[1].revents != 0) {
                char byte;
                (void)zr_sock::sys().read(cancel_fd, &byte, 1);  // take the one byte that asked
                return -1;
            }
        }
    }
    return count;
}
