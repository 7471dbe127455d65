/*
 * Look-ups over the host's network adapters (getifaddrs), restricted to
 * Ethernet and loopback adapters as the connect path needs them: the interface
 * index of the adapter holding an IPv4 address, and whether an adapter is up.
 *
 * The kind of an adapter comes from its link-layer (AF_PACKET) entry: hardware
 * type ARPHRD_ETHER or ARPHRD_LOOPBACK. Its status is the kernel's
 * operational state, which only /sys/class/net/<name>/operstate shows in
 * full: the interface flags cannot tell "unknown" (a link whose state the
 * driver does not track) from "up". See if_status_of_operstate for the
 * mapping.
 *
 * The list getifaddrs returns is owned here for the one call (RAII) and freed
 * on every path.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/net/zr_sock.h"
#include "zr_sock_sys.h"

namespace {

struct ifaddrs_deleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using ifaddrs_ptr = std::unique_ptr<ifaddrs, ifaddrs_deleter>;

ifaddrs_ptr adapters_() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        zr_sock::log_error(__FILE__, __LINE__, "getifaddrs() failed...");
        return nullptr;
    }
    return ifaddrs_ptr(list);
}

// The link-layer entry of an Ethernet or loopback adapter; nullptr for any
// other entry.
const sockaddr_ll* eligible_link_(const ifaddrs* entry) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) return nullptr;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    return link->sll_hatype == ARPHRD_ETHER || link->sll_hatype == ARPHRD_LOOPBACK ? link : nullptr;
}

// The interface index of the Ethernet or loopback adapter named `name`; 0
// when the list holds none.
unsigned eligible_index_(const ifaddrs* list, const char* name) {
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        const sockaddr_ll* link = eligible_link_(a);
        if (link != nullptr && std::strcmp(a->ifa_name, name) == 0) return static_cast<unsigned>(link->sll_ifindex);
    }
    return 0;
}

// The adapter's operational state as /sys/class/net/<name>/operstate reads,
// without its line feed; "" when it cannot be read.
std::string operstate_(const char* name) {
    const std::string path = std::string("/sys/class/net/") + name + "/operstate";
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return "";
    char text[32] = "";
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!read) return "";
    text[std::strcspn(text, "\n")] = '\0';
    return text;
}

}  // namespace

int32_t zr_sock::if_status_of_operstate(std::string_view operstate, bool loopback) {
    if (operstate == "up") return 0;
    if (operstate == "unknown") return loopback ? 0 : 3;
    return 2;
}

extern "C" {

bool zr_sock_get_if_index(char* out, const char* ipv4_text) {
    const ifaddrs_ptr list = adapters_();
    for (const ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        if (std::string_view(text) != ipv4_text) continue;
        // An address label ("eth0:1") names its adapter before the colon.
        char name[IF_NAMESIZE + 1] = {};
        std::strncpy(name, a->ifa_name, IF_NAMESIZE);
        if (char* colon = std::strchr(name, ':')) *colon = '\0';
        const unsigned index = eligible_index_(list.get(), name);
        if (index == 0) continue;
        std::snprintf(out, ZR_SOCK_IF_INDEX_SIZE, "%u", index);
        return true;
    }
    return false;
}

int32_t zr_sock_get_if_status(const char* if_index_text) {
    const int wanted = std::atoi(if_index_text);
    const ifaddrs_ptr list = adapters_();
    for (const ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
        const sockaddr_ll* link = eligible_link_(a);
        if (link == nullptr || link->sll_ifindex != wanted) continue;
        return zr_sock::if_status_of_operstate(operstate_(a->ifa_name), link->sll_hatype == ARPHRD_LOOPBACK);
    }
    return 2;
}

}  // extern "C"
