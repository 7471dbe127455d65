// The columns a statement stores its parameters into, as the layer reads
// them from the statement's text: only a parameter standing alone as a
// value of INSERT ... VALUES or UPDATE ... SET names one.
#include <gtest/gtest.h>

#include <string>

#include "oci/oci_param_targets.h"

namespace oci {
namespace {

// The targets written "table: $n>column $n>#ordinal ...", "" for none.
std::string shown_(const ParamTargets& found) {
    if (found.table.empty()) return "";
    std::string out = found.table + ":";
    for (const ParamTarget& t : found.targets)
        out += " $" + std::to_string(t.position) + ">" + (t.column.empty() ? "#" + std::to_string(t.ordinal) : t.column);
    return out;
}

TEST(ParamTargets, NamesTheColumnOfEachParameterStandingAlone) {
    struct Case {
        const char* sql;
        const char* targets;
    };
    const Case cases[] = {
        {"insert into t (a, b) values ($1, $2)", "t: $1>a $2>b"},
        {"INSERT INTO s.\"My \"\"T\"\"\" AS x (\"Ts\", B) VALUES ($2, $1)", "s.\"My \"\"T\"\"\": $2>Ts $1>b"},
        {"insert into t values ($1, now(), $2)", "t: $1>#1 $2>#3"},
        {"insert into t (a, b) values ($1, $2), ($3, $4) returning a", "t: $1>a $2>b $3>a $4>b"},
        {"insert into t (a, b) values ($1::timestamp(6), coalesce($2, $3))", "t:"},
        {"insert into t (a, b) values ((select $1), $2 + 1)", "t:"},
        {"insert into t (a) values ($1, $2)", ""},          // more values than columns: the server refuses it
        {"insert into t (a) select $1", ""},
        {"insert into t default values", ""},
        {"with w as (select 1) insert into t (a) values ($1)", ""},
        {"update t set a = $1, b = $2 where k = $3", "t: $1>a $2>b"},
        {"UPDATE ONLY t x SET a = $1 FROM u WHERE t.k = u.k", "t: $1>a"},
        {"update t as x set a = $1 returning a", "t: $1>a"},
        {"update t set (a, b) = ($1, $2), c = $3", "t: $3>c"},
        {"update t set a.f = $1, c[1] = $2, d = $3 || 'x', e = $4", "t: $4>e"},
        {"update t set a = -- a comment\n $1 /* and another */ where k = 1", "t: $1>a"},
        {"select * from t where a = $1", ""},
        {"delete from t where a = $1", ""},
        {"insert into 'x' values ($1)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_(param_targets(c.sql)), c.targets) << c.sql;
}

}  // namespace
}  // namespace oci
