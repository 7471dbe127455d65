// Peers that would hold the gateway by numbers, against the gateway program
// over the scripted backend: a flood of connects on the second port while a
// canceller waits there, silent connections of one host while another host
// logs on, and wrong passwords sent in parallel by one host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "dblink/dblink_error.h"
#include "gateway_process.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace zr_test {
namespace {

using Clock = std::chrono::steady_clock;

int64_t ms_since_(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}


// A TCP connection to 127.0.0.1:`port` that sends nothing; -1 on failure.
int connect_raw_(int32_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    ::close(fd);
    return -1;
}

// Closes with a reset rather than the orderly end.
void reset_(int fd) {
    const linger now{1, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
}

Reply logon_with_(DblinkClient& client, const char* password) {
    zrmsg_test::Record request;
    zrmsg_set_auth_req_with_ver(request.get(), 2, 15, 0, "scott", "orcl", password, 0, nullptr, 0, nullptr, 0);
    return client.round_trip(*request.get());
}

// Four threads connect to the second port and reset at once, as fast as they
// can, after silent connections have filled its table; the canceller, which
// had sent a PING before, keeps its place: its cancel stops the statement
// waiting for it, and the closes made for room are logged as a count, a
// few lines at the default log level however many connections came.
TEST(GatewayPeerHosts, ConnectFloodOnTheSecondPortKeepsTheCancellersPlace) {
    constexpr int kFlooders = 4;
    constexpr int kFloodConnections = 3000;
    GatewayProcess gateway(
        GatewayOptions().pool(3, 8).cfg("LOG_LVL=2\n").set_env("ZRGW_TEST_WAIT_CANCEL_SQL", "select wait"));
    const int32_t special_port = gateway.port() + 1;
    auto busy = gateway.connect();
    const int32_t thread = logon(*busy);
    DblinkClient canceller("127.0.0.1", special_port);
    ASSERT_EQ(ping(canceller).type(), ZRMSG_OK_REPLY);
    std::vector<int> silent;
    for (int i = 0; i < 80; ++i) silent.push_back(connect_raw_(special_port));
    zrmsg_test::Record statement;
    zrmsg_set_execdir(statement.get(), 0, 0, "select wait");
    busy->send(*statement.get());
    const size_t lines_before = gateway.log_count("\n");

    std::atomic<int> made{0};
    std::vector<std::thread> flooders;
    for (int i = 0; i < kFlooders; ++i)
        flooders.emplace_back([&] {
            while (made.fetch_add(1) < kFloodConnections) {
                const int fd = connect_raw_(special_port);
                if (fd >= 0) reset_(fd);
            }
        });
    while (made.load() < kFloodConnections / 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    zrmsg_test::Record cancel;
    zrmsg_set_stmtcancel(cancel.get(), thread, 0, 0);
    canceller.send(*cancel.get());
    for (std::thread& flooder : flooders) flooder.join();

    const Reply cancelled = busy->receive();
    ASSERT_TRUE(cancelled.is_error());
    EXPECT_EQ(cancelled.errors().front().code, ERROR_STMT_CANCEL);
    EXPECT_EQ(ping(canceller).type(), ZRMSG_OK_REPLY);
    EXPECT_GE(gateway.log_count("SPECIAL CONNECTIONS CLOSED FOR ROOM: "), 1u);
    EXPECT_LT(gateway.log_count("\n") - lines_before, 20u) << gateway.logs();
    for (int fd : silent) ::close(fd);
}

// Connections that each send more than a cancel can be, as fast as they
// connect, are closed and logged as a count: a few lines however many came.
TEST(GatewayPeerHosts, OversizedRequestsOnTheSecondPortAreLoggedAsACount) {
    constexpr int kOversized = 300;
    GatewayProcess gateway(GatewayOptions().pool(3, 8).cfg("LOG_LVL=2\n"));
    const int32_t special_port = gateway.port() + 1;
    const size_t lines_before = gateway.log_count("\n");
    // A PING header announcing a body of 8,000 bytes, and 4,080 of them.
    std::vector<uint8_t> oversized = zrmsg_test::cat({zrmsg_test::be32(ZRMSG_ZR_PING), zrmsg_test::be32(8000),
                                                      std::vector<uint8_t>(8, 0)});
    oversized.resize(4096, 'x');
    for (int i = 0; i < kOversized; ++i) {
        const int fd = connect_raw_(special_port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, oversized.data(), oversized.size(), MSG_NOSIGNAL), static_cast<ssize_t>(oversized.size()));
        char sink;
        EXPECT_LE(::recv(fd, &sink, 1, 0), 0);   // closed, answered nothing
        ::close(fd);
    }
    EXPECT_TRUE(gateway.wait_for_log("SPECIAL REQUESTS TOO LARGE, SESSIONS CLOSED: "));
    EXPECT_LT(gateway.log_count("\n") - lines_before, 10u) << gateway.logs();
}

// One host's connections that never log on take at most
// LOGON_PENDING_PER_HOST workers (2 of 3 here); the rest from that host are
// closed at their accept, and a client from 127.0.0.2 logs on at once,
// well within the logon limit (6 s under this divisor) that the silent ones
// would otherwise have held every worker for; every close is logged, as
// counts.
TEST(GatewayPeerHosts, SilentPeersOfOneHostLeaveWorkersForAnotherHost) {
    GatewayProcess gateway(
        GatewayOptions().pool(4, 4).cfg("LOGON_PENDING_PER_HOST=2\n").set_env("ZRGW_TEST_LIMIT_DIVISOR", "10"));
    std::vector<std::unique_ptr<DblinkClient>> silent;
    for (int i = 0; i < 6; ++i) silent.push_back(std::make_unique<DblinkClient>("127.0.0.1", gateway.port(), 5));
    int closed = 0;
    for (auto& peer : silent) {
        try {
            peer->expect_connect_greeting();  // held: a worker serves it
        } catch (const DblinkError&) {
            ++closed;  // refused at its accept
        }
    }
    EXPECT_EQ(closed, 4);
    const Clock::time_point start = Clock::now();
    DblinkClient other("127.0.0.1", gateway.port(), 5, "127.0.0.2");
    other.expect_connect_greeting();
    logon(other);
    EXPECT_LT(ms_since_(start), 1000);
    // The first close is logged at once, those after it by the waiting
    // worker once the tally's interval (5 s) has passed, with no new event:
    // the counts logged add up to the four closes.
    const std::string line = "CONNECTIONS CLOSED, THEIR HOST HAS LOGON_PENDING_PER_HOST WAITING: ";
    const auto logged = [&] {
        const std::string logs = gateway.logs();
        size_t sum = 0;
        for (size_t at = logs.find(line); at != std::string::npos; at = logs.find(line, at + 1))
            sum += std::stoul(logs.substr(at + line.size()));
        return sum;
    };
    const Clock::time_point waiting = Clock::now();
    while (logged() < 4 && ms_since_(waiting) < 8000) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(logged(), 4u);
}

// With the pool's own limit (LOGON_PENDING_PER_HOST left out), twelve
// silent connections of one host hold two of the three workers: the third
// closes the rest at their accept and takes a client of 127.0.0.2 within
// its time-out, long before the silent ones' logon limit (10 s) could free
// a worker.
TEST(GatewayPeerHosts, SilentPeersOfOneHostLeaveAWorkerWhateverThePoolsSize) {
    GatewayProcess gateway(GatewayOptions().pool(4, 4).cfg("LOGON_TIMEOUT=10\n"));
    EXPECT_TRUE(gateway.wait_for_log("LOGON_PENDING_PER_HOST 2 OF 3 WORKERS"));
    std::vector<std::unique_ptr<DblinkClient>> silent;
    for (int i = 0; i < 12; ++i) silent.push_back(std::make_unique<DblinkClient>("127.0.0.1", gateway.port(), 5));
    DblinkClient other("127.0.0.1", gateway.port(), 5, "127.0.0.2");
    other.expect_connect_greeting();
    logon(other);
    int held = 0;
    for (auto& peer : silent) {
        try {
            peer->expect_connect_greeting();
            ++held;
        } catch (const DblinkError&) {
            // closed at its accept
        }
    }
    EXPECT_EQ(held, 2);
}

// Eight connections of one host guess at once. The host's refusals are
// answered one after another, each after twice the delay before it (100,
// 200, 400, 800 ms from the start): in 1.6 s four answers, where each
// connection alone would have had sixteen. A logon that succeeds forgets
// the refusals: the next one is answered after the first delay again.
TEST(GatewayPeerHosts, ParallelWrongPasswordsOfOneHostAreHeldToTheThrottle) {
    constexpr int kGuessers = 8;
    constexpr int kWindowMs = 1600;
    GatewayProcess gateway(GatewayOptions().pool(3, 16).cfg("LOGON_FAILURE_DELAY=100\n"));
    std::vector<std::unique_ptr<DblinkClient>> guessers;
    for (int i = 0; i < kGuessers; ++i) guessers.push_back(gateway.connect(2));
    std::atomic<int> answered{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (auto& guesser : guessers)
        threads.emplace_back([&, client = guesser.get()] {
            try {
                while (ms_since_(start) < kWindowMs) {
                    const Reply refused = logon_with_(*client, "wrong");
                    if (ms_since_(start) < kWindowMs && refused.is_error()) answered.fetch_add(1);
                }
            } catch (const DblinkError&) {
                // its answer is not due before the client gives up
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_GE(answered.load(), 3);
    EXPECT_LE(answered.load(), 5);

    auto client = gateway.connect();
    ASSERT_EQ(logon_with_(*client, "right").type(), ZRMSG_DBLINK_LOGON_REPLY);
    auto next = gateway.connect();
    const Clock::time_point retry = Clock::now();
    EXPECT_TRUE(logon_with_(*next, "wrong").is_error());
    EXPECT_GE(ms_since_(retry), 100);
    EXPECT_LT(ms_since_(retry), 400);
}

// One host fills the second port's table with connections that keep
// sending PINGs; a canceller from 127.0.0.2 still gets a place: the table
// closes the crowding host's connection idle the longest, and the cancel
// stops the statement waiting for it at once.
TEST(GatewayPeerHosts, OneHostsBusyConnectionsLeaveTheSecondPortToAnother) {
    GatewayProcess gateway(
        GatewayOptions().pool(3, 8).cfg("LOG_LVL=2\n").set_env("ZRGW_TEST_WAIT_CANCEL_SQL", "select wait"));
    const int32_t special_port = gateway.port() + 1;
    // The session and its canceller are of the other host, as a cancel
    // must come from its session's host.
    auto busy = std::make_unique<DblinkClient>("127.0.0.1", gateway.port(), 30, "127.0.0.2");
    busy->expect_connect_greeting();
    const int32_t thread = logon(*busy);
    std::vector<std::unique_ptr<DblinkClient>> crowd;
    constexpr int kTable = 64;   // the connections the second port keeps waiting at once
    for (int i = 0; i < kTable; ++i) {
        crowd.push_back(std::make_unique<DblinkClient>("127.0.0.1", special_port, 5));
        ASSERT_EQ(ping(*crowd.back()).type(), ZRMSG_OK_REPLY) << i;
    }
    zrmsg_test::Record statement;
    zrmsg_set_execdir(statement.get(), 0, 0, "select wait");
    busy->send(*statement.get());

    DblinkClient canceller("127.0.0.1", special_port, 5, "127.0.0.2");
    ASSERT_EQ(ping(canceller).type(), ZRMSG_OK_REPLY);
    zrmsg_test::Record cancel;
    zrmsg_set_stmtcancel(cancel.get(), thread, 0, 0);
    canceller.send(*cancel.get());
    const Reply cancelled = busy->receive();
    ASSERT_TRUE(cancelled.is_error());
    EXPECT_EQ(cancelled.errors().front().code, ERROR_STMT_CANCEL);
    EXPECT_THROW(ping(*crowd.front()), DblinkError);
    EXPECT_EQ(ping(*crowd.back()).type(), ZRMSG_OK_REPLY);
}

}  // namespace
}  // namespace zr_test
