// ROWIDs through the gateway: a ROWID fetched as a column is text of the
// width its description gives, naming its row and its table, and that text
// bound back in "rowid = :p" finds that one row of that table, in a
// partitioned table and an inheritance child as in a plain table, where
// every partition or child has a row at the same position. A ROWID that
// names no row of the statement's table finds nothing; text that is no
// ROWID at all fails the statement with ORA-01410. The ROWID of an outer
// join's missing side is NULL.
#include <optional>
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

using OracleRowid = OracleStatement;

struct Layout {
    const char* name;
    const char* create;   // "%s" the table's name; rows k = 1 and k = 2 lie at the same ctid
};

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
        check.exec(with_table_("drop table if exists %s, %s_other cascade", table));
        check.exec(with_table_(layout.create, table));
        const bool child = std::string(layout.name) == "inheritance child";
        check.exec("insert into " + table + " values (1, 0)");
        check.exec("insert into " + (child ? table + "_child" : table) + " values (2, 0)");
        check.exec("insert into " + table + "_other values (2, 0)");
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
        // ROWIDs that name no row of this table: another table's (at the
        // same position), one of table 0.
        const std::string other_rowid(
            fetch_(*client, open_query_(*client, "select rowid from " + table + "_other")).rows().rows[0][0].text());
        for (const std::string& text : {other_rowid, std::string("AAAAAAAAAAAAAAAAAA")}) {
            SCOPED_TRACE(text);
            BindValues binds;
            binds.in(kVarchar, text_bytes(text));
            EXPECT_EQ(count_of_(prepare_execute_(*client, update, binds)), 0);
        }
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value("select sum(v) from " + table), "2");
    }
    check.exec(with_table_("drop table if exists %s, %s_other cascade", table));
}

// Every form a peer reads and uses a ROWID in, through SQL and inside
// anonymous blocks, crossed with every kind of table: the ROWID of row k = 1
// changes that row and no other, though a row at the same position lies in
// another partition, child, parent or table the statement reaches or not.
// A block's ROWID is the text a fetch gives; a block that keeps one in a
// tid variable fails and changes nothing.
TEST_F(OracleRowid, EveryRowidFormChangesItsRowOnly) {
    struct Kind {
        const char* name;
        const char* create;   // "%s" the test's name
        const char* named;    // the table the statements name
        const char* target;   // where row k = 1 (and an inserted k = 3) lies
        const char* twin;     // where rows k = 2 and 4 lie, at the same positions
        const char* all;      // every row of the setup
    };
    const Kind kinds[] = {
        {"plain", "create table %s (k int, v int); create table %s_other (k int, v int)", "%s", "%s", "%s_other",
         "select k, v from %s union all select k, v from %s_other"},
        {"list-partitioned",
         "create table %s (k int, v int) partition by list (k); "
         "create table %s_1 partition of %s for values in (1, 3); create table %s_2 partition of %s for values in (2, 4)",
         "%s", "%s", "%s", "select k, v from %s"},
        {"inheritance parent", "create table %s (k int, v int); create table %s_child () inherits (%s)", "%s", "%s",
         "%s_child", "select k, v from %s"},
        {"inheritance child", "create table %s (k int, v int); create table %s_child () inherits (%s)", "%s_child",
         "%s_child", "%s", "select k, v from %s"},
    };
    enum class Effect { update_1, delete_1, insert_3, none };
    struct Form {
        const char* name;
        std::vector<const char*> requests;   // "%t" the named table; ":r" a VARCHAR bind of the ROWID read before
        Effect effect;
    };
    const Form forms[] = {
        {"SQL, bound back", {"select rowid from %t where k = 1", "update %t set v = v + 1 where rowid = :r"},
         Effect::update_1},
        {"SQL, deleted", {"select rowid from %t where k = 1", "delete from %t where :r = rowid"}, Effect::delete_1},
        {"block, ROWID variable",
         {"DECLARE r ROWID; BEGIN SELECT rowid INTO r FROM %t WHERE k = 1; UPDATE %t SET v = v + 1 WHERE rowid = r; END;"},
         Effect::update_1},
        {"block, qualified, VARCHAR variable",
         {"DECLARE r varchar(18); BEGIN SELECT t.rowid INTO r FROM %t t WHERE t.k = 1; "
          "DELETE FROM %t t WHERE r = t.ROWID; END;"},
         Effect::delete_1},
        {"block, RETURNING ROWID INTO",
         {"DECLARE r ROWID; BEGIN INSERT INTO %t VALUES (3, 0) RETURNING rowid INTO r; "
          "UPDATE %t SET v = v + 1 WHERE rowid = r; END;"},
         Effect::insert_3},
        {"block, OUT bind then IN bind",
         {"BEGIN SELECT rowid INTO :r FROM %t WHERE k = 1; END;", "BEGIN UPDATE %t SET v = v + 1 WHERE rowid = :r; END;"},
         Effect::update_1},
        {"block, cursor loop's record",
         {"DECLARE rec record; BEGIN FOR rec IN SELECT rowid, k FROM %t WHERE k = 1 LOOP "
          "DELETE FROM %t WHERE rowid = rec.rowid; "
          "END LOOP; END;"},
         Effect::delete_1},
        {"block, compared as text", {"DECLARE r ROWID; BEGIN SELECT rowid INTO r FROM %t WHERE k = 1; "
                                     "UPDATE %t SET v = v + 1 WHERE rowid IN (r); END;"},
         Effect::update_1},
        {"block, tid variable",
         {"DECLARE r tid; BEGIN SELECT rowid INTO r FROM %t WHERE k = 1; UPDATE %t SET v = v + 1 WHERE rowid = r; END;"},
         Effect::none},
    };
    PgCheck check(cluster_);
    const std::string table = table_("rf");
    auto client = logged_on_();
    for (const Kind& kind : kinds) {
        const std::string named = with_table_(kind.named, table);
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(kind.name) + ", " + form.name);
            check.exec(with_table_("drop table if exists %s, %s_other cascade", table));
            check.exec(with_table_(kind.create, table));
            check.exec("insert into " + with_table_(kind.target, table) + " values (1, 0)");
            check.exec("insert into " + with_table_(kind.twin, table) + " values (2, 0); insert into " +
                       with_table_(kind.twin, table) + " values (4, 0)");
            const std::string all = "select string_agg(k || ':' || v, ',' order by k) from (" +
                                    with_table_(kind.all, table) + ") AS a";
            const std::string fetched(
                fetch_(*client, open_query_(*client, "select rowid from " + named + " where k = 1")).rows().rows[0][0].text());
            std::string rowid;   // read by the request before
            std::optional<Reply> reply;
            for (const char* form_request : form.requests) {
                std::string sql = form_request;
                for (size_t at; (at = sql.find("%t")) != std::string::npos;) sql.replace(at, 2, named);
                BindValues binds;
                if (sql.find(":r") != std::string::npos) {
                    if (sql.find("INTO :r") != std::string::npos) binds.out(kVarchar);
                    else binds.in(kVarchar, text_bytes(rowid));
                }
                reply = sql.rfind("select", 0) == 0 ? fetch_(*client, open_query_(*client, sql))
                                                    : prepare_execute_(*client, sql, binds);
                if (reply->is_error()) break;
                if (sql.rfind("select", 0) == 0) rowid = std::string(reply->rows().rows[0][0].text());
                if (sql.find("INTO :r") != std::string::npos) {
                    const auto& psm = reply->as<zrmsg_execute_psm_reply_t>(ZRMSG_EXECUTE_PSM_REPLY);
                    rowid.assign(reinterpret_cast<const char*>(psm.f1.elems[0].f1.ptr),
                                 static_cast<size_t>(psm.f1.elems[0].f1.len));
                    EXPECT_EQ(rowid, fetched);   // the text a fetch gives
                }
            }
            ASSERT_FALSE(execdir_(*client, "commit").is_error());
            const char* expected = "1:0,2:0,4:0";
            switch (form.effect) {
                case Effect::update_1: expected = "1:1,2:0,4:0"; break;
                case Effect::delete_1: expected = "2:0,4:0"; break;
                case Effect::insert_3: expected = "1:0,2:0,3:1,4:0"; break;
                case Effect::none: break;
            }
            EXPECT_EQ(reply->is_error(), form.effect == Effect::none)
                << (reply->is_error() ? reply->errors().at(0).message : reply->type_name());
            EXPECT_EQ(check.value(all), expected);
        }
    }
    check.exec(with_table_("drop table if exists %s, %s_other cascade", table));
}

// Text that is no ROWID - another length, the bare position, an inner
// blank, a character outside the ROWID's alphabet - bound as VARCHAR or
// CHAR fails an UPDATE, a DELETE and a query alike with ORA-01410, and the
// peer's transaction goes on: what it did before stays, and the failed
// statements changed no row.
TEST_F(OracleRowid, TextThatIsNoRowidFailsTheStatementAndChangesNothing) {
    PgCheck check(cluster_);
    const std::string table = table_("bad");
    check.exec("drop table if exists " + table);
    check.exec("create table " + table + " (k int, v int)");
    check.exec("insert into " + table + " values (1, 0), (2, 0)");
    const std::string ctid = check.value("select ctid from " + table + " where k = 1");
    auto client = logged_on_();
    const std::string rowid(
        fetch_(*client, open_query_(*client, "select rowid from " + table + " where k = 1")).rows().rows[0][0].text());
    ASSERT_EQ(rowid.size(), 18u) << rowid;
    std::string inner_blank = rowid, outside = rowid;
    inner_blank[8] = ' ';
    outside[14] = '-';
    const std::string texts[] = {"x", ctid, rowid.substr(0, 17), rowid + "A", inner_blank, outside};
    const std::string statements[] = {
        "update " + table + " set v = v + 10 where rowid = :1",
        "delete from " + table + " where rowid = :1",
        "select k from " + table + " where rowid = :1",
    };
    BindValues none;
    EXPECT_EQ(count_of_(prepare_execute_(*client, "update " + table + " set v = 1 where k = 2", none)), 1);
    for (const std::string& text : texts) {
        for (int32_t type : {kVarchar, kChar}) {
            for (const std::string& sql : statements) {
                SCOPED_TRACE(text + " as " + std::to_string(type) + ": " + sql);
                BindValues binds;
                binds.in(type, text_bytes(text));
                const Reply reply = prepare_execute_(*client, sql, binds);
                ASSERT_TRUE(reply.is_error()) << reply.type_name();
                EXPECT_EQ(error_code(reply), ERROR_PSM_SYS_INVALID_ROWID);
                EXPECT_NE(reply.errors().at(0).message.find("ORA-01410"), std::string::npos)
                    << reply.errors().at(0).message;
            }
        }
    }
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select string_agg(k || ':' || v, ',' order by k) from " + table), "1:0,2:1");
    check.exec("drop table " + table);
}

// The ROWID of an outer join's missing side is NULL, in the rows between
// those that have that side, whose ROWIDs are the side's own texts.
TEST_F(OracleRowid, OuterJoinsMissingSideHasANullRowid) {
    PgCheck check(cluster_);
    const std::string a = table_("oja"), b = table_("ojb");
    check.exec("drop table if exists " + a + ", " + b);
    check.exec("create table " + a + " (k int); create table " + b + " (k int)");
    check.exec("insert into " + a + " values (1), (2), (3), (4); insert into " + b + " values (1), (3)");
    auto client = logged_on_();
    const Reply own = fetch_(*client, open_query_(*client, "select rowid from " + b + " order by k"));
    ASSERT_FALSE(own.is_error()) << error_code(own);
    ASSERT_EQ(own.rows().rows.size(), 2u);
    const Reply joined = fetch_(*client, open_query_(*client, "select a.k, b.rowid from " + a + " a left join " + b +
                                                                  " b on b.k = a.k order by a.k"));
    ASSERT_FALSE(joined.is_error()) << joined.errors().at(0).message;
    const auto& rows = joined.rows().rows;
    ASSERT_EQ(rows.size(), 4u);
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const bool matched = r % 2 == 0;
        EXPECT_EQ(rows[r][1].is_null, !matched);
        if (matched) {
            EXPECT_EQ(rows[r][1].text(), own.rows().rows[r / 2][0].text());
        }
    }
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    check.exec("drop table " + a + ", " + b);
}

}  // namespace
}  // namespace zr_test
