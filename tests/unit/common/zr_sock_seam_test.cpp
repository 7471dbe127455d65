// Socket I/O under scripted system calls: results the kernel gives only under
// load or signals (partial sends, EINTR, EAGAIN) are injected through the
// system-call table, in front of real descriptors. Checks the interrupt rule
// with the flag at 0 and at 1, the continuation of partial writes, and that a
// descriptor answering EAGAIN is polled.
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

#include "common/client_try.h"
#include "common/zr_err_codes.h"
#include "common/zr_network.h"
#include "common/zr_sock.h"
#include "common/zr_sock_sys.h"
#include "common/zr_tls.h"
#include "session_stack.h"

namespace {

// One scripted answer: fail with `error`, or make the real call with at most
// `limit` bytes (-1: as asked). For poll a limit of 0 answers "expired".
struct Step {
    int error = 0;
    ssize_t limit = -1;
};
constexpr Step kEintr{EINTR, -1};
constexpr Step kEagain{EAGAIN, -1};

enum Call { kSend, kRecv, kSendmsg, kWritev, kRead, kWrite, kPoll, kCalls };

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

constexpr zr_sock::sys_ops kScripted = {send_, recv_, sendmsg_, writev_, read_, write_, poll_};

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

TEST_F(SockSeam, ConnectWaitThatMayNotWaitReportsTheTimeout) {
    steps(kPoll) = {{0, 0}};
    EXPECT_EQ(zr_network_wait_connect(sock, -1), ERROR_IO_SOCKET_TIMEOUT);
}

}  // namespace
