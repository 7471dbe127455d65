// Every answer says what the database did to the transaction: statements
// that end or begin it in any spelling, a block after COMMIT with a query
// still open, PINGs while a kept cursor waits, and a COMMIT whose kept
// cursor's rest is slow to read, cancelled or stopped.
#include <chrono>
#include <thread>

#include "oracle_trans.h"
#include "pg_cluster/pg_superuser.h"

namespace zr_test {
namespace {

class OracleTxnTruth : public OracleTrans {
protected:
    explicit OracleTxnTruth(const std::string& cfg = "") : OracleTrans(cfg) {
        check_.exec("create table " + tx_table_() + " (a integer primary key, at timestamptz default clock_timestamp())");
    }

    void connect_() { client_ = logged_on_with_(0, &thread_); }
    Reply run_(const std::string& sql) { return execdir_(*client_, sql); }
    static std::string message_(const Reply& reply) { return reply.is_error() ? reply.errors().at(0).message : "OK"; }
    void ok_(const std::string& sql) {
        const Reply reply = run_(sql);
        ASSERT_FALSE(reply.is_error()) << sql << ": " << message_(reply);
    }
    void insert_(int value) { ok_("insert into " + tx_table_() + " (a) values (" + std::to_string(value) + ")"); }
    std::string rows_() {
        return check_.value("select coalesce(string_agg(a::text, ',' order by a), '') from " + tx_table_());
    }
    // The session's state as the server shows it ("idle", "idle in transaction", ...).
    std::string session_state_() {
        return check_.value("select state from pg_stat_activity where " + session_of_(thread_));
    }
    // A query of rows of 1,000 bytes (a few dozen a FETCH) whose rows past
    // the first 100 take 4 ms each, opened and fetched once: its rest takes
    // a COMMIT tens of seconds to read.
    int32_t open_slow_rest_() {
        const int32_t query = open_query_(*client_, "select g, repeat('x', 1000), case when g > 100 then "
                                                    "pg_sleep(0.004) end from generate_series(1, 10000) g");
        fetch_(*client_, query).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
        return query;
    }

    // A query of 300 rows of 1,000 bytes, opened and fetched once: the
    // rest a COMMIT reads of it is within bounds, and it goes on after.
    int32_t open_small_rest_() {
        const int32_t query = open_query_(*client_, "select g, repeat('x', 1000) from generate_series(1, 300) g");
        fetch_(*client_, query).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
        return query;
    }

    PgCheck check_{cluster_};
    int32_t thread_ = 0;
    std::unique_ptr<DblinkClient> client_;
};

// Transaction statements of every spelling, sent as plain statements after
// an insert of row 1: the answer, and what a later insert of row 2 and a
// ROLLBACK leave committed, follow what the server did.
TEST_F(OracleTxnTruth, TransactionStatementsAreAnsweredWithWhatTheServerDid) {
    struct Case {
        std::string sql;
        bool ok;
        const char* rows;   // committed after the statement, an insert of 2 and ROLLBACK
    };
    const std::string gid = own_name_("px");
    const Case cases[] = {
        {"end", true, "1"},
        {"END WORK;", true, "1"},
        {"/* done */ Commit -- now\n", true, "1"},
        {"commit and chain", true, "1"},
        {"End Transaction And No Chain", true, "1"},
        {"abort", true, ""},
        {"rollback and chain", true, ""},
        {"start transaction", true, ""},
        {"prepare transaction '" + gid + "'", false, ""},
        {"-- two-phase\ncommit prepared '" + gid + "'", false, ""},
        {"ROLLBACK PREPARED '" + gid + "'", false, ""},
    };
    connect_();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        check_.exec("truncate " + tx_table_());
        insert_(1);
        const Reply reply = run_(c.sql);
        EXPECT_EQ(reply.is_error(), !c.ok) << message_(reply);
        EXPECT_EQ(message_(reply).find("ORA-02091"), std::string::npos) << message_(reply);
        insert_(2);
        ok_("rollback");
        EXPECT_EQ(rows_(), c.rows);
        EXPECT_EQ(prepared_(check_, gid), "0");
    }
}

// A COMMIT whose deferred check fails: the server rolled the transaction
// back, and the answer says so in front of the cause.
TEST_F(OracleTxnTruth, CommitRefusedByADeferredCheckAnswersRolledBack) {
    const std::string parent = own_name_("parent");
    check_.exec("create table " + parent + " (k integer primary key)");
    check_.exec("alter table " + tx_table_() + " add foreign key (a) references " + parent +
                " deferrable initially deferred");
    connect_();
    insert_(1);
    const Reply reply = commit_(*client_);
    ASSERT_TRUE(reply.is_error());
    const std::string message = message_(reply);
    const size_t rolled_back = message.find("ORA-02091");
    ASSERT_NE(rolled_back, std::string::npos) << message;
    EXPECT_NE(message.find("ORA-", rolled_back + 1), std::string::npos) << "no cause: " << message;
    EXPECT_EQ(rows_(), "");
    check_.exec("drop table " + tx_table_());
    check_.exec("drop table " + parent);
}

// A writing anonymous block after COMMIT, with a query opened before it
// still being fetched, runs in a transaction begun after the COMMIT.
TEST_F(OracleTxnTruth, BlockAfterCommitRunsInANewTransaction) {
    connect_();
    const int32_t query = open_small_rest_();
    commit_(*client_).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    const std::string committed_at = check_.value("select clock_timestamp()");
    ok_("begin insert into " + tx_table_() + " (a, at) values (1, current_timestamp); end;");
    commit_(*client_).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(check_.value("select at >= '" + committed_at + "'::timestamptz from " + tx_table_()), "t")
        << "stamped " << check_.value("select at from " + tx_table_()) << ", committed at " << committed_at;
    EXPECT_FALSE(fetch_(*client_, query).is_error());
}

// A STMTCANCEL while a COMMIT reads a kept cursor's slow rest stops the
// read: the COMMIT commits the caller's work and that cursor answers its
// next FETCH with an error.
TEST_F(OracleTxnTruth, CancelStopsTheRestReadOfACommit) {
    connect_();
    const int32_t query = open_slow_rest_();
    insert_(1);
    zrmsg_test::Record commit;
    zrmsg_set_commit(commit.get());
    client_->send(*commit.get());
    wait_running_(check_, thread_, "FETCH FORWARD");
    const auto cancelled = std::chrono::steady_clock::now();
    cancel_(thread_);
    const Reply committed = client_->receive();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
    ASSERT_FALSE(committed.is_error()) << message_(committed);
    EXPECT_EQ(rows_(), "1");
    EXPECT_TRUE(fetch_(*client_, query).is_error());
    insert_(2);
    commit_(*client_).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(rows_(), "1,2");
}

// A STMTCANCEL while a statement's check of the session's kept
// descriptions waits (here for the DDL serial, which a superuser's ALTER
// holds) ends that statement: it answers ORA-01013 and does not run, rather
// than being taken for one that met DDL, described again and run. An
// INSERT, and a query whose function would insert. The serial is a
// database's own: held in one of the test's, it stops no other test.
TEST_F(OracleTxnTruth, CancelDuringTheDescriptionsCheckEndsTheStatement) {
    const ScratchDatabase db(cluster_, "zr_check_cancel", cluster_.user);
    const CommandResult installed = install_compat_schema(cluster_, db.name());
    ASSERT_EQ(installed.status, 0) << installed.output;
    PgCheck check(db.cluster());
    check.exec("create table t (a integer)");
    check.exec("create function t_add(v integer) returns integer language sql as "
               "'insert into t (a) values (v) returning a'");
    for (const std::string sql : {"insert into t (a) values (:1)", "select t_add(:1) from dual"}) {
        SCOPED_TRACE(sql);
        check.exec("truncate t");
        auto client = gateway_.connect();
        const int32_t thread = logon_(*client, 2, 15, db.name(), cluster_.password)
                                   .as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY)
                                   .f2;
        // Described and kept by the first run.
        BindValues first;
        first.in(kNumber, number_bytes("1"));
        ASSERT_FALSE(prepare_execute_(*client, sql, first).is_error());
        commit_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);

        auto locker = std::make_unique<SuperuserSession>(cluster_, db.name());
        locker->send("begin; alter sequence oracompat.ddl_serial no cycle;");
        ASSERT_TRUE(wait_for_value(check,
                              "select count(*) > 0 from pg_catalog.pg_locks where granted and relation = "
                              "'oracompat.ddl_serial'::regclass and mode = 'ShareRowExclusiveLock'",
                              "t"));
        BindValues second;
        second.in(kNumber, number_bytes("2"));
        zrmsg_test::Record request;
        zrmsg_set_prepare_execute(request.get(), sql.c_str(), 0, 0, second.count(), second.data());
        client->send(*request.get());
        ASSERT_TRUE(wait_for_value(
            check, "select count(*) > 0 from pg_stat_activity where wait_event_type = 'Lock' and " + session_of_(thread),
            "t"));
        cancel_(thread);
        const Reply cancelled = client->receive();
        ASSERT_TRUE(cancelled.is_error());
        EXPECT_NE(message_(cancelled).find("ORA-01013"), std::string::npos) << message_(cancelled);
        locker.reset();   // psql ends, and its transaction with it
        commit_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        EXPECT_EQ(check.value("select string_agg(a::text, ',') from t"), "1");
    }
}

// The gateway's stop while a COMMIT reads a kept cursor's slow rest: the
// session's row lock ends with the gateway, not with the rest's FETCH.
TEST_F(OracleTxnTruth, StopDuringTheRestReadOfACommitLeavesNoLock) {
    check_.exec("insert into " + tx_table_() + " (a) values (1)");
    connect_();
    open_slow_rest_();
    ok_("update " + tx_table_() + " set a = 5 where a = 1");
    zrmsg_test::Record commit;
    zrmsg_set_commit(commit.get());
    client_->send(*commit.get());
    wait_running_(check_, thread_, "FETCH FORWARD");
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(gateway_.stop(SIGTERM).status, 0);
    // The lock is gone once the server has ended the session.
    EXPECT_TRUE(wait_for_value(check_, "select count(*) from pg_stat_activity where application_name like '" +
                                       std::to_string(gateway_.pid()) + ",%'",
                          "0"));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    check_.exec("set lock_timeout = '1s'");
    check_.exec("update " + tx_table_() + " set a = a");
}

// PINGs while a kept cursor waits do not stretch CURSOR_IDLE_TIME: the
// transaction the cursor holds ends one idle time after its last FETCH.
class OracleTxnTruthIdle : public OracleTxnTruth {
protected:
    OracleTxnTruthIdle() : OracleTxnTruth("CURSOR_IDLE_TIME=1\n") {}
};

TEST_F(OracleTxnTruthIdle, PingsDoNotStretchTheCursorIdleTime) {
    connect_();
    const int32_t query = open_small_rest_();
    commit_(*client_).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Idle, not merely between the commands that read the rest before the COMMIT that ends it.
    while (session_state_() != "idle" && std::chrono::steady_clock::now() < deadline) {
        ping(*client_).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(session_state_(), "idle");
    EXPECT_FALSE(fetch_(*client_, query).is_error());
}

}  // namespace
}  // namespace zr_test
