/*
 * The net/ folder: sockets and the network: addresses, connecting, timed
 * reads and writes, gathered writes, interface addresses and the TLS seam.
 * It uses sys/, err/ and log/.
 *
 * Socket I/O: moving bytes between a descriptor and memory.
 *
 * Every operation takes a descriptor that is either a socket or any other file
 * descriptor (a pipe, a file) and decides which on each call: sockets are read
 * with recv and written with send (MSG_NOSIGNAL), everything else with read
 * and write. Three situations are handled the same way throughout:
 *
 *   - an interrupted call (EINTR) is made again, unless the calling thread's
 *     interrupt flag (zr_tls_interrupt_flag) is 1: the flag is then reset to 0
 *     and the operation stops (raising forms raise ERROR_IO, no-throw forms
 *     and waits return -1). zr_sock_readn_sig, zr_sock_writev_nonb and
 *     zr_sock_writen_nonb_ex never look at the flag;
 *   - a call that would block (EAGAIN on a non-blocking descriptor) waits with
 *     poll() until the descriptor is ready, or returns where the operation
 *     says so;
 *   - a hard failure is logged at level ERR (client_log_error) and raises
 *     ERROR_IO through gw_throw_err; the no-throw forms return -1 instead.
 *
 * The failing call's errno is left in errno. Expired waits raise
 * ERROR_IO_SOCKET_TIMEOUT. Every wait uses poll() with time-outs measured on
 * CLOCK_MONOTONIC, so descriptors of any number may be waited on.
 *
 * Buffers stay owned by the caller; nothing here allocates from an allocator.
 * Every operation runs on the calling thread and shares no state.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of a gathered write: `len` bytes at `buf`. Gathered writes move
 * `buf` forward and shrink `len` as bytes go out; a finished entry has len 0. */
typedef struct zr_sock_buf {
    uint32_t len;
    char* buf;
} zr_sock_buf_t;

/* A wait limit: seconds and microseconds. */
typedef struct zr_sock_timeval {
    int64_t tv_sec;
    int64_t tv_usec;
} zr_sock_timeval_t;

/* A descriptor set of zr_sock_select: a count and a list of descriptors, as
 * the wait hands them to poll(), rather than a select() bitmap, which holds
 * no descriptor above 1023 (FD_SETSIZE) and which a busy gateway passes.
 * Any descriptor number fits; at most ZR_FD_SETSIZE of them per set. */
enum { ZR_FD_SETSIZE = 8192 };
typedef struct zr_fd_set {
    uint32_t fd_count;
    int32_t fd_array[ZR_FD_SETSIZE];
} zr_fd_set_t;

/* Receive and send flags; mapped to the system's values inside. Any other bit
 * makes the call fail with EINVAL. */
enum {
    ZR_MSG_OOB = 0x1,
    ZR_MSG_PEEK = 0x2,
    ZR_MSG_DONTROUTE = 0x4,
    ZR_MSG_WAITALL = 0x8,
};

/* Room zr_sock_get_if_index needs for its "%u" text, the NUL included. */
enum { ZR_SOCK_IF_INDEX_SIZE = 11 };

/* --- Used by the gateway --- */

/* Reads exactly `nbytes` bytes unless the peer closes first. The number of
 * bytes read (fewer when the peer closed, 0 when it closed before the first);
 * 0 when nbytes <= 0; -1 on failure when `nothrow` is non-zero. */
int32_t zr_sock_readn_ex(int32_t fd, void* buf, int32_t nbytes, char nothrow);

/* Writes all `nbytes` bytes. 0 when done (also for nbytes <= 0); -1 on failure
 * when `nothrow` is non-zero. `unused` has no effect (callers pass 0). */
int32_t zr_sock_writen_ex(int32_t fd, const void* buf, int32_t nbytes, int32_t unused, char nothrow);

/* Writes every byte of the `count` entries: gathered sends while bytes remain
 * before the last entry, then the rest of the last entry with
 * zr_sock_writen_ex. Returns count; -1 when count <= 0 (nothing written).
 * Raising form only. */
int32_t zr_sock_writev(int32_t fd, zr_sock_buf_t* bufs, int32_t count);

/* --- Reads --- */

/* As zr_sock_readn_ex, but never raises and never looks at the interrupt flag:
 * every failure, EINTR included, is logged and returns -1. */
int32_t zr_sock_readn_sig(int32_t fd, void* buf, int32_t nbytes);

/* As zr_sock_readn_ex, waiting at most `timeout_sec` seconds (0: no limit)
 * before each read. An expired wait raises ERROR_IO_SOCKET_TIMEOUT, or returns
 * ERROR_IO_SOCKET_TIMEOUT when `nothrow` is non-zero. */
int32_t zr_sock_readn_nonb_ex(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec, char nothrow);

/* One successful receive with ZR_MSG_* `flags` (ignored for non-sockets); its
 * result, 0 at end of stream. */
int32_t zr_sock_read_once_ex(int32_t fd, void* buf, int32_t nbytes, int32_t flags);

/* As zr_sock_read_once_ex after waiting at most `timeout_sec` seconds (0: no
 * limit); an expired wait raises ERROR_IO_SOCKET_TIMEOUT. */
int32_t zr_sock_read_once_nonb_ex(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec,
                                  int32_t flags);

/* Reads one byte at a time up to and including a newline. The number of bytes
 * stored, the newline included (no terminating zero is written); the bytes so
 * far at end of stream; -1 when nbytes bytes came without a newline or when
 * nbytes is negative; 0 when nbytes is 0. Bytes after the newline stay unread. */
int32_t zr_sock_read_line(int32_t fd, void* buf, int32_t nbytes);

/* As zr_sock_read_line, waiting at most `timeout_sec` seconds (0: no limit)
 * before each byte; an expired wait raises ERROR_IO_SOCKET_TIMEOUT and leaves
 * the bytes stored so far in the buffer. */
int32_t zr_sock_read_line_nonb(int32_t fd, void* buf, int32_t nbytes, int32_t timeout_sec);

/* --- Writes --- */

/* One send with ZR_MSG_* `flags` (ignored for non-sockets); the number of bytes
 * it accepted. A send that would block waits until the descriptor is writable. */
int32_t zr_sock_write_once_ex(int32_t fd, const void* buf, int32_t nbytes, int32_t flags);

/* One non-blocking send: the number of bytes accepted, 0 when it would block
 * (also for nbytes <= 0); -1 on failure when `nothrow` is non-zero. */
int32_t zr_sock_writen_nonb_ex(int32_t fd, const void* buf, int32_t nbytes, char nothrow);

/* One gathered send: the number of bytes accepted; -1 when it would block, or
 * on failure when `nothrow` is non-zero. */
int32_t zr_sock_writev_nonb(int32_t fd, zr_sock_buf_t* bufs, int32_t count, char nothrow);

/* Writes both buffers whole or raises. Negative lengths count as 0. */
void zr_sock_write2(int32_t fd, const void* buf1, int32_t len1, const void* buf2, int32_t len2);

/* Writes the entries one after another with non-blocking sends, waiting for
 * the descriptor at most `timeout_ms` milliseconds in all. Returns count when
 * everything was written; the number of entries completed when the time ran
 * out (the entry in progress then shows what is left of it); -1 when
 * `cancel_fd` (negative: none) became readable, after one byte of it was
 * read. A failed send raises ERROR_IO. count <= 0 returns count. */
int32_t zr_sock_writev_timeo(int32_t fd, zr_sock_buf_t* bufs, int32_t count, int32_t timeout_ms,
                             int32_t cancel_fd);

/* One gathered send of at most IOV_MAX entries, as many bytes as the system
 * accepts: the count sent, or -1 with errno set. Interrupted and would-block
 * sends are not retried. */
int32_t zr_sock_send_bufs(int32_t fd, const zr_sock_buf_t* bufs, int32_t count);

/* --- Waits --- */

/* Waits until a descriptor of the sets is ready or `timeout` passes (NULL: no
 * limit); afterwards each set holds only its ready descriptors. Events a set
 * does not count (a hang-up in the write or exception set) do not end the
 * wait. The number of
 * ready (descriptor, set) pairs, 0 when the time ran out, -1 with errno set on
 * failure (EINTR included). `nfds` is accepted for the familiar calling form
 * and not needed. */
int32_t zr_sock_select(int32_t nfds, zr_fd_set_t* readfds, zr_fd_set_t* writefds,
                       zr_fd_set_t* exceptfds, const zr_sock_timeval_t* timeout);

/* 1 for a socket, 0 otherwise; errno is left as it was. */
int32_t zr_sock_is_socket(int32_t fd);

/* Waits at most `timeout_sec` seconds (0 or less: only looks) for `fd` to
 * become readable: 1 ready, 0 expired, -1 failed or stopped by the interrupt
 * flag. */
int32_t zr_sock_wait_readable_timeo(int32_t fd, int32_t timeout_sec);

/* One wait without limit: 1 ready, -1 failed (EINTR included). */
int32_t zr_sock_wait_readable(int32_t fd);
int32_t zr_sock_wait_writable(int32_t fd);

/* --- Deadlines ---
 * A thread may bound the waits of its socket I/O by one deadline, in
 * milliseconds of zr_sock_clock_ms (CLOCK_MONOTONIC). Once it has passed, an
 * operation that would have to wait for the descriptor ends instead: the
 * raising forms raise ERROR_IO_SOCKET_TIMEOUT, the no-throw forms return -1
 * with errno ETIMEDOUT. Only a descriptor in non-blocking mode waits in
 * poll(); a blocking one waits inside the system call, unbounded. The
 * deadline is the calling thread's own, as the interrupt flag is. */

/* Milliseconds of the clock deadlines are measured on. */
int64_t zr_sock_clock_ms(void);
/* Sets the calling thread's deadline; -1 (or any negative value): none. */
void zr_sock_set_deadline(int64_t deadline_ms);
/* The calling thread's deadline, -1 for none. */
int64_t zr_sock_get_deadline(void);
/* Waits until `fd` is readable or `deadline_ms` (-1: none) passes: 1 ready,
 * 0 expired, -1 failed or stopped by the interrupt flag. */
int32_t zr_sock_wait_readable_until(int32_t fd, int64_t deadline_ms);

/* --- Adapters (Ethernet and loopback only) --- */

/* True when an adapter holds the IPv4 address given as dotted text; its
 * interface index is then written to `out` as "%u" (ZR_SOCK_IF_INDEX_SIZE
 * bytes). False leaves `out` untouched. */
bool zr_sock_get_if_index(char* out, const char* ipv4_text);

/* The operational status of the adapter with the decimal interface index
 * `if_index_text`: 0 up, 3 unknown (a state its driver does not track; a
 * loopback adapter counts as up then), 2 in every other case (down, absent,
 * or the lookup failed). */
int32_t zr_sock_get_if_status(const char* if_index_text);

#ifdef __cplusplus
}
#endif
