// The second port's thread carries out every cancel whatever its other
// connections do: a logon there whose connect string names a host that
// takes the TCP connection and never answers, and a logged-on second-port
// session sleeping in a statement, each hold up no cancel (both run on a
// worker).
#include <chrono>
#include <functional>

#include "oracle_trans.h"
#include "silent_host.h"

namespace zr_test {
namespace {

// Times how fast a cancel sent on the second port ends a statement running in another session,
// once for each kind of load on that port. In each round the victim session starts a long insert,
// the crowd then occupies the second port, and a fresh connection sends the cancel with the
// victim's thread number. The helpers that only send leave the reply unread, so the test can go on
// while the gateway is still working on the request.
class OracleSecondPort : public OracleTrans {
protected:
    std::unique_ptr<DblinkClient> second_port_() {
        return std::make_unique<DblinkClient>("127.0.0.1", gateway_.port() + 1);
    }
    static void send_logon_(DblinkClient& client, const std::string& user, const std::string& connect,
                            const std::string& password) {
        zrmsg_test::Record request;
        zrmsg_set_auth_req_with_ver(request.get(), 2, 15, 0, user.c_str(), connect.c_str(), password.c_str(), 0,
                                    nullptr, 0, nullptr, 0);
        client.send(*request.get());
    }
    static void send_execdir_(DblinkClient& client, const std::string& sql) {
        zrmsg_test::Record request;
        zrmsg_set_execdir(request.get(), 0, 0, sql.c_str());
        client.send(*request.get());
    }

    PgCheck check_{cluster_};
    SilentHost silent_;
};

// What other second-port connections are busy with while a cancel comes.
struct Crowd {
    const char* name;
    // Appends its connections to the caller's vector, which keeps them open until the round has
    // checked the cancel.
    std::function<void(std::vector<std::unique_ptr<DblinkClient>>&)> start;
};

TEST_F(OracleSecondPort, CancelIsCarriedOutWhateverTheOtherSecondPortConnectionsDo) {
    // Both rounds share this table; the destructor of OracleTrans drops it.
    check_.exec("create table " + tx_table_() + " (a integer)");
    const Crowd crowds[] = {
        {"three logons to a host that never answers",
         [this](std::vector<std::unique_ptr<DblinkClient>>& peers) {
             for (int i = 0; i < 3; ++i) {
                 peers.push_back(second_port_());
                 send_logon_(*peers.back(), cluster_.user, silent_.connect_string(cluster_.database), cluster_.password);
             }
         }},
        {"a logged-on session sleeping in a statement",
         [this](std::vector<std::unique_ptr<DblinkClient>>& peers) {
             peers.push_back(second_port_());
             // The thread number completes the application name "<gateway pid>,<thread>", by which
             // the wait below finds this session in pg_stat_activity.
             const int32_t sleeper =
                 logon_(*peers.back()).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY).f2;
             send_execdir_(*peers.back(), "select pg_sleep(15)");
             ASSERT_TRUE(wait_for_value(check_,
                                   "select count(*) from pg_stat_activity where state = 'active' and "
                                   "application_name = '" + std::to_string(gateway_.pid()) + "," +
                                       std::to_string(sleeper) + "'",
                                   "1"));
         }},
    };
    for (const Crowd& crowd : crowds) {
        int32_t thread = 0;
        auto busy = logged_on_with_(0, &thread);
        const std::string application = std::to_string(gateway_.pid()) + "," + std::to_string(thread);
        // Sent without waiting, since its reply is what the cancel must bring about. The 30
        // seconds differ from the sleeper's 15, so the query pattern below fits this statement
        // alone.
        send_execdir_(*busy, "insert into " + tx_table_() + " select 1 from pg_sleep(30)");
        // The cancel must find the insert already executing, or the round would not test an
        // interruption.
        ASSERT_TRUE(wait_for_value(check_,
                              "select count(*) from pg_stat_activity where application_name = '" + application +
                                  "' and state = 'active' and query like '%pg_sleep(30)%'",
                              "1"))
            << crowd.name;
        std::vector<std::unique_ptr<DblinkClient>> peers;
        crowd.start(peers);
        auto canceller = second_port_();
        // The clock starts with the canceller already constructed, so the limit covers sending the
        // cancel, carrying it out and the victim's error reply.
        const auto sent = std::chrono::steady_clock::now();
        zrmsg_test::Record cancel;
        zrmsg_set_stmtcancel(cancel.get(), thread, 0, 0);
        canceller->send(*cancel.get());
        // Reads the answer to the insert on the victim's connection, not an answer to the cancel.
        const Reply cancelled = busy->receive();
        // 500 ms is far below both sleeps, so a cancel that waited for the 15-second sleeper to
        // finish would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(500)) << crowd.name;
        ASSERT_TRUE(cancelled.is_error()) << crowd.name;
        EXPECT_NE(cancelled.errors().at(0).message.find("ORA-01013"), std::string::npos) << crowd.name;
    }
}

}  // namespace
}  // namespace zr_test
