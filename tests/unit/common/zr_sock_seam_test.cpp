// Socket I/O under scripted system calls: results the kernel gives only under
// load or signals (partial sends, EINTR, EAGAIN) are injected through the
// system-call table, in front of real descriptors. Checks the interrupt rule
// with the flag at 0 and at 1 (connects included), the continuation of
// partial and gathered writes, waits longer than one poll, and that a
// descriptor answering EAGAIN is polled.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "common/net/zr_sock_sys.h"
#include "common/net/zr_tls.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"

namespace {

// One scripted answer: fail with `error`, or make the real call with at most
// `limit` bytes (-1: as asked). For poll a limit of 0 answers "expired".
// `sets_flag` sets the interrupt flag first, as the thread that sends the
// signal does.
struct Step {
    int error = 0;
    ssize_t limit = -1;
    bool sets_flag = false;
};
constexpr Step kEintr{EINTR, -1};
constexpr Step kEagain{EAGAIN, -1};

enum Call { kSend, kRecv, kSendmsg, kWritev, kRead, kWrite, kPoll, kConnect, kCalls };

struct Script {
    std::deque<Step> steps[kCalls];
    int calls[kCalls] = {};
    std::vector<size_t> send_lengths;  // bytes each send was offered
    int most_iov = 0;
};
Script* script_ = nullptr;

// The next scripted step of `call`; false when the script has none left.
bool next_(Call call, Step* step) {
    ++script_->calls[call];
    std::deque<Step>& q = script_->steps[call];
    if (q.empty()) return false;
    *step = q.front();
    q.pop_front();
    if (step->sets_flag) *zr_tls_interrupt_flag() = 1;
    if (step->error != 0) errno = step->error;
    return true;
}

size_t capped_(const Step& s, size_t len) { return s.limit >= 0 ? std::min(len, static_cast<size_t>(s.limit)) : len; }

ssize_t send_(int fd, const void* buf, size_t len, int flags) {
    script_->send_lengths.push_back(len);
    Step s;
    if (next_(kSend, &s)) {
        if (s.error != 0) return -1;
        len = capped_(s, len);
    }
    return ::send(fd, buf, len, flags);
}
ssize_t recv_(int fd, void* buf, size_t len, int flags) {
    Step s;
    if (next_(kRecv, &s)) {
        if (s.error != 0) return -1;
        len = capped_(s, len);
    }
    return ::recv(fd, buf, len, flags);
}
ssize_t sendmsg_(int fd, const msghdr* msg, int flags) {
    script_->most_iov = std::max(script_->most_iov, static_cast<int>(msg->msg_iovlen));
    Step s;
    if (!next_(kSendmsg, &s)) return ::sendmsg(fd, msg, flags);
    if (s.error != 0) return -1;
    // The same message cut to `limit` bytes.
    std::vector<iovec> iov(msg->msg_iov, msg->msg_iov + msg->msg_iovlen);
    size_t room = capped_(s, SIZE_MAX);
    for (iovec& v : iov) {
        v.iov_len = std::min(v.iov_len, room);
        room -= v.iov_len;
    }
    msghdr cut = *msg;
    cut.msg_iov = iov.data();
    return ::sendmsg(fd, &cut, flags);
}
ssize_t writev_(int fd, const iovec* iov, int iovcnt) {
    Step s;
    if (next_(kWritev, &s) && s.error != 0) return -1;
    return ::writev(fd, iov, iovcnt);
}
ssize_t read_(int fd, void* buf, size_t len) {
    Step s;
    if (next_(kRead, &s)) {
        if (s.error != 0) return -1;
        len = capped_(s, len);
    }
    return ::read(fd, buf, len);
}
ssize_t write_(int fd, const void* buf, size_t len) {
    Step s;
    if (next_(kWrite, &s)) {
        if (s.error != 0) return -1;
        len = capped_(s, len);
    }
    return ::write(fd, buf, len);
}
int poll_(pollfd* fds, nfds_t nfds, int timeout_ms) {
    Step s;
    if (next_(kPoll, &s)) {
        if (s.error != 0) return -1;
        if (s.limit == 0) return 0;
    }
    return ::poll(fds, nfds, timeout_ms);
}

// The real connect is always made, so a connect reported as interrupted goes
// on in the kernel as it would after a signal.
int connect_(int fd, const sockaddr* addr, socklen_t len) {
    Step s;
    const bool scripted = next_(kConnect, &s);
    const int rc = ::connect(fd, addr, len);
    if (!scripted || s.error == 0) return rc;
    errno = s.error;
    return -1;
}

constexpr zr_sock::sys_ops kScripted = {send_, recv_, sendmsg_, writev_, read_, write_, poll_, connect_};

int32_t raised_code(const std::function<void()>& body) {
    int32_t raised = 0;
    client_try(body, [&](int32_t code) { raised = code; });
    return raised;
}

std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
}

// Members are public: the table of interrupted operations below runs on them.
class SockSeam : public ::testing::Test {
public:
    void SetUp() override {
        script = Script{};
        script_ = &script;
        previous_ = zr_sock::sys_set_for_testing(&kScripted);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        sock = fds[0];
        peer = fds[1];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        pipe_in = fds[0];
        pipe_out = fds[1];
        *zr_tls_interrupt_flag() = 0;
    }
    void TearDown() override {
        zr_sock::sys_set_for_testing(previous_);
        script_ = nullptr;
        for (int fd : {sock, peer, pipe_in, pipe_out}) close(fd);
        *zr_tls_interrupt_flag() = 0;
    }
    std::deque<Step>& steps(Call call) { return script.steps[call]; }
    int flag() const { return *zr_tls_interrupt_flag(); }
    std::string received() {
        shutdown(sock, SHUT_WR);
        return drain(peer);
    }

    Script script;
    zr_test::ScopedSessionStack session;
    int sock = -1, peer = -1, pipe_in = -1, pipe_out = -1;

private:
    const zr_sock::sys_ops* previous_ = nullptr;
};

// One operation interrupted once by a signal: which call is interrupted, and
// the operation run on the fixture's descriptors (it returns what it read or
// wrote, or raises).
struct Interrupted {
    const char* name;
    Call call;
    std::function<std::string(SockSeam&)> run;
    const char* result;  // when retried
    int calls;           // of `call` when retried
};

const Interrupted kInterrupted[] = {
    {"readn_ex on a pipe", kRead,
     [](SockSeam& t) {
         (void)!::write(t.pipe_out, "abcd", 4);
         char buf[4];
         zr_sock_readn_ex(t.pipe_in, buf, 4, 0);
         return std::string(buf, 4);
     },
     "abcd", 2},
    {"read_line on a socket", kRecv,
     [](SockSeam& t) {
         (void)!::write(t.peer, "ab\n", 3);
         char buf[8];
         return std::string(buf, static_cast<size_t>(zr_sock_read_line(t.sock, buf, 8)));
     },
     "ab\n", 4},
    {"writen_ex on a socket", kSend,
     [](SockSeam& t) {
         zr_sock_writen_ex(t.sock, "data", 4, 0, 0);
         return t.received();
     },
     "data", 2},
    {"writev on a socket", kSendmsg,
     [](SockSeam& t) {
         char a[] = "one", b[] = "two";
         zr_sock_buf_t bufs[2] = {{3, a}, {3, b}};
         zr_sock_writev(t.sock, bufs, 2);
         return t.received();
     },
     "onetwo", 2},
    {"write_once_ex on a pipe", kWrite,
     [](SockSeam& t) {
         zr_sock_write_once_ex(t.pipe_out, "xyz", 3, 0);
         close(t.pipe_out);
         t.pipe_out = -1;
         return drain(t.pipe_in);
     },
     "xyz", 2},
};

TEST_F(SockSeam, InterruptedCallIsRetriedWhileTheFlagIsZero) {
    for (const Interrupted& c : kInterrupted) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        steps(c.call) = {kEintr};
        std::string got;
        EXPECT_EQ(raised_code([&] { got = c.run(*this); }), 0);
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(script.calls[c.call], c.calls);
        EXPECT_EQ(flag(), 0);
    }
}

TEST_F(SockSeam, InterruptedCallStopsWithErrorIoAndResetsTheFlagAtOne) {
    for (const Interrupted& c : kInterrupted) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        steps(c.call) = {kEintr};
        *zr_tls_interrupt_flag() = 1;
        EXPECT_EQ(raised_code([&] { c.run(*this); }), ERROR_IO);
        EXPECT_EQ(script.calls[c.call], 1);
        EXPECT_EQ(flag(), 0);
    }
}

TEST_F(SockSeam, NoThrowFormsReturnMinusOneWhenTheFlagStopsThem) {
    steps(kRecv) = {kEintr};
    *zr_tls_interrupt_flag() = 1;
    char buf[4];
    EXPECT_EQ(zr_sock_readn_ex(sock, buf, 4, 1), -1);
    EXPECT_EQ(flag(), 0);
    steps(kSend) = {kEintr};
    *zr_tls_interrupt_flag() = 1;
    EXPECT_EQ(zr_sock_writen_ex(sock, "abcd", 4, 0, 1), -1);
    EXPECT_EQ(flag(), 0);
}

// These never look at the flag: a signal ends readn_sig, and is retried by
// the non-blocking sends.
TEST_F(SockSeam, OperationsThatIgnoreTheFlagLeaveItAlone) {
    *zr_tls_interrupt_flag() = 1;
    steps(kRecv) = {kEintr};
    char buf[4];
    EXPECT_EQ(zr_sock_readn_sig(sock, buf, 4), -1);
    EXPECT_EQ(errno, EINTR);
    steps(kSend) = {kEintr};
    EXPECT_EQ(zr_sock_writen_nonb_ex(sock, "ab", 2, 0), 2);
    steps(kSendmsg) = {kEintr};
    char a[] = "cd";
    zr_sock_buf_t bufs[1] = {{2, a}};
    EXPECT_EQ(zr_sock_writev_nonb(sock, bufs, 1, 0), 2);
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(received(), "abcd");
}

TEST_F(SockSeam, PartialSendsAreContinuedFromWhereTheyStopped) {
    steps(kSend) = {{0, 3}, kEintr, {0, 1}};
    EXPECT_EQ(zr_sock_writen_ex(sock, "0123456789", 10, 0, 0), 0);
    EXPECT_EQ(script.send_lengths, (std::vector<size_t>{10, 7, 7, 6}));
    EXPECT_EQ(received(), "0123456789");
}

// Entries of 10 and 100 bytes and a first gathered send of 15: the first entry
// is finished, and the 95 bytes left of the second go out with one plain send.
TEST_F(SockSeam, GatheredWriteFinishesTheLastEntryWithAPlainSend) {
    std::string first(10, 'a'), second(100, 'b');
    for (int i = 0; i < 100; ++i) second[i] = static_cast<char>('0' + i % 10);
    zr_sock_buf_t bufs[2] = {{10, first.data()}, {100, second.data()}};
    steps(kSendmsg) = {{0, 15}};
    EXPECT_EQ(zr_sock_writev(sock, bufs, 2), 2);
    EXPECT_EQ(script.calls[kSendmsg], 1);
    EXPECT_EQ(script.send_lengths, (std::vector<size_t>{95}));
    EXPECT_EQ(bufs[0].len, 0u);
    EXPECT_EQ(received(), first + second);
}

// Gathered sends cut where the kernel may cut them. Entries "abc", "defgh",
// "ij" and "klmnop"; the sendmsg answers of each row, and what every entry
// holds afterwards: its remaining length and how far its pointer moved.
struct GatherCase {
    const char* name;
    std::deque<Step> sendmsg;
    int32_t raised;
    uint32_t lens[4];
    ptrdiff_t moved[4];
    std::vector<size_t> plain_sends;  // bytes offered to each plain send
    const char* received;
};

TEST_F(SockSeam, GatheredWriteTakesEachCutOffTheRightEntries) {
    const Step kCutAfter3{0, 3}, kCutAfter2{0, 2}, kCutAfter9{0, 9}, kBrokenPipe{EPIPE, -1};
    const GatherCase cases[] = {
        // 3 ends the first entry exactly; 2 stops inside the second; the
        // failure leaves every entry as the sends before it left them.
        {"boundary, EINTR, mid-entry, failure", {kCutAfter3, kEintr, kCutAfter2, kBrokenPipe}, ERROR_IO,
         {0, 3, 2, 6}, {0, 2, 0, 0}, {}, "abcde"},
        // 9 finishes the second and third entries and 4 bytes of the last;
        // its last 2 bytes go out with one plain send.
        {"boundary, EINTR, mid-entry, rest", {kCutAfter3, kEintr, kCutAfter2, kCutAfter9}, 0,
         {0, 0, 0, 0}, {0, 2, 0, 6}, {2}, "abcdefghijklmnop"},
    };
    for (const GatherCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        char a[] = "abc", b[] = "defgh", i[] = "ij", k[] = "klmnop";
        char* const starts[4] = {a, b, i, k};
        zr_sock_buf_t bufs[4] = {{3, a}, {5, b}, {2, i}, {6, k}};
        steps(kSendmsg) = c.sendmsg;
        EXPECT_EQ(raised_code([&] { zr_sock_writev(sock, bufs, 4); }), c.raised);
        EXPECT_EQ(script.calls[kSendmsg], 4);
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(bufs[e].len, c.lens[e]) << "entry " << e;
            EXPECT_EQ(bufs[e].buf - starts[e], c.moved[e]) << "entry " << e;
        }
        EXPECT_EQ(script.send_lengths, c.plain_sends);
        EXPECT_EQ(received(), c.received);
    }
}

// The first buffer goes out 2 bytes, then 3 more with 2 of the second; the
// second's remaining 8 bytes go out with one plain send from the right place.
TEST_F(SockSeam, WriteTwoContinuesAfterAPartOfTheFirstBuffer) {
    steps(kSendmsg) = {{0, 2}, {0, 5}};
    EXPECT_EQ(raised_code([&] { zr_sock_write2(sock, "HEAD:", 5, "body-bytes", 10); }), 0);
    EXPECT_EQ(script.calls[kSendmsg], 2);
    EXPECT_EQ(script.send_lengths, (std::vector<size_t>{8}));
    EXPECT_EQ(received(), "HEAD:body-bytes");
}

TEST_F(SockSeam, GatheredWriteWithEverythingInTheLastEntryMakesNoGatheredSend) {
    char empty[] = "", last[] = "tail";
    zr_sock_buf_t bufs[2] = {{0, empty}, {4, last}};
    EXPECT_EQ(zr_sock_writev(sock, bufs, 2), 2);
    EXPECT_EQ(script.calls[kSendmsg], 0);
    EXPECT_EQ(received(), "tail");
}

TEST_F(SockSeam, GatheredSendTakesAtMostIovMaxEntries) {
    std::vector<char> byte(3000, 'z');
    std::vector<zr_sock_buf_t> bufs;
    for (char& c : byte) bufs.push_back({1, &c});
    EXPECT_EQ(zr_sock_send_bufs(sock, bufs.data(), static_cast<int32_t>(bufs.size())), IOV_MAX);
    EXPECT_EQ(script.most_iov, IOV_MAX);
}

// A pipe that answers EAGAIN is waited on with one poll, not written again
// and again.
TEST_F(SockSeam, DescriptorAnsweringEagainIsPolledNotSpunOn) {
    steps(kWrite) = {kEagain};
    EXPECT_EQ(zr_sock_writen_ex(pipe_out, "abc", 3, 0, 0), 0);
    EXPECT_EQ(script.calls[kWrite], 2);
    EXPECT_EQ(script.calls[kPoll], 1);
    steps(kRead) = {kEagain};
    char buf[3];
    EXPECT_EQ(zr_sock_readn_ex(pipe_in, buf, 3, 0), 3);
    EXPECT_EQ(script.calls[kRead], 2);
    EXPECT_EQ(script.calls[kPoll], 2);
}

TEST_F(SockSeam, InterruptedWaitFollowsTheFlag) {
    (void)!::write(peer, "x", 1);
    steps(kPoll) = {kEintr};
    EXPECT_EQ(zr_sock_wait_readable_timeo(sock, 5), 1);  // waited again
    EXPECT_EQ(script.calls[kPoll], 2);

    steps(kPoll) = {kEintr};
    *zr_tls_interrupt_flag() = 1;
    EXPECT_EQ(zr_sock_wait_readable_timeo(sock, 5), -1);
    EXPECT_EQ(flag(), 0);
}

// A timed read whose wait is stopped by the flag stops too, instead of going
// on to a read that could block.
TEST_F(SockSeam, TimedReadStoppedDuringItsWaitFails) {
    steps(kPoll) = {kEintr};
    *zr_tls_interrupt_flag() = 1;
    char buf[4];
    EXPECT_EQ(zr_sock_readn_nonb_ex(sock, buf, 4, 5, 1), -1);
    EXPECT_EQ(script.calls[kRecv], 0);
    EXPECT_EQ(flag(), 0);
}

TEST_F(SockSeam, ExpiredWaitsRaiseTheSocketTimeout) {
    constexpr Step kExpired{0, 0};
    char buf[8] = {};
    steps(kPoll) = {kExpired};
    EXPECT_EQ(raised_code([&] { zr_sock_readn_nonb_ex(sock, buf, 8, 3, 0); }), ERROR_IO_SOCKET_TIMEOUT);
    steps(kPoll) = {kExpired};
    EXPECT_EQ(raised_code([&] { zr_sock_read_once_nonb_ex(sock, buf, 8, 3, 0); }), ERROR_IO_SOCKET_TIMEOUT);
    // The line read keeps what it stored before the wait that expired.
    (void)!::write(peer, "ab", 2);
    steps(kPoll) = {{}, {}, kExpired};
    EXPECT_EQ(raised_code([&] { zr_sock_read_line_nonb(sock, buf, 8, 3); }), ERROR_IO_SOCKET_TIMEOUT);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(script.calls[kRecv], 2);
}

TEST_F(SockSeam, TimedGatheredWriteStopsWhenTheFlagIsSet) {
    char a[] = "abc";
    zr_sock_buf_t bufs[1] = {{3, a}};
    steps(kSend) = {kEintr};
    *zr_tls_interrupt_flag() = 1;
    EXPECT_EQ(raised_code([&] { zr_sock_writev_timeo(sock, bufs, 1, 1000, -1); }), ERROR_IO);
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(bufs[0].len, 3u);
}

// A poll that ends its slice without an event does not end a select whose
// time-out is longer than one poll can wait (INT_MAX milliseconds).
TEST_F(SockSeam, SelectLongerThanOnePollWaitsOnAfterTheFirstSlice) {
    (void)!::write(peer, "x", 1);
    steps(kPoll) = {{0, 0}};
    zr_fd_set_t reads{};
    reads.fd_count = 1;
    reads.fd_array[0] = sock;
    const zr_sock_timeval_t long_wait = {3000000, 0};  // about 35 days
    EXPECT_EQ(zr_sock_select(0, &reads, nullptr, nullptr, &long_wait), 1);
    EXPECT_EQ(script.calls[kPoll], 2);
    EXPECT_EQ(reads.fd_count, 1u);
}

TEST_F(SockSeam, InterruptedConnectIsFinishedWhileTheFlagIsZero) {
    int32_t listener = -1, error = 0;
    ASSERT_EQ(zr_listen_port("127.0.0.1", 0, 4, &listener, &error, 4), 0);
    const int32_t port = zr_network_get_port_from_fd(listener);
    steps(kConnect) = {kEintr};
    steps(kPoll) = {kEintr};  // the wait for the connect is interrupted too
    int32_t out = -1;
    EXPECT_EQ(zr_network_connect("127.0.0.1", port, 4, &out, 0), 0);
    EXPECT_EQ(script.calls[kConnect], 1);
    EXPECT_EQ(script.calls[kPoll], 2);
    EXPECT_EQ(flag(), 0);
    zr_network_close(out);
    zr_network_close(listener);
}

// A stop asked for during a connect, while it is made or while its end is
// waited for, ends the walk over the addresses: the next one is not tried,
// and the caller sees the interrupted connect's failure.
TEST_F(SockSeam, StopRequestedDuringAConnectEndsTheAddressWalk) {
    const Step kEintrWithFlag{EINTR, -1, true};
    const struct {
        const char* name;
        std::deque<Step> connect, poll;
    } cases[] = {
        {"during the connect", {kEintrWithFlag}, {}},
        {"during the wait", {kEintr}, {kEintrWithFlag}},
    };
    // No host: the resolver gives both loopback addresses, ::1 and 127.0.0.1.
    const addrinfo hints = zr_sock::stream_hints(AF_UNSPEC, 0);
    zr_sock::addrinfo_ptr results;
    ASSERT_EQ(zr_sock::resolve(nullptr, 9, &hints, &results), 0);
    if (results->ai_next == nullptr) GTEST_SKIP() << "one loopback address only";
    // Bound without listening: a connect that gets there is refused.
    const int closed = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        steps(kConnect) = c.connect;
        steps(kPoll) = c.poll;
        int32_t out = -1;
        errno = 0;
        EXPECT_EQ(zr_network_connect(nullptr, ntohs(addr.sin_port), 0, &out, 0), ERROR_NETWORK_CONNECT);
        EXPECT_EQ(errno, EINTR);
        EXPECT_EQ(script.calls[kConnect], 1);
        EXPECT_EQ(flag(), 0);
        EXPECT_EQ(out, -1);
    }
    close(closed);
}

TEST_F(SockSeam, ConnectWaitThatMayNotWaitReportsTheTimeout) {
    steps(kPoll) = {{0, 0}};
    EXPECT_EQ(zr_network_wait_connect(sock, -1), ERROR_IO_SOCKET_TIMEOUT);
}

}  // namespace
