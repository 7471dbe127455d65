// The network module over loopback: connects over every resolved address,
// listening sockets, loopback pairs, address resolution and conversions,
// host-name look-ups and socket options. IPv6 cases skip when ::1 is absent.
#include "common/net/zr_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "child_checks.h"
#include "common/sys/zr_err_codes.h"

namespace {

// A listening socket of ours on an address of the loopback, closed at the end.
struct Listener {
    // Port 0 lets the kernel pick a free port, and the number is read back from the bound socket,
    // so tests never compete for a fixed one. If listening fails, port stays -1, which is why a
    // test asserts rc before it uses port.
    explicit Listener(const char* host, int ip_version = 4) {
        int32_t error = 0;
        rc = zr_listen_port(host, 0, ip_version, &sock, &error, 8);
        port = rc == 0 ? zr_network_get_port_from_fd(sock) : -1;
    }
    // rc, not sock, decides whether there is anything to close.
    ~Listener() {
        if (rc == 0) zr_network_close(sock);
    }
    int32_t rc = -1;
    int32_t sock = -1;
    int32_t port = -1;
};

// A port of 127.0.0.1 nothing listens on: a socket of ours stays bound to it
// without listening for as long as this lives, so no one else can take it.
struct ClosedPort {
    ClosedPort() {
        // Close-on-exec keeps the port from being held by a program started while this object
        // lives.
        sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // sin_port is zero, so bind takes a free port. getsockname then overwrites addr with the
        // real one, in network byte order, which ntohs turns round.
        if (sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ~ClosedPort() {
        if (sock >= 0) close(sock);
    }
    // A copy would close the same descriptor twice, and by the second close that number could
    // belong to another socket.
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int sock = -1;
    // Stays -1 when any step of the constructor fails, so a test must check it before connecting.
    int32_t port = -1;
};

// Binds to ::1 instead of only creating a socket, because a kernel can support the IPv6 family
// while no interface carries the loopback address.
bool have_ipv6_loopback() {
    const int s = socket(AF_INET6, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

int family_of(int sock) {
    // Zeroed so that a failed getsockname yields AF_UNSPEC, which matches neither family a test
    // expects.
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    return a.ss_family;
}

TEST(Network, InitIgnoresSigpipe) {
    EXPECT_EQ(zr_network_init(), 0);
    struct sigaction now {};
    // A null new action only queries. The name needs the struct keyword above because the function
    // sigaction hides the type.
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // Matches the init above, so this test leaves no init outstanding for the tests that follow in
    // the same process.
    EXPECT_EQ(zr_network_finalize(), 0);
}

// Its address differs from both SIG_DFL and SIG_IGN, so a restored handler can be told from a mere
// reset to the default.
void record_sigpipe_(int) {}

sighandler_t sigpipe_handler_now_() {
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    return now.sa_handler;
}

// Inits and finalizes pair up: SIGPIPE stays ignored while any init is
// unmatched, and the last finalize restores what the first init found.
void paired_setup_() {
    // Must come before the first init, since the action found at that point is the one the last
    // finalize has to bring back.
    signal(SIGPIPE, record_sigpipe_);
    EXPECT_EQ(zr_network_finalize(), ERROR_IO);  // nothing to end yet
    EXPECT_EQ(zr_network_init(), 0);
    EXPECT_EQ(zr_network_init(), 0);
    EXPECT_EQ(sigpipe_handler_now_(), SIG_IGN);
    // Two inits less one finalize leaves one unmatched, so the handler must not come back yet.
    EXPECT_EQ(zr_network_finalize(), 0);
    EXPECT_EQ(sigpipe_handler_now_(), SIG_IGN);
    EXPECT_EQ(zr_network_finalize(), 0);
    EXPECT_EQ(sigpipe_handler_now_(), &record_sigpipe_);
    // A surplus finalize is refused and leaves the restored handler in place.
    EXPECT_EQ(zr_network_finalize(), ERROR_IO);
    EXPECT_EQ(sigpipe_handler_now_(), &record_sigpipe_);
}

TEST(NetworkDeathTest, LastFinalizeRestoresTheSigpipeActionTheFirstInitFound) {
    // The threadsafe style runs the test binary again for the child. paired_setup_ needs that
    // fresh start: its first finalize must find no init outstanding, and its signal changes must
    // not reach the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zr_test::run_child_checks(paired_setup_), testing::ExitedWithCode(0), "");
}

TEST(Network, ProtocolFamilyKeepsTheDocumentedNumbers) {
    // Each pair is an IP version and the result expected. Version 6 gives 23, while Linux's own
    // AF_INET6 is 10, so the result cannot be handed to a Linux system call as a family. Version 0
    // is accepted and gives 0; 5 and -4 give -1.
    const int32_t cases[][2] = {{0, 0}, {4, 2}, {6, 23}, {5, -1}, {-4, -1}};
    for (const auto& c : cases) EXPECT_EQ(zr_network_get_protocol_family(c[0]), c[1]) << c[0];
}

TEST(Network, ConnectWithAnUnknownIpVersionFailsWithTheVersionAsError) {
    int32_t sock = -1;
    // Cleared first so that the value checked below can only come from this call.
    errno = 0;
    EXPECT_EQ(zr_network_connect("127.0.0.1", 80, 5, &sock, 0), ERROR_NETWORK_INVALID_IP_VERSION);
    // errno carries the rejected version here, not a system error. As 5 is also EIO on Linux, a
    // caller has to look at the return code before reading errno.
    EXPECT_EQ(errno, 5);
    EXPECT_EQ(sock, -1);
}

// "localhost" in any case with version 0 connects over IPv4 only.
TEST(Network, ConnectToLocalhostInCapitalsUsesIpv4) {
    Listener l("127.0.0.1");
    ASSERT_EQ(l.rc, 0);
    // Both values of the last argument must give the same family and the same close-on-exec flag.
    // No accept is needed: the kernel completes each handshake and queues the connection within
    // the listener's backlog of 8.
    for (char plain : {0, 1}) {
        int32_t sock = -1;
        ASSERT_EQ(zr_network_connect("LOCALHOST", l.port, 0, &sock, plain), 0);
        EXPECT_EQ(family_of(sock), AF_INET);
        EXPECT_NE(fcntl(sock, F_GETFD) & FD_CLOEXEC, 0);
        zr_network_close(sock);
    }
}

TEST(Network, ConnectToAClosedPortReportsTheRefusal) {
    // Has to outlive the connects below, as its bound but silent socket is what makes the kernel
    // refuse them.
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    const int32_t port = closed.port;
    int32_t sock = -1;
    errno = 0;
    EXPECT_EQ(zr_network_connect("127.0.0.1", port, 4, &sock, 0), ERROR_NETWORK_CONNECT);
    EXPECT_EQ(errno, ECONNREFUSED);
    // The same refusal has a different return code with a timeout, while errno agrees. Code that
    // tests for a refused connection must know both codes.
    EXPECT_EQ(zr_network_connect_timeo("127.0.0.1", port, 4, &sock, 2, 0), ERROR_NETWORK_CONNECT_GETSOCKOPT);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_EQ(sock, -1);
    // The .invalid top-level domain is reserved and never resolves, so the failure belongs to the
    // look-up and no connect is reached.
    EXPECT_EQ(zr_network_connect("no-such-host.invalid", port, 4, &sock, 0), ERROR_NETWORK_GETADDRINFO);
}

TEST(Network, ConnectWithTimeoutHandsOutABlockingConnectedSocket) {
    Listener l("127.0.0.1");
    ASSERT_EQ(l.rc, 0);
    int32_t sock = -1;
    ASSERT_EQ(zr_network_connect_timeo("127.0.0.1", l.port, 4, &sock, 2, 0), 0);
    // The caller gets a socket whose reads and writes wait, whatever mode the timed connect used
    // on the way. A leftover O_NONBLOCK would make them fail with EAGAIN at times.
    EXPECT_EQ(fcntl(sock, F_GETFL) & O_NONBLOCK, 0);
    // The connection already sits in the listener's queue once the connect has succeeded, so this
    // does not wait.
    const int accepted = accept(l.sock, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(write(sock, "hi", 2), 2);
    char buf[2];
    EXPECT_EQ(read(accepted, buf, 2), 2);
    close(accepted);
    zr_network_close(sock);
}

TEST(Network, ListenOnAPortInUseFailsToBind) {
    Listener first("127.0.0.1");
    ASSERT_EQ(first.rc, 0);
    int32_t sock = -1, error = 0;
    // first still holds the port, so bind fails. The system error comes back through the error
    // argument.
    EXPECT_EQ(zr_listen_port("127.0.0.1", first.port, 4, &sock, &error, 8), ERROR_NETWORK_BIND);
    EXPECT_EQ(error, EADDRINUSE);
    // Port 0 rules out a bind conflict, leaving the version as the one thing to reject. The error
    // argument then holds that version, 7, in place of a system error number.
    EXPECT_EQ(zr_listen_port("127.0.0.1", 0, 7, &sock, &error, 8), ERROR_NETWORK_INVALID_IP_VERSION);
    EXPECT_EQ(error, 7);
    // Neither failure hands out a descriptor, so there is nothing for the caller to close.
    EXPECT_EQ(sock, -1);
}

TEST(Network, SocketPairCarriesBytesBothWays) {
    int32_t pair[2] = {-1, -1};
    ASSERT_EQ(zr_network_socketpair(pair, 1, 65536, 32768), 0);
    // At least, not exactly: Linux reports twice the size it set, so a granted 65536 reads back as
    // 131072.
    EXPECT_GE(zr_network_get_rcvbuf(pair[0]), 65536);
    EXPECT_GE(zr_network_get_sndbuf(pair[1]), 32768);
    ASSERT_EQ(write(pair[0], "ping", 4), 4);
    char buf[4];
    ASSERT_EQ(read(pair[1], buf, 4), 4);
    // The four bytes carry no terminator, so the length has to be given.
    EXPECT_EQ(std::string(buf, 4), "ping");
    ASSERT_EQ(write(pair[1], "pong", 4), 4);
    ASSERT_EQ(read(pair[0], buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "pong");
    zr_network_close(pair[0]);
    zr_network_close(pair[1]);
}

TEST(Network, SocketPairRefusesBuffersTheSystemCannotGrant) {
    int32_t pair[2] = {-1, -1};
    EXPECT_EQ(zr_network_socketpair(pair, 0, INT32_MAX, 4096), -1);
    // A refusal leaves the array as it was, so a caller must not close its entries.
    EXPECT_EQ(pair[0], -1);
}

// Linux grants at most net.core.rmem_max and reports twice what it granted:
// a request between the cap and twice the cap reads back more than was asked
// for, yet was cut.
TEST(Network, SocketPairRefusesABufferTheCapCut) {
    std::FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "r");
    long rmem_max = 0;
    const bool read_cap = f != nullptr && std::fscanf(f, "%ld", &rmem_max) == 1;
    if (f != nullptr) std::fclose(f);
    // Dividing by 3 keeps both the request of one and a half times the cap and the doubled size
    // the kernel reports within int32_t.
    if (!read_cap || rmem_max <= 0 || rmem_max > INT32_MAX / 3) GTEST_SKIP() << "rmem_max unreadable";
    // With a cap of 212992 this asks for 319488. The kernel grants 212992 and reports 425984,
    // which exceeds the request, so comparing the reported size with the request would miss the
    // cut.
    const auto asked = static_cast<int32_t>(rmem_max + rmem_max / 2);
    int32_t pair[2] = {-1, -1};
    errno = 0;
    EXPECT_EQ(zr_network_socketpair(pair, 0, asked, 4096), -1);
    EXPECT_EQ(errno, ENOBUFS);
    EXPECT_EQ(pair[0], -1);
    EXPECT_EQ(pair[1], -1);
}

TEST(Network, GetAddrFillsTheRecordForTheFamilyAsked) {
    zr_net_addr_t rec;
    ASSERT_EQ(zr_network_get_addr(ZR_AF_INET, 8080, "127.0.0.1", &rec), 0);
    EXPECT_EQ(rec.family, ZR_AF_INET);
    EXPECT_EQ(rec.addr.in4.sin_family, AF_INET);
    EXPECT_EQ(ntohs(rec.addr.in4.sin_port), 8080);
    char text[64];
    EXPECT_STREQ(zr_network_addr_to_str(&rec, text, sizeof text), "127.0.0.1");

    // IPv6 asked, one IPv4 result: the IPv4-mapped address.
    ASSERT_EQ(zr_network_get_addr(ZR_AF_INET6, 99, "10.0.0.1", &rec), 0);
    // The record takes the family asked for, not the one the host text is written in.
    EXPECT_EQ(rec.family, ZR_AF_INET6);
    EXPECT_EQ(ntohs(rec.addr.in6.sin6_port), 99);
    EXPECT_STREQ(zr_network_addr_to_str(&rec, text, sizeof text), "::ffff:10.0.0.1");

    // -2 means the host is known but has no address of the family asked, as ::1 has no IPv4 form;
    // -1 means the look-up itself failed.
    EXPECT_EQ(zr_network_get_addr(ZR_AF_INET, 1, "::1", &rec), -2);
    EXPECT_EQ(zr_network_get_addr(ZR_AF_INET, 1, "no-such-host.invalid", &rec), -1);
    ASSERT_EQ(zr_network_get_addr(ZR_AF_INET, 5, "", &rec), 0);  // no host: any address
    EXPECT_STREQ(zr_network_addr_to_str(&rec, text, sizeof text), "0.0.0.0");
}

TEST(Network, GetAddrWithAnotherFamilyLeavesTheRecordAlone) {
    zr_net_addr_t rec;
    // A known filler makes any write to the family field visible: four bytes of 0x5A read back as
    // 0x5A5A5A5A.
    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(zr_network_get_addr(17, 80, "127.0.0.1", &rec), -5);
    EXPECT_EQ(rec.family, 0x5A5A5A5A);
}

TEST(Network, AddressBytesAndTextConvertBothWays) {
    uint8_t v4[4], v6[16];
    ASSERT_EQ(zr_inet_pton(ZR_AF_INET, "192.168.1.20", v4), 1);
    // Bytes are in network order, so the first octet of the text is at index 0 on any machine.
    EXPECT_EQ(v4[0], 192);
    EXPECT_EQ(v4[3], 20);
    ASSERT_EQ(zr_inet_pton(ZR_AF_INET6, "fe80::1:2", v6), 1);
    char text[64];
    EXPECT_STREQ(zr_inet_ntop(ZR_AF_INET, v4, text, sizeof text), "192.168.1.20");
    EXPECT_STREQ(zr_inet_ntop(ZR_AF_INET6, v6, text, sizeof text), "fe80::1:2");
    // The text has 12 characters and needs 13 bytes with its terminator, so 8 gives null, not a
    // cut address.
    EXPECT_EQ(zr_inet_ntop(ZR_AF_INET, v4, text, 8), nullptr);  // does not fit
    EXPECT_EQ(zr_inet_pton(ZR_AF_INET, "300.1.1.1", v4), 0);
    EXPECT_EQ(zr_inet_pton(ZR_AF_INET6, "1.2.3.4", v6), 0);
    // An unknown family gives 0, the same as bad text, whereas the system's inet_pton returns -1
    // for it.
    EXPECT_EQ(zr_inet_pton(17, "1.2.3.4", v4), 0);

    sockaddr_in6 sa6{};
    sa6.sin6_family = AF_INET6;
    sa6.sin6_addr = in6addr_loopback;
    zr_net_addr_t rec;
    EXPECT_EQ(zr_network_addr_from_sockaddr(reinterpret_cast<sockaddr*>(&sa6), &rec), 0);
    EXPECT_EQ(rec.family, ZR_AF_INET6);
    EXPECT_STREQ(zr_network_addr_to_str(&rec, text, sizeof text), "::1");
    sockaddr unix_addr{};
    unix_addr.sa_family = AF_UNIX;
    EXPECT_EQ(zr_network_addr_from_sockaddr(&unix_addr, &rec), -2);
    // rec held a printable ::1 just before. Null here shows that the failed conversion did not
    // leave the old address behind to be taken for the new one.
    EXPECT_EQ(zr_network_addr_to_str(&rec, text, sizeof text), nullptr);
}

// A prefix of ten bits covers the first byte and the top two bits of the second, which must be 10.
// 0x80 and 0xbf both begin with 10, so fe80 and febf match; 0xc0 begins with 11, so fec0 does not.
TEST(Network, LinkLocalIsFe80Slash10) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"fe80::1", 1}, {"febf::1", 1}, {"fec0::1", 0}, {"::1", 0}};
    for (const auto& c : cases) {
        uint8_t a[16];
        ASSERT_EQ(zr_inet_pton(ZR_AF_INET6, c.text, a), 1);
        EXPECT_EQ(zr_network_is_linklocal6(a), c.expected) << c.text;
    }
}

TEST(Network, NamesAndAddressesOfTheLocalHost) {
    uint8_t v4[4];
    ASSERT_EQ(zr_network_resolve_ipv4("localhost", v4), 0);
    EXPECT_EQ(v4[0], 127);
    ASSERT_EQ(zr_network_resolve_ipv4("10.1.2.3", v4), 0);
    EXPECT_EQ(v4[3], 3);
    EXPECT_EQ(zr_network_resolve_ipv4("no-such-host.invalid", v4), ERROR_IO);

    char ip[64];
    ASSERT_EQ(zr_network_get_host_ip("localhost", ip, sizeof ip), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(zr_network_get_host_ip("localhost", ip, 4), -1);  // the text does not fit
    EXPECT_STREQ(ip, "");

    char name[ZR_HOSTNAME_SIZE];
    // Filled without a terminator, so a length below the size proves the call wrote one of its
    // own.
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(zr_network_gethostname(name), 0);
    EXPECT_LT(std::strlen(name), sizeof name);

    char host[64];
    ASSERT_EQ(zr_network_get_host_name(ZR_AF_INET, "127.0.0.1", host, sizeof host), 0);
    // The name depends on the machine, so it is not compared with a fixed text but serves as the
    // reference for the cut name below.
    const std::string full = host;
    EXPECT_FALSE(full.empty());
    char small[4];
    std::memset(small, 'x', sizeof small);
    ASSERT_EQ(zr_network_get_host_name(ZR_AF_INET, "127.0.0.1", small, sizeof small), 0);
    // Four bytes hold three characters and the terminator: localhost would become loc. Unlike the
    // address calls, a name that does not fit still counts as success, so a caller cannot tell
    // from the result that it was cut.
    EXPECT_EQ(std::string(small), full.substr(0, 3));  // cut, and terminated
    EXPECT_EQ(zr_network_get_host_name(ZR_AF_INET, "not an address", host, sizeof host), -1);
    EXPECT_EQ(zr_network_get_host_name(17, "127.0.0.1", host, sizeof host), -1);
    // host still held the full name from the first look-up, so the failures must have emptied it.
    EXPECT_STREQ(host, "");
}

TEST(Network, OptionsAndStateOfASocket) {
    Listener l("127.0.0.1");
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(zr_network_set_nodelay(l.sock, 1), 0);
    EXPECT_EQ(zr_network_set_keepalive(l.sock), 0);
    EXPECT_EQ(zr_network_set_nonblock(l.sock, 1), 0);
    EXPECT_NE(fcntl(l.sock, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(zr_network_set_nonblock(l.sock, 0), 0);
    EXPECT_EQ(fcntl(l.sock, F_GETFL) & O_NONBLOCK, 0);
    // The result is the size in force, not a status, and Linux may report more than was asked.
    EXPECT_GE(zr_network_set_sndbuf(l.sock, 50000), 50000);
    EXPECT_EQ(zr_network_is_alive(l.sock), 1);
    EXPECT_GT(l.port, 0);

    int fds[2];
    // A pipe end is an open descriptor but not a socket, which separates the not-a-socket case
    // from the closed one tested further down.
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(zr_network_is_alive(fds[0]), 0);
    EXPECT_EQ(zr_network_set_nodelay(fds[0], 1), ERROR_IO);
    EXPECT_EQ(zr_network_get_sndbuf(fds[0]), -1);
    close(fds[0]);
    close(fds[1]);
    // Nothing is opened between the closes and these checks, so the number has not been given to
    // another file.
    EXPECT_EQ(zr_network_is_alive(fds[0]), 0);  // closed
    EXPECT_EQ(zr_network_close(fds[0]), ERROR_IO);
}

// Descriptors 0 to 2 are where anything that prints writes; a socket is never
// put there while another number can be had.
TEST(Network, NewSocketsAvoidTheStandardDescriptors) {
    const int saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    // The kernel hands out the lowest free number, so with 0 free a plain socket call would return
    // 0.
    close(0);
    const int32_t sock = zr_network_socket(ZR_AF_INET, SOCK_STREAM, 0);
    // Has to be read before dup2 fills 0 again. The checks wait until standard input is back, so
    // the process is never left without it if one fails.
    const bool stdin_free = fcntl(0, F_GETFD) == -1;
    dup2(saved_stdin, 0);
    close(saved_stdin);
    EXPECT_GT(sock, 2);
    EXPECT_TRUE(stdin_free);  // the low socket held meanwhile was closed
    zr_network_close(sock);
}

TEST(Network, Ipv6LoopbackConnectsAndListens) {
    if (!have_ipv6_loopback()) GTEST_SKIP() << "no ::1 on this host";
    Listener l("::1", 6);
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(family_of(l.sock), AF_INET6);
    int32_t sock = -1;
    ASSERT_EQ(zr_network_connect("::1", l.port, 6, &sock, 0), 0);
    EXPECT_EQ(family_of(sock), AF_INET6);
    zr_network_close(sock);
    // With version 0 the address text alone must lead to IPv6. The earlier connection was never
    // accepted and still occupies the queue, which has room for both.
    ASSERT_EQ(zr_network_connect_timeo("::1", l.port, 0, &sock, 2, 1), 0);
    zr_network_close(sock);

    zr_net_addr_t rec;
    ASSERT_EQ(zr_network_get_addr(ZR_AF_INET6, 7, "::1", &rec), 0);
    char text[64];
    EXPECT_STREQ(zr_network_addr_to_str(&rec, text, sizeof text), "::1");
}

}  // namespace
