// What a session keeps of its statements never changes a value: after DDL
// (another session's, or its own inside a transaction) a session that ran
// the statement before stores and fetches what a fresh session does. Each
// case runs the statement once, changes the table, runs it again in that
// session and in a new one, and compares what each stored (read back with
// libpq) or fetched.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

class OracleDdlSeen : public OracleStatement {
protected:
    explicit OracleDdlSeen(const std::string& cfg = "") : OracleStatement(cfg) {}

    // One execute's outcome: the error code of an ERROR reply, else "ok".
    static std::string outcome_(const Reply& reply) {
        return reply.is_error() ? "error " + std::to_string(error_code(reply)) : "ok";
    }
    static std::string hex_(const ColumnValue& value) {
        if (value.is_null) return "null";
        std::string out;
        char digits[3];
        for (uint8_t byte : value.bytes) {
            std::snprintf(digits, sizeof digits, "%02x", byte);
            out += digits;
        }
        return out;
    }
    // A query's column descriptions and rows as text, or its error.
    std::string fetched_(DblinkClient& client, const std::string& sql) {
        BindValues none;
        const Reply reply = prepare_execute_(client, sql, none);
        if (reply.is_error()) return outcome_(reply);
        const auto& rset = reply.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
        std::string shown;
        for (int32_t c = 0; c < rset.f5.count; ++c) {
            const zrmsg_struct1_t& column = rset.f5.elems[c];
            shown += std::string(column.f0.ptr, static_cast<size_t>(column.f0.len)) + " type " +
                     std::to_string(column.f1) + " size " + std::to_string(column.f5) + " null " +
                     std::to_string(column.f4) + "; ";
        }
        int32_t id;
        std::memcpy(&id, rset.ppid, sizeof id);
        const Reply rows = fetch_(client, id);
        if (rows.is_error()) return shown + outcome_(rows);
        for (const Row& row : rows.rows().rows) {
            shown += "|";
            for (const ColumnValue& value : row) shown += " " + hex_(value);
        }
        return shown;
    }
};

enum class DdlBy { other_session, own_transaction };

struct DdlCase {
    const char* name;
    const char* create;   // the table, "%s" its name
    const char* change;   // the DDL between the two executes
};

// Text bound into a column the statement first saw numeric: after the
// change each value is stored as a fresh session stores it.
TEST_F(OracleDdlSeen, TextBoundAfterDdlIsStoredAsAFreshSessionStoresIt) {
    const DdlCase cases[] = {
        {"type changed", "create table %s (k numeric, c numeric)", "alter table %s alter column c type varchar(20)"},
        {"column dropped and added", "create table %s (k numeric, c numeric)",
         "alter table %s drop column c; alter table %s add column c varchar(20)"},
        {"table made again", "create table %s (k numeric, c numeric)",
         "drop table %s; create table %s (k numeric, c varchar(20))"},
    };
    const char* values[] = {"012", "1.5e3", "  7 ", "abc"};
    PgCheck check(cluster_);
    const std::string table = table_("ddl");
    auto sql = [&](const char* form) { return with_table_(form, table); };
    const std::string insert = "insert into " + table + " (k, c) values (:1, :2)";
    auto run = [&](DblinkClient& client, int key, const char* text) {
        BindValues binds;
        binds.in(kNumber, number_bytes(std::to_string(key))).in(kVarchar, text_bytes(text));
        return outcome_(prepare_execute_(client, insert, binds));
    };
    for (DdlBy by : {DdlBy::other_session, DdlBy::own_transaction}) {
        for (const DdlCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (by == DdlBy::other_session ? ", other session" : ", own transaction"));
            check.exec("drop table if exists " + table);
            check.exec(sql(c.create));
            auto before = logged_on_();
            ASSERT_EQ(run(*before, 0, "5"), "ok");
            if (by == DdlBy::other_session) {
                ASSERT_FALSE(execdir_(*before, "commit").is_error());
                check.exec(sql(c.change));
            } else {
                // Inside the transaction the insert opened: the block's DDL is not committed yet.
                ASSERT_EQ(outcome_(execdir_(*before, "BEGIN " + sql(c.change) + "; END;")), "ok");
            }
            std::vector<std::string> stale;
            for (int i = 0; i < 4; ++i) stale.push_back(run(*before, 1 + i, values[i]));
            ASSERT_FALSE(execdir_(*before, "commit").is_error());
            auto fresh = logged_on_();
            std::vector<std::string> fresh_outcomes;
            for (int i = 0; i < 4; ++i) fresh_outcomes.push_back(run(*fresh, 11 + i, values[i]));
            ASSERT_FALSE(execdir_(*fresh, "commit").is_error());
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(values[i]);
                // Every value fits the varchar(20) column the change left.
                EXPECT_EQ(fresh_outcomes[static_cast<size_t>(i)], "ok");
                EXPECT_EQ(stale[static_cast<size_t>(i)], fresh_outcomes[static_cast<size_t>(i)]);
                const std::string key = std::to_string(1 + i), fresh_key = std::to_string(11 + i);
                EXPECT_EQ(check.value("select c::text from " + table + " where k = " + fresh_key), values[i]);
                EXPECT_EQ(check.value("select c::text from " + table + " where k = " + key),
                          check.value("select c::text from " + table + " where k = " + fresh_key));
            }
        }
    }
    check.exec("drop table if exists " + table);
}

// A query run again after its column changed type is described and fetched
// as a fresh session describes and fetches it.
TEST_F(OracleDdlSeen, QueryAfterDdlIsDescribedAndFetchedAsByAFreshSession) {
    const DdlCase cases[] = {
        {"DATE made timestamp(6)", "create table %s (k int, d oracompat.date)",
         "alter table %s alter column d type timestamp(6)"},
        {"NOT NULL set", "create table %s (k int, d oracompat.date)", "alter table %s alter column d set not null"},
        {"column made NVARCHAR2", "create table %s (k int, d varchar(30))",
         "alter table %s alter column d type oracompat.nvarchar2"},
    };
    PgCheck check(cluster_);
    const std::string table = table_("ddlq");
    auto sql = [&](const char* form) { return with_table_(form, table); };
    const std::string query = "select d from " + table + " order by k";
    for (DdlBy by : {DdlBy::other_session, DdlBy::own_transaction}) {
        for (const DdlCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (by == DdlBy::other_session ? ", other session" : ", own transaction"));
            check.exec("drop table if exists " + table);
            check.exec(sql(c.create));
            check.exec("insert into " + table + " values (1, '2024-05-06 07:08:09')");
            auto before = logged_on_();
            ASSERT_NE(fetched_(*before, query).find("type"), std::string::npos);
            if (by == DdlBy::other_session) {
                check.exec(sql(c.change));
            } else {
                ASSERT_FALSE(execdir_(*before, "insert into " + table + " values (0, '2024-01-01')").is_error());
                ASSERT_EQ(outcome_(execdir_(*before, "BEGIN " + sql(c.change) + "; END;")), "ok");
                ASSERT_FALSE(execdir_(*before, "delete from " + table + " where k = 0").is_error());
            }
            if (std::string(c.name).find("timestamp") != std::string::npos) {
                ASSERT_FALSE(
                    execdir_(*before, "update " + table + " set d = timestamp '2024-05-06 07:08:09.678901'").is_error());
            }
            const std::string stale = fetched_(*before, query);
            ASSERT_FALSE(execdir_(*before, "commit").is_error());
            auto fresh = logged_on_();
            const std::string fresh_rows = fetched_(*fresh, query);
            EXPECT_EQ(fresh_rows.find("error"), std::string::npos) << fresh_rows;
            EXPECT_NE(fresh_rows.find('|'), std::string::npos) << fresh_rows;
            EXPECT_EQ(stale, fresh_rows);
        }
    }
    check.exec("drop table if exists " + table);
}

// A cursor the session keeps, executed again after another session changed
// its table, answers what the database answers for the statement now, never
// a protocol error: its rows as the table holds them, or the database's own
// error when the statement no longer runs. (The other session's DDL waits
// for the open query's transaction, which idling ends after a second.)
class OracleDdlSeenPooled : public OracleDdlSeen {
protected:
    OracleDdlSeenPooled() : OracleDdlSeen("CURSOR_IDLE_TIME=1\n") {}
};

TEST_F(OracleDdlSeenPooled, CursorExecutedAgainAfterDdlAnswersTheTableAsItIs) {
    PgCheck check(cluster_);
    const std::string table = table_("ddlp");
    check.exec("drop table if exists " + table);
    check.exec("create table " + table + " (k int, c numeric)");
    check.exec("insert into " + table + " values (1, 12)");
    auto client = logged_on_();
    const int32_t id = open_query_(*client, "select * from " + table);
    check.exec("alter table " + table + " alter column c type varchar(20), add column e varchar(5) default 'x'");
    BindValues none;
    const Reply again = execute_(*client, static_cast<uint32_t>(id), none);
    ASSERT_EQ(outcome_(again), "ok");
    const auto& rset = again.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
    ASSERT_EQ(rset.f5.count, 3);
    EXPECT_EQ(rset.f5.elems[1].f1, kVarchar);
    const Reply rows = fetch_(*client, id);
    ASSERT_EQ(rows.rows().rows.size(), 1u);
    EXPECT_EQ(rows.rows().rows[0][1].text(), "12");
    EXPECT_EQ(rows.rows().rows[0][2].text(), "x");
    // Dropped: the database's own error (ORA-00942), and the session goes on.
    const int32_t second = open_query_(*client, "select * from " + table);
    check.exec("drop table " + table);
    const Reply gone = execute_(*client, static_cast<uint32_t>(second), none);
    ASSERT_TRUE(gone.is_error());
    EXPECT_NE(error_code(gone), ERROR_GW_INVALID_PROTOCOL);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

}  // namespace
}  // namespace zr_test
