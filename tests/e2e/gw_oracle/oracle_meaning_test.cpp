// What a session keeps of its statements never changes a value when the
// names in them come to mean other objects: each change of meaning (a SET
// of the search path, outside or inside a block; a temporary table that hid
// the table going by ON COMMIT DROP or DISCARD TEMP; a temporary function
// replaced inside a block; a column's type altered, the table made again or
// renamed by another session) crossed with each statement form (INSERT
// VALUES, UPDATE, INSERT ... SELECT, ON CONFLICT, MERGE, a block, a query, a
// batch). A session runs every form, the names change, it runs them again;
// each outcome and stored value must be what a fresh session gets.
//
// The first form run after the change is the one whose check finds it; the
// default run rotates which form that is, and the type before the change,
// over the changes; the long run (label e2e-long) runs each change with
// both types and every form first.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "oracle_statement.h"

namespace zr_test {
namespace {

// "%s" the test's prefix, "%T" the column's type before the change, "%t"
// the table as statements name it.
struct Change {
    const char* name;
    const char* setup;                  // libpq, before the session logs on
    std::vector<const char*> before;    // the session's own statements before it runs the forms
    std::vector<const char*> change;    // the session's statements, or "pg:" libpq's
    std::vector<const char*> fresh;     // a fresh session's statements before it runs the forms
    const char* table;                  // as the statements name it
    const char* stored;                 // the table after the change, as libpq names it
    const char* value;                  // the stored expression of the bind :v
};

const std::vector<Change>& changes_() {
    static const std::vector<Change> changes = {
        {"search path SET",
         "create schema %s_a; create schema %s_b; create table %s_a.m (k int primary key, c %T); "
         "create table %s_b.m (k int primary key, c varchar(40))",
         {"SET search_path = %s_a, public, oracompat, pg_catalog"},
         {"SET search_path = %s_b, public, oracompat, pg_catalog", "commit"},
         {"SET search_path = %s_b, public, oracompat, pg_catalog", "commit"},
         "m", "%s_b.m", ":v"},
        {"search path set inside a block",
         "create schema %s_a; create schema %s_b; create table %s_a.m (k int primary key, c %T); "
         "create table %s_b.m (k int primary key, c varchar(40))",
         {"BEGIN PERFORM pg_catalog.set_config('search_path', '%s_a, public, oracompat, pg_catalog', false); END;"},
         {"BEGIN PERFORM pg_catalog.set_config('search_path', '%s_b, public, oracompat, pg_catalog', false); END;",
          "commit"},
         {"SET search_path = %s_b, public, oracompat, pg_catalog", "commit"},
         "m", "%s_b.m", ":v"},
        {"temporary table gone at COMMIT", "create table %s_m (k int primary key, c varchar(40))",
         {"BEGIN CREATE TEMP TABLE %s_m (k int primary key, c %T) ON COMMIT DROP; END;"},
         {"commit"},
         {},
         "%s_m", "%s_m", ":v"},
        {"temporary table gone by DISCARD TEMP", "create table %s_m (k int primary key, c varchar(40))",
         {"create temp table %s_m (k int primary key, c %T)"},
         {"DISCARD TEMP", "commit"},
         {},
         "%s_m", "%s_m", ":v"},
        {"temporary function replaced inside a block", "create table %s_m (k int primary key, c varchar(40))",
         {"BEGIN CREATE FUNCTION pg_temp.%s_f(x %T) RETURNS text LANGUAGE sql AS 'SELECT x::text'; END;"},
         {"BEGIN DROP FUNCTION pg_temp.%s_f(%T); "
          "CREATE FUNCTION pg_temp.%s_f(x text) RETURNS text LANGUAGE sql AS 'SELECT x'; END;",
          "commit"},
         {"BEGIN CREATE FUNCTION pg_temp.%s_f(x text) RETURNS text LANGUAGE sql AS 'SELECT x'; END;", "commit"},
         "%s_m", "%s_m", "pg_temp.%s_f(:v)"},
        {"column type altered", "create table %s_m (k int primary key, c %T)",
         {},
         {"commit", "pg:alter table %s_m alter column c type varchar(40)"},
         {},
         "%s_m", "%s_m", ":v"},
        {"table made again", "create table %s_m (k int primary key, c %T)",
         {},
         {"commit", "pg:drop table %s_m; create table %s_m (k int primary key, c varchar(40))"},
         {},
         "%s_m", "%s_m", ":v"},
        {"another table renamed to its name",
         "create table %s_m (k int primary key, c %T); create table %s_n (k int primary key, c varchar(40))",
         {},
         {"commit", "pg:alter table %s_m rename to %s_gone; alter table %s_n rename to %s_m"},
         {},
         "%s_m", "%s_m", ":v"},
    };
    return changes;
}

enum class Run { query, batch, other };

// "%t" the table, "%v" the bound value's expression; binds :k (NUMBER) and :v
// (VARCHAR) in the order they appear.
struct Form {
    const char* name;
    const char* sql;
    Run run;
    bool seeded;   // changes a row that must exist
};

const Form kForms[] = {
    {"INSERT VALUES", "insert into %t (k, c) values (:k, %v)", Run::other, false},
    {"UPDATE", "update %t set c = %v where k = :k", Run::other, true},
    {"INSERT SELECT", "insert into %t (k, c) select :k, %v", Run::other, false},
    {"ON CONFLICT", "insert into %t (k, c) values (:k, %v) on conflict (k) do update set c = excluded.c", Run::other,
     true},
    {"MERGE", "merge into %t m using (select :k::int as k) s on m.k = s.k when matched then update set c = %v",
     Run::other, true},
    {"block", "BEGIN INSERT INTO %t (k, c) VALUES (:k, %v); END;", Run::other, false},
    {"query", "select cast(k as varchar(9)) from %t where c = %v order by k", Run::query, false},
    {"batch", "insert into %t (k, c) values (:k, %v)", Run::batch, false},
};
constexpr size_t kFormCount = sizeof kForms / sizeof kForms[0];

struct BeforeType {
    const char* type;
    const char* before;                // a value the column takes before the change
    std::vector<const char*> values;   // values a number or a DATE would change
};

const BeforeType kBeforeTypes[] = {
    {"numeric", "5", {"012", "abc"}},
    {"oracompat.date", "2020-01-01 00:00:00", {"2020-01-02 03:04:05.6"}},
};

// Texts the query form finds, at keys 900 on.
const char* const kQueried[] = {"12", "012", "abc", "2020-01-02 03:04:05.6", "2020-01-02 03:04:06"};

class OracleMeaning : public OracleStatement {
protected:
    OracleMeaning() : check_(cluster_), prefix_(table_("mn")) {}
    void TearDown() override { drop_(); }

    void drop_() {
        check_.exec(fill_("drop schema if exists %s_a, %s_b cascade; drop table if exists %s_m, %s_n, %s_gone"));
    }

    // `form` with "%s" the prefix, "%T" the type before the change.
    std::string fill_(const std::string& form, const char* type = "") const {
        std::string out = with_table_(form.c_str(), prefix_);
        for (size_t at; (at = out.find("%T")) != std::string::npos;) out.replace(at, 2, type);
        return out;
    }
    std::string form_sql_(const Form& form, const Change& change) const {
        std::string sql = form.sql;
        for (size_t at; (at = sql.find("%t")) != std::string::npos;) sql.replace(at, 2, change.table);
        for (size_t at; (at = sql.find("%v")) != std::string::npos;) sql.replace(at, 2, change.value);
        return fill_(sql);
    }

    static BindValues binds_(const Form& form, const std::string& sql, int key, const std::string& value) {
        BindValues values;
        const bool value_first = sql.find(":v") < sql.find(":k");
        if (form.run != Run::query && !value_first) values.in(kNumber, number_bytes(std::to_string(key)));
        values.in(kVarchar, text_bytes(value));
        if (form.run != Run::query && value_first) values.in(kNumber, number_bytes(std::to_string(key)));
        return values;
    }
    static std::string outcome_(const Reply& reply) {
        return reply.is_error() ? "error " + std::to_string(error_code(reply)) + " " + reply.errors().at(0).message : "ok";
    }

    // Runs `form` with key `key` and value `value`: its outcome, and what it
    // fetched (a query) or stored (read back from `stored`).
    std::string run_(DblinkClient& client, const Form& form, const std::string& sql, int key, const std::string& value,
                     const std::string& stored) {
        if (form.run == Run::query) {
            BindValues values = binds_(form, sql, key, value);
            const Reply opened = prepare_execute_(client, sql, values);
            if (opened.is_error()) return outcome_(opened);
            const int32_t id = rset_cursor_(opened);
            const Reply rows = fetch_(client, id);
            if (rows.is_error()) return outcome_(rows);
            std::string found = "rows";
            for (const Row& row : rows.rows().rows) found += " " + std::string(row[0].text());
            return found;
        }
        std::string out;
        if (form.run == Run::batch) {
            BindValues values;
            for (int k : {key, key + 5}) {
                values.in(kNumber, number_bytes(std::to_string(k)));
                values.in(kVarchar, text_bytes(value));
            }
            send_batch_(client, sql, 2, 2, values);
            out = outcome_(client.receive());
        } else {
            BindValues values = binds_(form, sql, key, value);
            out = outcome_(prepare_execute_(client, sql, values));
        }
        expect_ok_(execdir_(client, "commit"));
        return out + " | " + check_.value("select string_agg(coalesce(c::text, '<null>'), ' | ' order by k) from " +
                                           stored + " where k in (" + std::to_string(key) + ", " +
                                           std::to_string(key + 5) + ")");
    }
    static void expect_ok_(const Reply& reply) {
        if (reply.is_error()) ADD_FAILURE() << reply.errors().at(0).message;
    }
    void statements_(DblinkClient& client, const std::vector<const char*>& statements, const char* type) {
        for (const char* statement : statements) {
            const std::string sql = fill_(statement, type);
            if (sql.rfind("pg:", 0) == 0) {
                check_.exec(sql.substr(3));
                continue;
            }
            const Reply reply = execdir_(client, sql);
            if (reply.is_error()) ADD_FAILURE() << sql << ": " << reply.errors().at(0).message;
        }
    }

    // One change of meaning for one type before it, the forms run after it
    // in order from `first`.
    void run_change_(const Change& change, const BeforeType& before, size_t first) {
        SCOPED_TRACE(std::string(change.name) + ", " + before.type + " before, " + kForms[first].name + " first");
        drop_();
        check_.exec(fill_(change.setup, before.type));
        auto stale = logged_on_();
        statements_(*stale, change.before, before.type);
        // Each form described and kept (a batch's text is INSERT VALUES'),
        // in the transaction the change may end; the outcomes do not matter.
        // The query is read to its end, which lets its table go.
        for (size_t f = 0; f < kFormCount; ++f) {
            const Form& form = kForms[f];
            if (form.run == Run::batch) continue;
            const std::string sql = form_sql_(form, change);
            if (form.run == Run::query) {
                (void)run_(*stale, form, sql, 0, before.before, {});
                continue;
            }
            BindValues values = binds_(form, sql, 10 + static_cast<int>(f), before.before);
            (void)prepare_execute_(*stale, sql, values);
        }
        statements_(*stale, change.change, before.type);

        const std::string stored = fill_(change.stored);
        std::string seed;
        for (size_t f = 0; f < kFormCount; ++f)
            for (size_t v = 0; v < before.values.size() && kForms[f].seeded; ++v)
                for (int base : {100, 600})
                    seed += (seed.empty() ? "" : ", ") + ("(" + std::to_string(base + 10 * f + v) + ", NULL)");
        check_.exec("insert into " + stored + " (k, c) values " + seed);
        for (size_t q = 0; q < std::size(kQueried); ++q)
            check_.exec("insert into " + stored + " (k, c) values (" + std::to_string(900 + q) + ", '" + kQueried[q] +
                        "')");

        auto fresh = logged_on_();
        statements_(*fresh, change.fresh, before.type);
        for (size_t n = 0; n < kFormCount; ++n) {
            const size_t f = (first + n) % kFormCount;
            const Form& form = kForms[f];
            const std::string sql = form_sql_(form, change);
            for (size_t v = 0; v < before.values.size(); ++v) {
                SCOPED_TRACE(std::string(form.name) + " of '" + before.values[v] + "'");
                const int key = static_cast<int>(10 * f + v);
                const std::string was_kept = run_(*stale, form, sql, 100 + key, before.values[v], stored);
                const std::string described = run_(*fresh, form, sql, 600 + key, before.values[v], stored);
                EXPECT_EQ(was_kept, described);
                // Every value fits the varchar(40) column: a fresh session stores or finds it.
                EXPECT_EQ(described.rfind(form.run == Run::query ? "rows" : "ok", 0), 0u) << described;
            }
        }
    }

    PgCheck check_;
    const std::string prefix_;
};

TEST_F(OracleMeaning, KeptDescriptionsFollowEveryChangeOfMeaning) {
    for (size_t c = 0; c < changes_().size(); ++c)
        run_change_(changes_()[c], kBeforeTypes[c % std::size(kBeforeTypes)], c % kFormCount);
}

// The same with both types before each change and every form the first
// after it: label e2e-long.
TEST_F(OracleMeaning, EveryFormFindsEveryChangeOfMeaningFirst) {
    for (const Change& change : changes_())
        for (const BeforeType& before : kBeforeTypes)
            for (size_t first = 0; first < kFormCount; ++first) run_change_(change, before, first);
}

}  // namespace
}  // namespace zr_test
