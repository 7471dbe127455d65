// The statement rewriting over the SQL scanner's tokens: a ':' is a bind and
// ROWID the pseudo-column only in code, never inside a literal, an E''
// escape string, a quoted identifier, a comment (nested ones too) or a
// dollar-quoted body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci/oci_sql.h"

namespace {

struct ScanCase {
    const char* text;
    ub4 binds;
    const char* server_text;
};

TEST(OciSqlScanner, PlaceholdersAreFoundOnlyInCode) {
    const ScanCase cases[] = {
        {"select :a, :b from dual", 2, "select $1, $2 from dual"},
        {"select ':a' || :b from dual", 1, "select ':a' || $1 from dual"},
        {"select 'it''s :a' from dual", 0, "select 'it''s :a' from dual"},
        {"select E'it\\'s :a' from dual", 0, "select E'it\\'s :a' from dual"},
        {"select e'\\\\' || :a from dual", 1, "select e'\\\\' || $1 from dual"},
        {"select E'\\'' || :a, ':b' from dual", 1, "select E'\\'' || $1, ':b' from dual"},
        {"select $$ :a $$, :b from dual", 1, "select $$ :a $$, $1 from dual"},
        {"select $tag$ :a $$ :b $tag$, :c from dual", 1, "select $tag$ :a $$ :b $tag$, $1 from dual"},
        {"select $a$ it's :x $a$ || :y", 1, "select $a$ it's :x $a$ || $1"},
        {"select \"col:a\", :b from t", 1, "select \"col:a\", $1 from t"},
        {"select :a -- :b\n, /* :c */ :d", 2, "select $1 -- :b\n, /* :c */ $2"},
        {"select x::int, :a from t", 1, "select x::int, $1 from t"},
        {"select name$ from t where v = :a", 1, "select name$ from t where v = $1"},
        {"select E'unterminated :a", 0, "select E'unterminated :a"},
        // Comments nest as the server nests them; prefixed literals and quoted names.
        {"select /* a /* :b */ :c */ :d", 1, "select /* a /* :b */ :c */ $1"},
        {"select U&\"d:a\", X'1f', N':b', :c", 1, "select U&\"d:a\", X'1f', N':b', $1"},
        {"select $1, :a, x$ from t", 1, "select $1, $1, x$ from t"},
        // In an anonymous block a placeholder name is one position however often it is used.
        {"BEGIN :x := :y + :X; :z := :x; END;", 3, "BEGIN $1 := $2 + $1; $3 := $1; END;"},
        {"DECLARE v text := ':a'; BEGIN :1 := v; END;", 1, "DECLARE v text := ':a'; BEGIN $1 := v; END;"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.text);
        oci::SqlText sql = oci::sql_analyse(c.text);
        EXPECT_EQ(sql.bind_count, c.binds);
        EXPECT_EQ(sql.server_text, c.server_text);
    }
}

// "ROWID = :p" tests the row's table too, through a parameter numbered after
// the placeholders; any other ROWID reads the row's table and ctid; the FROM
// offset follows the text it moved.
TEST(OciSqlScanner, RowidComparedWithAPlaceholderTestsItsTable) {
    struct Case {
        const char* text;
        ub4 binds;
        std::vector<ub4> rowid_tables;
        const char* server_text;
    };
    const Case cases[] = {
        {"select c from t where rowid = :1 for update", 1, {0},
         "select c from t where (ctid = $1 AND tableoid = $2) for update"},
        {"update t set a = :a where t.ROWID=:r and b = :b", 3, {1},
         "update t set a = $1 where (t.ctid = $2 AND t.tableoid = $4) and b = $3"},
        {"delete from s.\"T x\" where s.\"T x\".rowid = :1 or rowid = :2", 2, {0, 1},
         "delete from s.\"T x\" where (s.\"T x\".ctid = $1 AND s.\"T x\".tableoid = $3)"
         " or (ctid = $2 AND tableoid = $4)"},
        // A doubled quote inside the qualifier; blanks and comments around the sign; either side.
        {"delete from \"a\"\"b\" where \"a\"\"b\".rowid = :1", 1, {0},
         "delete from \"a\"\"b\" where (\"a\"\"b\".ctid = $1 AND \"a\"\"b\".tableoid = $2)"},
        {"delete from t where rowid/**/=/* c */:1", 1, {0}, "delete from t where (ctid = $1 AND tableoid = $2)"},
        {"delete from t where :1 = t . rowid", 1, {0}, "delete from t where (t . ctid = $1 AND t . tableoid = $2)"},
        // Any other ROWID is the row's table and ctid, fetched as a ROWID's text.
        {"select rowid from t where rowid > :1", 1, {},
         "select oracompat.rowid(tableoid, ctid) from t where oracompat.rowid(tableoid, ctid) > $1"},
        {"select \"a\"\"b\".rowid, 'rowid = :1' from \"a\"\"b\"", 0, {},
         "select oracompat.rowid(\"a\"\"b\".tableoid, \"a\"\"b\".ctid), 'rowid = :1' from \"a\"\"b\""},
        // Left alone: inside literals, quoted names, comments and dollar bodies.
        {"select \"rowid\", $$rowid = :1$$ /* rowid */ from t", 0, {},
         "select \"rowid\", $$rowid = :1$$ /* rowid */ from t"},
        // In a block, the ROWID's text compared on the server, the parameter read twice.
        {"BEGIN :x := 1; select 1 from t where rowid = :x; END;", 1, {},
         "BEGIN $1 := 1; select 1 from t where (ctid = oracompat.rowid_ctid($1) AND tableoid = "
         "oracompat.rowid_table($1)); END;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const oci::SqlText sql = oci::sql_analyse(c.text);
        EXPECT_EQ(sql.bind_count, c.binds);
        EXPECT_EQ(sql.rowid_tables, c.rowid_tables);
        EXPECT_EQ(sql.server_text, c.server_text);
        // Every placeholder is found where its "$n" is in the server's text.
        std::vector<bool> seen(c.binds + 1);
        for (const auto& [at, position] : sql.placeholders) {
            const std::string placeholder = "$" + std::to_string(position);
            EXPECT_EQ(sql.server_text.substr(at, placeholder.size()), placeholder) << at;
            if (position <= c.binds) seen[position] = true;
        }
        for (ub4 position = 1; position <= c.binds; ++position) EXPECT_TRUE(seen[position]) << position;
    }
    const oci::SqlText select = oci::sql_analyse("select (select b from u where rowid = :1) a from t where rowid = :2");
    EXPECT_EQ(select.server_text.substr(select.from_offset, 6), "from t");
}

// Inside an anonymous block a ROWID is its text: a ROWID variable is text,
// a ROWID compared with a variable or a placeholder is read back into the
// row's table and ctid (a TID scan), a record's field named rowid stays,
// and any other ROWID is the text, named rowid where it is a whole item of
// a select or RETURNING list.
TEST(OciSqlScanner, BlockRowidsAreTextsComparedByTableAndPosition) {
    const char* compared_r = "(ctid = oracompat.rowid_ctid(r) AND tableoid = oracompat.rowid_table(r))";
    const std::string cases[][2] = {
        {"DECLARE r ROWID; BEGIN SELECT rowid INTO r FROM pt WHERE id = 1; UPDATE pt SET v = 'x' WHERE rowid = r; END;",
         std::string("DECLARE r pg_catalog.text; BEGIN SELECT oracompat.rowid_text(tableoid, ctid) AS rowid INTO r "
                     "FROM pt WHERE id = 1; UPDATE pt SET v = 'x' WHERE ") + compared_r + "; END;"},
        {"declare r constant rowid := :p; n int; begin delete from pt p where r = p.rowid and n = 1; end;",
         "declare r constant pg_catalog.text := $1; n int; begin delete from pt p where (p.ctid = "
         "oracompat.rowid_ctid(r) AND p.tableoid = oracompat.rowid_table(r)) and n = 1; end;"},
        {"BEGIN FOR rec IN SELECT rowid, v FROM t LOOP UPDATE t SET v = 1 WHERE rowid = rec.rowid; END LOOP; END;",
         "BEGIN FOR rec IN SELECT oracompat.rowid_text(tableoid, ctid) AS rowid, v FROM t LOOP UPDATE t SET v = 1 "
         "WHERE (ctid = oracompat.rowid_ctid(rec.rowid) AND tableoid = oracompat.rowid_table(rec.rowid)); "
         "END LOOP; END;"},
        {"BEGIN INSERT INTO t VALUES (1) RETURNING t.rowid INTO :r; DELETE FROM t WHERE :r = rowid; END;",
         "BEGIN INSERT INTO t VALUES (1) RETURNING oracompat.rowid_text(t.tableoid, t.ctid) AS rowid INTO $1; "
         "DELETE FROM t WHERE (ctid = oracompat.rowid_ctid($1) AND tableoid = oracompat.rowid_table($1)); END;"},
        // An operator that binds tighter, a name that is no variable of the
        // block, IN, GROUP BY and a function's argument: the text, compared as text.
        {"DECLARE r rowid; BEGIN DELETE FROM t WHERE rowid = r || ''; END;",
         "DECLARE r pg_catalog.text; BEGIN DELETE FROM t WHERE oracompat.rowid_text(tableoid, ctid) = r || ''; END;"},
        {"BEGIN DELETE FROM t a USING u b WHERE a.rowid = b.rowid; END;",
         "BEGIN DELETE FROM t a USING u b WHERE oracompat.rowid_text(a.tableoid, a.ctid) = "
         "oracompat.rowid_text(b.tableoid, b.ctid); END;"},
        {"BEGIN SELECT count(*), max(rowid) INTO :n, :m FROM t WHERE rowid IN (:a) GROUP BY rowid, v; END;",
         "BEGIN SELECT count(*), max(oracompat.rowid_text(tableoid, ctid)) INTO $1, $2 FROM t WHERE "
         "oracompat.rowid_text(tableoid, ctid) IN ($3) GROUP BY oracompat.rowid_text(tableoid, ctid), v; END;"},
    };
    for (const auto& [text, server_text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(oci::sql_analyse(text).server_text, server_text);
    }
}

// A chain of names as long as a statement may be is read once, not once per
// name: the text comes back as it went, in a block and outside one.
TEST(OciSqlScanner, LongChainsOfNamesAreReadInLinearTime) {
    std::string chain;
    for (int i = 0; i < 300000; ++i) chain += "a.";
    chain += "b";
    const std::string sql = "select " + chain + " from t";
    EXPECT_EQ(oci::sql_analyse(sql).server_text, sql);
    const std::string block = "DECLARE a int; BEGIN SELECT x INTO a FROM t WHERE " + chain + " = rowid; END;";
    EXPECT_EQ(oci::sql_analyse(block).server_text,
              "DECLARE a int; BEGIN SELECT x INTO a FROM t WHERE (ctid = oracompat.rowid_ctid(" + chain +
                  ") AND tableoid = oracompat.rowid_table(" + chain + ")); END;");
}

TEST(OciSqlScanner, TopLevelFromAndReturningAreFound) {
    oci::SqlText sql = oci::sql_analyse("select (select 1 from dual) a, b from t where rowid = :1 for update");
    EXPECT_EQ(sql.server_text.substr(sql.from_offset, 6), "from t");
    EXPECT_TRUE(sql.locks_rows);
    EXPECT_FALSE(sql.returning);
    EXPECT_TRUE(oci::sql_analyse("insert into t values (1) returning id").returning);
    EXPECT_EQ(oci::sql_analyse("select 1").from_offset, std::string::npos);
}

// The statements that end the transaction are routed by their words, in
// every spelling the server takes; what is not one of them goes to the
// server, and the forms that leave a prepared transaction are set apart.
TEST(OciSqlScanner, TransactionEndsAreKnownInEverySpelling) {
    using oci::SqlAction;
    struct Case {
        const char* text;
        SqlAction action;
        bool chain;
    };
    const Case cases[] = {
        {"commit", SqlAction::commit, false},
        {"END", SqlAction::commit, false},
        {"/* c */ End Work -- done", SqlAction::commit, false},
        {"commit transaction and no chain;", SqlAction::commit, false},
        {"COMMIT /* x */ AND CHAIN", SqlAction::commit, true},
        {"abort", SqlAction::rollback, false},
        {"rollback work and chain ;", SqlAction::rollback, true},
        {"rollback to savepoint a", SqlAction::savepoint, false},
        {"rollback transaction to a", SqlAction::savepoint, false},
        {"prepare transaction 'x'", SqlAction::two_phase, false},
        {"-- 2pc\nCOMMIT PREPARED 'x'", SqlAction::two_phase, false},
        {"rollback prepared 'x'", SqlAction::two_phase, false},
        {"commit and", SqlAction::server, false},
        {"end; select 1", SqlAction::server, false},
        {"prepare p as select 1", SqlAction::server, false},
        {"start transaction", SqlAction::server, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const oci::SqlText sql = oci::sql_analyse(c.text);
        EXPECT_EQ(sql.action, c.action);
        EXPECT_EQ(sql.chain, c.chain);
    }
}

}  // namespace
