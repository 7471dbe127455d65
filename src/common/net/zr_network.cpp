/*
 * The socket layer's set-up and the small socket operations of the network
 * module: closing, options, liveness, the local port, and socket creation.
 *
 * Each operation is one or two system calls whose failure becomes the
 * documented code; errno keeps the detail. Set-up has one job on POSIX:
 * ignoring SIGPIPE, so that writing to a peer that went away fails with EPIPE
 * instead of ending the process (the sends also carry MSG_NOSIGNAL).
 * Set-up and tear-down pair up as the socket library's start and clean-up
 * do: the first init keeps the SIGPIPE action it finds, and the finalize that
 * matches the last init puts it back; a finalize without an init fails.
 */
#include "common/net/zr_network.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/sys/zr_err_codes.h"

namespace {

// Guards the count of inits not yet finalized and the action found by the
// first of them.
std::mutex setup_mutex_;
uint32_t setup_count_ = 0;
struct sigaction sigpipe_found_ {};

int32_t set_int_option_(int32_t sock, int level, int option, int value) {
    return setsockopt(sock, level, option, &value, sizeof value) == 0 ? 0 : ERROR_IO;
}

int32_t get_int_option_(int32_t sock, int option) {
    int value = 0;
    socklen_t len = sizeof value;
    return getsockopt(sock, SOL_SOCKET, option, &value, &len) == 0 ? value : -1;
}

int32_t set_and_read_back_(int32_t sock, int option, int32_t size) {
    if (setsockopt(sock, SOL_SOCKET, option, &size, sizeof size) != 0) return -1;
    return get_int_option_(sock, option);
}

}  // namespace

extern "C" {

int32_t zr_network_init(void) {
    std::lock_guard lock(setup_mutex_);
    if (setup_count_ == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        if (sigaction(SIGPIPE, &ignore, &sigpipe_found_) != 0) return ERROR_IO;
    }
    ++setup_count_;
    return 0;
}

int32_t zr_network_finalize(void) {
    std::lock_guard lock(setup_mutex_);
    if (setup_count_ == 0) return ERROR_IO;
    if (setup_count_ == 1 && sigaction(SIGPIPE, &sigpipe_found_, nullptr) != 0) return ERROR_IO;
    --setup_count_;
    return 0;
}

int32_t zr_network_close(int32_t sock) {
    // After EINTR the descriptor is closed all the same (Linux); closing it
    // again could close someone else's.
    return close(sock) == 0 || errno == EINTR ? 0 : ERROR_IO;
}

int32_t zr_network_set_nodelay(int32_t sock, int32_t value) {
    return set_int_option_(sock, IPPROTO_TCP, TCP_NODELAY, value);
}

int32_t zr_network_shutdown(int32_t sock) { return shutdown(sock, SHUT_RDWR) == 0 ? 0 : ERROR_IO; }

int32_t zr_network_set_keepalive(int32_t sock) { return set_int_option_(sock, SOL_SOCKET, SO_KEEPALIVE, 1); }

int32_t zr_network_set_nonblock(int32_t sock, char on) {
    const int mode = fcntl(sock, F_GETFL);
    if (mode == -1) return -1;
    const int wanted = on != 0 ? (mode | O_NONBLOCK) : (mode & ~O_NONBLOCK);
    return fcntl(sock, F_SETFL, wanted) == 0 ? 0 : -1;
}

int32_t zr_network_set_sndbuf(int32_t sock, int32_t size) { return set_and_read_back_(sock, SO_SNDBUF, size); }

int32_t zr_network_set_rcvbuf(int32_t sock, int32_t size) { return set_and_read_back_(sock, SO_RCVBUF, size); }

int32_t zr_network_get_sndbuf(int32_t sock) { return get_int_option_(sock, SO_SNDBUF); }

int32_t zr_network_get_rcvbuf(int32_t sock) { return get_int_option_(sock, SO_RCVBUF); }

int32_t zr_network_is_alive(int32_t sock) {
    if (zr_sock_is_socket(sock) == 0) return 0;  // closed, or never a socket
    int pending = 0;
    return ioctl(sock, FIONREAD, &pending) == -1 && errno == ENETDOWN ? 0 : 1;
}

int32_t zr_network_get_port_from_fd(int32_t sock) {
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        const int error = errno;
        std::fprintf(stderr, "zr_network_get_port_from_fd (getsockname): %s\n", std::strerror(error));
        errno = error;
        return -1;
    }
    char service[32];
    const int rc = getnameinfo(reinterpret_cast<sockaddr*>(&local), len, nullptr, 0, service, sizeof service,
                               NI_NUMERICSERV);
    if (rc != 0) {
        const int error = rc == EAI_SYSTEM ? errno : rc;  // before printing, which may change errno
        std::fprintf(stderr, "zr_network_get_port_from_fd (getnameinfo): %s\n", gai_strerror(rc));
        errno = error;
        return -1;
    }
    return std::atoi(service);
}

int32_t zr_network_get_protocol_family(int32_t ip_version) {
    switch (ip_version) {
    case 0:
        return ZR_AF_UNSPEC;
    case 4:
        return ZR_AF_INET;
    case 6:
        return ZR_AF_INET6;
    default:
        return -1;
    }
}

int32_t zr_network_socket(int32_t family, int32_t type, int32_t protocol) {
    // Descriptors 0 to 2 would be written to by anything that prints, so a
    // socket that lands there is held while another is made.
    constexpr int kMaxAttempts = 4;
    const int sys_family = family == ZR_AF_INET6 ? AF_INET6 : family;
    std::array<int, kMaxAttempts> held{};
    int made = 0;
    int sock = -1;
    while (made < kMaxAttempts) {
        sock = socket(sys_family, type | SOCK_CLOEXEC, protocol);
        if (sock < 0 || sock > 2) break;
        held[made++] = sock;
    }
    const int error = errno;
    for (int i = 0; i < made; ++i) {
        if (held[i] != sock) close(held[i]);
    }
    errno = error;
    return sock < 0 ? ZR_INVALID_SOCKET : sock;
}

int32_t zr_network_select(int32_t nfds, zr_fd_set_t* readfds, zr_fd_set_t* writefds, zr_fd_set_t* exceptfds,
                          const zr_sock_timeval_t* timeout) {
    return zr_sock_select(nfds, readfds, writefds, exceptfds, timeout);
}

}  // extern "C"
