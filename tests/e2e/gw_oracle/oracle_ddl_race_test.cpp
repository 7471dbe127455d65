// Kept descriptions race no DDL: a statement that waits for its table's
// lock behind another session's ALTER runs with the table as the ALTER left
// it, and a writer whose column changes type under it many times a second
// stores every value as the column's type at its insert reads it.
#include <atomic>
#include <chrono>
#include <thread>

#include "oracle_statement.h"

namespace zr_test {
namespace {

class OracleDdlRace : public OracleStatement {
protected:
    OracleDdlRace() { check_.exec("create table " + table_() + " (n integer, v numeric)"); }
    ~OracleDdlRace() override {
        try {
            check_.exec("drop table if exists " + table_());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cleaning up: " << e.what();
        }
    }

    static void commit_ok_(DblinkClient& client) {
        const Reply reply = execdir_(client, "commit");
        ASSERT_FALSE(reply.is_error()) << reply.errors().at(0).message;
    }
    // Waits until a session whose query starts with `prefix` waits for a lock.
    bool wait_lock_waiter_(const std::string& prefix) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string sql = "select count(*) from pg_stat_activity where wait_event_type = 'Lock' and query like '" +
                                prefix + "%'";
        while (check_.value(sql) == "0") {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    PgCheck check_{cluster_};
};

// An INSERT of text into a numeric column, described and kept; the column
// becomes varchar(40) by an ALTER that waits behind a third session's read;
// the INSERT sent again queues behind the ALTER: it stores its text as
// text, as a fresh session does, not as a number.
TEST_F(OracleDdlRace, StatementQueuedBehindAlter) {
    const std::string table = table_();
    auto client = logged_on_();
    const std::string insert = "insert into " + table + " (n, v) values (:1, :2)";
    BindValues first;
    first.in(kNumber, number_bytes("1")).in(kVarchar, text_bytes("1"));
    ASSERT_FALSE(prepare_execute_(*client, insert, first).is_error());
    commit_ok_(*client);

    PgCheck reader(cluster_), alterer(cluster_);
    reader.exec("begin");
    reader.exec("select count(*) from " + table);
    ASSERT_EQ(PQsendQuery(alterer.conn(), ("alter table " + table + " alter v type varchar(40)").c_str()), 1);
    ASSERT_TRUE(wait_lock_waiter_("alter table"));
    BindValues second;
    second.in(kNumber, number_bytes("2")).in(kVarchar, text_bytes("012"));
    zrmsg_test::Record request;
    zrmsg_set_prepare_execute(request.get(), insert.c_str(), 0, 0, second.count(), second.data());
    client->send(*request.get());
    ASSERT_TRUE(wait_lock_waiter_("insert into"));
    reader.exec("commit");
    while (PGresult* result = PQgetResult(alterer.conn())) {
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQresultErrorMessage(result);
        PQclear(result);
    }
    const Reply inserted = client->receive();
    ASSERT_FALSE(inserted.is_error()) << inserted.errors().at(0).message;
    commit_ok_(*client);
    EXPECT_EQ(check_.value("select v from " + table + " where n = 2"), "012");
}

// A writer inserts the text '12.3450' (COMMIT after each) while another
// session switches the column between varchar(40) and numeric every few
// milliseconds: each row holds what the column type it was inserted under
// makes of the text (the name is short: the table is named after it).
TEST_F(OracleDdlRace, WriterRacingTypeChanges) {
    const std::string table = table_();
    check_.exec("alter table " + table + " alter v type varchar(40), add column was text");
    // The type each row was inserted under, stamped by the server.
    check_.exec("create or replace function " + table + "_was() returns trigger language plpgsql as $$ begin "
                "new.was := (select format_type(atttypid, atttypmod) from pg_attribute where attrelid = '" +
                table + "'::regclass and attname = 'v'); return new; end $$");
    check_.exec("create trigger was before insert on " + table + " for each row execute function " + table + "_was()");
    std::atomic<bool> done{false};
    std::string ddl_failed;
    std::thread alterer([&] {
        try {
            PgCheck ddl(cluster_);
            for (bool numeric = true; !done.load(); numeric = !numeric) {
                ddl.exec("alter table " + table + " alter v type " +
                         (numeric ? "numeric using v::numeric" : "varchar(40)"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } catch (const std::exception& e) {
            ddl_failed = e.what();
        }
    });
    auto client = logged_on_();
    const std::string insert = "insert into " + table + " (n, v) values (:1, :2)";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rows = 0;
    while (std::chrono::steady_clock::now() < until) {
        BindValues value;
        value.in(kNumber, number_bytes(std::to_string(++rows))).in(kVarchar, text_bytes("12.3450"));
        const Reply reply = prepare_execute_(*client, insert, value);
        if (!reply.is_error()) commit_ok_(*client);
    }
    done.store(true);
    alterer.join();
    ASSERT_EQ(ddl_failed, "");
    // As text again: a number keeps its digits ('12.3450' stays so), a
    // text stored as a number shows it ('12.345').
    check_.exec("alter table " + table + " alter v type varchar(40)");
    // Stored under varchar: the text as bound; under numeric: the number.
    EXPECT_EQ(check_.value("select count(*) from " + table +
                           " where (was like 'character varying%' and v <> '12.3450') or (was = 'numeric' and v::numeric <> 12.345)"),
              "0")
        << check_.value("select string_agg(n || ':' || v || ':' || was, ', ') from " + table +
                        " where (was like 'character varying%' and v <> '12.3450')");
    EXPECT_GT(std::stoi(check_.value("select count(*) from " + table)), 10);
}

}  // namespace
}  // namespace zr_test
