// Logon through the gateway to the fixture's cluster: the replies of each
// protocol version, refusals, failed and retried logons, both connect-string
// forms, the logon deadline over the connect, and the server sessions the
// gateway holds, checked through libpq.
#include <unistd.h>

#include <chrono>

#include "common/sys/zr_err_codes.h"
#include "dblink/dblink_error.h"
#include "oracle_gateway.h"
#include "pg_cluster/pg_superuser.h"
#include "silent_host.h"

namespace zr_test {
namespace {

using OracleLogon = OracleGateway;

// 2.2 and later: process id, program name, thread number and the SID, which
// is the server process of the session named "<pid>,<thread>".
TEST_F(OracleLogon, Protocol22ReportsProcessThreadAndSid) {
    PgCheck check(cluster_);
    auto client = gateway_.connect();
    const Reply reply = logon_(*client, 2, 2);
    const auto& logon = reply.as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    EXPECT_EQ(logon.f0, gateway_.pid());
    EXPECT_EQ(std::string(logon.f1.ptr, logon.f1.len), "vandrel");
    EXPECT_GE(logon.f2, 2);
    const std::string name = std::to_string(gateway_.pid()) + "," + std::to_string(logon.f2);
    EXPECT_EQ(std::string(logon.f3.ptr, logon.f3.len),
              check.value("select pid from pg_stat_activity where application_name = '" + name + "'"));
}

// 2.1: the session formats, 14 entries of which 9 to 13 are empty.
TEST_F(OracleLogon, Protocol21AnswersTheSessionFormats) {
    auto client = gateway_.connect();
    const Reply reply = logon_(*client, 2, 1);
    const auto& info = reply.as<zrmsg_sess_info_reply_t>(ZRMSG_SESS_INFO_REPLY);
    ASSERT_EQ(info.f2.count, 14);
    for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(info.f2.elems[i].f0, i);
    EXPECT_EQ(std::string(info.f2.elems[0].f1.ptr, info.f2.elems[0].f1.len), "YYYY/MM/DD HH24:MI:SS");
    EXPECT_EQ(std::string(info.f2.elems[7].f1.ptr, info.f2.elems[7].f1.len), "Asia/Seoul");
    for (int32_t i : {4, 5, 8, 9, 10, 11, 12, 13}) EXPECT_EQ(info.f2.elems[i].f1.len, 0) << i;
}

// 1.x is refused before anything reaches the server.
TEST_F(OracleLogon, Protocol1IsRefusedWithoutServerSession) {
    PgCheck check(cluster_);
    auto client = gateway_.connect();
    EXPECT_EQ(error_code(logon_(*client, 1, 9)), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(server_sessions_(check), 0);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

// 2.0 and 3.0 log on, are refused, and the session stays logged on.
TEST_F(OracleLogon, Protocols20And30LogOnThenAreRefused) {
    PgCheck check(cluster_);
    for (int32_t major : {2, 3}) {
        auto client = gateway_.connect();
        EXPECT_EQ(error_code(logon_(*client, major, 0)), ERROR_GW_INVALID_PROTOCOL) << major;
        EXPECT_EQ(prepare_(*client, "select 1 from dual").type(), uint32_t{ZRMSG_PREPARE_REPLY}) << major;
        EXPECT_EQ(error_code(logon_(*client)), ERROR_GW_DUPLICATED_CONNECT_REQUEST) << major;
    }
}

TEST_F(OracleLogon, SecondLogonIsRefusedAndTheFirstSessionStays) {
    PgCheck check(cluster_);
    auto client = logged_on_();
    EXPECT_EQ(error_code(logon_(*client)), ERROR_GW_DUPLICATED_CONNECT_REQUEST);
    EXPECT_EQ(server_sessions_(check), 1);
    EXPECT_EQ(prepare_(*client, "select 1 from dual").type(), uint32_t{ZRMSG_PREPARE_REPLY});
}

// A wrong password answers ORA-01017 as -15103, the session goes on, and a
// retry logs on leaving only its own server session.
TEST_F(OracleLogon, WrongPasswordThenRetryLeavesOneServerSession) {
    PgCheck check(cluster_);
    auto client = gateway_.connect();
    const Reply refused = logon_(*client, 2, 15, cluster_.database, cluster_.password + "x");
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(error_code(refused), ERROR_PSM_LOGIN_DENIED);
    EXPECT_EQ(refused.errors().at(0).message.rfind("(ORA-01017)", 0), 0u) << refused.errors().at(0).message;
    EXPECT_EQ(logon_(*client, 2, 15, cluster_.database, cluster_.password + "y").errors().at(0).code,
              ERROR_PSM_LOGIN_DENIED);
    logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    EXPECT_EQ(server_sessions_(check), 1);
    client->close();
    EXPECT_TRUE(wait_for_sessions_(check, 0));
}

TEST_F(OracleLogon, UnknownDatabaseIsASqlNetError) {
    auto client = gateway_.connect();
    EXPECT_EQ(error_code(logon_(*client, 2, 15, "no_such_database_here", cluster_.password)),
              ERROR_GW_ORA_SQL_NET_ERROR);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

// A database without the compatibility schema refuses the logon: the peer
// and the thread log, at the default level, learn which database lacks it
// and the command that installs it.
class OracleLogonDefaultLogLevel : public OracleGateway {
protected:
    OracleLogonDefaultLogLevel() : OracleGateway("LOG_LVL=2\n") {}
};

TEST_F(OracleLogonDefaultLogLevel, DatabaseWithoutTheSchemaIsRefusedNamingTheInstall) {
    const ScratchDatabase db(cluster_, "zr_gw_no_schema");
    const std::string install = "scripts/install-compat-schema " + db.name();
    auto client = gateway_.connect();
    const Reply refused = logon_(*client, 2, 15, db.name(), cluster_.password);
    ASSERT_TRUE(refused.is_error());
    EXPECT_NE(refused.errors().at(0).message.find(install), std::string::npos) << refused.errors().at(0).message;
    EXPECT_TRUE(gateway_.wait_for_log(install)) << gateway_.logs();
    logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);   // the fixture's database has it
}

TEST_F(OracleLogon, BothConnectStringFormsLogOn) {
    PgCheck check(cluster_);
    for (const std::string& connect :
         {cluster_.database, "//127.0.0.1:" + cluster_.port + "/" + cluster_.database}) {
        auto client = gateway_.connect();
        logon_(*client, 2, 15, connect, cluster_.password).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
        EXPECT_EQ(prepare_(*client, "select 1 from dual").type(), uint32_t{ZRMSG_PREPARE_REPLY}) << connect;
    }
}

// Without CHARACTER_SET, SKIP_CHAR_CONV leaves the character set to the
// client's default; the session logs on and is found by its identifier.
class OracleLogonSkipCharConv : public OracleGateway {
protected:
    OracleLogonSkipCharConv() : OracleGateway("SKIP_CHAR_CONV=Y\n") {}
};

TEST_F(OracleLogonSkipCharConv, LogsOnInTheClientsDefaultCharacterSet) {
    PgCheck check(cluster_);
    auto client = gateway_.connect();
    const Reply reply = logon_(*client);
    const auto& logon = reply.as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    EXPECT_NE(std::string(logon.f3.ptr, logon.f3.len), "0");
    EXPECT_EQ(prepare_(*client, "select 1 from dual").type(), uint32_t{ZRMSG_PREPARE_REPLY});
    EXPECT_EQ(server_sessions_(check), 1);
}

// The logon deadline bounds the logon's own connect: to a host that takes
// the TCP connection and never answers, the logon is refused at
// LOGON_TIMEOUT (1 s) after the accept, not when the database client would
// have given up.
class OracleLogonDeadline : public OracleGateway {
protected:
    OracleLogonDeadline() : OracleGateway("LOGON_TIMEOUT=1\nLOGON_FAILURE_DELAY=0\n") {}
};

TEST_F(OracleLogonDeadline, ConnectToAHostThatNeverAnswersEndsAtTheDeadline) {
    const SilentHost silent;
    const auto start = std::chrono::steady_clock::now();
    auto client = gateway_.connect();
    const Reply refused = logon_(*client, 2, 15, silent.connect_string(cluster_.database), cluster_.password);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(refused.is_error());
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
}

// Password guessing is slow and short: each refused logon is answered only
// after LOGON_FAILURE_DELAY, and the fourth refusal on one connection closes
// it; a new connection logs on as usual. Each refusal is a warning of the
// thread log, within its limits: a flood of them writes no fatal line and
// nothing to standard error.
class OracleLogonFailures : public OracleGateway {
protected:
    OracleLogonFailures() : OracleGateway("LOGON_FAILURE_DELAY=300\n") {}
};

TEST_F(OracleLogonFailures, EachRefusalIsDelayedAndTheFourthClosesTheConnection) {
    auto client = gateway_.connect();
    for (int failure = 1; failure <= 4; ++failure) {
        const auto start = std::chrono::steady_clock::now();
        const Reply refused = logon_(*client, 2, 15, cluster_.database, cluster_.password + "x");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << failure;
        ASSERT_TRUE(refused.is_error()) << failure;
        EXPECT_EQ(error_code(refused), ERROR_PSM_LOGIN_DENIED) << failure;
    }
    EXPECT_THROW(ping(*client), DblinkError);
    EXPECT_TRUE(gateway_.wait_for_log("TOO MANY LOGONS REFUSED, SESSION CLOSED"));
    EXPECT_EQ(read_file(gateway_.home().join("stderr")), "");
    EXPECT_EQ(gateway_.logs().find("] FAT"), std::string::npos) << gateway_.logs();
    logged_on_();
}

// The second port's one thread serves every connection's cancel. A logon
// refused there is answered after LOGON_FAILURE_DELAY as on the main port, but
// the delay holds only its own connection: another connection's request on
// the second port is answered meanwhile.
class OracleLogonFailuresOnTheSecondPort : public OracleGateway {
protected:
    static constexpr int kDelayMs = 3000;
    OracleLogonFailuresOnTheSecondPort() : OracleGateway("LOGON_FAILURE_DELAY=" + std::to_string(kDelayMs) + "\n") {}
};

TEST_F(OracleLogonFailuresOnTheSecondPort, RefusedLogonHoldsUpNoOtherConnection) {
    DblinkClient guesser("127.0.0.1", gateway_.port() + 1);
    DblinkClient other("127.0.0.1", gateway_.port() + 1);
    zrmsg_test::Record request;
    const std::string wrong = cluster_.password + "x";
    zrmsg_set_auth_req_with_ver(request.get(), 2, 15, 0, cluster_.user.c_str(), cluster_.database.c_str(),
                                wrong.c_str(), 0, nullptr, 0, nullptr, 0);
    const auto start = std::chrono::steady_clock::now();
    guesser.send(*request.get());
    ASSERT_TRUE(gateway_.wait_for_log("LOGON REFUSED [1 of 4]"));
    EXPECT_EQ(ping(other).type(), ZRMSG_OK_REPLY);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDelayMs));
    const Reply refused = guesser.receive();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDelayMs));
    EXPECT_EQ(error_code(refused), ERROR_PSM_LOGIN_DENIED);
    EXPECT_EQ(ping(guesser).type(), ZRMSG_OK_REPLY);  // the refused connection goes on
}

// There too the fourth refusal on one connection closes it after its reply.
class OracleLogonFailuresOnTheSecondPortQuick : public OracleGateway {
protected:
    OracleLogonFailuresOnTheSecondPortQuick() : OracleGateway("LOGON_FAILURE_DELAY=100\n") {}
};

TEST_F(OracleLogonFailuresOnTheSecondPortQuick, FourthRefusalClosesTheConnection) {
    DblinkClient guesser("127.0.0.1", gateway_.port() + 1);
    for (int failure = 1; failure <= 4; ++failure)
        EXPECT_EQ(error_code(logon_(guesser, 2, 15, cluster_.database, cluster_.password + "x")),
                  ERROR_PSM_LOGIN_DENIED)
            << failure;
    EXPECT_THROW(ping(guesser), DblinkError);
    EXPECT_TRUE(gateway_.wait_for_log("TOO MANY LOGONS REFUSED, SESSION CLOSED"));
}

}  // namespace
}  // namespace zr_test
