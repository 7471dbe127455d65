/*
 * The two listening sockets, on LISTENER_ADDRESS (every IPv4 address by
 * default): LISTENER_PORT for the workers and LISTENER_PORT + 1 for the
 * special-connection thread. Any
 * failure to open one is fatal at start-up (gw_fatal).
 *
 * Both are non-blocking: every accept loop waits in poll (the workers on
 * the main socket and the hand-off queue together, the special thread on
 * its socket and its connections), and an accept finds nothing rather
 * than waiting when another took the connection first.
 *
 * The sockets stay open until the process ends: at stop they are only shut
 * down (gw_stop.cpp), which fails every pending and later accept at once.
 * Closing them while a thread may still call accept would let the
 * descriptor number be reused under it.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log/client_log.h"
#include "common/err/gw_raise.h"
#include "common/net/zr_network.h"
#include "gateway/config/gw_option.h"
#include "gateway/pool/gw_pool.h"
#include "gw_pool_internal.h"

namespace {

constexpr int kBacklog = 1024;

std::atomic<int32_t> sockets_[2] = {-1, -1};

const char* family_name_(int family) {
    switch (family) {
        case AF_INET: return "AF_INET";
        case AF_INET6: return "AF_INET6";
        default: return "UNKNOWN";
    }
}

const char* socktype_name_(int type) {
    switch (type) {
        case SOCK_STREAM: return "SOCK_STREAM";
        case SOCK_DGRAM: return "SOCK_DGRAM";
        default: return "UNKNOWN";
    }
}

// A port that cannot be had: which setting gives it, and the system's reason.
[[noreturn]] void bind_failed_(int32_t port, int error, const char* address) {
    const int32_t key = gw_option.listener_port;
    if (port == key)
        gw_fatal(__FILE__, __LINE__,
                 "bind() at port %d failed [%d]: %s. LISTENER_PORT=%d must name a port, 1..65534, that no other "
                 "program holds on LISTENER_ADDRESS %s",
                 port, error, std::strerror(error), key, address);
    gw_fatal(__FILE__, __LINE__,
             "bind() at port %d failed [%d]: %s. The special-connection port is LISTENER_PORT + 1 (LISTENER_PORT=%d): "
             "it too must be free on LISTENER_ADDRESS %s",
             port, error, std::strerror(error), key, address);
}

}  // namespace

int32_t gw_listen_socket(int which) { return sockets_[which].load(); }

extern "C" int32_t gw_socket_init(int32_t port) {
    if (zr_network_init() != 0) gw_fatal(__FILE__, __LINE__, "WSAStartup failed [%d,%d]", errno, errno);
    char port_text[16];
    if (std::snprintf(port_text, sizeof port_text, "%d", port) < 0)
        gw_fatal(__FILE__, __LINE__, "zr_network_connect (snprintf): ");
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    char address_text[INET_ADDRSTRLEN] = "0.0.0.0";
    const char* node = nullptr;  // every address
    if (gw_option.listener_address != htonl(INADDR_ANY)) {
        hints.ai_flags |= AI_NUMERICHOST;
        node = inet_ntop(AF_INET, &gw_option.listener_address, address_text, sizeof address_text);
    }
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(node, port_text, &hints, &result);
    if (rc != 0) gw_fatal(__FILE__, __LINE__, "gw_socket_init (getaddrinfo). Error-%d", rc);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "making a soket...\n");
    const protoent* proto = getprotobynumber(result->ai_protocol);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "family:%s\tsocktype:%s\tprotocol:%s\n",
                     family_name_(result->ai_family), socktype_name_(result->ai_socktype),
                     proto != nullptr ? proto->p_name : "UNKNOWN");
    const int sock = ::socket(result->ai_family, result->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, result->ai_protocol);
    if (sock < 0) gw_fatal(__FILE__, __LINE__, "socket() failed [%d]", errno);
    const int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        gw_fatal(__FILE__, __LINE__, "setsockopt() failed [%d]", errno);
    if (bind(sock, result->ai_addr, result->ai_addrlen) != 0) bind_failed_(port, errno, address_text);
    freeaddrinfo(result);
    if (listen(sock, kBacklog) != 0) gw_fatal(__FILE__, __LINE__, "listen() at port %d failed [%d]", port, errno);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Socket: Listening at port %d", port);
    return sock;
}

extern "C" void gw_server_sockets_init(void) {
    sockets_[GW_LISTEN_MAIN].store(gw_socket_init(gw_option.listener_port));
    sockets_[GW_LISTEN_SPECIAL].store(gw_socket_init(gw_option.listener_port + 1));
}
