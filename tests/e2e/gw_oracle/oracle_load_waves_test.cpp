// Sustained load in waves (label e2e-long, not run by CI): 200 sessions of
// insert and query loops, ten waves, and the gateway's resident memory at
// rest after each. What the waves leave behind must level off: memory that
// grows wave after wave would, over a gateway's weeks of service, take the
// machine.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <semaphore>
#include <thread>
#include <vector>

#include "oracle_statement.h"

namespace zr_test {
namespace {

constexpr int kSessions = 200;
constexpr int kWaves = 10;
constexpr auto kWaveTime = std::chrono::seconds(30);

class OracleLoadWaves : public OracleStatement {
protected:
    // A pool for every session, every session's connection let wait for its
    // logon (all come from one host: the pool's limit is 254), and the log
    // quiet: each request would otherwise write lines for the whole run.
    OracleLoadWaves() : OracleStatement("MIN_POOL_SIZE=10\nMAX_POOL_SIZE=256\nLOG_LVL=1\n") {}

    // One session's loop until `stop`: an insert and its commit, a query of
    // the session's rows fetched and closed, and every hundred turns its
    // rows deleted. The requests served.
    long session_(int number, const std::string& table, const std::atomic<bool>& stop) {
        long served = 0;
        try {
            auto client = gateway_.connect(60);
            {
                // A logon costs the database a password exchange: 200 at once
                // would pass the connect time-out on a busy machine.
                logons_.acquire();
                struct Release {
                    std::counting_semaphore<>& gate;
                    ~Release() { gate.release(); }
                } release{logons_};
                logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
            }
            const std::string mine = " where s = " + std::to_string(number);
            for (long turn = 0; !stop.load(); ++turn) {
                execdir_(*client, "insert into " + table + " values (" + std::to_string(number) + ", " +
                                      std::to_string(turn) + ", 'row " + std::to_string(turn) + "')")
                    .as<zrmsg_execute_count_reply_t>(ZRMSG_EXECUTE_COUNT_REPLY);
                execdir_(*client, "commit");
                const Reply query = execdir_(*client, "select n, v from " + table + mine + " order by n");
                const int32_t id = rset_cursor_(query);
                fetch_(*client, id).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
                zrmsg_test::Record close;
                zrmsg_set_close_csr(close.get(), id);
                client->round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
                if (turn % 100 == 99) {
                    execdir_(*client, "delete from " + table + mine);
                    execdir_(*client, "commit");
                }
                served += 5;
            }
        } catch (const DblinkError& e) {
            ADD_FAILURE() << "session " << number << ": " << e.what();
        }
        return served;
    }

    // The gateway's resident memory once it has stayed the same for a
    // second (a session's end gives memory back after its server session is
    // gone); its last reading after 20 s.
    long settled_resident_kib_() {
        long last = gateway_.resident_kib();
        for (int unchanged = 0, polls = 0; unchanged < 10 && polls < 200; ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long now = gateway_.resident_kib();
            unchanged = now == last ? unchanged + 1 : 0;
            last = now;
        }
        return last;
    }

    std::counting_semaphore<> logons_{8};
};

TEST_F(OracleLoadWaves, ResidentMemoryAtRestLevelsOffOverTenWaves) {
    if (!kResidentMemoryMeasures) GTEST_SKIP() << "resident memory is not measured under the address sanitizer";
    PgCheck check(cluster_);
    const std::string table = table_("wave");
    check.exec("create table " + table + " (s int, n int, v varchar(40))");
    std::vector<long> at_rest;
    for (int wave = 0; wave < kWaves; ++wave) {
        std::atomic<bool> stop{false};
        std::atomic<long> served{0};
        std::vector<std::thread> sessions;
        for (int s = 0; s < kSessions; ++s)
            sessions.emplace_back([&, s] { served += session_(s, table, stop); });
        std::this_thread::sleep_for(kWaveTime);
        stop = true;
        for (std::thread& session : sessions) session.join();
        // At rest: every session gone from the database too, and the
        // gateway done giving their memory back.
        ASSERT_TRUE(wait_for_sessions_(check, 0)) << "wave " << wave;
        at_rest.push_back(settled_resident_kib_());
        std::printf("wave %d: %ld requests, resident at rest %.1f MiB\n", wave + 1, served.load(),
                    static_cast<double>(at_rest.back()) / 1024);
        std::fflush(stdout);
    }
    check.exec("drop table " + table);
    // A plateau: the last five waves add no more than 2 MiB together (with
    // the freed memory kept in malloc's arenas they added about 3 MiB, on a
    // level twice as high).
    const long second_half = at_rest[kWaves - 1] - at_rest[kWaves / 2 - 1];
    EXPECT_LE(second_half, 2 * 1024) << "KiB added by waves " << kWaves / 2 + 1 << "-" << kWaves;
}

}  // namespace
}  // namespace zr_test
