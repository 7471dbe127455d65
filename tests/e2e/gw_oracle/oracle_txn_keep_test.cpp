// What a transaction keeps through the gateway: a query whose rows fail
// takes nothing from the transaction around it, however far it was
// fetched and whatever ends the transaction; a query still open at COMMIT
// goes on afterwards within the rest kept for it; cancels end only the
// statement they hit.
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "common/sys/zr_err_codes.h"
#include "oracle_trans.h"

namespace zr_test {
namespace {

class OracleTxnKeep : public OracleTrans {
protected:
    OracleTxnKeep() {
        check_.exec("create table " + tx_table_() + " (a integer)");
        // Raises on every row it is called for, as a failing query's
        // function would.
        check_.exec("create or replace function " + failing_() +
                    "() returns integer language plpgsql as $$ begin "
                    "raise exception 'ORA-20000: no row for you'; end $$");
    }
    ~OracleTxnKeep() override {
        try {
            check_.exec("drop function if exists " + failing_() + "()");
            check_.exec("drop function if exists " + failing_() + "_slow() cascade");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cleaning up: " << e.what();
        }
    }
    static std::string failing_() { return own_name_("fails"); }

    void insert_(DblinkClient& client, int value) {
        const Reply reply = execdir_(client, "insert into " + tx_table_() + " values (" + std::to_string(value) + ")");
        ASSERT_FALSE(reply.is_error()) << reply.errors().at(0).message;
    }
    int32_t open_failing_(DblinkClient& client) { return open_query_(client, "select " + failing_() + "() from dual"); }
    static void close_(DblinkClient& client, int32_t id) {
        zrmsg_test::Record close;
        zrmsg_set_close_csr(close.get(), id);
        client.round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }
    // A FETCH answered with the failing function's own error.
    void expect_own_error_(DblinkClient& client, int32_t id) {
        const Reply failed = fetch_(client, id);
        ASSERT_TRUE(failed.is_error());
        EXPECT_NE(failed.errors().at(0).message.find("ORA-20000"), std::string::npos)
            << failed.errors().at(0).message;
    }
    std::string rows_() { return check_.value("select coalesce(string_agg(a::text, ',' order by a), '') from " + tx_table_()); }

    PgCheck check_{cluster_};
    int32_t thread_ = 0;
};

// Each way a failing query can meet the transaction, between two inserts
// and a COMMIT: both inserts are committed.
TEST_F(OracleTxnKeep, FailingQueryNeverCostsTheTransactionsOtherWork) {
    struct Case {
        const char* name;
        bool global;   // inside a global branch, ended by 2PC_PREPARE and 2PC_COMMIT
    };
    const Case cases[] = {
        {"never fetched", false},           {"closed unfetched", false}, {"fetched to its error", false},
        {"a second query after it", false}, {"2PC prepare after it", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check_.exec("truncate " + tx_table_());
        auto client = logged_on_with_(0, &thread_);
        if (c.global) begin_(*client, gtrid_()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        insert_(*client, 1);
        const int32_t id = open_failing_(*client);
        const std::string name = c.name;
        if (name == "closed unfetched") close_(*client, id);
        if (name == "fetched to its error") expect_own_error_(*client, id);
        if (name == "a second query after it") {
            const int32_t other = open_query_(*client, "select 7 from dual");
            const Reply fetched = fetch_(*client, other);
            ASSERT_FALSE(fetched.is_error()) << fetched.errors().at(0).message;
            EXPECT_EQ(fetched.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f0, 1);
        }
        insert_(*client, 2);
        if (c.global) {
            prepare_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
            commit_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        } else {
            const Reply committed = commit_(*client);
            ASSERT_FALSE(committed.is_error()) << committed.errors().at(0).message;
        }
        EXPECT_EQ(rows_(), "1,2");
        // The query keeps its own error, or is gone with its transaction.
        if (name == "never fetched") expect_own_error_(*client, id);
    }
}

// A query still open at a COMMIT that ends work goes on afterwards when
// the rest of its result is small; a rest past the bound is not computed
// at the COMMIT and its cursor answers fetch-out-of-sequence.
TEST_F(OracleTxnKeep, OpenQueryOutlivesCommitWithinTheKeptRest) {
    auto client = logged_on_with_(0, &thread_);
    // Rows of 1,000 bytes: a FETCH reply carries a few dozen of them.
    const int32_t small = open_query_(*client, "select g, repeat('x', 1000) from generate_series(1, 300) g order by g");
    const int32_t large = open_query_(*client, "select g from generate_series(1, 3000000) g");
    const Reply first = fetch_(*client, small);
    const int taken = first.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f0;
    ASSERT_GT(taken, 0);
    ASSERT_LT(taken, 300);
    fetch_(*client, large).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
    insert_(*client, 1);
    commit_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(rows_(), "1");

    int rows = taken;
    for (int i = 0; i < 300; ++i) {
        const Reply next = fetch_(*client, small);
        const auto& fetched = next.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
        rows += fetched.f0;
        if (fetched.f1 == 1) break;
    }
    EXPECT_EQ(rows, 300);
    const Reply lost = fetch_(*client, large);
    ASSERT_TRUE(lost.is_error());
    EXPECT_NE(lost.errors().at(0).message.find("ORA-01002"), std::string::npos) << lost.errors().at(0).message;
}

// A query whose FETCH read ahead fails at a row, in a block of reads or of
// the caller's work, while the caller's next statement runs or at a later
// fetch: the statement is done as answered, and the query gives its next
// rows and then its own error (a FETCH that fails gives none of its rows,
// so those of the failing batch are not counted).
TEST_F(OracleTxnKeep, ReadAheadFailureKeepsTheQueryRowsAndItsError) {
    // Rows of 1,000 bytes, 64 a FETCH reply and about a thousand a batch
    // read from the server: row 1000 is in the batch read ahead while the
    // caller's statement runs, row 2000 in one read ahead later.
    for (const int failing_row : {1000, 2000}) {
        for (const bool work_first : {false, true}) {
            SCOPED_TRACE(std::string(work_first ? "work before the query" : "the query alone in its block") +
                         ", failing row " + std::to_string(failing_row));
            check_.exec("truncate " + tx_table_());
            auto client = logged_on_with_(0, &thread_);
            if (work_first) insert_(*client, 1);
            const int32_t query = open_query_(*client, "select g, repeat('x', 1000), 1 / (g - " +
                                                           std::to_string(failing_row) +
                                                           ") from generate_series(1, 3000) g");
            const int first = fetch_(*client, query).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f0;
            insert_(*client, 2);
            int rows = first;
            Reply next = fetch_(*client, query);
            for (; !next.is_error(); next = fetch_(*client, query)) {
                const auto& fetched = next.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
                rows += fetched.f0;
                ASSERT_NE(fetched.f1, 1) << "end of rows without the failing row";
            }
            EXPECT_NE(next.errors().at(0).message.find("ORA-01476"), std::string::npos)
                << next.errors().at(0).message;
            EXPECT_GT(rows, first);
            EXPECT_LT(rows, failing_row);
            commit_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
            EXPECT_EQ(rows_(), work_first ? "1,2" : "2");
        }
    }
}

// A STMTCANCEL storm over a stream of inserts in one transaction: each
// insert either answers OK and is committed, or answers ORA-01013 and is
// not; no cancel takes the work of another statement with it.
TEST_F(OracleTxnKeep, CancelsEndOnlyTheStatementTheyHit) {
    constexpr int kInserts = 5000;
    // Every fourth insert lasts a millisecond, so that cancels find
    // statements running, and the layer's commands around them.
    check_.exec("create or replace function " + failing_() +
                "_slow() returns trigger language plpgsql as $$ begin "
                "if new.a % 4 = 0 then perform pg_sleep(0.001); end if; return new; end $$");
    check_.exec("create trigger slow before insert on " + tx_table_() + " for each row execute function " +
                failing_() + "_slow()");
    auto client = logged_on_with_(0, &thread_);
    insert_(*client, 0);
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        DblinkClient special("127.0.0.1", gateway_.port() + 1);
        std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
        std::uniform_int_distribution<int> pause_us(0, 500);
        while (!done.load()) {
            zrmsg_test::Record cancel;
            zrmsg_set_stmtcancel(cancel.get(), thread_, 0, 0);
            special.send(*cancel.get());
            // The PING's answer comes once the cancel was served: cancels
            // go at the pace the gateway serves them, never piling up.
            ping(special).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        }
    });
    std::set<int> kept{0};
    int cancelled = 0;
    for (int i = 1; i <= kInserts; ++i) {
        BindValues value;
        value.in(kNumber, number_bytes(std::to_string(i)));
        const Reply reply = prepare_execute_(*client, "insert into " + tx_table_() + " values (:1)", value);
        if (!reply.is_error()) {
            kept.insert(i);
            continue;
        }
        const std::string& message = reply.errors().at(0).message;
        ASSERT_NE(message.find("ORA-01013"), std::string::npos) << "insert " << i << ": " << message;
        ++cancelled;
    }
    done.store(true);
    canceller.join();
    commit_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);

    std::string expected;
    for (int value : kept) expected += (expected.empty() ? "" : ",") + std::to_string(value);
    EXPECT_EQ(rows_(), expected) << cancelled << " inserts cancelled";
}

}  // namespace
}  // namespace zr_test
