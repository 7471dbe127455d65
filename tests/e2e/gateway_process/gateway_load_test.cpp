// Load: 200 concurrent sessions of 1,000 PINGs each through the gateway
// process; every reply arrives, and the gateway's descriptors return to
// their baseline once the sessions have closed (sockets: a thread the pool
// grows by keeps its log file open for its life).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gateway_process.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace zr_test {
namespace {

constexpr int kSessions = 200;
constexpr int kPings = 1000;

// Runs kSessions concurrent sessions of `pings` PINGs: the OK replies counted.
long run_sessions_(const GatewayProcess& gateway, int pings) {
    std::atomic<long> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i) {
        threads.emplace_back([&gateway, &ok, pings] {
            try {
                DblinkClient client("127.0.0.1", gateway.port(), 30);
                client.expect_connect_greeting();
                zrmsg_test::Record ping;
                zrmsg_set_zr_ping(ping.get(), 0);
                for (int n = 0; n < pings; ++n)
                    if (client.round_trip(*ping.get()).type() == ZRMSG_OK_REPLY) ok.fetch_add(1);
            } catch (const DblinkError&) {
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return ok.load();
}

bool wait_descriptors_(const GatewayProcess& gateway, int baseline) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gateway.open_sockets() != baseline) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(GatewayLoad, TwoHundredSessionsOfAThousandPingsEachAllAnswered) {
    // Every session comes from one host, none logs on: the pool's limit of
    // a host's connections waiting for their logon (254 of its 255 workers)
    // lets all of them wait at once.
    GatewayProcess gateway(GatewayOptions().pool(10, 256));
    // Sessions own sockets only; the pool's growth under load adds log
    // files, which stay open with their threads, so sockets are counted.
    const int baseline = gateway.open_sockets();
    EXPECT_EQ(run_sessions_(gateway, kPings), long{kSessions} * kPings);
    EXPECT_TRUE(wait_descriptors_(gateway, baseline)) << gateway.open_sockets() << " open, baseline " << baseline;
}

}  // namespace
}  // namespace zr_test
