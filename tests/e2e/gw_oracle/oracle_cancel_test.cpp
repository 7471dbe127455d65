// SESSKILL and STMTCANCEL through the gateway: a cancel from a connection of
// the second port, which never logs on, stops another session's statement;
// a cancel of an idle session, of a session not logged on or of a thread
// without a session changes nothing; neither request is answered; and
// cancels racing the end of their target's session leave the gateway whole.
#include <signal.h>

#include <chrono>

#include "common/sys/zr_err_codes.h"
#include "oracle_trans.h"

namespace zr_test {
namespace {

// The special-connection thread, which serves the second port.
constexpr int32_t kSpecialThread = 1;

class OracleCancel : public OracleTrans {
protected:
    // A client of the second port: no greeting, no logon.
    std::unique_ptr<DblinkClient> canceller_() {
        return std::make_unique<DblinkClient>("127.0.0.1", gateway_.port() + 1);
    }
    static void send_cancel_(DblinkClient& client, uint32_t type, int32_t thread) {
        zrmsg_test::Record request;
        if (type == ZRMSG_SESSKILL) {
            zrmsg_set_sesskill(request.get(), thread, 0, 0);
        } else {
            zrmsg_set_stmtcancel(request.get(), thread, 0, 0);
        }
        client.send(*request.get());
    }
    // A cancel sent nothing back: the next reply on `client` is its PING's.
    static void expect_unanswered_(DblinkClient& client) {
        EXPECT_EQ(ping(client).type(), uint32_t{ZRMSG_OK_REPLY});
    }

    // Sends an EXECDIR that sleeps 30 s in the server, long past any wait here.
    static void send_sleeping_insert_(DblinkClient& client) {
        const std::string sql = "insert into " + tx_table_() + " select 1 from pg_sleep(30)";
        zrmsg_test::Record sleep;
        zrmsg_set_execdir(sleep.get(), 0, 0, sql.c_str());
        client.send(*sleep.get());
    }
    // Counts the server sessions of `thread` that run the sleep.
    std::string running_sleep_(int32_t thread) const {
        return "select count(*) from pg_stat_activity where application_name = '" + std::to_string(gateway_.pid()) +
               "," + std::to_string(thread) + "' and state = 'active' and query like '%pg_sleep(30)%'";
    }

    // A session whose open transaction holds the row lock of the table's one
    // row (a = 1 set to 2); its thread number into *thread.
    std::unique_ptr<DblinkClient> holding_row_lock_(int32_t* thread) {
        check_.exec("create table " + tx_table_() + " (a integer)");
        check_.exec("insert into " + tx_table_() + " values (1)");
        auto session = logged_on_with_(0, thread);
        EXPECT_FALSE(execdir_(*session, "update " + tx_table_() + " set a = 2 where a = 1").is_error());
        return session;
    }

    PgCheck check_{cluster_};
};

TEST_F(OracleCancel, StmtcancelFromTheSecondPortEndsTheStatementWithinASecond) {
    check_.exec("create table " + tx_table_() + " (a integer)");
    int32_t thread = 0;
    auto busy = logged_on_with_(0, &thread);
    auto other = canceller_();
    const std::string sql = "insert into " + tx_table_() + " select 1 from pg_sleep(30)";
    zrmsg_test::Record sleep;
    zrmsg_set_execdir(sleep.get(), 0, 0, sql.c_str());
    busy->send(*sleep.get());
    // A cancel has something to stop only once the server runs the statement.
    const std::string application = std::to_string(gateway_.pid()) + "," + std::to_string(thread);
    ASSERT_TRUE(wait_for_value(check_,
                          "select count(*) from pg_stat_activity where application_name = '" + application +
                              "' and state = 'active' and query like '%pg_sleep(30)%'",
                          "1"));

    const auto sent = std::chrono::steady_clock::now();
    send_cancel_(*other, ZRMSG_STMTCANCEL, thread);
    const Reply cancelled = busy->receive();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    ASSERT_TRUE(cancelled.is_error());
    EXPECT_EQ(error_code(cancelled), ERROR_GW_ORA_EXECUTE_ERROR);
    EXPECT_NE(cancelled.errors().at(0).message.find("ORA-01013"), std::string::npos)
        << cancelled.errors().at(0).message;

    expect_unanswered_(*other);
    EXPECT_FALSE(execdir_(*busy, "insert into " + tx_table_() + " values (2)").is_error());
    commit_(*busy).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(check_.value("select string_agg(a::text, ',') from " + tx_table_()), "2");
}

// Cancels with nothing to stop: an idle logged-on session (both kinds), the
// canceller's own session (not logged on), the listener's slot, a worker
// slot without a session and numbers outside the table. None is answered
// and the idle session keeps its server session and its transaction.
TEST_F(OracleCancel, CancelsWithNothingToStopChangeNothing) {
    check_.exec("create table " + tx_table_() + " (a integer)");
    int32_t thread = 0;
    auto idle = logged_on_with_(0, &thread);
    ASSERT_FALSE(execdir_(*idle, "insert into " + tx_table_() + " values (1)").is_error());
    auto other = canceller_();
    send_cancel_(*other, ZRMSG_SESSKILL, thread);
    send_cancel_(*other, ZRMSG_STMTCANCEL, thread);
    for (int32_t target : {kSpecialThread, 0, 7, 1024, 1 << 30, -1}) {
        send_cancel_(*other, ZRMSG_SESSKILL, target);
        send_cancel_(*other, ZRMSG_STMTCANCEL, target);
    }
    expect_unanswered_(*other);

    EXPECT_EQ(server_sessions_(check_), 1);
    commit_(*idle).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(check_.value("select count(*) from " + tx_table_()), "1");
    expect_unanswered_(*other);
}

// Thread numbers are small and easy to guess: a cancel is carried out only
// when it comes from the host its session logged on from. Both kinds from
// 127.0.0.2 leave the statement running; the same from 127.0.0.1 ends it.
TEST_F(OracleCancel, CancelIsCarriedOutOnlyFromTheSessionsHost) {
    check_.exec("create table " + tx_table_() + " (a integer)");
    int32_t thread = 0;
    auto busy = logged_on_with_(0, &thread);
    send_sleeping_insert_(*busy);
    ASSERT_TRUE(wait_for_value(check_, running_sleep_(thread), "1"));

    DblinkClient stranger("127.0.0.1", gateway_.port() + 1, DblinkClient::kDefaultTimeoutSec, "127.0.0.2");
    send_cancel_(stranger, ZRMSG_SESSKILL, thread);
    send_cancel_(stranger, ZRMSG_STMTCANCEL, thread);
    expect_unanswered_(stranger);  // both cancels were served before this PING
    EXPECT_EQ(check_.value(running_sleep_(thread)), "1");
    EXPECT_TRUE(gateway_.wait_for_log("CANCEL OF THREAD " + std::to_string(thread) + " FROM ANOTHER HOST IGNORED"));

    auto local = canceller_();
    send_cancel_(*local, ZRMSG_STMTCANCEL, thread);
    const Reply cancelled = busy->receive();
    ASSERT_TRUE(cancelled.is_error());
    EXPECT_NE(cancelled.errors().at(0).message.find("ORA-01013"), std::string::npos)
        << cancelled.errors().at(0).message;
}

// The stop cancels what the database still runs for the sessions: a session
// holding a row lock in its transaction and sleeping in its next statement
// leaves the server as soon as the gateway has ended, and the row is free
// (without the cancel the server would hold both until the sleep ends).
TEST_F(OracleCancel, StopCancelsRunningCallsSoNoRowLockOutlivesTheGateway) {
    int32_t thread = 0;
    auto busy = holding_row_lock_(&thread);
    send_sleeping_insert_(*busy);
    ASSERT_TRUE(wait_for_value(check_, running_sleep_(thread), "1"));

    EXPECT_EQ(gateway_.stop(SIGTERM).status, 0);
    const std::string sessions = "select count(*) from pg_stat_activity where application_name like '" +
                                 std::to_string(gateway_.pid()) + ",%'";
    EXPECT_TRUE(wait_for_value(check_, sessions, "0"));
    EXPECT_EQ(check_.value("select a from " + tx_table_() + " for update nowait"), "1");
}

// A request that comes once the stop has begun starts nothing on the
// database: it is refused naming the stop and its session ends, so the row
// lock its transaction holds is free as soon as the gateway has ended
// (had its statement run, the server would hold the lock through the
// sleep, past the gateway's end).
TEST_F(OracleCancel, RequestDuringTheStopStartsNothingSoNoRowLockOutlivesTheGateway) {
    int32_t thread = 0;
    auto busy = holding_row_lock_(&thread);

    ASSERT_EQ(::kill(gateway_.pid(), SIGTERM), 0);
    ASSERT_TRUE(gateway_.wait_for_log("FINALIZE REQUESTED"));
    try {
        const Reply refused = execdir_(*busy, "select a from " + tx_table_() + ", pg_sleep(5)");
        ASSERT_TRUE(refused.is_error());
        EXPECT_EQ(error_code(refused), ERROR_SERVER_IN_SHUTDOWN);
    } catch (const DblinkError&) {
        // closed before its answer: the process ended first
    }
    EXPECT_EQ(gateway_.wait().status, 0);
    EXPECT_EQ(check_.value("select a from " + tx_table_() + " for update nowait"), "1");
}

// Cancels race the end of their target's session, round after round: the
// cancel either interrupts nothing or finds the session gone, and the
// gateway goes on serving (a cancel that used a freed handle set would end
// it under the sanitizers).
TEST_F(OracleCancel, CancelsRacingTheTargetsCloseLeaveTheGatewayWhole) {
    constexpr int kRounds = 200;
    auto other = canceller_();
    for (int round = 0; round < kRounds; ++round) {
        int32_t thread = 0;
        auto target = logged_on_with_(0, &thread);
        const std::string sessions = "select count(*) from pg_stat_activity where application_name = '" +
                                     std::to_string(gateway_.pid()) + "," + std::to_string(thread) + "'";
        const uint32_t kind = round % 2 == 0 ? ZRMSG_STMTCANCEL : ZRMSG_SESSKILL;
        send_cancel_(*other, kind, thread);
        target->close();
        // Cancels while the session ends, until its server session is gone.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            send_cancel_(*other, kind, thread);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round << ": the session did not end";
        } while (check_.value(sessions) != "0");
        send_cancel_(*other, kind, thread);
    }
    expect_unanswered_(*other);
    int32_t thread = 0;
    auto after = logged_on_with_(0, &thread);
    EXPECT_EQ(ping(*after).type(), uint32_t{ZRMSG_OK_REPLY});
}

}  // namespace
}  // namespace zr_test
