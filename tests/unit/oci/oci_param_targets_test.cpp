// The columns a statement stores its parameters into, as the layer reads
// them from the statement's text: only a parameter standing alone as a
// value of INSERT ... VALUES, UPDATE ... SET, ON CONFLICT's SET or a MERGE
// action names one; a statement that stores says so.
#include <gtest/gtest.h>

#include <string>

#include "oci/oci_param_targets.h"

namespace oci {
namespace {

// The targets written "[stores ]table: $n>column $n>#ordinal ...", the
// table "" for none.
std::string shown_(const ParamTargets& found) {
    std::string out = found.stores ? "stores " : "";
    if (found.table.empty()) return out;
    out += found.table + ":";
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
        {"insert into t (a, b) values ($1, $2)", "stores t: $1>a $2>b"},
        {"INSERT INTO s.\"My \"\"T\"\"\" AS x (\"Ts\", B) VALUES ($2, $1)", "stores s.\"My \"\"T\"\"\": $2>Ts $1>b"},
        {"insert into t values ($1, now(), $2)", "stores t: $1>#1 $2>#3"},
        {"insert into t (a, b) values ($1, $2), ($3, $4) returning a", "stores t: $1>a $2>b $3>a $4>b"},
        {"insert into t (a, b) values ($1::timestamp(6), coalesce($2, $3))", "stores t:"},
        {"insert into t (a, b) values ((select $1), $2 + 1)", "stores t:"},
        {"insert into t (a) values ($1, $2)", "stores t:"},   // more values than columns: the server refuses it
        {"insert into t (a) select $1", "stores t:"},
        {"insert into t default values", "stores t:"},
        {"insert into t (a) overriding system value values ($1)", "stores t: $1>a"},
        {"with w as (select 1) insert into t (a) values ($1)", "stores "},
        {"update t set a = $1, b = $2 where k = $3", "stores t: $1>a $2>b"},
        {"UPDATE ONLY t x SET a = $1 FROM u WHERE t.k = u.k", "stores t: $1>a"},
        {"update t as x set a = $1 returning a", "stores t: $1>a"},
        {"update t set (a, b) = ($1, $2), c = $3", "stores t: $3>c"},
        {"update t set a.f = $1, c[1] = $2, d = $3 || 'x', e = $4", "stores t: $4>e"},
        {"update t set a = case when $1 then 1 end, b = $2", "stores t: $2>b"},
        {"update t set a = -- a comment\n $1 /* and another */ where k = 1", "stores t: $1>a"},
        // The rows that conflict take the SET's values, in the same table.
        {"insert into t (k, a) values ($1, $2) on conflict (k) do update set a = $3, b = excluded.b",
         "stores t: $1>k $2>a $3>a"},
        {"insert into t (k) select $1 on conflict on constraint c do update set a = $2 where t.a <> $3",
         "stores t: $2>a"},
        {"insert into t (k) values ($1) on conflict do nothing", "stores t: $1>k"},
        // MERGE's actions, past conditions that hold CASE ... WHEN.
        {"merge into t x using s on x.k = s.k when matched and x.a = $1 then update set a = $2, "
         "b = case when $3 then 1 end when not matched then insert (k, a) values (s.k, $4) when matched then delete",
         "stores t: $2>a $4>a"},
        {"MERGE INTO t USING s ON t.k = CASE WHEN s.k > $1 THEN 1 END WHEN NOT MATCHED THEN INSERT VALUES ($2, $3)",
         "stores t: $2>#1 $3>#2"},
        {"merge into t using s on true when not matched then do nothing", "stores t:"},
        {"select * from t where a = $1", ""},
        {"delete from t where a = $1", ""},
        {"insert into 'x' values ($1)", "stores "},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_(param_targets(c.sql)), c.targets) << c.sql;
}

}  // namespace
}  // namespace oci
