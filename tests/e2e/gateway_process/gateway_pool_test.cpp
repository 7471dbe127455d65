// The gateway process serving on its two ports: the greeting on the main
// port only, growth of the pool, a faulting worker that is re-created, the
// stop on SIGTERM and a port already in use.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gateway_process.h"
#include "free_ports.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace zr_test {
namespace {

bool has_log_file_(const GatewayProcess& gateway, const std::string& stem) {
    const std::vector<std::string> files = gateway.log_files();
    return std::any_of(files.begin(), files.end(), [&](const std::string& name) { return name.rfind(stem, 0) == 0; });
}

// How often the pool grew, by the main thread's log.
int grown_lines_(const GatewayProcess& gateway) {
    const std::string logs = gateway.logs();
    int lines = 0;
    for (size_t at = logs.find("POOL GROWN"); at != std::string::npos; at = logs.find("POOL GROWN", at + 1)) ++lines;
    return lines;
}

// A client that has logged on: a session, no longer one of its host's
// connections waiting for their logon, which may not hold every worker.
std::unique_ptr<DblinkClient> session_(GatewayProcess& gateway) {
    auto client = gateway.connect();
    logon(*client);
    return client;
}

// True when the client got no CONNECT greeting within its one-second wait.
bool greeting_withheld_(int32_t port) {
    DblinkClient client("127.0.0.1", port, 1);
    try {
        client.expect_connect_greeting();
        return false;
    } catch (const DblinkError&) {
        return true;
    }
}

TEST(GatewayProcess, MainPortGreetsAndSpecialPortServesWithoutGreeting) {
    GatewayProcess gateway;
    auto main_client = gateway.connect();
    EXPECT_EQ(ping(*main_client).type(), ZRMSG_OK_REPLY);

    DblinkClient special("127.0.0.1", gateway.port() + 1);
    // The first message on the special port is the answer to our request.
    EXPECT_EQ(ping(special).type(), ZRMSG_OK_REPLY);
}

TEST(GatewayProcess, PoolGrowsByFiveWhenEveryWorkerIsBusyAndNeverPastMax) {
    GatewayProcess gateway(GatewayOptions().pool(3, 9));  // workers 2 and 3; cap 9
    std::vector<std::unique_ptr<DblinkClient>> clients;
    clients.push_back(session_(gateway));
    // Once the first session is served one worker is still idle: through a
    // window in which the listener has time to act, up to the moment the
    // next client makes every worker busy, the pool does not grow.
    EXPECT_EQ(ping(*clients.front()).type(), ZRMSG_OK_REPLY);
    const auto window_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    do {
        ASSERT_EQ(grown_lines_(gateway), 0) << "grew while a worker was idle";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < window_end);
    ASSERT_EQ(grown_lines_(gateway), 0) << "grew while a worker was idle";
    EXPECT_FALSE(has_log_file_(gateway, "vandrel_4_"));

    clients.push_back(session_(gateway));  // both workers busy: five more threads
    ASSERT_TRUE(gateway.wait_for_log("POOL GROWN TO 8 THREADS"));
    for (int i = 0; i < 5; ++i) clients.push_back(session_(gateway));
    // Seven workers busy: the pool grows to the cap of 9 only.
    ASSERT_TRUE(gateway.wait_for_log("POOL GROWN TO 9 THREADS"));
    clients.push_back(session_(gateway));
    EXPECT_TRUE(greeting_withheld_(gateway.port()));
    EXPECT_FALSE(has_log_file_(gateway, "vandrel_10_"));
    for (auto& client : clients) EXPECT_EQ(ping(*client).type(), ZRMSG_OK_REPLY);
    EXPECT_EQ(grown_lines_(gateway), 2) << "the pool grew but when every worker was busy";
}

TEST(GatewayProcess, FaultingWorkerIsLoggedDeadAndRecreated) {
    GatewayProcess gateway(GatewayOptions().pool(3, 3).set_env("ZRGW_TEST_FAULT_SQL", "select fault"));
    auto victim = gateway.connect();
    const int32_t thread_number = logon(*victim);
    zrmsg_test::Record fault;
    zrmsg_set_execdir(fault.get(), 0, 0, "select fault");
    victim->send(*fault.get());
    EXPECT_THROW(victim->receive(), DblinkError);  // the session's socket closed with its thread
    EXPECT_TRUE(gateway.wait_for_log("THREAD " + std::to_string(thread_number) + " DEAD"));
    EXPECT_TRUE(gateway.logs().find("Signal 11 (SIGSEGV) caught (TID = " + std::to_string(thread_number)) !=
                std::string::npos);

    // With no room to grow, two sessions at once need the re-created worker.
    auto first = session_(gateway);
    auto second = session_(gateway);
    EXPECT_EQ(ping(*first).type(), ZRMSG_OK_REPLY);
    EXPECT_EQ(ping(*second).type(), ZRMSG_OK_REPLY);
    // And the process is sound after the death: it stops cleanly.
    victim.reset();
    first.reset();
    second.reset();
    const ProgramResult result = gateway.stop(SIGTERM);
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(GatewayProcess, SigtermWithSessionsOpenStopsWithStatusZero) {
    GatewayProcess gateway(GatewayOptions().pool(4, 4));
    auto first = gateway.connect();
    auto second = gateway.connect();
    const ProgramResult result = gateway.stop(SIGTERM);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string logs = gateway.logs();
    for (const char* line : {"Service Control Message: SERVICE_CONTROL_STOP", "FINALIZE REQUESTED",
                             "CTHR [1] STOPPED"})
        EXPECT_NE(logs.find(line), std::string::npos) << line;
    // The two sessions in progress are cut by the process's end, and counted
    // at level 2.
    const size_t cut = logs.find(" STOP CUTS 2 LIVE SESSIONS");
    ASSERT_NE(cut, std::string::npos) << logs;
    const size_t line_start = logs.rfind('\n', cut) + 1;
    EXPECT_NE(logs.substr(line_start, cut - line_start).find("[WAR]"), std::string::npos);
    // Two of the workers 2..4 serve the open sessions; the idle one stops.
    const auto worker_stopped = [&](int id) {
        return logs.find("WTHR [" + std::to_string(id) + "] STOPPED") != std::string::npos;
    };
    EXPECT_TRUE(worker_stopped(2) || worker_stopped(3) || worker_stopped(4)) << logs;
}

TEST(GatewayProcess, SigintStopsAnIdleGatewayWithEveryThreadStopped) {
    GatewayProcess gateway(GatewayOptions().pool(3, 3));
    const ProgramResult result = gateway.stop(SIGINT);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string logs = gateway.logs();
    for (const char* line : {"CTHR [1] STOPPED", "WTHR [2] STOPPED", "WTHR [3] STOPPED"})
        EXPECT_NE(logs.find(line), std::string::npos) << line;
}

// A port another program holds ends the start-up with status 1 and a line
// that names the setting giving the port and the system's reason: the main
// port, and the special port one above it.
TEST(GatewayProcess, PortInUseIsFatalNamingTheSettingAndTheReason) {
    const int32_t port = zr_test::free_port_pair();
    const std::string start = " failed [98]: Address already in use. ";
    const struct {
        int32_t held;
        std::string line;
    } cases[] = {
        {port, "bind() at port " + std::to_string(port) + start + "LISTENER_PORT=" + std::to_string(port) +
                   " must name a port, 1..65534, that no other program holds on LISTENER_ADDRESS 0.0.0.0"},
        {port + 1, "bind() at port " + std::to_string(port + 1) + start +
                       "The special-connection port is LISTENER_PORT + 1 (LISTENER_PORT=" + std::to_string(port) +
                       "): it too must be free on LISTENER_ADDRESS 0.0.0.0"},
    };
    for (const auto& c : cases) {
        const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(c.held));
        const int on = 1;
        setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(holder, 1), 0);
        const ProgramResult result =
            run_gateway(GatewayOptions().cfg("LISTENER_PORT=" + std::to_string(port) + "\n"));
        ::close(holder);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.fatal.find(c.line), std::string::npos) << c.line << "\n" << result.fatal;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    }
}

// LISTENER_ADDRESS binds both ports to that address alone: each serves there
// (the main port with its greeting) and refuses a connection to another
// loopback address.
TEST(GatewayProcess, ListenerAddressBindsBothPortsToItAlone) {
    GatewayProcess gateway(GatewayOptions().cfg("LISTENER_ADDRESS=127.0.0.2\n"));
    DblinkClient main_client("127.0.0.2", gateway.port());
    main_client.expect_connect_greeting();
    EXPECT_EQ(ping(main_client).type(), ZRMSG_OK_REPLY);
    DblinkClient special("127.0.0.2", gateway.port() + 1);
    EXPECT_EQ(ping(special).type(), ZRMSG_OK_REPLY);
    for (const int32_t port : {gateway.port(), gateway.port() + 1})
        EXPECT_THROW(DblinkClient("127.0.0.1", port), DblinkError) << port;
}

}  // namespace
}  // namespace zr_test
