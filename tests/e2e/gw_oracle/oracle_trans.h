// Transactions and cancels through the gateway: the requests as the
// server's coordinator sends them, the branch id the gateway gives a
// session, and waits on what libpq sees of the cluster.
#pragma once

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "oracle_statement.h"

namespace zr_test {

// Logon flags bit: local-transaction mode.
constexpr int32_t kLocalTransactions = 2;

class OracleTrans : public OracleStatement {
protected:
    // `cfg`: lines added to zrgw.cfg.
    explicit OracleTrans(const std::string& cfg = "") : OracleStatement(cfg) {}
    ~OracleTrans() override {
        // A branch the test left prepared would hold its locks in the shared
        // cluster: roll back every branch of this test's global transaction.
        try {
            PgCheck check(cluster_);
            for (;;) {
                const std::string gid = check.value("select gid from pg_prepared_xacts where gid like '" +
                                                    gid_prefix_(gtrid_()) + "%' limit 1");
                if (gid == "<none>") break;
                check.exec("rollback prepared '" + gid + "'");
            }
            check.exec("drop table if exists " + tx_table_());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cleaning up: " << e.what();
        }
    }

    // "<prefix>_<test name>_<pid>", lower case, the test name cut to 40
    // characters: the test's own name in the shared cluster, short enough
    // for an identifier (table_ keeps the whole test name) and a gtrid.
    static std::string own_name_(const std::string& prefix) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string name = prefix + "_" + test.substr(0, 40) + "_" + std::to_string(getpid());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    static std::string tx_table_() { return own_name_("tx"); }
    static std::string gtrid_() { return own_name_("gtx"); }

    // A client logged on with `flags`; the thread number serving it.
    std::unique_ptr<DblinkClient> logged_on_with_(int32_t flags, int32_t* thread) {
        return logged_on_with_(gateway_, flags, thread);
    }
    // The same on `gateway`, another gateway program than the fixture's.
    std::unique_ptr<DblinkClient> logged_on_with_(GatewayProcess& gateway, int32_t flags, int32_t* thread) {
        auto client = gateway.connect();
        zrmsg_test::Record request;
        zrmsg_set_auth_req_with_ver(request.get(), 2, 15, 0, cluster_.user.c_str(), cluster_.database.c_str(),
                                    cluster_.password.c_str(), 0, nullptr, 0, nullptr, flags);
        const Reply reply = client->round_trip(*request.get());
        *thread = reply.as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY).f2;
        return client;
    }

    static Reply begin_(DblinkClient& client, const std::string& gtrid) {
        zrmsg_test::Record request;
        zrmsg_set_begin_gtx(request.get(), gtrid.c_str());
        return client.round_trip(*request.get());
    }
    static Reply prepare_2pc_(DblinkClient& client) {
        zrmsg_test::Record request;
        zrmsg_set_2pc_prepare(request.get(), "", 0);
        return client.round_trip(*request.get());
    }
    static Reply commit_2pc_(DblinkClient& client) {
        zrmsg_test::Record request;
        zrmsg_set_2pc_commit(request.get(), 0);
        return client.round_trip(*request.get());
    }
    static Reply rollback_2pc_(DblinkClient& client) {
        zrmsg_test::Record request;
        zrmsg_set_2pc_rollback(request.get());
        return client.round_trip(*request.get());
    }
    static Reply commit_(DblinkClient& client) {
        zrmsg_test::Record request;
        zrmsg_set_commit(request.get());
        return client.round_trip(*request.get());
    }

    static std::string hex_(const std::string& bytes) {
        std::string text;
        char digits[3];
        for (unsigned char byte : bytes) {
            std::snprintf(digits, sizeof digits, "%02x", byte);
            text += digits;
        }
        return text;
    }
    static std::string le32_(uint32_t value) {
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    }
    // The server's name of a branch: format 1000, the gtrid, then the
    // gateway's process id and the session's thread number.
    static std::string gid_prefix_(const std::string& gtrid) { return "zr_1000_" + hex_(gtrid) + "_"; }
    std::string gid_(const std::string& gtrid, int32_t thread) const { return gid_(gtrid, gateway_.pid(), thread); }
    static std::string gid_(const std::string& gtrid, pid_t pid, int32_t thread) {
        return gid_prefix_(gtrid) + hex_(le32_(static_cast<uint32_t>(pid)) + le32_(static_cast<uint32_t>(thread)));
    }
    static std::string prepared_(PgCheck& check, const std::string& gid) {
        return check.value("select count(*) from pg_prepared_xacts where gid = '" + gid + "'");
    }

    // Waits until the gateway's session of `thread` runs a statement
    // starting with `prefix`.
    void wait_running_(PgCheck& check, int32_t thread, const std::string& prefix) {
        ASSERT_TRUE(wait_for_value(check,
                                   "select count(*) > 0 from pg_stat_activity where state = 'active' and query like '" +
                                       prefix + "%' and " + session_of_(thread),
                                   "t"));
    }
    // STMTCANCEL of the session of `thread` from the second port, served
    // once the PING behind it is answered.
    void cancel_(int32_t thread) {
        DblinkClient special("127.0.0.1", gateway_.port() + 1);
        zrmsg_test::Record cancel;
        zrmsg_set_stmtcancel(cancel.get(), thread, 0, 0);
        special.send(*cancel.get());
        ping(special).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }
};

// Branches of the test's global transaction over the test's table.
class OracleBranches : public OracleTrans {
protected:
    // The test's table, made through libpq, and a client logged on with
    // `flags` whose thread number goes to thread_.
    std::unique_ptr<DblinkClient> with_table_(int32_t flags = 0) {
        check_.exec("create table " + tx_table_() + " (a integer)");
        return logged_on_with_(flags, &thread_);
    }
    void insert_(DblinkClient& client, int value) {
        ASSERT_FALSE(execdir_(client, "insert into " + tx_table_() + " values (" + std::to_string(value) + ")")
                         .is_error());
    }
    // BEGIN_GTX of the test's gtrid, a row `value`, 2PC_PREPARE answered OK.
    void prepare_branch_(DblinkClient& client, int value) {
        begin_(client, gtrid_()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        insert_(client, value);
        prepare_2pc_(client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }
    std::string rows_() { return check_.value("select count(*) from " + tx_table_()); }

    PgCheck check_{cluster_};
    int32_t thread_ = 0;
};

}  // namespace zr_test
