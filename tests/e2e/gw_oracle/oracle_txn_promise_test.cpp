// What a transaction keeps through the gateway where queries, savepoints,
// anonymous blocks and failures meet: rows a batch kept survive the failure
// or cancel of the query that opened the block; a cursor the server dropped
// fails only itself; a failed ROLLBACK TO keeps the transaction; a query's
// rest read at COMMIT leaves no writes; a statement after COMMIT runs in a
// new transaction; a block runs again after a rollback undid its procedure.
#include <string>

#include "common/sys/zr_err_codes.h"
#include "oracle_trans.h"

namespace zr_test {
namespace {

class OracleTxnPromise : public OracleTrans {
protected:
    OracleTxnPromise() {
        check_.exec("create table " + tx_table_() + " (a integer primary key, at timestamptz)");
        client_ = logged_on_with_(0, &thread_);
    }
    ~OracleTxnPromise() override {
        try {
            check_.exec("drop function if exists " + side_() + "_write(integer)");
            check_.exec("drop table if exists " + side_());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cleaning up: " << e.what();
        }
    }
    static std::string side_() { return own_name_("side"); }

    Reply run_(const std::string& sql) { return execdir_(*client_, sql); }
    void ok_(const std::string& sql) {
        const Reply reply = run_(sql);
        ASSERT_FALSE(reply.is_error()) << sql << ": " << reply.errors().at(0).message;
    }
    void insert_(int value) { ok_("insert into " + tx_table_() + " values (" + std::to_string(value) + ")"); }
    void commit_ok_() {
        const Reply reply = commit_(*client_);
        ASSERT_FALSE(reply.is_error()) << reply.errors().at(0).message;
    }
    static std::string message_(const Reply& reply) { return reply.is_error() ? reply.errors().at(0).message : "OK"; }
    std::string rows_() {
        return check_.value("select coalesce(string_agg(a::text, ',' order by a), '') from " + tx_table_());
    }
    PgCheck check_{cluster_};
    int32_t thread_ = 0;
    std::unique_ptr<DblinkClient> client_;
};

// A batch inserting 1, 2, 3 into a table holding 3 keeps rows 1 and 2 after
// the query that opened the block fails at its FETCH or has it cancelled.
TEST_F(OracleTxnPromise, RowsABatchKeptOutliveTheQueryThatOpenedTheBlock) {
    struct Case {
        const char* name;
        const char* query;   // its FETCH after the first rows fails, or sleeps to be cancelled
        bool cancel;
    };
    const Case cases[] = {
        {"query fails", "select 10/(n-3) from generate_series(1,5) n", false},
        {"fetch cancelled", "select n, case when n > 2 then pg_sleep(30) end from generate_series(1,5) n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check_.exec("truncate " + tx_table_());
        check_.exec("insert into " + tx_table_() + " values (3)");
        const int32_t query = open_query_(*client_, c.query);
        BindValues ids;
        for (int id : {1, 2, 3}) ids.in(kNumber, number_bytes(std::to_string(id)));
        send_batch_(*client_, "insert into " + tx_table_() + " (a) values (:1)", 3, 3, ids);
        const Reply batch = client_->receive();
        ASSERT_TRUE(batch.is_error());
        EXPECT_EQ(error_code(batch), ERROR_EXEC_CONSTRAINT_UNIQUE) << message_(batch);

        zrmsg_test::Record fetch;
        zrmsg_set_fetch(fetch.get(), query, 0);
        client_->send(*fetch.get());
        if (c.cancel) {
            wait_running_(check_, thread_, "FETCH");
            cancel_(thread_);
        }
        const Reply fetched = client_->receive();
        ASSERT_TRUE(fetched.is_error());
        EXPECT_NE(message_(fetched).find(c.cancel ? "ORA-01013" : "ORA-01476"), std::string::npos)
            << message_(fetched);
        insert_(10);
        commit_ok_();
        EXPECT_EQ(rows_(), "1,2,3,10");
    }
}

// A statement after the caller's COMMIT runs in a transaction begun after
// it, though a query opened before it is still being fetched.
TEST_F(OracleTxnPromise, StatementAfterCommitRunsInANewTransaction) {
    const int32_t query = open_query_(*client_, "select g from generate_series(1, 1000000) g");
    fetch_(*client_, query).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
    commit_ok_();
    const std::string committed_at = check_.value("select clock_timestamp()");
    ok_("insert into " + tx_table_() + " values (1, current_timestamp)");
    commit_ok_();
    EXPECT_EQ(check_.value("select at >= '" + committed_at + "'::timestamptz from " + tx_table_()), "t")
        << "stamped " << check_.value("select at from " + tx_table_()) << ", committed at " << committed_at;
}

// ROLLBACK TO drops the cursor opened after the savepoint: the CLOSE_CSR
// that follows fails nothing, and the transaction goes on whole.
TEST_F(OracleTxnPromise, CursorDroppedByRollbackToFailsOnlyItself) {
    insert_(1);
    ok_("savepoint a");
    const int32_t query = open_query_(*client_, "select g from generate_series(1, 100000) g");
    ok_("rollback to savepoint a");
    zrmsg_test::Record close;
    zrmsg_set_close_csr(close.get(), query);
    client_->round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    insert_(2);
    ok_("savepoint b");
    insert_(3);
    commit_ok_();
    EXPECT_EQ(rows_(), "1,2,3");
}

// A ROLLBACK TO an unknown savepoint answers the database's own error and
// keeps the transaction, and the open cursor of a block of reads.
TEST_F(OracleTxnPromise, FailedRollbackToKeepsTheTransaction) {
    insert_(1);
    const Reply unknown = run_("rollback to savepoint never_set");
    ASSERT_TRUE(unknown.is_error());
    EXPECT_NE(message_(unknown).find("ORA-01086"), std::string::npos) << message_(unknown);
    EXPECT_EQ(message_(unknown).find("ORA-02091"), std::string::npos) << message_(unknown);
    insert_(2);
    commit_ok_();
    EXPECT_EQ(rows_(), "1,2");

    const int32_t query = open_query_(*client_, "select g from generate_series(1, 100000) g");
    fetch_(*client_, query).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
    EXPECT_TRUE(run_("rollback to savepoint never_set").is_error());
    const Reply next = fetch_(*client_, query);
    EXPECT_FALSE(next.is_error()) << message_(next);
}

// The rest of an open query read before COMMIT runs its function for rows
// the peer never fetched: their writes are undone, the cursor answers an
// error, and the caller's own statement is committed.
TEST_F(OracleTxnPromise, RestReadAtCommitLeavesNoWrites) {
    check_.exec("create table " + side_() + " (n integer)");
    check_.exec("create function " + side_() + "_write(n integer) returns integer language plpgsql as $$ begin " +
                "insert into " + side_() + " values (n); return n; end $$");
    const int32_t query =
        open_query_(*client_, "select " + side_() + "_write(g), repeat('x', 1000) from generate_series(1, 5000) g");
    const int fetched = fetch_(*client_, query).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f0;
    ASSERT_LT(fetched, 2500);
    insert_(1);
    commit_ok_();
    EXPECT_EQ(rows_(), "1");
    // Rows the gateway read ahead of the peer before the COMMIT wrote; the
    // rest, read at the COMMIT, did not.
    EXPECT_LT(std::stoi(check_.value("select count(*) from " + side_())), 5000);
    EXPECT_TRUE(fetch_(*client_, query).is_error());
}

// An anonymous block whose procedure a rollback undid runs again.
TEST_F(OracleTxnPromise, BlockRunsAgainAfterARollbackUndidItsProcedure) {
    struct Case {
        const char* name;
        const char* before;   // before the block's first run
        const char* undo;     // after it
    };
    const Case cases[] = {
        {"rollback", nullptr, "rollback"},
        {"rollback to savepoint", "savepoint a", "rollback to savepoint a"},
    };
    int value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insert_(++value);
        if (c.before != nullptr) ok_(c.before);
        const std::string block = "BEGIN INSERT INTO " + tx_table_() + " (a) VALUES (100 + " + std::to_string(value) + "); END;";
        ok_(block);
        ok_(c.undo);
        ok_(block);
        commit_ok_();
        EXPECT_EQ(check_.value("select count(*) from " + tx_table_() + " where a = " + std::to_string(100 + value)), "1");
        check_.exec("truncate " + tx_table_());
    }
}

// A peer idle with a query open holds no transaction past CURSOR_IDLE_TIME:
// the table can be truncated meanwhile, and the query still gives its rows.
class OracleIdleCursor : public OracleTrans {
protected:
    OracleIdleCursor() : OracleTrans("CURSOR_IDLE_TIME=1\n") {}
};

TEST_F(OracleIdleCursor, OpenQueryLetsItsTransactionGoOnceThePeerIdles) {
    PgCheck check(cluster_);
    const std::string table = table_();
    check.exec("create table " + table + " (a integer)");
    check.exec("insert into " + table + " select g from generate_series(1, 300) g");
    auto client = logged_on_();
    const int32_t query = open_query_(*client, "select a, repeat('x', 1000) from " + table + " order by a");
    int rows = fetch_(*client, query).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f0;
    ASSERT_LT(rows, 300);
    const std::string session = "application_name like '" + std::to_string(gateway_.pid()) + ",%'";
    EXPECT_TRUE(wait_for_value(check, "select count(*) from pg_stat_activity where " + session +
                                                  " and state = 'idle in transaction'", "0"));
    check.exec("set lock_timeout = '5s'");
    check.exec("truncate " + table);
    for (int i = 0; i < 300 && rows < 300; ++i) {
        const Reply next = fetch_(*client, query);
        const auto& fetched = next.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
        rows += fetched.f0;
        if (fetched.f1 == 1) break;
    }
    EXPECT_EQ(rows, 300);
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
