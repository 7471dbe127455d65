// ROWIDs through the gateway: a ROWID fetched as a column is text of the
// width its description gives, naming its row and its table, and that text
// bound back in "rowid = :p" finds that one row of that table, in a
// partitioned table and an inheritance child as in a plain table, where
// every partition or child has a row at the same position. A text that
// names no row of the statement's table finds nothing.
#include <string>

#include "oracle_statement.h"

namespace zr_test {
namespace {

using OracleRowid = OracleStatement;

struct Layout {
    const char* name;
    const char* create;   // "%s" the table's name; rows k = 1 and k = 2 lie at the same ctid
};

std::string named_(const char* form, const std::string& table) {
    std::string out(form);
    for (size_t at; (at = out.find("%s")) != std::string::npos;) out.replace(at, 2, table);
    return out;
}

TEST_F(OracleRowid, FetchedRowidBoundBackChangesExactlyItsRow) {
    const Layout layouts[] = {
        {"plain", "create table %s (k int, v int); create table %s_other (k int, v int)"},
        {"list-partitioned",
         "create table %s (k int, v int) partition by list (k); "
         "create table %s_1 partition of %s for values in (1); create table %s_2 partition of %s for values in (2); "
         "create table %s_other (k int, v int)"},
        {"inheritance child",
         "create table %s (k int, v int); create table %s_child () inherits (%s); "
         "create table %s_other (k int, v int)"},
    };
    PgCheck check(cluster_);
    const std::string table = table_("rid");
    auto client = logged_on_();
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        check.exec(named_("drop table if exists %s, %s_other cascade", table));
        check.exec(named_(layout.create, table));
        const bool child = std::string(layout.name) == "inheritance child";
        check.exec("insert into " + table + " values (1, 0)");
        check.exec("insert into " + (child ? table + "_child" : table) + " values (2, 0)");
        check.exec("insert into " + table + "_other values (2, 0)");
        const std::string other_ctid = check.value("select ctid from " + table + "_other");
        // Row k = 2 lies at the same position as row k = 1 in its own partition or child.
        if (std::string(layout.name) != "plain") {
            ASSERT_EQ(check.value("select count(distinct ctid) from " + table), "1");
        }

        BindValues plain_describe;
        const Reply described = prepare_execute_(*client, "select rowid from " + table, plain_describe);
        EXPECT_EQ(described.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f5.elems[0].f5, 18);
        // An UPDATE moves its row: each bind takes the ROWID fetched after the one before.
        const std::string update = "update " + table + " set v = v + 1 where rowid = :1";
        for (int32_t type : {kVarchar, kChar}) {
            SCOPED_TRACE(type);
            const int32_t id = open_query_(*client, "select rowid, k from " + table + " where k = 2");
            const Reply rows = fetch_(*client, id);
            ASSERT_EQ(rows.rows().rows.size(), 1u);
            const std::string rowid(rows.rows().rows[0][0].text());
            EXPECT_EQ(rowid.size(), 18u) << rowid;
            BindValues binds;
            binds.in(type, text_bytes(rowid));
            EXPECT_EQ(count_of_(prepare_execute_(*client, update, binds)), 1);
        }
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value("select v from " + table + " where k = 2"), "2");
        EXPECT_EQ(check.value("select v from " + table + " where k = 1"), "0");
        // Text that names no row of this table: the bare position, another
        // table's ROWID (at the same position), no ROWID at all.
        const std::string other_rowid(
            fetch_(*client, open_query_(*client, "select rowid from " + table + "_other")).rows().rows[0][0].text());
        for (const std::string& text : {other_ctid, other_rowid, std::string("AAAAAAAAAAAAAAAAAA"), std::string("x")}) {
            SCOPED_TRACE(text);
            BindValues binds;
            binds.in(kVarchar, text_bytes(text));
            EXPECT_EQ(count_of_(prepare_execute_(*client, update, binds)), 0);
        }
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value("select sum(v) from " + table), "2");
    }
    check.exec(named_("drop table if exists %s, %s_other cascade", table));
}

}  // namespace
}  // namespace zr_test
