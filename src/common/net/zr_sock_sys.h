/*
 * What the socket I/O and network files share: the table of system calls
 * they make, the steps every operation takes the same way, and the resolver
 * steps of the network module's connect, listen and address look-ups.
 *
 * The table holds the calls that move bytes, wait or connect (send, recv,
 * sendmsg, writev, read, write, poll, connect). In production they are the
 * system's own. Tests install a table of their own to script results the
 * kernel gives only under load or signals (partial writes, EINTR, EAGAIN);
 * nothing else may call the setter. Every other system call (getsockopt,
 * fcntl, socket, ...) is made directly.
 *
 * Error channel: a failed call leaves its errno in errno, and the shared steps
 * below keep it there (logging and raising save and restore it), so the
 * caller of an operation sees the errno of the call that failed.
 */
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <netdb.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_time.h"

namespace zr_sock {

struct sys_ops {
    ssize_t (*send)(int fd, const void* buf, size_t len, int flags);
    ssize_t (*recv)(int fd, void* buf, size_t len, int flags);
    ssize_t (*sendmsg)(int fd, const struct msghdr* msg, int flags);
    ssize_t (*writev)(int fd, const struct iovec* iov, int iovcnt);
    ssize_t (*read)(int fd, void* buf, size_t len);
    ssize_t (*write)(int fd, const void* buf, size_t len);
    int (*poll)(struct pollfd* fds, nfds_t nfds, int timeout_ms);
    int (*connect)(int fd, const struct sockaddr* addr, socklen_t len);
};

// The table in use.
const sys_ops& sys();

// Test-only: installs `ops` (nullptr: the system's calls again) and returns
// the table it replaces. Call it while no other thread does socket I/O.
const sys_ops* sys_set_for_testing(const sys_ops* ops);

// Interrupt rule: true when the calling thread's interrupt flag is 1, which
// this resets to 0 (the operation must then stop); false when the interrupted
// call is to be made again. The flag is set by other threads, hence atomic.
bool interrupt_requested();

// Milliseconds of the runtime's tick counter (CLOCK_MONOTONIC in
// nanoseconds), for deadlines.
inline int64_t monotonic_ms() { return static_cast<int64_t>(zr_cpu_clock_ticks() / 1000000); }

// The milliseconds a wait of `seconds` may take: -1 (no limit) for 0, none
// for a negative value.
int64_t wait_ms_of_seconds(int32_t seconds);

// The milliseconds a wait may take before the calling thread's deadline
// (zr_sock_set_deadline): 0 once it passed, -1 without one.
int64_t deadline_wait_ms();

enum class wait_result { ready, expired, stopped, failed };

// Waits until one of `fds` is ready or `timeout_ms` passed (-1: no limit).
// EINTR follows the interrupt rule (stopped) and otherwise waits on for the
// rest of the time; failed leaves poll's errno. An error or hang-up counts as
// ready: the next call on the descriptor reports it.
wait_result wait_for(std::span<pollfd> fds, int64_t timeout_ms);
wait_result wait_for(int fd, short events, int64_t timeout_ms);

// What to do after a read or write failed with errno: again (EINTR with the
// flag not set, or EAGAIN after the descriptor became ready for `events`),
// stop (the interrupt flag asked for it), expired (the thread's deadline,
// zr_sock_set_deadline, passed while it waited; errno ETIMEDOUT) or fail
// (errno says why).
enum class after { again, stop, expired, fail };
after after_failure(int fd, short events);

// The end of an operation after after_failure answered `next` (stop, expired
// or fail): -1 in the no-throw form, else a raise of ERROR_IO_SOCKET_TIMEOUT
// for an expired deadline and of ERROR_IO otherwise.
int32_t give_up(after next, bool nothrow, const char* file, int line, const char* op);

// Maps ZR_MSG_* flags to the system's; false (errno EINVAL) for unknown bits.
bool map_msg_flags(int32_t flags, int* out);

// The helpers below take `sock`, what the operation knows of its descriptor:
// true until a socket call answered ENOTSOCK, which sets it to false (an
// operation starts with true, or with zr_sock_is_socket when it must know).

// One receive or send of at most `len` bytes: recv/send (MSG_NOSIGNAL) on a
// socket, read/write otherwise.
ssize_t read_some(int fd, bool& sock, void* buf, size_t len, int flags);
ssize_t write_some(int fd, bool& sock, const void* buf, size_t len, int flags);

// One send that does not block: MSG_DONTWAIT on a socket; any other
// descriptor is switched to O_NONBLOCK for the one write and back.
ssize_t write_nonblocking(int fd, bool& sock, const void* buf, size_t len);

// One gathered send of at most IOV_MAX entries (sendmsg with MSG_NOSIGNAL on
// a socket, writev otherwise).
ssize_t gather_send(int fd, bool& sock, const zr_sock_buf_t* bufs, int32_t count);

// Logs one line at level ERR with the bare name of `file`; errno is kept.
void log_error(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Raises `code` through gw_throw_err with the operation's name; errno is kept.
[[noreturn]] void raise(const char* file, int line, const char* op, int32_t code);

// A failed operation: -1 in the no-throw form, else a raise of ERROR_IO.
inline int32_t fail(bool nothrow, const char* file, int line, const char* op) {
    if (nothrow) return -1;
    raise(file, line, op, ERROR_IO);
}

// The resolver's results, freed with freeaddrinfo.
struct addrinfo_deleter {
    void operator()(struct addrinfo* list) const;
};
using addrinfo_ptr = std::unique_ptr<struct addrinfo, addrinfo_deleter>;

// getaddrinfo of `host` and `port` (as "%d" text) with `hints` (nullptr: the
// resolver's defaults); the resolver's code (0 on success). errno is the one
// getaddrinfo left (the detail of EAI_SYSTEM).
int resolve(const char* host, int32_t port, const struct addrinfo* hints, addrinfo_ptr* out);

// Hints for a stream socket of the system's address `family`.
struct addrinfo stream_hints(int family, int flags);

// The system's address family of a documented one (0, 2, 23).
int system_family(int32_t zr_family);

// For a link-local IPv6 address resolved from `host`: its scope id becomes 0
// when `host` is the dotted IPv4 address of a local Ethernet or loopback
// adapter, as the connect and address look-ups of the network module do.
void clear_linklocal_scope(struct sockaddr_in6* addr, const char* host);

// The status zr_sock_get_if_status reports for an adapter whose kernel
// operational state (/sys/class/net/<name>/operstate) reads `operstate`: 0
// for "up", 3 for "unknown" (a state the driver does not track), 2 for any
// other state. A loopback adapter, which the kernel always shows as
// "unknown" while it runs, counts as up unless its state is another one.
int32_t if_status_of_operstate(std::string_view operstate, bool loopback);

}  // namespace zr_sock
