/*
 * Addresses and names of the network module: name resolution into a
 * zr_net_addr_t, conversions between address text and bytes, and host-name
 * look-ups. Also the resolver steps the connect and listen operations share.
 *
 * Everything goes through the thread-safe resolver calls (getaddrinfo,
 * getnameinfo, inet_pton, inet_ntop); the results of getaddrinfo are owned by
 * an addrinfo_ptr and freed on every path. Text handed back to callers is
 * always NUL-terminated and cut to the room they gave.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/net/zr_network.h"
#include "zr_sock_sys.h"

namespace zr_sock {

void addrinfo_deleter::operator()(addrinfo* list) const { freeaddrinfo(list); }

// The port travels as decimal service text. `out` is replaced on every call, so a failed retry
// leaves it empty instead of holding the earlier list.
int resolve(const char* host, int32_t port, const addrinfo* hints, addrinfo_ptr* out) {
    char service[32];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host, service, hints, &list);
    const int error = errno;  // the detail of EAI_SYSTEM, kept across freeing an earlier list
    out->reset(rc == 0 ? list : nullptr);
    errno = error;
    return rc;
}

// Asking for SOCK_STREAM alone keeps the resolver from repeating each address once per socket
// type.
addrinfo stream_hints(int family, int flags) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

// Unknown numbers become AF_UNSPEC, not an error, so callers that need one definite family check
// it beforehand.
int system_family(int32_t zr_family) {
    switch (zr_family) {
    case ZR_AF_INET:
        return AF_INET;
    case ZR_AF_INET6:
        return AF_INET6;
    default:
        return AF_UNSPEC;
    }
}

// The scope is zeroed only when a host was given, the address is link-local and the index look-up
// for that host succeeds; otherwise the resolver's scope stays.
void clear_linklocal_scope(sockaddr_in6* addr, const char* host) {
    char index[ZR_SOCK_IF_INDEX_SIZE];
    if (host != nullptr && zr_network_is_linklocal6(addr->sin6_addr.s6_addr) != 0 &&
        zr_sock_get_if_index(index, host)) {
        addr->sin6_scope_id = 0;
    }
}

}  // namespace zr_sock

namespace {

// The resolver could not answer for the family asked, though the name may
// have addresses of another one.
bool family_not_found_(int rc) { return rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY; }

}  // namespace

extern "C" {

int32_t zr_network_gethostname(char* buf) {
    if (gethostname(buf, ZR_HOSTNAME_SIZE) != 0) return -1;
    buf[ZR_HOSTNAME_SIZE - 1] = '\0';  // a name that filled the buffer may lack its NUL
    return 0;
}

// Address text is parsed first and needs no resolver. The four bytes are in network order, and
// `out` is written only on success.
int32_t zr_network_resolve_ipv4(const char* host, uint8_t out[4]) {
    in_addr addr{};
    if (inet_pton(AF_INET, host, &addr) == 1) {
        std::memcpy(out, &addr, 4);
        return 0;
    }
    const addrinfo hints = zr_sock::stream_hints(AF_INET, 0);
    zr_sock::addrinfo_ptr results;
    if (zr_sock::resolve(host, 0, &hints, &results) != 0 || results->ai_family != AF_INET) return ERROR_IO;
    std::memcpy(out, &reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr, 4);
    return 0;
}

// Returns 0, -5 for an unknown family, -1 when resolution fails or a result is unusable, -2 when
// IPv4 was asked and the list ends in IPv6. After -1 or -2 the record may be partly filled, but
// its family is still 0.
int32_t zr_network_get_addr(int32_t family, int32_t port, const char* host, zr_net_addr_t* net_addr) {
    if (family != ZR_AF_INET && family != ZR_AF_INET6) return -5;
    ZR_ASSERT(net_addr != NULL);
    // An empty host counts as none; together with AI_PASSIVE below, that yields the wildcard
    // address, suited to binding.
    if (host != nullptr && host[0] == '\0') host = nullptr;
    std::memset(net_addr, 0, sizeof *net_addr);
    const uint16_t net_port = htons(static_cast<uint16_t>(port));

    const addrinfo hints = zr_sock::stream_hints(zr_sock::system_family(family), host == nullptr ? AI_PASSIVE : 0);
    zr_sock::addrinfo_ptr results;
    int rc = zr_sock::resolve(host, port, &hints, &results);
    // Without hints the resolver may return other families, which lets an IPv4-only name serve an
    // IPv6 request. It may also repeat an address per socket type; the loop just overwrites the
    // record again.
    if (family_not_found_(rc)) rc = zr_sock::resolve(host, port, nullptr, &results);
    if (rc != 0) return -1;

    // Each result that fits overwrites the record: the last one wins.
    for (const addrinfo* ai = results.get(); ai != nullptr; ai = ai->ai_next) {
        const bool last = ai->ai_next == nullptr;
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* in4 = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            if (family == ZR_AF_INET) {
                net_addr->addr.in4 = *in4;
                net_addr->addr.in4.sin_port = net_port;
            } else if (last) {  // IPv6 asked, only IPv4 left: the IPv4-mapped address
                sockaddr_in6& in6 = net_addr->addr.in6;
                // Starting from zeroes matters: bytes 0 to 9 of a mapped address must be 0. With
                // the two 0xFF bytes set next, IPv4 bytes 10, 1, 2, 3 land in positions 12 to 15.
                in6 = sockaddr_in6{};
                in6.sin6_family = AF_INET6;
                in6.sin6_port = net_port;
                in6.sin6_addr.s6_addr[10] = 0xFF;
                in6.sin6_addr.s6_addr[11] = 0xFF;
                std::memcpy(&in6.sin6_addr.s6_addr[12], &in4->sin_addr, 4);
            }
        } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6)) {
            if (family == ZR_AF_INET6) {
                net_addr->addr.in6 = *reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
                net_addr->addr.in6.sin6_port = net_port;
                // Works on the copy in the record, so the resolver's list keeps its scope.
                zr_sock::clear_linklocal_scope(&net_addr->addr.in6, host);
            } else if (last) {
                return -2;
            }
        } else {
            return -1;
        }
    }
    // Set last, and as the module's own family number, not the system's.
    net_addr->family = family;
    return 0;
}

// `sa` must point to a whole sockaddr_in or sockaddr_in6 as its family says, since that many bytes
// are copied. Another family gives -2 and a zeroed record.
int32_t zr_network_addr_from_sockaddr(const struct sockaddr* sa, zr_net_addr_t* rec) {
    std::memset(rec, 0, sizeof *rec);
    if (sa->sa_family == AF_INET) {
        std::memcpy(&rec->addr.in4, sa, sizeof(sockaddr_in));
        rec->family = ZR_AF_INET;
        return 0;
    }
    if (sa->sa_family == AF_INET6) {
        std::memcpy(&rec->addr.in6, sa, sizeof(sockaddr_in6));
        rec->family = ZR_AF_INET6;
        return 0;
    }
    return -2;
}

// Writes the address alone, without port or scope; nullptr when the family is neither of the two
// or the text does not fit.
char* zr_network_addr_to_str(const zr_net_addr_t* rec, char* buf, int32_t size) {
    if (rec->family == ZR_AF_INET) return zr_inet_ntop(ZR_AF_INET, &rec->addr.in4.sin_addr, buf, size);
    if (rec->family == ZR_AF_INET6) return zr_inet_ntop(ZR_AF_INET6, &rec->addr.in6.sin6_addr, buf, size);
    return nullptr;
}

// inet_pton's -1 (unsupported family) and 0 (malformed text) both become 0, so callers test one
// value.
int32_t zr_inet_pton(int32_t family, const char* text, void* out) {
    if (family != ZR_AF_INET && family != ZR_AF_INET6) return 0;
    return inet_pton(zr_sock::system_family(family), text, out) == 1 ? 1 : 0;
}

// The size is checked before the cast because a negative one would turn into a huge unsigned
// length. Text that does not fit gives nullptr, not a cut address; on success the result is `buf`
// itself.
char* zr_inet_ntop(int32_t family, const void* addr, char* buf, int32_t size) {
    if ((family != ZR_AF_INET && family != ZR_AF_INET6) || size <= 0) return nullptr;
    const char* text = inet_ntop(zr_sock::system_family(family), addr, buf, static_cast<socklen_t>(size));
    return const_cast<char*>(text);
}

// A null host means this machine's own name. Only IPv4 is looked up, and a failed look-up passes
// on the code of zr_network_get_addr with `buf` untouched.
int32_t zr_network_get_host_ip(const char* host, char* buf, int32_t size) {
    char local[ZR_HOSTNAME_SIZE];
    if (host == nullptr) {
        if (zr_network_gethostname(local) != 0) return -1;
        host = local;
    }
    zr_net_addr_t rec;
    const int32_t rc = zr_network_get_addr(ZR_AF_INET, 0, host, &rec);
    if (rc != 0) return rc;
    if (zr_network_addr_to_str(&rec, buf, size) == nullptr) {
        if (size > 0) buf[0] = '\0';
        return -1;
    }
    return 0;
}

// `buf` is emptied only for an unknown family; later failures leave it as it was.
int32_t zr_network_get_host_name(int32_t family, const char* text, char* buf, int32_t size) {
    if (family != ZR_AF_INET && family != ZR_AF_INET6) {
        if (size > 0) buf[0] = '\0';
        return -1;
    }
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (family == ZR_AF_INET) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&sa);
        in4->sin_family = AF_INET;
        if (zr_inet_pton(family, text, &in4->sin_addr) == 0) return -1;
        len = sizeof *in4;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa);
        in6->sin6_family = AF_INET6;
        if (zr_inet_pton(family, text, &in6->sin6_addr) == 0) return -1;
        len = sizeof *in6;
    }
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise its numeric text would come back
    // as if it were a host name.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), len, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return -1;
    // Must precede the subtraction: size 0 would wrap to a huge limit. With size 8 and an
    // 11-character name, 7 characters are copied and the NUL goes to buf[7].
    if (size <= 0) return -1;
    const size_t n = std::min(std::strlen(name), static_cast<size_t>(size) - 1);
    std::memcpy(buf, name, n);
    buf[n] = '\0';
    return 0;
}

// Tests the ten-bit prefix fe80::/10, so the second byte may be 0x80 to 0xBF: 0x9F & 0xC0 is 0x80
// and matches, 0xC0 & 0xC0 is 0xC0 and does not.
int32_t zr_network_is_linklocal6(const uint8_t addr[16]) {
    return addr[0] == 0xFE && (addr[1] & 0xC0) == 0x80 ? 1 : 0;
}

}  // extern "C"
