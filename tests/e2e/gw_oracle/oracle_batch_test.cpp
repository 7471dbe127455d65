// PREPARE_BATCHUPDATE through the gateway: one reply for a batch of several
// messages, a failure inside the batch answered once after the rest was
// read, and the messages a batch refuses.
#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

using OracleBatch = OracleStatement;

// `rows` rows of (id, text) from `first` on.
BindValues rows_(int first, int rows) {
    BindValues values;
    for (int i = first; i < first + rows; ++i)
        values.in(kNumber, number_bytes(std::to_string(i))).in(kVarchar, text_bytes("r" + std::to_string(i)));
    return values;
}

class OracleBatchTable : public OracleBatch {
protected:
    OracleBatchTable() : check_(cluster_), table_name_(table_()) {
        check_.exec("create table " + table_name_ + " (id numeric primary key, v varchar(10))");
        insert_ = "insert into " + table_name_ + " values (:1, :2)";
    }
    ~OracleBatchTable() override { check_.exec("drop table if exists " + table_name_); }

    std::string count_() { return check_.value("select count(*) from " + table_name_); }

    PgCheck check_;
    std::string table_name_, insert_;
};

TEST_F(OracleBatchTable, FiveMessagesGetOneReplyWithFiveCounts) {
    auto client = logged_on_();
    for (int m = 0; m < 5; ++m) {
        BindValues values = rows_(m * 100, 100);
        send_batch_(*client, insert_, 500, 100, values);
    }
    const Reply reply = client->receive();
    const auto& batch = reply.as<zrmsg_batch_update_reply_t>(ZRMSG_BATCH_UPDATE_REPLY);
    EXPECT_EQ(batch.f0, 500);
    ASSERT_EQ(batch.f1.count, 5);
    for (int m = 0; m < 5; ++m) EXPECT_EQ(batch.f1.elems[m].f0, 100) << m;
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(count_(), "500");
    EXPECT_EQ(check_.value("select v from " + table_name_ + " where id = 499"), "r499");
}

TEST_F(OracleBatchTable, FailureInAMessageIsOneErrorReplyAfterTheRest) {
    auto client = logged_on_();
    for (int m = 0; m < 5; ++m) {
        // Message 3 repeats the ids of message 1.
        BindValues values = rows_((m == 2 ? 0 : m) * 100, 100);
        send_batch_(*client, insert_, 500, 100, values);
    }
    const Reply reply = client->receive();
    EXPECT_EQ(error_code(reply), ERROR_EXEC_CONSTRAINT_UNIQUE);
    // The rest of the batch was read: the next request is served.
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    ASSERT_FALSE(execdir_(*client, "rollback").is_error());
    EXPECT_EQ(count_(), "0");
}

TEST_F(OracleBatchTable, MessagesThatBreakTheBatchAreRefused) {
    struct Case {
        const char* name;
        int32_t total;
        std::vector<int32_t> rows;  // per message
        bool other_statement;       // the second message names another statement
    };
    for (const Case& c : {Case{"rows past the total", 150, {100, 100}, false},
                          Case{"zero rows inside", 150, {100, 0, 50}, false},
                          Case{"another statement", 200, {100, 100}, true}}) {
        auto client = logged_on_();
        int first = 0;
        for (size_t m = 0; m < c.rows.size(); ++m) {
            BindValues values = rows_(first, c.rows[m]);
            first += c.rows[m];
            const std::string sql = c.other_statement && m == 1 ? insert_ + " " : insert_;
            send_batch_(*client, sql, c.total, c.rows[m], values);
        }
        EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL) << c.name;
        ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        ASSERT_FALSE(execdir_(*client, "rollback").is_error());
    }
    EXPECT_EQ(count_(), "0");
}

// A message of more rows than one chunk runs: a row failing in a later
// chunk keeps the rows before it, as one execute of the message would;
// a value the gateway refuses, malformed or one Oracle would not take (a
// NUL in text, a day the calendar skipped), is found before any row runs,
// also where it stands in a later chunk (8,192 rows of two values each).
TEST_F(OracleBatchTable, FailureInALaterChunkOfAMessageKeepsWhatOneExecuteWould) {
    constexpr int kRows = 20000;
    struct Case {
        const char* name;
        int row;          // the failing row
        Bytes id, text;   // its values; empty: the row's own
        int32_t code;
        int kept;
    };
    const Bytes nul_text = text_bytes(std::string("a\0b", 3));
    const Case cases[] = {
        {"a key repeated", 15000, number_bytes("0"), {}, ERROR_EXEC_CONSTRAINT_UNIQUE, 15000},
        {"a NUMBER length byte beyond 22", 15000, Bytes{23}, {}, ERROR_GW_INVALID_PROTOCOL, 0},
        {"a NUL in text of a later chunk", 19000, {}, nul_text, ERROR_GW_ORA_EXECUTE_ERROR, 0},
    };
    for (const Case& c : cases) {
        auto client = logged_on_(120);   // twenty thousand rows: a slow machine takes its time
        BindValues values;
        for (int i = 0; i < kRows; ++i) {
            const bool failing = i == c.row;
            values.in(kNumber, failing && !c.id.empty() ? c.id : number_bytes(std::to_string(i)))
                .in(kVarchar, failing && !c.text.empty() ? c.text : text_bytes("r" + std::to_string(i)));
        }
        send_batch_(*client, insert_, kRows, kRows, values);
        EXPECT_EQ(error_code(client->receive()), c.code) << c.name;
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(count_(), std::to_string(c.kept)) << c.name;
        check_.exec("delete from " + table_name_);
    }
}

TEST_F(OracleBatchTable, AnotherRequestInsideABatchEndsTheSession) {
    auto client = logged_on_();
    BindValues values = rows_(0, 10);
    send_batch_(*client, insert_, 20, 10, values);
    zrmsg_test::Record ping_request;
    zrmsg_set_zr_ping(ping_request.get(), 0);
    client->send(*ping_request.get());
    EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_THROW(client->receive(), DblinkError);
}

// A statement of no known kind (a CALL) runs once per row, as DML does.
TEST_F(OracleBatchTable, CallRunsEveryRowOfItsMessages) {
    const std::string procedure = table_name_ + "_p";
    check_.exec("create procedure " + procedure + "(i numeric, t varchar) language sql as $$ insert into " +
                table_name_ + " values (i, t) $$");
    auto client = logged_on_();
    for (int m = 0; m < 2; ++m) {
        BindValues values = rows_(m * 3, 3);
        send_batch_(*client, "CALL " + procedure + "(:1, :2)", 6, 3, values);
    }
    client->receive().as<zrmsg_batch_update_reply_t>(ZRMSG_BATCH_UPDATE_REPLY);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check_.value("select string_agg(v, ',' order by id) from " + table_name_), "r0,r1,r2,r3,r4,r5");
    check_.exec("drop procedure " + procedure);
}

TEST_F(OracleBatchTable, BlockOfMoreThanOneRowIsRefused) {
    auto client = logged_on_();
    BindValues values = rows_(0, 2);
    send_batch_(*client, "BEGIN INSERT INTO " + table_name_ + " VALUES (:1, :2); END;", 2, 2, values);
    EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

}  // namespace
}  // namespace zr_test
