/*
 * The connect-string reader: a strict character set per part, so what
 * passes can only name a host, a port and a database; and the connect
 * itself, within the caller's bound: libpq's own connect_timeout counts
 * whole seconds per address tried, so a logon's deadline could not hold
 * it, and a host that takes the TCP connection but never answers would
 * keep the caller for as long as libpq waits.
 */
#include "oci_connect.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <chrono>

namespace oci {

namespace {

// PostgreSQL's names hold at most 63 bytes; DNS names at most 253.
constexpr size_t kMaxName_ = 63;
constexpr size_t kMaxHost_ = 253;

bool name_char_(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '-' || c == '.';
}

bool valid_name_(std::string_view name) {
    if (name.empty() || name.size() > kMaxName_) return false;
    for (char c : name)
        if (!name_char_(c)) return false;
    return true;
}

bool valid_host_(std::string_view host) {
    if (host.empty() || host.size() > kMaxHost_ || host.front() == '-' || host.front() == '.') return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

bool valid_ipv6_(std::string_view address) {
    if (address.empty() || address.size() > 45) return false;
    for (char c : address)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
}

bool valid_port_(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

// [//]host[:port][/database]
bool parse_easy_connect_(std::string_view text, ConnectTarget& out) {
    if (text.substr(0, 2) == "//") text.remove_prefix(2);
    size_t host_end;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos || !valid_ipv6_(text.substr(1, close - 1))) return false;
        out.host.assign(text.substr(1, close - 1));
        host_end = close + 1;
    } else {
        host_end = text.find_first_of(":/");
        if (host_end == std::string_view::npos) host_end = text.size();
        if (!valid_host_(text.substr(0, host_end))) return false;
        out.host.assign(text.substr(0, host_end));
    }
    std::string_view rest = text.substr(host_end);
    if (!rest.empty() && rest.front() == ':') {
        size_t port_end = rest.find('/');
        if (port_end == std::string_view::npos) port_end = rest.size();
        if (!valid_port_(rest.substr(1, port_end - 1))) return false;
        out.port.assign(rest.substr(1, port_end - 1));
        rest.remove_prefix(port_end);
    }
    if (rest.empty()) return true;
    if (rest.front() != '/' || !valid_name_(rest.substr(1))) return false;
    out.database.assign(rest.substr(1));
    return true;
}

}  // namespace

bool connect_target_parse(std::string_view text, ConnectTarget& out) {
    ConnectTarget target;
    const bool easy = text.substr(0, 2) == "//" || text.find_first_of(":/[") != std::string_view::npos;
    if (easy) {
        if (!parse_easy_connect_(text, target)) return false;
    } else {
        if (!valid_name_(text)) return false;
        target.database.assign(text);
    }
    out = std::move(target);
    return true;
}

PGconn* connect_within(const char* const* keywords, const char* const* values, unsigned timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    PGconn* conn = PQconnectStartParams(keywords, values, 0);
    if (conn == nullptr || PQstatus(conn) == CONNECTION_BAD) return conn;
    // libpq's connect loop: wait for what PQconnectPoll asks, until it is done.
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (polled == PGRES_POLLING_READING || polled == PGRES_POLLING_WRITING) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait = {PQsocket(conn), static_cast<short>(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = left > 0 ? poll(&wait, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return conn;  // past the bound: still connecting, never CONNECTION_OK
        polled = PQconnectPoll(conn);
    }
    return conn;
}

}  // namespace oci
