// The INSERT matcher: each bind position's column when its placeholder is a
// VALUES item of its own, and no target for any other statement form.
#include <gtest/gtest.h>

#include "gateway/oracle/gw_insert_target.h"

namespace {

using Positions = std::vector<std::string>;

struct Matched {
    const char* sql;
    const char* table;
    Positions positions;
};

TEST(InsertTarget, EachLonePlaceholderNamesItsColumn) {
    const Matched cases[] = {
        {"insert into t (a, b) values (:1, :2)", "t", {"a", "b"}},
        {"INSERT INTO s.T (\"Odd,Name\", b) VALUES (:b, :a)", "s.T", {"\"Odd,Name\"", "b"}},
        // Literals, calls and expressions take no column; positions count
        // every placeholder in order of appearance.
        {"insert into t (id, note, c, b) values (:x, 'a '':1, (b)', :y, :z)", "t", {"id", "c", "b"}},
        {"insert into t (a, b, c) values (upper(:1), :2 || 'x', :3)", "t", {"", "", "c"}},
        {"insert /* :9, ( */ into t (a, b) -- :8\n values (nvl(:1, 2), :2)", "t", {"", "b"}},
        {"insert into t (a, b) values (:1::text, :2)", "t", {"", "b"}},
        {"insert into t (a) values ('x')", "t", {}},
    };
    for (const Matched& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto target = gw_insert::match(c.sql);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->table, c.table);
        EXPECT_EQ(target->positions, c.positions);
    }
}

TEST(InsertTarget, OtherFormsHaveNoTarget) {
    const char* cases[] = {
        "insert into t values (:1, :2)",
        "insert into t (a, b) values (:1)",
        "insert into t (a) values (:1, :2)",
        "insert into t (a) select :1 from dual",
        "insert into t (a) values (:1) returning a into :2",
        "insert into t (a) values (:1);",
        "update t set a = :1",
        "insert into t (a, ) values (:1, :2)",
        "insert into t (a) values ()",
        "insert into t (a) values (:1",
        "insert into t (a) values (':1)",
        "insert into t (a) /* values (:1)",
        "",
    };
    for (const char* sql : cases) EXPECT_FALSE(gw_insert::match(sql).has_value()) << sql;
}

}  // namespace
