// The gateway's memory budget (MAX_GATEWAY_MEMORY, 16 MiB here) over the
// tables and deferred values in progress of every session together: a request
// that would pass it is refused with ERROR_OUT_OF_PHYSICAL_MEM, though its
// own session is far within MAX_SESSION_MEMORY, and every session goes on.
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_lob_requests.h"

namespace zr_test {
namespace {

// 100 VARCHAR(32767) columns: a fetch table of about 6.5 MB a cursor.
std::string wide_select_() {
    std::string sql = "select ";
    for (int c = 0; c < 100; ++c)
        sql += (c ? ", " : "") + std::string("cast(null as varchar(32767)) c") + std::to_string(c);
    return sql + " from dual";
}

class OracleGatewayBudget : public OracleLobRequests {
protected:
    OracleGatewayBudget() : OracleLobRequests("MAX_GATEWAY_MEMORY=16M\n") {}
    static void close_(DblinkClient& client, int32_t id) {
        zrmsg_test::Record close;
        zrmsg_set_close_csr(close.get(), id);
        client.round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }
};

TEST_F(OracleGatewayBudget, RequestPastTheGatewaysBudgetIsRefusedAndEverySessionGoesOn) {
    PgCheck check(cluster_);
    const std::string table = table_("gwb");
    check.exec("create table " + table + " (id int, c oracompat.clob, l oracompat.long)");
    const std::string wide = wide_select_();
    // One session holds two wide cursors, about 13 MB of the 16 MiB.
    auto holder = logged_on_();
    const int32_t first = open_query_(*holder, wide);
    open_query_(*holder, wide);

    // Another session's wide cursor would pass the gateway's budget.
    auto other = logged_on_();
    EXPECT_EQ(error_code(execdir_(*other, wide)), ERROR_OUT_OF_PHYSICAL_MEM);
    EXPECT_TRUE(gateway_.wait_for_log("GATEWAY MEMORY BUDGET"));
    // So would a deferred value of two 1 MiB pieces, LOB or LONG: at its
    // second, the first MiB held and the piece in hand count twice (4 MiB).
    // The rest of it is read, and no row is kept.
    const Bytes mib(size_t{1} << 20, 'x');
    struct Case {
        const char* column;
        int32_t type;
    };
    for (const Case& c : {Case{"c", kClob}, Case{"l", kLong}}) {
        SCOPED_TRACE(c.column);
        BindValues values;
        values.in(kNumber, number_bytes("1")).add(bind_word(c.type, kDeferred), {});
        const std::string insert = "insert into " + table + " (id, " + c.column + ") values (:1, :2)";
        EXPECT_EQ(error_code(execute_deferred_(*other, insert, values, 1, {mib, mib})), ERROR_OUT_OF_PHYSICAL_MEM);
    }
    ASSERT_FALSE(execdir_(*other, "commit").is_error());
    EXPECT_EQ(check.value("select count(*) from " + table), "0");

    // Both sessions go on: a small query still fits, the held cursors still
    // fetch, and one closed leaves room for the other session's.
    EXPECT_EQ(fetch_(*other, open_query_(*other, "select 1 from dual")).rows().rows.size(), 1u);
    EXPECT_EQ(fetch_(*holder, first).rows().rows.size(), 1u);
    close_(*holder, first);
    open_query_(*other, wide);
    ping(*holder).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    holder.reset();
    other.reset();
    check.exec("drop table " + table);
}

// A deferred value counts in its session's budget (MAX_SESSION_MEMORY, 4 MiB
// here) too: in 1 MiB pieces, the first MiB held and the piece in hand,
// twice, pass it at the second piece, so 3 MiB is refused and the session
// goes on, while 1 MiB fits.
class OracleSessionBudgetDeferred : public OracleLobRequests {
protected:
    OracleSessionBudgetDeferred() : OracleLobRequests("MAX_SESSION_MEMORY=4M\n") {}
};

TEST_F(OracleSessionBudgetDeferred, DeferredValuePastTheSessionsBudgetIsRefused) {
    PgCheck check(cluster_);
    const std::string table = table_("sbd");
    check.exec("create table " + table + " (id int, l oracompat.long)");
    auto client = logged_on_();
    const std::string insert = "insert into " + table + " (id, l) values (:1, :2)";
    const Bytes mib(size_t{1} << 20, 'x');
    BindValues values;
    values.in(kNumber, number_bytes("1")).add(bind_word(kLong, kDeferred), {});
    EXPECT_EQ(error_code(execute_deferred_(*client, insert, values, 1, {mib, mib, mib})), ERROR_OUT_OF_PHYSICAL_MEM);
    EXPECT_TRUE(gateway_.wait_for_log("SESSION MEMORY BUDGET: deferred value"));
    EXPECT_EQ(count_of_(execute_deferred_(*client, insert, values, 1, {mib})), 1);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select count(*) || ':' || sum(length(l)) from " + table), "1:1048576");
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
