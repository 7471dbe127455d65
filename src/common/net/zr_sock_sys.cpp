/*
 * The system-call table of the socket I/O and the steps every operation
 * shares: one read or write of either kind of descriptor, the non-blocking
 * send, the gathered send over our buffer records, the interrupt rule, and
 * logging and raising that keep errno.
 *
 * Which kind a descriptor is costs no call of its own: the socket call is
 * made first, and a descriptor that answers ENOTSOCK is read or written with
 * read/write for the rest of the operation (the caller's `sock` remembers).
 *
 * The table is one atomic pointer to a constant table, so a test's swap is
 * seen whole by every thread. Sends on sockets always carry MSG_NOSIGNAL: a
 * peer that went away is an EPIPE for the caller, never a signal, even where
 * zr_network_init has not ignored SIGPIPE.
 */
#include "zr_sock_sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>

#include "common/log/client_log.h"
#include "common/err/gw_raise.h"
#include "common/sys/zr_assert.h"
#include "common/net/zr_tls.h"

namespace zr_sock {
namespace {

ssize_t system_send_(int fd, const void* buf, size_t len, int flags) { return ::send(fd, buf, len, flags); }
ssize_t system_recv_(int fd, void* buf, size_t len, int flags) { return ::recv(fd, buf, len, flags); }
ssize_t system_sendmsg_(int fd, const msghdr* msg, int flags) { return ::sendmsg(fd, msg, flags); }
ssize_t system_writev_(int fd, const iovec* iov, int iovcnt) { return ::writev(fd, iov, iovcnt); }
ssize_t system_read_(int fd, void* buf, size_t len) { return ::read(fd, buf, len); }
ssize_t system_write_(int fd, const void* buf, size_t len) { return ::write(fd, buf, len); }
int system_poll_(pollfd* fds, nfds_t nfds, int timeout_ms) { return ::poll(fds, nfds, timeout_ms); }
int system_connect_(int fd, const sockaddr* addr, socklen_t len) { return ::connect(fd, addr, len); }

constexpr sys_ops kSystem = {system_send_,  system_recv_,  system_sendmsg_, system_writev_,
                             system_read_,  system_write_, system_poll_,    system_connect_};
std::atomic<const sys_ops*> ops_{&kSystem};

// Restores errno when it goes out of scope, also while a raise unwinds.
class errno_keeper {
public:
    errno_keeper() : saved_(errno) {}
    ~errno_keeper() { errno = saved_; }
    errno_keeper(const errno_keeper&) = delete;
    errno_keeper& operator=(const errno_keeper&) = delete;

private:
    int saved_;
};

struct flag_map {
    int32_t ours;
    int system;
};
constexpr std::array<flag_map, 4> kMsgFlags = {{
    {ZR_MSG_OOB, MSG_OOB},
    {ZR_MSG_PEEK, MSG_PEEK},
    {ZR_MSG_DONTROUTE, MSG_DONTROUTE},
    {ZR_MSG_WAITALL, MSG_WAITALL},
}};

}  // namespace

const sys_ops& sys() { return *ops_.load(std::memory_order_acquire); }

const sys_ops* sys_set_for_testing(const sys_ops* ops) {
    return ops_.exchange(ops != nullptr ? ops : &kSystem, std::memory_order_acq_rel);
}

bool interrupt_requested() {
    std::atomic_ref<int32_t> flag(*zr_tls_interrupt_flag());
    int32_t expected = 1;
    return flag.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

bool map_msg_flags(int32_t flags, int* out) {
    int mapped = 0;
    for (const flag_map& f : kMsgFlags) {
        if ((flags & f.ours) != 0) {
            mapped |= f.system;
            flags &= ~f.ours;
        }
    }
    if (flags != 0) {
        errno = EINVAL;
        return false;
    }
    *out = mapped;
    return true;
}

namespace {

// After a socket call: true when the descriptor is no socket (known before,
// or shown by ENOTSOCK now, which `sock` then remembers).
bool not_a_socket_(ssize_t result, bool& sock) {
    if (result == -1 && errno == ENOTSOCK) sock = false;
    return !sock;
}

}  // namespace

ssize_t read_some(int fd, bool& sock, void* buf, size_t len, int flags) {
    if (sock) {
        const ssize_t n = sys().recv(fd, buf, len, flags);
        if (!not_a_socket_(n, sock)) return n;
    }
    return sys().read(fd, buf, len);
}

ssize_t write_some(int fd, bool& sock, const void* buf, size_t len, int flags) {
    if (sock) {
        const ssize_t n = sys().send(fd, buf, len, flags | MSG_NOSIGNAL);
        if (!not_a_socket_(n, sock)) return n;
    }
    return sys().write(fd, buf, len);
}

ssize_t write_nonblocking(int fd, bool& sock, const void* buf, size_t len) {
    if (sock) {
        const ssize_t n = sys().send(fd, buf, len, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (!not_a_socket_(n, sock)) return n;
    }
    const int mode = fcntl(fd, F_GETFL);
    if (mode == -1) return -1;
    const bool switch_mode = (mode & O_NONBLOCK) == 0;
    if (switch_mode && fcntl(fd, F_SETFL, mode | O_NONBLOCK) == -1) return -1;
    const ssize_t n = sys().write(fd, buf, len);
    if (switch_mode) {
        errno_keeper keep;
        if (fcntl(fd, F_SETFL, mode) == -1)
            log_error(__FILE__, __LINE__, "ioctlsocket for blocking IO failed. ec: %d", errno);
    }
    return n;
}

ssize_t gather_send(int fd, bool& sock, const zr_sock_buf_t* bufs, int32_t count) {
    if (count <= 0) return 0;
    std::array<iovec, IOV_MAX> iov;
    const int n = std::min<int>(count, IOV_MAX);
    for (int i = 0; i < n; ++i) iov[i] = {bufs[i].buf, bufs[i].len};
    if (sock) {
        msghdr msg{};
        msg.msg_iov = iov.data();
        msg.msg_iovlen = static_cast<size_t>(n);
        const ssize_t sent = sys().sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (!not_a_socket_(sent, sock)) return sent;
    }
    return sys().writev(fd, iov.data(), n);
}

void log_error(const char* file, int line, const char* format, ...) {
    errno_keeper keep;
    va_list ap;
    va_start(ap, format);
    client_log_vprint(CLIENT_LOG_ERROR, zr_path_basename(file), line, format, ap);
    va_end(ap);
}

void raise(const char* file, int line, const char* op, int32_t code) {
    errno_keeper keep;
    gw_throw_err(file, static_cast<uint32_t>(line), op, nullptr, 0, code);
    assert_abort();  // a raise with a non-zero code does not return
}

}  // namespace zr_sock
