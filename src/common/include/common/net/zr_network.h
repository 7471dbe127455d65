/*
 * Network: the socket layer's set-up, sockets and their options, connects
 * over every address a name resolves to, listening sockets, address
 * conversions and host-name look-ups, and a connected pair of loopback
 * sockets. Moving bytes over the sockets is common/net/zr_sock.h.
 *
 * The operations return codes and never raise. The connect operations leave
 * the detail of a failure (the failed call's errno, or the resolver's EAI_*
 * code) in errno; zr_listen_port stores it through its output argument.
 * Only zr_listen_port and zr_network_get_port_from_fd print, to standard
 * error.
 *
 * Address families are the documented numbers 0 (any), 2 (IPv4) and 23
 * (IPv6) wherever callers see them; the socket addresses inside
 * zr_net_addr_t are the system's own (sin_family AF_INET or AF_INET6).
 * Every socket made here is close-on-exec. The operations share no state and
 * may be called from any thread; sockets belong to their callers.
 */
#pragma once

#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>

#include "common/net/zr_sock.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZR_AF_UNSPEC = 0,
    ZR_AF_INET = 2,
    ZR_AF_INET6 = 23,
};

enum {
    ZR_INVALID_SOCKET = -1,
    ZR_HOSTNAME_SIZE = 63, /* the least room zr_network_gethostname needs */
};

/* A network address: the family (ZR_AF_INET or ZR_AF_INET6) and the socket
 * address. Zero-filled before it is set. */
typedef struct zr_net_addr {
    int32_t family;
    union {
        struct sockaddr sa;
        struct sockaddr_in in4;
        struct sockaddr_in6 in6;
    } addr;
} zr_net_addr_t;

/* --- Used by the gateway --- */

/* Ignores SIGPIPE for the process (a peer that went away is EPIPE, not a
 * signal). 0, or ERROR_IO (-18017) when the signal action cannot be set.
 * Each successful call must be matched by one zr_network_finalize. */
int32_t zr_network_init(void);
/* Ends one zr_network_init; the one that matches the last restores the
 * SIGPIPE action the first found. 0, or ERROR_IO when no init is left to
 * match or the action cannot be restored. */
int32_t zr_network_finalize(void);
/* 0, or ERROR_IO when close fails. */
int32_t zr_network_close(int32_t sock);
/* Sets TCP_NODELAY to `value`: 0, or ERROR_IO. */
int32_t zr_network_set_nodelay(int32_t sock, int32_t value);

/* --- Sockets and options --- */

/* Shuts both directions down: 0, or ERROR_IO. */
int32_t zr_network_shutdown(int32_t sock);
/* Sets SO_KEEPALIVE: 0, or ERROR_IO. */
int32_t zr_network_set_keepalive(int32_t sock);
/* Switches O_NONBLOCK on or off: 0, or -1. */
int32_t zr_network_set_nonblock(int32_t sock, char on);
/* Set the buffer size and return what the socket reports then (the system
 * reports twice the size asked for, capped by net.core.[rw]mem_max); -1 on
 * failure. */
int32_t zr_network_set_sndbuf(int32_t sock, int32_t size);
int32_t zr_network_set_rcvbuf(int32_t sock, int32_t size);
/* The current buffer size, or -1. */
int32_t zr_network_get_sndbuf(int32_t sock);
int32_t zr_network_get_rcvbuf(int32_t sock);
/* 0 when `sock` is not an open socket or its network is down; else 1. */
int32_t zr_network_is_alive(int32_t sock);
/* The local port of the socket, or -1 (printed to standard error). */
int32_t zr_network_get_port_from_fd(int32_t sock);
/* The address family of IP version 0, 4 or 6: 0, 2 or 23; -1 otherwise. */
int32_t zr_network_get_protocol_family(int32_t ip_version);
/* A new socket (`family` 2 or 23, else the system's number) that is none of
 * descriptors 0, 1 and 2 unless four attempts in a row gave such a one; or
 * ZR_INVALID_SOCKET. */
int32_t zr_network_socket(int32_t family, int32_t type, int32_t protocol);
/* zr_sock_select. */
int32_t zr_network_select(int32_t nfds, zr_fd_set_t* readfds, zr_fd_set_t* writefds,
                          zr_fd_set_t* exceptfds, const zr_sock_timeval_t* timeout);

/* --- Connects, listening, pairs --- */

/* Connects to `host`:`port` trying every resolved address in order. 0 with the
 * socket stored in `*out`; ERROR_NETWORK_INVALID_IP_VERSION (errno = the
 * version), ERROR_NETWORK_GETADDRINFO (errno = the EAI code), or the code of
 * the last address's failure (ERROR_NETWORK_SOCKET, ERROR_NETWORK_CONNECT; errno
 * its errno). "localhost" (any case) with version 0 means IPv4. `plain_socket`
 * non-zero makes the socket with socket() instead of zr_network_socket. A
 * connect interrupted while the calling thread's interrupt flag is 1 resets
 * the flag and ends the walk: ERROR_NETWORK_CONNECT with errno EINTR. */
int32_t zr_network_connect(const char* host, int32_t port, int32_t ip_version, int32_t* out,
                           char plain_socket);

/* As zr_network_connect with a non-blocking connect that waits at most
 * `timeout_sec` (see zr_network_wait_connect); the first address whose connect
 * is under way ends the walk. The stored socket is in blocking mode again.
 * Further codes: ERROR_NETWORK_SET_SOCK_NONBLOCK, ERROR_NETWORK_SET_SOCK_BLOCK,
 * and those of zr_network_wait_connect. */
int32_t zr_network_connect_timeo(const char* host, int32_t port, int32_t ip_version, int32_t* out,
                                 int32_t timeout_sec, char plain_socket);

/* Waits for a pending connect: `timeout_sec` 0 without limit, -1 not at all.
 * 0 when it succeeded; ERROR_IO_SOCKET_TIMEOUT (-18019) when the wait expired;
 * ERROR_NETWORK_CONNECT_GETSOCKOPT (-519015) otherwise, with the connect's
 * error in errno. A signal does not end the wait unless the interrupt flag is
 * 1. */
int32_t zr_network_wait_connect(int32_t sock, int32_t timeout_sec);

/* A listening socket bound to `host` (NULL: every local address) and `port`,
 * with SO_REUSEADDR. 0 with the socket in `*out`; otherwise a negative code
 * (ERROR_NETWORK_INVALID_IP_VERSION, _GETADDRINFO, _SOCKET, _SETSOCKOPT, _BIND,
 * _LISTEN) with the detail in `*out_error`. */
int32_t zr_listen_port(const char* host, int32_t port, int32_t ip_version, int32_t* out,
                       int32_t* out_error, int32_t backlog);

/* Two connected loopback TCP sockets: pair[0] with receive buffer `rcv_size`,
 * pair[1] with send buffer `snd_size`; each must be granted at least the size
 * asked for. 0, or -1 with errno set and nothing left open. `overlapped` has
 * no effect. */
int32_t zr_network_socketpair(int32_t pair[2], char overlapped, int32_t rcv_size, int32_t snd_size);

/* --- Addresses and names --- */

/* The host name in `buf` (ZR_HOSTNAME_SIZE bytes at least), NUL-terminated: 0,
 * or -1. */
int32_t zr_network_gethostname(char* buf);

/* The IPv4 address of dotted text or a host name, 4 bytes in network order:
 * 0, or ERROR_IO. */
int32_t zr_network_resolve_ipv4(const char* host, uint8_t out[4]);

/* Fills `rec` with the address of `host` (NULL or "": every local address) and
 * `port` for family 2 or 23. 0; -5 for another family (`rec` untouched); -1
 * when resolution fails or gives another family; -2 when IPv4 was asked and
 * the last result is IPv6. For IPv6 a lone IPv4 result becomes its
 * IPv4-mapped address. */
int32_t zr_network_get_addr(int32_t family, int32_t port, const char* host, zr_net_addr_t* rec);

/* Copies an IPv4 or IPv6 socket address into `rec`: 0, or -2 for another
 * family. */
int32_t zr_network_addr_from_sockaddr(const struct sockaddr* sa, zr_net_addr_t* rec);

/* The address of `rec` as text in `buf` (`size` bytes); NULL when it does not
 * fit or the family is neither 2 nor 23. */
char* zr_network_addr_to_str(const zr_net_addr_t* rec, char* buf, int32_t size);

/* Address text to 4 or 16 bytes for family 2 or 23: 1, or 0. */
int32_t zr_inet_pton(int32_t family, const char* text, void* out);

/* 4 or 16 address bytes to text in `buf` (`size` bytes): `buf`, or NULL. */
char* zr_inet_ntop(int32_t family, const void* addr, char* buf, int32_t size);

/* The IPv4 address of `host` (NULL: this host) as text in `buf`: 0, or the
 * failing step's code (-1 when no text can be made; `buf` is then ""). */
int32_t zr_network_get_host_ip(const char* host, char* buf, int32_t size);

/* The name of the host at address text `text` of family 2 or 23, cut to fit
 * `buf` and NUL-terminated: 0, or -1. */
int32_t zr_network_get_host_name(int32_t family, const char* text, char* buf, int32_t size);

/* 1 for an address of fe80::/10, else 0. */
int32_t zr_network_is_linklocal6(const uint8_t addr[16]);

#ifdef __cplusplus
}
#endif
