/*
 * Connects, listening sockets and loopback pairs of the network module.
 *
 * The connect and listen operations walk every address the resolver gives, in
 * its order, and keep the code and errno of the last failure for the caller.
 * Every socket they make is owned by a unique_fd until it is handed out, so
 * each path that gives up closes what it made; the close keeps errno, which
 * carries the detail of the failure. All sockets are close-on-exec.
 *
 * A blocking connect interrupted by a signal goes on in the kernel; it is
 * finished by waiting for the socket as a non-blocking connect would be, so a
 * signal neither loses the connection nor reports one that is not there.
 * When the calling thread's interrupt flag asks to stop, during the connect
 * or during that wait, the walk ends there with the interrupted connect's
 * failure (errno EINTR) instead of trying the next address.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/net/zr_network.h"
#include "common/sys/zr_err_codes.h"
#include "zr_sock_sys.h"

namespace {

// Owns one descriptor; closing it keeps errno.
class unique_fd {
public:
    explicit unique_fd(int fd = -1) : fd_(fd) {}
    ~unique_fd() { reset(); }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            const int saved = errno;
            close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// The code and errno of the last failed attempt.
struct failure {
    int32_t code;
    int error;
};

unique_fd make_socket_(const addrinfo* ai, char plain_socket) {
    if (plain_socket != 0) return unique_fd(socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    // zr_network_socket takes the documented family numbers.
    const int32_t family = ai->ai_family == AF_INET6 ? ZR_AF_INET6 : ai->ai_family;
    return unique_fd(zr_network_socket(family, ai->ai_socktype, ai->ai_protocol));
}

// How a pending connect ended: 0 connected, or the code of
// zr_network_wait_connect (errno set); `stopped` when the interrupt flag ended
// the wait.
struct connect_end {
    int32_t code;
    bool stopped;
};

connect_end finish_connect_(int sock, int64_t timeout_ms) {
    switch (zr_sock::wait_for(sock, POLLIN | POLLOUT, timeout_ms)) {
    case zr_sock::wait_result::ready:
        break;
    case zr_sock::wait_result::expired:
        return {ERROR_IO_SOCKET_TIMEOUT, false};
    case zr_sock::wait_result::stopped:
        errno = EINTR;
        return {ERROR_NETWORK_CONNECT_GETSOCKOPT, true};
    case zr_sock::wait_result::failed:
        return {ERROR_NETWORK_CONNECT_GETSOCKOPT, false};
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return {ERROR_NETWORK_CONNECT_GETSOCKOPT, false};
    if (error == 0) return {0, false};
    errno = error;
    return {ERROR_NETWORK_CONNECT_GETSOCKOPT, false};
}

enum class connect_result { connected, failed, stopped };

// A blocking connect; failed and stopped leave errno set. Interrupted by a
// signal, the connect goes on in the kernel and is waited for, unless the
// interrupt flag asks the caller to stop (errno EINTR).
connect_result connect_(int sock, const sockaddr* addr, socklen_t len) {
    if (zr_sock::sys().connect(sock, addr, len) == 0) return connect_result::connected;
    if (errno != EINTR) return connect_result::failed;
    if (zr_sock::interrupt_requested()) return connect_result::stopped;
    const connect_end end = finish_connect_(sock, -1);
    if (end.stopped) return connect_result::stopped;
    return end.code == 0 ? connect_result::connected : connect_result::failed;
}

// Resolves `host` for zr_network_connect*; 0, or the code to return.
int32_t resolve_for_connect_(const char* host, int32_t port, int32_t ip_version, zr_sock::addrinfo_ptr* results) {
    int32_t family = zr_network_get_protocol_family(ip_version);
    if (family < 0) {
        errno = ip_version;
        return ERROR_NETWORK_INVALID_IP_VERSION;
    }
    if (family == ZR_AF_UNSPEC && host != nullptr && strcasecmp(host, "localhost") == 0) family = ZR_AF_INET;
    const addrinfo hints = zr_sock::stream_hints(zr_sock::system_family(family), 0);
    const int rc = zr_sock::resolve(host, port, &hints, results);
    if (rc == 0) return 0;
    if (rc != EAI_SYSTEM) errno = rc;
    return ERROR_NETWORK_GETADDRINFO;
}

}  // namespace

extern "C" {

int32_t zr_network_connect(const char* host, int32_t port, int32_t ip_version, int32_t* out, char plain_socket) {
    zr_sock::addrinfo_ptr results;
    const int32_t rc = resolve_for_connect_(host, port, ip_version, &results);
    if (rc != 0) return rc;
    failure last{ERROR_NETWORK_CONNECT, ECONNREFUSED};
    for (addrinfo* ai = results.get(); ai != nullptr; ai = ai->ai_next) {
        unique_fd sock = make_socket_(ai, plain_socket);
        if (sock.get() < 0) {
            last = {ERROR_NETWORK_SOCKET, errno};
            continue;
        }
        if (ai->ai_family == AF_INET6)
            zr_sock::clear_linklocal_scope(reinterpret_cast<sockaddr_in6*>(ai->ai_addr), host);
        const connect_result result = connect_(sock.get(), ai->ai_addr, ai->ai_addrlen);
        if (result == connect_result::connected) {
            *out = sock.release();
            return 0;
        }
        last = {ERROR_NETWORK_CONNECT, errno};
        if (result == connect_result::stopped) break;  // the caller asked to stop: no further address
    }
    errno = last.error;
    return last.code;
}

int32_t zr_network_connect_timeo(const char* host, int32_t port, int32_t ip_version, int32_t* out,
                                 int32_t timeout_sec, char plain_socket) {
    zr_sock::addrinfo_ptr results;
    const int32_t rc = resolve_for_connect_(host, port, ip_version, &results);
    if (rc != 0) return rc;
    failure last{ERROR_NETWORK_CONNECT, ECONNREFUSED};
    unique_fd sock;
    bool under_way = false;
    for (addrinfo* ai = results.get(); ai != nullptr && sock.get() < 0; ai = ai->ai_next) {
        unique_fd attempt = make_socket_(ai, plain_socket);
        if (attempt.get() < 0) {
            last = {ERROR_NETWORK_SOCKET, errno};
            continue;
        }
        if (zr_network_set_nonblock(attempt.get(), 1) != 0) {
            last = {ERROR_NETWORK_SET_SOCK_NONBLOCK, errno};
            continue;
        }
        if (zr_sock::sys().connect(attempt.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
            // EINTR: the connect goes on in the kernel, as EINPROGRESS says.
            if (errno != EINPROGRESS && errno != EINTR) {
                last = {ERROR_NETWORK_CONNECT, errno};
                continue;
            }
            under_way = true;
        }
        sock.reset(attempt.release());
    }
    if (sock.get() < 0) {
        errno = last.error;
        return last.code;
    }
    if (under_way) {
        const int32_t waited = zr_network_wait_connect(sock.get(), timeout_sec);
        if (waited != 0) return waited;
    }
    if (zr_network_set_nonblock(sock.get(), 0) != 0) return ERROR_NETWORK_SET_SOCK_BLOCK;
    *out = sock.release();
    return 0;
}

int32_t zr_network_wait_connect(int32_t sock, int32_t timeout_sec) {
    const int64_t timeout_ms = timeout_sec < 0 ? 0 : zr_sock::wait_ms_of_seconds(timeout_sec);
    return finish_connect_(sock, timeout_ms).code;
}

int32_t zr_listen_port(const char* host, int32_t port, int32_t ip_version, int32_t* out, int32_t* out_error,
                       int32_t backlog) {
    const int32_t family = zr_network_get_protocol_family(ip_version);
    if (family < 0) {
        *out_error = ip_version;
        return ERROR_NETWORK_INVALID_IP_VERSION;
    }
    const addrinfo hints = zr_sock::stream_hints(zr_sock::system_family(family), host == nullptr ? AI_PASSIVE : 0);
    zr_sock::addrinfo_ptr results;
    const int rc = zr_sock::resolve(host, port, &hints, &results);
    const int resolve_error = errno;  // the detail of EAI_SYSTEM; printing may change errno
    if (rc != 0) {
        char port_text[32];
        std::snprintf(port_text, sizeof port_text, "%d", port);
        std::fprintf(stderr, "zr_listen_port (getaddrinfo:%s, %s, %d): %s\n", host != nullptr ? host : "(null)",
                     port_text, family, gai_strerror(rc));
        *out_error = rc == EAI_SYSTEM ? resolve_error : rc;
        return ERROR_NETWORK_GETADDRINFO;
    }
    failure last{ERROR_NETWORK_BIND, EADDRNOTAVAIL};
    unique_fd sock;
    for (const addrinfo* ai = results.get(); ai != nullptr && sock.get() < 0; ai = ai->ai_next) {
        unique_fd attempt(socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
        if (attempt.get() < 0) {
            last = {ERROR_NETWORK_SOCKET, errno};
            continue;
        }
        // Stands for exclusive use: Linux refuses a second bind to a port
        // that a socket listens on, and lets a restart reuse its own port.
        const int one = 1;
        if (setsockopt(attempt.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
            last = {ERROR_NETWORK_SETSOCKOPT, errno};
            continue;
        }
        if (bind(attempt.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
            last = {ERROR_NETWORK_BIND, errno};
            continue;
        }
        sock.reset(attempt.release());
    }
    results.reset();
    if (sock.get() < 0) {
        *out_error = last.error;
        return last.code;
    }
    if (listen(sock.get(), backlog) != 0) {
        *out_error = errno;
        return ERROR_NETWORK_LISTEN;
    }
    *out = sock.release();
    return 0;
}

int32_t zr_network_socketpair(int32_t pair[2], char, int32_t rcv_size, int32_t snd_size) {
    unique_fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 || listen(listener.get(), 1) != 0)
        return -1;

    unique_fd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0 ||
        connect_(client.get(), reinterpret_cast<sockaddr*>(&addr), len) != connect_result::connected)
        return -1;
    unique_fd server;
    do {
        server.reset(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    } while (server.get() < 0 && errno == EINTR);
    if (server.get() < 0) return -1;
    listener.reset();

    // Linux grants the size asked for capped by net.core.[rw]mem_max and
    // reports twice what it granted (its bookkeeping share): half the value
    // read back below the size asked for means the cap cut the request.
    const int32_t rcv = zr_network_set_rcvbuf(client.get(), rcv_size);
    if (rcv < 0) return -1;
    const int32_t snd = zr_network_set_sndbuf(server.get(), snd_size);
    if (snd < 0) return -1;
    if (rcv / 2 < rcv_size || snd / 2 < snd_size) {
        errno = ENOBUFS;
        return -1;
    }
    pair[0] = client.release();
    pair[1] = server.release();
    return 0;
}

}  // extern "C"
