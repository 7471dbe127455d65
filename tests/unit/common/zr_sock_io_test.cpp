// Socket I/O over real descriptors: loopback TCP, Unix socket pairs, pipes and
// files. Short reads at end of stream, line reads, time-outs, non-blocking
// sends on full buffers, gathered writes past IOV_MAX, the time-budgeted write
// with its cancel descriptor, waits on descriptors above 1023, a select that
// a hang-up must not end early, failures that raise ERROR_IO, and the adapter
// look-ups.
#include "common/net/zr_sock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/err/client_try.h"
#include "common/net/zr_network.h"
#include "common/net/zr_sock_sys.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"

namespace {

int32_t raised_code(const std::function<void()>& body) {
    int32_t raised = 0;
    client_try(body, [&](int32_t code) { raised = code; });
    return raised;
}

// Both ends of a connected pair of descriptors, closed at the end; moving
// hands both over.
struct Ends {
    int a = -1;
    int b = -1;

    Ends() = default;
    Ends(Ends&& other) noexcept : a(std::exchange(other.a, -1)), b(std::exchange(other.b, -1)) {}
    Ends& operator=(Ends&& other) noexcept {
        std::swap(a, other.a);
        std::swap(b, other.b);
        return *this;
    }
    Ends(const Ends&) = delete;
    Ends& operator=(const Ends&) = delete;
    ~Ends() {
        if (a >= 0) close(a);
        if (b >= 0) close(b);
    }
};

Ends tcp_pair() {
    Ends e;
    int32_t pair[2];
    EXPECT_EQ(zr_network_socketpair(pair, 0, 1 << 17, 1 << 17), 0);  // below the default cap
    e.a = pair[0];
    e.b = pair[1];
    return e;
}

Ends unix_pair() {
    Ends e;
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    e.a = fds[0];
    e.b = fds[1];
    return e;
}

Ends pipe_ends() {  // a: read end, b: write end
    Ends e;
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    e.a = fds[0];
    e.b = fds[1];
    return e;
}

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

class SockIo : public ::testing::Test {
protected:
    zr_test::ScopedSessionStack session_;
};

TEST_F(SockIo, ReadnReturnsTheShortCountWhenThePeerClosesAndThenZero) {
    Ends e = tcp_pair();
    ASSERT_EQ(write(e.b, "0123456789", 10), 10);
    shutdown(e.b, SHUT_WR);
    char buf[16];
    EXPECT_EQ(zr_sock_readn_ex(e.a, buf, 16, 0), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(zr_sock_readn_ex(e.a, buf, 16, 0), 0);
}

TEST_F(SockIo, ZeroOrNegativeCountsMoveNothing) {
    Ends e = unix_pair();
    char buf[4];
    EXPECT_EQ(zr_sock_readn_ex(e.a, buf, 0, 0), 0);
    EXPECT_EQ(zr_sock_readn_ex(e.a, buf, -3, 0), 0);
    EXPECT_EQ(zr_sock_writen_ex(e.a, buf, 0, 0, 0), 0);
    EXPECT_EQ(zr_sock_writen_ex(e.a, buf, -3, 0, 0), 0);
    EXPECT_EQ(zr_sock_readn_sig(e.a, buf, 0), 0);
    EXPECT_EQ(zr_sock_wait_readable_timeo(e.b, 0), 0);  // nothing was sent
}

// Eight megabytes cannot go out in one send: the loops must carry on after
// partial writes, and the reader sees every byte in order.
TEST_F(SockIo, WholeWriteAndReadMoveALargeBufferIntact) {
    Ends e = tcp_pair();
    const std::string data = pattern(8 << 20);
    std::string got(data.size(), '\0');
    int32_t nread = -1;
    std::thread reader([&] {
        zr_test::ScopedSessionStack session;
        nread = zr_sock_readn_ex(e.b, got.data(), static_cast<int32_t>(got.size()), 0);
    });
    EXPECT_EQ(zr_sock_writen_ex(e.a, data.data(), static_cast<int32_t>(data.size()), 0, 0), 0);
    reader.join();
    EXPECT_EQ(nread, static_cast<int32_t>(data.size()));
    EXPECT_TRUE(got == data);
}

// A pipe, a file: the descriptor branch reads and writes with read/write.
TEST_F(SockIo, PipesAndFilesAreReadAndWrittenAsDescriptors) {
    Ends p = pipe_ends();
    EXPECT_EQ(zr_sock_is_socket(p.a), 0);
    EXPECT_EQ(zr_sock_writen_ex(p.b, "hello pipe", 10, 0, 0), 0);
    char buf[10];
    EXPECT_EQ(zr_sock_readn_ex(p.a, buf, 10, 0), 10);
    EXPECT_EQ(std::string(buf, 10), "hello pipe");

    char path[] = "/tmp/zr_sock_file_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    EXPECT_EQ(zr_sock_writen_ex(fd, "line one\nline two\n", 18, 0, 0), 0);
    lseek(fd, 0, SEEK_SET);
    char line[32];
    EXPECT_EQ(zr_sock_read_line(fd, line, 32), 9);
    EXPECT_EQ(std::string(line, 9), "line one\n");
    EXPECT_EQ(zr_sock_readn_ex(fd, line, 32, 0), 9);  // end of file after the rest
    close(fd);
}

// A non-blocking pipe with nothing in it answers EAGAIN: the read waits for
// the writer instead of spinning, and returns the whole message.
TEST_F(SockIo, ReadOnAnEmptyNonBlockingPipeWaitsForTheWriter) {
    Ends p = pipe_ends();
    ASSERT_EQ(fcntl(p.a, F_SETFL, O_NONBLOCK), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)!write(p.b, "late", 4);
    });
    char buf[4];
    EXPECT_EQ(zr_sock_readn_ex(p.a, buf, 4, 0), 4);
    writer.join();
    EXPECT_EQ(std::string(buf, 4), "late");
}

struct LineCase {
    const char* input;
    int32_t nbytes;
    int32_t result;
    const char* stored;
    const char* left_unread;
};

TEST_F(SockIo, ReadLineStopsAtTheNewlineOrTheCount) {
    const LineCase cases[] = {
        {"abcdefg\n", 5, -1, "abcde", "fg\n"},  // count reached without a newline
        {"ab\ncd", 10, 3, "ab\n", "cd"},        // the rest stays unread
        {"xyz", 10, 3, "xyz", ""},              // end of stream
        {"abc\n", 0, 0, "", "abc\n"},
        {"abc\n", -1, -1, "", "abc\n"},         // a negative count is refused
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.input);
        Ends e = unix_pair();
        ASSERT_EQ(write(e.b, c.input, std::strlen(c.input)), static_cast<ssize_t>(std::strlen(c.input)));
        shutdown(e.b, SHUT_WR);
        char buf[16] = {};
        EXPECT_EQ(zr_sock_read_line(e.a, buf, c.nbytes), c.result);
        EXPECT_EQ(std::string(buf), c.stored);
        EXPECT_EQ(read_all(e.a), c.left_unread);
    }
}

// One real second (the unit of these time-outs); the raising forms are
// checked with scripted expiries in the seam tests.
TEST_F(SockIo, TimedReadReturnsTheTimeoutWhenNothingComes) {
    Ends e = unix_pair();
    char buf[8];
    EXPECT_EQ(zr_sock_readn_nonb_ex(e.a, buf, 8, 1, 1), ERROR_IO_SOCKET_TIMEOUT);

    ASSERT_EQ(write(e.b, "ok", 2), 2);
    EXPECT_EQ(zr_sock_read_once_nonb_ex(e.a, buf, 8, 1, 0), 2);
}

// With the time-out 0 a non-blocking socket is still waited on, not failed.
TEST_F(SockIo, TimedReadWithoutLimitWaitsOnANonBlockingSocket) {
    Ends e = unix_pair();
    ASSERT_EQ(zr_network_set_nonblock(e.a, 1), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!write(e.b, "abcd", 4);
    });
    char buf[4];
    EXPECT_EQ(zr_sock_readn_nonb_ex(e.a, buf, 4, 0, 0), 4);
    writer.join();
}

// The thread's deadline bounds the waits of the whole reads and writes on a
// non-blocking socket, however many bytes already moved: a message started
// and not finished, or a reply the peer does not take.
TEST_F(SockIo, ThreadDeadlineEndsReadsAndWritesThatWouldWaitPastIt) {
    struct Restore {
        ~Restore() { zr_sock_set_deadline(-1); }
    } restore;
    Ends e = unix_pair();
    ASSERT_EQ(zr_network_set_nonblock(e.a, 1), 0);
    ASSERT_EQ(write(e.b, "ab", 2), 2);
    char buf[4];
    int64_t deadline = zr_sock_clock_ms() + 30;
    zr_sock_set_deadline(deadline);
    EXPECT_EQ(raised_code([&] { zr_sock_readn_ex(e.a, buf, 4, 0); }), ERROR_IO_SOCKET_TIMEOUT);
    EXPECT_GE(zr_sock_clock_ms(), deadline);
    EXPECT_EQ(zr_sock_readn_ex(e.a, buf, 4, 1), -1);  // the deadline has passed: no wait at all
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(zr_sock_wait_readable_until(e.a, zr_sock_clock_ms() + 10), 0);

    const std::string chunk(1 << 20, 'x');
    deadline = zr_sock_clock_ms() + 30;
    zr_sock_set_deadline(deadline);
    EXPECT_EQ(raised_code([&] { zr_sock_writen_ex(e.a, chunk.data(), static_cast<int32_t>(chunk.size()), 0, 0); }),
              ERROR_IO_SOCKET_TIMEOUT);
    zr_sock_buf_t bufs[2] = {{4, const_cast<char*>(chunk.data())}, {1 << 20, const_cast<char*>(chunk.data())}};
    EXPECT_EQ(raised_code([&] { zr_sock_writev(e.a, bufs, 2); }), ERROR_IO_SOCKET_TIMEOUT);

    zr_sock_set_deadline(-1);
    EXPECT_EQ(zr_sock_get_deadline(), -1);
    ASSERT_EQ(write(e.b, "cd", 2), 2);
    EXPECT_EQ(zr_sock_wait_readable_until(e.a, -1), 1);
}

TEST_F(SockIo, ReadOncePeeksWithItsFlagAndRefusesUnknownFlags) {
    Ends e = tcp_pair();
    ASSERT_EQ(write(e.b, "peek", 4), 4);
    char buf[8];
    EXPECT_EQ(zr_sock_read_once_ex(e.a, buf, 8, ZR_MSG_PEEK), 4);
    EXPECT_EQ(zr_sock_read_once_ex(e.a, buf, 8, 0), 4);  // still there
    EXPECT_EQ(raised_code([&] { zr_sock_read_once_ex(e.a, buf, 8, 0x40); }), ERROR_IO);
}

TEST_F(SockIo, NonBlockingSendReturnsZeroOnAFullBufferAndLeavesAPipeBlocking) {
    Ends e = unix_pair();
    const std::string chunk(65536, 'x');
    int32_t n = 1;
    for (int i = 0; i < 1000 && n > 0; ++i) n = zr_sock_writen_nonb_ex(e.a, chunk.data(), 65536, 0);
    EXPECT_EQ(n, 0);

    Ends p = pipe_ends();
    n = 1;
    for (int i = 0; i < 1000 && n > 0; ++i) n = zr_sock_writen_nonb_ex(p.b, chunk.data(), 65536, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(fcntl(p.b, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SockIo, FailuresRaiseErrorIoOrReturnMinusOneWithErrno) {
    Ends e = unix_pair();
    const int closed = dup(e.a);
    close(closed);
    char buf[4] = {};
    EXPECT_EQ(raised_code([&] { zr_sock_readn_ex(closed, buf, 4, 0); }), ERROR_IO);
    errno = 0;
    EXPECT_EQ(zr_sock_readn_ex(closed, buf, 4, 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(zr_sock_readn_sig(closed, buf, 4), -1);
    EXPECT_EQ(zr_sock_readn_nonb_ex(closed, buf, 4, 0, 1), -1);
    EXPECT_EQ(raised_code([&] { zr_sock_read_line(closed, buf, 4); }), ERROR_IO);

    close(e.b);  // writes to a peer that went away: EPIPE, never SIGPIPE
    e.b = -1;
    errno = 0;
    EXPECT_EQ(zr_sock_writen_ex(e.a, buf, 4, 0, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(zr_sock_writen_nonb_ex(e.a, buf, 4, 1), -1);
    EXPECT_EQ(raised_code([&] { zr_sock_writen_nonb_ex(e.a, buf, 4, 0); }), ERROR_IO);
    EXPECT_EQ(raised_code([&] { zr_sock_write_once_ex(e.a, buf, 4, 0); }), ERROR_IO);
    zr_sock_buf_t bufs[2] = {{4, buf}, {4, buf}};
    EXPECT_EQ(zr_sock_writev_nonb(e.a, bufs, 2, 1), -1);
    EXPECT_EQ(raised_code([&] { zr_sock_writev(e.a, bufs, 2); }), ERROR_IO);
}

// More entries than one writev takes, of sizes that make the kernel stop in
// the middle of entries: every byte arrives, in order, and every entry ends
// finished.
TEST_F(SockIo, GatheredWriteCarriesManyEntriesWhole) {
    Ends e = tcp_pair();
    const std::string data = pattern(3 * IOV_MAX * 700 + 12345);
    std::vector<zr_sock_buf_t> bufs;
    for (size_t at = 0; at < data.size();) {
        const size_t len = std::min<size_t>(data.size() - at, 1 + (at * 13) % 1400);
        bufs.push_back({static_cast<uint32_t>(len), const_cast<char*>(data.data()) + at});
        at += len;
    }
    ASSERT_GT(bufs.size(), static_cast<size_t>(2 * IOV_MAX));
    std::string got(data.size(), '\0');
    std::thread reader([&] {
        zr_test::ScopedSessionStack session;
        zr_sock_readn_ex(e.b, got.data(), static_cast<int32_t>(got.size()), 0);
    });
    EXPECT_EQ(zr_sock_writev(e.a, bufs.data(), static_cast<int32_t>(bufs.size())), static_cast<int32_t>(bufs.size()));
    reader.join();
    EXPECT_TRUE(got == data);
    for (const zr_sock_buf_t& b : bufs) EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(zr_sock_writev(e.a, bufs.data(), 0), -1);
}

TEST_F(SockIo, WriteTwoSendsBothBuffersInOrder) {
    Ends e = unix_pair();
    zr_sock_write2(e.a, "head:", 5, "body", 4);
    zr_sock_write2(e.a, "x", -1, "!", 1);  // a negative length counts as 0
    shutdown(e.a, SHUT_WR);
    EXPECT_EQ(read_all(e.b), "head:body!");
}

TEST_F(SockIo, TimedGatheredWriteReportsEntriesDoneWhenTheTimeRunsOut) {
    Ends e = unix_pair();
    std::string small = pattern(100);
    std::string big = pattern(32 << 20);  // more than the socket can buffer
    zr_sock_buf_t bufs[2] = {{100, small.data()}, {static_cast<uint32_t>(big.size()), big.data()}};
    EXPECT_EQ(zr_sock_writev_timeo(e.a, bufs, 2, 100, -1), 1);
    EXPECT_EQ(bufs[0].len, 0u);
    EXPECT_GT(bufs[1].len, 0u);
    EXPECT_LT(bufs[1].len, big.size());  // what went out was taken off the entry
    // The bytes that left are exactly the ones before the entry's pointer.
    const size_t sent = 100 + static_cast<size_t>(bufs[1].buf - big.data());
    ASSERT_EQ(zr_network_set_nonblock(e.b, 1), 0);
    EXPECT_EQ(read_all(e.b).size(), sent);
}

TEST_F(SockIo, TimedGatheredWriteStopsWhenTheCancelDescriptorIsReadable) {
    Ends e = unix_pair();
    Ends cancel = pipe_ends();
    std::string big = pattern(32 << 20);
    zr_sock_buf_t bufs[1] = {{static_cast<uint32_t>(big.size()), big.data()}};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!write(cancel.b, "cc", 2);
    });
    EXPECT_EQ(zr_sock_writev_timeo(e.a, bufs, 1, 10000, cancel.a), -1);
    canceller.join();
    ASSERT_EQ(zr_network_set_nonblock(cancel.a, 1), 0);
    EXPECT_EQ(read_all(cancel.a), "c");  // one byte was taken
}

TEST_F(SockIo, TimedGatheredWriteFinishesOrRaisesOnAFailedSend) {
    Ends e = unix_pair();
    char a[] = "abc", b[] = "defg";
    zr_sock_buf_t bufs[2] = {{3, a}, {4, b}};
    EXPECT_EQ(zr_sock_writev_timeo(e.a, bufs, 2, 1000, -1), 2);
    EXPECT_EQ(zr_sock_writev_timeo(e.a, bufs, 0, 1000, -1), 0);
    close(e.b);
    e.b = -1;
    zr_sock_buf_t again[1] = {{3, a}};
    EXPECT_EQ(raised_code([&] { zr_sock_writev_timeo(e.a, again, 1, 1000, -1); }), ERROR_IO);
}

// Descriptor numbers above 1023 do not fit select(); every wait must take them.
TEST_F(SockIo, WaitsAndSelectTakeDescriptorsAbove1023) {
    Ends e = unix_pair();
    const int high = fcntl(e.a, F_DUPFD_CLOEXEC, 1500);
    ASSERT_GE(high, 1500);
    EXPECT_EQ(zr_sock_wait_readable_timeo(high, 0), 0);
    ASSERT_EQ(write(e.b, "x", 1), 1);
    EXPECT_EQ(zr_sock_wait_readable_timeo(high, 1), 1);
    EXPECT_EQ(zr_sock_wait_readable(high), 1);
    EXPECT_EQ(zr_sock_wait_writable(high), 1);

    zr_fd_set_t reads{}, writes{};
    reads.fd_count = 2;
    reads.fd_array[0] = e.b;  // nothing to read there
    reads.fd_array[1] = high;
    writes.fd_count = 1;
    writes.fd_array[0] = high;
    const zr_sock_timeval_t now = {0, 0};
    EXPECT_EQ(zr_sock_select(0, &reads, &writes, nullptr, &now), 2);
    ASSERT_EQ(reads.fd_count, 1u);
    EXPECT_EQ(reads.fd_array[0], high);
    EXPECT_EQ(writes.fd_count, 1u);

    reads.fd_count = 1;
    reads.fd_array[0] = e.b;
    const zr_sock_timeval_t brief = {0, 20000};
    EXPECT_EQ(zr_sock_select(0, &reads, nullptr, nullptr, &brief), 0);
    EXPECT_EQ(reads.fd_count, 0u);
    close(high);
}

// A socket whose peer closed and which shut its own sending down reports a
// hang-up to every poll; in the exception set that counts for nothing, so
// select waits its whole time and reports none ready instead of returning at
// once (which would make a caller looping on select spin).
TEST_F(SockIo, SelectOnAHungUpSocketInTheExceptionSetWaitsTheWholeTime) {
    Ends e = tcp_pair();
    close(e.b);
    e.b = -1;
    char byte;
    ASSERT_EQ(read(e.a, &byte, 1), 0);  // the peer's end of stream has arrived
    ASSERT_EQ(shutdown(e.a, SHUT_WR), 0);
    zr_fd_set_t excepts{};
    excepts.fd_count = 1;
    excepts.fd_array[0] = e.a;
    const zr_sock_timeval_t wait = {0, 200000};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zr_sock_select(0, nullptr, nullptr, &excepts, &wait), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(excepts.fd_count, 0u);
}

TEST_F(SockIo, IsSocketTellsSocketsFromOtherDescriptorsAndKeepsErrno) {
    Ends e = tcp_pair();
    Ends p = pipe_ends();
    errno = 1234;
    EXPECT_EQ(zr_sock_is_socket(e.a), 1);
    EXPECT_EQ(zr_sock_is_socket(p.a), 0);
    EXPECT_EQ(zr_sock_is_socket(-1), 0);
    EXPECT_EQ(errno, 1234);
}

TEST_F(SockIo, LoopbackAddressLeadsToTheLoopbackAdapter) {
    char out[ZR_SOCK_IF_INDEX_SIZE] = "untouched";
    ASSERT_TRUE(zr_sock_get_if_index(out, "127.0.0.1"));
    EXPECT_EQ(std::to_string(if_nametoindex("lo")), out);
    EXPECT_EQ(zr_sock_get_if_status(out), 0);

    char other[ZR_SOCK_IF_INDEX_SIZE] = "untouched";
    EXPECT_FALSE(zr_sock_get_if_index(other, "192.0.2.77"));  // documentation range: no adapter
    EXPECT_STREQ(other, "untouched");
    EXPECT_EQ(zr_sock_get_if_status("999999"), 2);
    EXPECT_EQ(zr_sock_get_if_status("nonsense"), 2);
}

struct OperstateCase {
    const char* operstate;
    bool loopback;
    int32_t status;
};

// The kernel's operational states as the adapter status reports them; a
// loopback adapter, always "unknown" while it runs, is up.
TEST(SockIfStatus, OperationalStateMapsToUpUnknownOrNotUp) {
    const OperstateCase cases[] = {
        {"up", false, 0},      {"unknown", false, 3}, {"down", false, 2},    {"dormant", false, 2},
        {"lowerlayerdown", false, 2}, {"notpresent", false, 2}, {"testing", false, 2}, {"", false, 2},
        {"up", true, 0},       {"unknown", true, 0},  {"down", true, 2},     {"", true, 2},
    };
    for (const OperstateCase& c : cases)
        EXPECT_EQ(zr_sock::if_status_of_operstate(c.operstate, c.loopback), c.status)
            << c.operstate << (c.loopback ? " loopback" : "");
}

}  // namespace
