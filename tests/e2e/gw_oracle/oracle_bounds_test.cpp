// What one session may cost the gateway: a batch of two million rows, a
// select list of 1,664 wide columns and the session's memory budget, each
// measured in the gateway's resident memory, and a batch whose peer stalls
// between its messages.
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

// A sanitizer's gateway is several times slower: the batch is sized down.
#ifdef __SANITIZE_ADDRESS__
constexpr int32_t kBatchRows = 200000;
#else
constexpr int32_t kBatchRows = 2000000;
#endif

constexpr long kMiB = 1024;  // in KiB

// A client that waits long enough for a reply of a large batch.
constexpr int32_t kLongReplySec = 600;

// A select list of `columns` VARCHAR(32767) values: each a 64 KiB slot of
// the fetch table.
std::string wide_select_(int columns) {
    std::string sql = "select ";
    for (int c = 0; c < columns; ++c)
        sql += (c ? ", " : "") + std::string("cast(null as varchar(32767)) c") + std::to_string(c);
    return sql + " from dual";
}

class OracleBounds : public OracleStatement {
protected:
    OracleBounds() : check_(cluster_) {}

    // Resident memory of the gateway now, and its peak counted from here.
    long start_measure_() {
        const long before = gateway_.resident_kib();
        gateway_.reset_peak_resident();
        return before;
    }

    PgCheck check_;
};

// One message of two million rows of one NULL NUMBER (a 16 MB body): the
// rows are converted and sent to the database a bounded chunk at a time.
TEST_F(OracleBounds, TwoMillionRowBatchStaysWithin64MiB) {
    const std::string table = table_("bnd");
    check_.exec("create table " + table + " (n numeric)");
    auto client = logged_on_(kLongReplySec);
    std::vector<zrmsg_struct3_t> values(kBatchRows, zrmsg_struct3_t{bind_word(kNumber), {0, nullptr}});
    const long before = start_measure_();
    {
        const std::string insert = "insert into " + table + " values (:1)";
        zrmsg_test::Record request;
        zrmsg_set_prepare_batchupdate(request.get(), insert.c_str(), kBatchRows, kBatchRows, 0, 0, kBatchRows,
                                      values.data());
        client->send(*request.get());
    }
    const Reply reply = client->receive();
    const long peak = gateway_.peak_resident_kib();
    const auto& batch = reply.as<zrmsg_batch_update_reply_t>(ZRMSG_BATCH_UPDATE_REPLY);
    EXPECT_EQ(batch.f0, kBatchRows);
    ASSERT_EQ(batch.f1.count, 1);
    EXPECT_EQ(batch.f1.elems[0].f0, kBatchRows);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check_.value("select count(*) || ' ' || count(n) from " + table), std::to_string(kBatchRows) + " 0");
    check_.exec("drop table " + table);
    if (!kResidentMemoryMeasures) GTEST_SKIP() << "resident memory is not measured under the address sanitizer";
    EXPECT_LE(peak - before, 64 * kMiB) << "KiB before " << before << ", peak " << peak;
}

// A select list of 1,664 columns of 64 KiB slots is a row of about 107 MB,
// wider than a fetch table may be: a PREPARE of it, and an EXECDIR whose
// cursor would stay pooled with its table, is refused, and 32 of them cost
// the gateway no more than 256 MiB together.
TEST_F(OracleBounds, WideSelectListIsRefusedWithin256MiB) {
    const std::string sql = wide_select_(1664);
    struct Case {
        const char* name;
        std::function<Reply(DblinkClient&)> request;
    };
    const Case cases[] = {{"PREPARE", [&](DblinkClient& client) { return prepare_(client, sql); }},
                          {"EXECDIR", [&](DblinkClient& client) { return execdir_(client, sql); }}};
    for (const Case& c : cases) {
        auto client = logged_on_();
        const long before = start_measure_();
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(error_code(c.request(*client)), ERROR_OUT_OF_PHYSICAL_MEM) << c.name << " " << i;
        }
        const long peak = gateway_.peak_resident_kib();
        prepare_(*client, "select 1 from dual").as<zrmsg_prepare_reply_t>(ZRMSG_PREPARE_REPLY);
        if (kResidentMemoryMeasures) {
            EXPECT_LE(peak - before, 256 * kMiB) << c.name << ": KiB before " << before << ", peak " << peak;
        }
    }
    if (!kResidentMemoryMeasures) GTEST_SKIP() << "resident memory is not measured under the address sanitizer";
}

// A session's tables may hold MAX_SESSION_MEMORY together (16 MiB here): a
// request whose fetch table or bind table would pass it is refused, and the
// session goes on with what it holds.
class OracleSessionBudget : public OracleStatement {
protected:
    OracleSessionBudget() : OracleStatement("MAX_SESSION_MEMORY=16M\n") {}

    static int32_t cursor_(const Reply& reply) {
        const int32_t id = rset_cursor_(reply);
        return id;
    }
};

TEST_F(OracleSessionBudget, TableThatWouldPassTheBudgetIsRefusedAndTheSessionGoesOn) {
    // 100 columns of 64 KiB slots: a fetch table of about 6.5 MB a cursor.
    const std::string wide = wide_select_(100);
    auto client = logged_on_();
    const int32_t first = cursor_(execdir_(*client, wide));
    cursor_(execdir_(*client, wide));
    EXPECT_EQ(error_code(execdir_(*client, wide)), ERROR_OUT_OF_PHYSICAL_MEM);
    // One row of 40 text values of 60,000 bytes: a bind table of about
    // 4.8 MB, past the 3.7 MB the two cursors left.
    std::string sql = "select 1 from dual where coalesce(:1";
    BindValues values;
    for (int p = 1; p <= 40; ++p) {
        if (p > 1) sql += ", :" + std::to_string(p);
        values.in(kVarchar, text_bytes(std::string(60000, 'x')));
    }
    EXPECT_EQ(error_code(prepare_execute_(*client, sql + ") is null", values)), ERROR_OUT_OF_PHYSICAL_MEM);
    EXPECT_TRUE(gateway_.wait_for_log("SESSION MEMORY BUDGET"));
    // The cursors held still serve; one closed leaves room for another.
    EXPECT_EQ(fetch_(*client, first).rows().rows.size(), 1u);
    zrmsg_test::Record close;
    zrmsg_set_close_csr(close.get(), first);
    client->round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    cursor_(execdir_(*client, wide));
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

// A batch message runs in chunks whose bind tables differ in size: one of
// them that would pass the budget refuses the message before any row runs,
// not after the chunks before it ran. Here 8,192 short rows make a first
// chunk of about 1 MB, 100 rows of 60,000-byte text one of about 4 MB,
// past the 3.7 MB that two wide cursors leave.
TEST_F(OracleSessionBudget, BatchChunkThatWouldPassTheBudgetRefusesTheMessageBeforeAnyRowRuns) {
    PgCheck check(cluster_);
    const std::string table = table_("bgt");
    check.exec("create table " + table + " (id numeric, v text)");
    const std::string wide = wide_select_(100);
    auto client = logged_on_(120);
    cursor_(execdir_(*client, wide));
    cursor_(execdir_(*client, wide));
    constexpr int kShort = 8192, kRows = kShort + 100;
    BindValues values;
    for (int i = 0; i < kRows; ++i)
        values.in(kNumber, number_bytes(std::to_string(i))).in(kVarchar, text_bytes(std::string(i < kShort ? 1 : 60000, 'x')));
    send_batch_(*client, "insert into " + table + " values (:1, :2)", kRows, kRows, values);
    EXPECT_EQ(error_code(client->receive()), ERROR_OUT_OF_PHYSICAL_MEM);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select count(*) from " + table), "0");
    client.reset();
    check.exec("drop table " + table);
}

// INTERVAL columns are fetched into descriptors, one a row of the fetch
// table, which the budget counts with the table: 100,000 rows of one
// INTERVAL hold about 7 MB of slots and 17 MB of descriptors, past the
// 16 MiB, while as many rows of a text column as wide fit, and so do those
// of a TIMESTAMP, which is fetched as its bytes into its slots.
class OracleDescriptorBudget : public OracleStatement {
protected:
    OracleDescriptorBudget() : OracleStatement("MAX_SESSION_MEMORY=16M\nFETCH_ROWS_CNT=100000\n") {}
};

TEST_F(OracleDescriptorBudget, DescriptorsOfAFetchTableCountInTheBudget) {
    // Each on a session of its own, whose tables hold nothing before.
    EXPECT_FALSE(execdir_(*logged_on_(), "select cast('x' as varchar(30)) from dual").is_error());
    EXPECT_FALSE(execdir_(*logged_on_(), "select localtimestamp from dual").is_error());
    for (const char* sql : {"select interval '1' year from dual", "select interval '1' day from dual"}) {
        SCOPED_TRACE(sql);
        auto client = logged_on_();
        EXPECT_EQ(error_code(execdir_(*client, sql)), ERROR_OUT_OF_PHYSICAL_MEM);
        ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }
}

// A result set with a LOB column is fetched one row per FETCH, so its
// table holds one row, and that is what the budget counts: a CLOB beside a
// VARCHAR(32767) asks for 64 KiB a cursor, not the 64 MB of 1,000 rows of
// FETCH_ROWS_CNT, and twenty such cursors fit in 16 MiB.
class OracleLobTableBudget : public OracleStatement {
protected:
    OracleLobTableBudget() : OracleStatement("MAX_SESSION_MEMORY=16M\nFETCH_ROWS_CNT=1000\n") {}
};

TEST_F(OracleLobTableBudget, SelectFetchedOneRowAtATimeHoldsAOneRowTable) {
    PgCheck check(cluster_);
    const std::string table = table_("lobtab");
    check.exec("create table " + table + " (c oracompat.clob, v varchar(32767))");
    check.exec("insert into " + table + " select 'x', 'y' from generate_series(1, 3)");
    const std::string sql = "select c, v from " + table;
    auto client = logged_on_();
    std::vector<int32_t> cursors;
    for (int i = 0; i < 20; ++i) {
        const Reply reply = execdir_(*client, sql);
        ASSERT_FALSE(reply.is_error()) << i << ": " << error_code(reply);
        const int32_t id = rset_cursor_(reply);
        cursors.push_back(id);
    }
    for (int32_t id : cursors) {
        for (int row = 0; row < 3; ++row) EXPECT_EQ(fetch_(*client, id).rows().rows.size(), 1u) << id << " " << row;
    }
    client.reset();
    check.exec("drop table " + table);
}

// A batch whose peer stops between two messages holds its transaction no
// longer than the message limit (1.2 s with the divisor 50): the batch is
// undone, the stall logged and the session closed.
class OracleStalledBatch : public OracleStatement {
protected:
    OracleStalledBatch() : OracleStatement("", {{"ZRGW_TEST_LIMIT_DIVISOR", "50"}}) {}
};

TEST_F(OracleStalledBatch, StalledBatchIsUndoneAndItsSessionClosed) {
    PgCheck check(cluster_);
    const std::string table = table_("bnd");
    check.exec("create table " + table + " (n numeric)");
    auto client = logged_on_();
    ASSERT_EQ(server_sessions_(check), 1);
    BindValues values;
    values.in(kNumber, number_bytes("1"));
    send_batch_(*client, "insert into " + table + " values (:1)", 1000, 1, values);
    const auto started = std::chrono::steady_clock::now();
    try {
        EXPECT_TRUE(client->receive().is_error());
        client->receive();
        ADD_FAILURE() << "the session outlived its stalled batch";
    } catch (const DblinkError& e) {
        EXPECT_EQ(e.fault(), DblinkFault::kClosed) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_TRUE(gateway_.wait_for_log("BATCH UPDATE STALLED"));
    // The session's server connection is gone with its transaction: no row stays.
    ASSERT_TRUE(wait_for_sessions_(check, 0));
    EXPECT_EQ(check.value("select count(*) from " + table), "0");
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
