// The gateway process under conditions that once ended it: descriptors run
// out, threads that cannot be created, the signals nobody handled, faulting
// sessions (with the leak checker watching under the sanitizers), a fault on
// the second port's thread with other connections waiting, a death path
// that hangs, an abort.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "free_ports.h"
#include "gateway_process.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace zr_test {
namespace {

using Clock = std::chrono::steady_clock;

void send_statement_(DblinkClient& client, const char* sql) {
    zrmsg_test::Record request;
    zrmsg_set_execdir(request.get(), 0, 0, sql);
    client.send(*request.get());
}

bool alive_(const GatewayProcess& gateway) { return ::kill(gateway.pid(), 0) == 0; }

// Waits until the logs or standard error hold `text`.
bool wait_for_output_(const GatewayProcess& gateway, const std::string& text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while ((gateway.logs() + read_file(gateway.home().join("stderr"))).find(text) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(GatewayReliability, DescriptorsExhaustedRefuseWorkAndServeAgainOncePeersLeave) {
    // 64 descriptors cannot carry 60 threads: each holds a socket and a log.
    // The pool grows only to the 28 they carry, or the threads' logs alone
    // could hold every descriptor once the peers had gone.
    // The peers all come from one host: its limit of connections waiting
    // for their logon follows the pool the descriptors carry (26 of its 27
    // workers), the last worker closing the rest at their accept.
    GatewayProcess gateway(GatewayOptions().pool(3, 60).descriptors(64));
    EXPECT_TRUE(gateway.wait_for_log("DESCRIPTOR LIMIT 64 IS BELOW THE 127 THAT 60 THREADS NEED"));
    EXPECT_TRUE(gateway.wait_for_log("POOL LIMITED TO 28 THREADS BY 64 DESCRIPTORS"));
    // Peers that send nothing: on the main port they keep every worker busy,
    // then on the second port they run the descriptors out.
    std::vector<int> peers;
    const auto connect_peers = [&](int32_t port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = loopback_connect(port);
            if (fd >= 0) peers.push_back(fd);
        }
    };
    connect_peers(gateway.port(), 60);
    EXPECT_TRUE(gateway.wait_for_log("POOL GROWN TO 28 THREADS"));
    connect_peers(gateway.port() + 1, 40);
    EXPECT_TRUE(wait_for_output_(gateway, "ACCEPT FAILED [24]", 10000));
    EXPECT_EQ(gateway.logs().find("POOL GROWN TO 29"), std::string::npos);
    EXPECT_TRUE(alive_(gateway));

    for (const int fd : peers) ::close(fd);
    // The peers' sessions end, their descriptors come back, and the workers
    // accept again within their back-off.
    auto client = gateway.connect(10);
    EXPECT_EQ(ping(*client).type(), ZRMSG_OK_REPLY);
    client.reset();
    const ProgramResult result = gateway.stop(SIGTERM);
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(GatewayReliability, GrowthThatCannotCreateAThreadKeepsThePoolItHas) {
    // Seven threads in all: the service's, the watchdog, pool threads 1 to 3
    // and two of the five that growth wants.
    GatewayProcess gateway(GatewayOptions().pool(3, 10).set_env("ZRGW_TEST_THREADS", "7"));
    std::vector<std::unique_ptr<DblinkClient>> clients;
    clients.push_back(gateway.connect());
    clients.push_back(gateway.connect());  // workers 2 and 3 busy: the pool grows
    EXPECT_TRUE(gateway.wait_for_log("CANNOT CREATE THREAD 6: Resource temporarily unavailable; POOL KEEPS 5 THREADS"));
    // Workers 4 and 5 joined the pool and serve.
    clients.push_back(gateway.connect());
    clients.push_back(gateway.connect());
    for (auto& client : clients) EXPECT_EQ(ping(*client).type(), ZRMSG_OK_REPLY);
    clients.clear();
    const ProgramResult result = gateway.stop(SIGTERM);
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(GatewayReliability, HangupAndUserSignalsAreLoggedAndIgnored) {
    GatewayProcess gateway(GatewayOptions().pool(3, 3));
    auto client = gateway.connect();
    const struct {
        int signo;
        const char* line;
    } cases[] = {{SIGHUP, "SIGNAL 1 (SIGHUP) IGNORED"},
                 {SIGUSR1, "SIGNAL 10 (SIGUSR1) IGNORED"},
                 {SIGUSR2, "SIGNAL 12 (SIGUSR2) IGNORED"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(::kill(gateway.pid(), c.signo), 0);
        EXPECT_TRUE(gateway.wait_for_log(c.line));
        EXPECT_EQ(ping(*client).type(), ZRMSG_OK_REPLY);
    }
    client.reset();
    const ProgramResult result = gateway.stop(SIGTERM);
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(GatewayReliability, FaultingSessionsReleaseTheirCursorsAndTheGatewayStopsClean) {
    // No leak suppression: under the sanitizers the leak checker runs as the
    // stopped gateway ends, and a cursor held by a dead thread would fail it.
    GatewayProcess gateway(GatewayOptions().pool(3, 3).set_env("ZRGW_TEST_FAULT_SQL", "select fault"));
    constexpr int kFaults = 5;
    for (int i = 0; i < kFaults; ++i) {
        auto victim = gateway.connect();
        const int32_t thread_number = logon(*victim);
        send_statement_(*victim, "select fault");
        EXPECT_THROW(victim->receive(), DblinkError);
        EXPECT_TRUE(gateway.wait_for_log("THREAD " + std::to_string(thread_number) + " DEAD"));
    }
    const std::string logs = gateway.logs();
    EXPECT_NE(logs.find("(SIGSEGV) caught"), std::string::npos);
    EXPECT_NE(logs.find("si_addr = 0x10"), std::string::npos) << "the faulting address, not (nil)";
    auto survivor = gateway.connect();
    EXPECT_EQ(ping(*survivor).type(), ZRMSG_OK_REPLY);
    survivor.reset();
    const ProgramResult result = gateway.stop(SIGTERM);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("LeakSanitizer"), std::string::npos) << result.err;
}

// The second port's one thread keeps every connection waiting for its next
// request; a fault in one connection's request ends that thread. The others
// would then be served by nobody: the death path closes each, so its peer
// sees the end of the stream (well before the port's idle limit of 30 s). A
// second-port connection that logged on was handed on to a worker and is
// served there on.
TEST(GatewayReliability, SecondPortFaultClosesEveryWaitingConnection) {
    constexpr int kCloseWaitSec = 5;
    GatewayProcess gateway(GatewayOptions().pool(3, 3).set_env("ZRGW_TEST_FAULT_SESSKEY", "1"));
    const int32_t special_port = gateway.port() + 1;
    DblinkClient logged_on("127.0.0.1", special_port, kCloseWaitSec);
    EXPECT_NE(logon(logged_on), 1);  // its session's thread is a worker
    std::vector<std::unique_ptr<DblinkClient>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<DblinkClient>("127.0.0.1", special_port, kCloseWaitSec));
        ASSERT_EQ(ping(*waiting.back()).type(), ZRMSG_OK_REPLY);
    }

    DblinkClient victim("127.0.0.1", special_port);
    zrmsg_test::Record key;
    zrmsg_set_request_sesskey(key.get());
    victim.send(*key.get());
    EXPECT_THROW(victim.receive(), DblinkError);
    ASSERT_TRUE(gateway.wait_for_log("THREAD 1 DEAD"));
    for (size_t i = 0; i < waiting.size(); ++i) EXPECT_TRUE(closed_by_gateway(*waiting[i])) << "connection " << i;

    // The re-created thread serves the port; the worker's session goes on.
    DblinkClient next("127.0.0.1", special_port);
    EXPECT_EQ(ping(next).type(), ZRMSG_OK_REPLY);
    EXPECT_EQ(ping(logged_on).type(), ZRMSG_OK_REPLY);
}

TEST(GatewayReliability, DeathPathHungOnALockEndsTheProcessWithAFatalLine) {
    GatewayProcess gateway(GatewayOptions()
                               .pool(3, 3)
                               .set_env("ZRGW_TEST_FAULT_LOCKED_SQL", "select hang")
                               .set_env("ZRGW_TEST_DEATH_LIMIT_MS", "300"));
    auto victim = gateway.connect();
    const int32_t thread_number = logon(*victim);
    send_statement_(*victim, "select hang");
    const ProgramResult result = gateway.wait(10000);
    EXPECT_EQ(result.status, 1);
    const std::string line =
        "THREAD " + std::to_string(thread_number) + " DEATH PATH DID NOT END WITHIN 300 MS: PROCESS ENDED";
    EXPECT_NE(result.fatal.find(line), std::string::npos) << result.fatal;
    EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
}

TEST(GatewayReliability, AbortEndsTheProcessWithItsLineAndStatusOne) {
    GatewayProcess gateway(GatewayOptions().pool(3, 3));
    const ProgramResult result = gateway.stop(SIGABRT);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.fatal.find(": SIGABRT caught"), std::string::npos) << result.fatal;
}

}  // namespace
}  // namespace zr_test
