/*
 * Gathered writes of the socket I/O: a reply with its row block goes out in
 * one system call per pass (sendmsg on a socket, writev otherwise) over our
 * own buffer records, at most IOV_MAX of them per call.
 *
 * The records are changed in place as bytes go out: a finished record is left
 * with length 0, the first unfinished one has its pointer moved and its length
 * shrunk, so after a partial send the next pass starts exactly where the
 * kernel stopped. Gathered sends run only while bytes remain before the last
 * record; the tail of the last one is then written with zr_sock_writen_ex,
 * whose loop is the cheaper one for a single buffer.
 */
#include <algorithm>
#include <cerrno>
#include <climits>

#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "zr_sock_sys.h"

using zr_sock::after;

namespace {

// Takes `sent` bytes off the records from `first` on; returns the new first
// unfinished record.
int32_t consume_(zr_sock_buf_t* bufs, int32_t count, int32_t first, uint64_t sent) {
    while (first < count && bufs[first].len <= sent) {
        sent -= bufs[first].len;
        bufs[first].len = 0;
        ++first;
    }
    if (first < count && sent > 0) {
        bufs[first].buf += sent;
        bufs[first].len -= static_cast<uint32_t>(sent);
    }
    return first;
}

// Writes every byte of the records or raises; `report(left, result)` logs a
// hard failure of a gathered send.
template <class Report>
void write_all_(int32_t fd, zr_sock_buf_t* bufs, int32_t count, const char* op, Report report) {
    bool sock = true;  // until the descriptor says otherwise
    zr_sock_buf_t& last = bufs[count - 1];
    const uint64_t last_len = last.len;
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += bufs[i].len;

    int32_t first = 0;
    while (total > last_len) {  // bytes remain before the last record
        const ssize_t n = zr_sock::gather_send(fd, sock, bufs + first, count - first);
        if (n < 0) {
            const after next = zr_sock::after_failure(fd, POLLOUT);
            if (next == after::again) continue;
            if (next == after::fail) report(total, n);
            zr_sock::give_up(next, false, __FILE__, __LINE__, op);
        }
        total -= static_cast<uint64_t>(n);
        first = consume_(bufs, count, first, static_cast<uint64_t>(n));
    }
    while (total > 0) {  // all of it in the last record
        const auto chunk = static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
        zr_sock_writen_ex(fd, last.buf, chunk, 0, 0);
        last.buf += chunk;
        last.len -= static_cast<uint32_t>(chunk);
        total -= static_cast<uint64_t>(chunk);
    }
}

}  // namespace

extern "C" {

int32_t zr_sock_send_bufs(int32_t fd, const zr_sock_buf_t* bufs, int32_t count) {
    bool sock = true;
    return static_cast<int32_t>(zr_sock::gather_send(fd, sock, bufs, count));
}

int32_t zr_sock_writev(int32_t fd, zr_sock_buf_t* bufs, int32_t count) {
    if (count <= 0) return -1;
    const uint32_t last_len = bufs[count - 1].len;
    write_all_(fd, bufs, count, __func__, [&](uint64_t left, ssize_t n) {
        zr_sock::log_error(__FILE__, __LINE__, "zr_sock_writev error. fd:%d last_bytes:%d nleft:%d nwritten:%d errno:%d",
                           fd, static_cast<int>(last_len), static_cast<int>(left), static_cast<int>(n), errno);
    });
    return count;
}

void zr_sock_write2(int32_t fd, const void* buf1, int32_t len1, const void* buf2, int32_t len2) {
    len1 = std::max(len1, 0);
    len2 = std::max(len2, 0);
    // The records only read through their pointers.
    zr_sock_buf_t bufs[2] = {{static_cast<uint32_t>(len1), static_cast<char*>(const_cast<void*>(buf1))},
                             {static_cast<uint32_t>(len2), static_cast<char*>(const_cast<void*>(buf2))}};
    write_all_(fd, bufs, 2, __func__, [&](uint64_t left, ssize_t n) {
        zr_sock::log_error(__FILE__, __LINE__,
                           "zr_sock_write2 error. fd:%d nbytes1:%d nbytes2:%d nleft:%d nwritten:%d errno:%d", fd,
                           len1, len2, static_cast<int>(left), static_cast<int>(n), errno);
    });
}

int32_t zr_sock_writev_nonb(int32_t fd, zr_sock_buf_t* bufs, int32_t count, char nothrow) {
    bool sock = true;  // until the descriptor says otherwise
    for (;;) {
        const ssize_t n = zr_sock::gather_send(fd, sock, bufs, count);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return -1;
        return zr_sock::fail(nothrow != 0, __FILE__, __LINE__, __func__);
    }
}

}  // extern "C"
