// Seeded values of every column kind (oracle_roundtrip_values.h) bound
// through every path: one EXECUTE of an INSERT, a batch message of it
// (PREPARE_BATCHUPDATE) and an UPDATE ... SET column = :1, each value once
// typed and once as the text a peer binds instead. Each request is either
// refused, with nothing stored (an UPDATE's row unchanged), or answered OK,
// and then
//   (a) the stored value, read with libpq, is what a FETCH gives, and the
//       FETCH does not fail;
//   (b) the fetched value is the datatype library's own rounding of the
//       bound value to the column's precision;
//   (c) the typed and the text bind of a value get the same answer: both
//       refused, or both stored as the same value.
// A breach names the seed, the value, the path, the bind and the column.
//
// The fixed seeds run in the ordinary suite. More seeds by hand, in the
// build directory (label e2e-long, which scripts/test leaves out):
//   export ZRGW_ROUNDTRIP_SEEDS=300 ZRGW_ROUNDTRIP_FIRST_SEED=1
//   ctest -L e2e-long -R 'e2e_pg_cluster|OracleRoundTrip' --output-on-failure
// and one seed again with ZRGW_ROUNDTRIP_SEEDS=1 ZRGW_ROUNDTRIP_FIRST_SEED=<seed>.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "oracle_roundtrip_values.h"
#include "oracle_statement.h"
#include "seed_range.h"

namespace zr_test {
namespace {

using namespace roundtrip;

constexpr uint32_t kFixedSeeds = 4;
// Cases of each kind of breach printed in full; the rest are counted.
constexpr int kShownOfKind = 3;

enum Path { kExecute, kBatch, kUpdate, kPaths };
const char* const kPathNames[] = {"EXECUTE", "batch", "UPDATE"};
enum BindForm { kTyped, kText, kForms };
const char* const kFormNames[] = {"typed", "text"};
// By roundtrip::Kind.
const char* const kKindNames[] = {"NUMBER",
                                  "text",
                                  "RAW",
                                  "DATE and TIMESTAMP",
                                  "INTERVAL YEAR TO MONTH",
                                  "INTERVAL DAY TO SECOND"};

// A case's answers by path and bind form: nullopt when answered OK, else
// the error.
using Answers = std::array<std::array<std::optional<std::string>, kForms>, kPaths>;

// A fetched value, or the error its FETCH answered.
struct Fetched {
    std::optional<Bytes> value;
    std::string error;
};

class OracleRoundTrip : public OracleStatement {
  protected:
    OracleRoundTrip() : check_(cluster_) {
        std::string ddl = "create table " + table_("rt") + " (k int primary key";
        for (const Column& column : columns())
            ddl += ", " + column.name + " " + column.type;
        check_.exec(ddl + ")");
    }
    void TearDown() override { check_.exec("drop table if exists " + table_("rt")); }

    void check_seeds_(uint32_t first, uint32_t count) {
        auto client = logged_on_();
        for (uint32_t seed = first; seed < first + count; ++seed)
            check_seed_(*client, seed);
        for (size_t kind = 0; kind < std::size(kKindNames); ++kind)
            std::cout << kKindNames[kind] << ": " << answered_[kind][0] << " requests stored, "
                      << answered_[kind][1] << " refused\n";
        for (const auto& [kind, found] : breach_kinds_)
            ADD_FAILURE() << found.count << " breaches: " << kind << " (first in seed "
                          << found.first_seed << ")";
    }

  private:
    static int key_(size_t index, Path path, BindForm form) {
        return static_cast<int>(index) * 8 + path * 2 + form + 1;
    }

    // Binds `value` into `column` of row `key` through `path`: nullopt when
    // answered OK, else the error's text.
    std::optional<std::string> bind_(DblinkClient& client, const Column& column, Path path, int key,
                                     int32_t type, const Bytes& bytes) {
        const std::string t = table_("rt");
        BindValues row;
        std::string sql;
        if (path == kUpdate) {
            sql = "update " + t + " set " + column.name + " = :1 where k = :2";
            row.in(type, bytes).in(kNumber, number_bytes(std::to_string(key)));
        } else {
            sql = "insert into " + t + " (k, " + column.name + ") values (:1, :2)";
            row.in(kNumber, number_bytes(std::to_string(key))).in(type, bytes);
        }
        Reply reply = path == kBatch ? (send_batch_(client, sql, 1, 1, row), client.receive())
                                     : prepare_execute_(client, sql, row);
        commit_(client);
        ++answered_[static_cast<size_t>(column.kind)][reply.is_error() ? 1 : 0];
        if (!reply.is_error())
            return std::nullopt;
        return std::to_string(error_code(reply)) + " " + reply.errors().at(0).message;
    }

    // Every row of `sql` (the key, then one value), fetched until the end
    // flag; the ERROR reply's text when a FETCH fails.
    std::optional<std::string> fetch_rows_(DblinkClient& client, const std::string& sql,
                                           std::map<int, Fetched>& into) {
        const int32_t cursor = open_query_(client, sql);
        for (int i = 0; i < 100000; ++i) {
            const Reply reply = fetch_(client, cursor);
            if (reply.is_error())
                return std::to_string(error_code(reply)) + " " + reply.errors().at(0).message;
            for (const Row& row : reply.rows().rows) {
                number_t key{};
                std::memcpy(&key, row[0].bytes.data(), std::min(row[0].bytes.size(), sizeof key));
                int32_t k = 0;
                number_to_int32(&key, &k);
                into[k].value = Bytes(row[1].bytes.begin(), row[1].bytes.end());
            }
            if (reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1 == 1)
                return std::nullopt;
        }
        throw std::runtime_error("no end flag: " + sql);
    }

    // The stored values of every column through the gateway: a column
    // whose FETCH fails is fetched again row by row, so each row gets its
    // own value or error.
    std::map<int, Fetched> fetch_all_(DblinkClient& client, const std::vector<Case>& cases) {
        const std::string t = table_("rt");
        std::map<int, Fetched> fetched;
        for (const Column& column : columns()) {
            const std::string select = "select k, " + column.name + " from " + t;
            std::map<int, Fetched> of_column;
            if (!fetch_rows_(client, select + " where " + column.name + " is not null order by k",
                             of_column)) {
                fetched.merge(of_column);
                continue;
            }
            for (size_t i = 0; i < cases.size(); ++i) {
                if (cases[i].column != &column)
                    continue;
                for (int path = 0; path < kPaths; ++path)
                    for (int form = 0; form < kForms; ++form) {
                        const int key =
                            key_(i, static_cast<Path>(path), static_cast<BindForm>(form));
                        std::map<int, Fetched> one;
                        if (std::optional<std::string> error = fetch_rows_(
                                client, select + " where k = " + std::to_string(key), one))
                            fetched[key].error = *error;
                        else if (one.count(key) != 0)
                            fetched[key] = one[key];
                    }
            }
        }
        commit_(client);
        return fetched;
    }

    static void commit_(DblinkClient& client) {
        const Reply reply = execdir_(client, "commit");
        if (reply.is_error())
            throw std::runtime_error("COMMIT failed: " + reply.errors().at(0).message);
    }

    // The stored value of every row's column, read with libpq; nullopt
    // for NULL.
    std::map<int, std::optional<std::string>> stored_(const std::vector<Case>& cases) {
        std::string sql = "select k";
        for (const Column& column : columns())
            sql += ", " + libpq_expression(column);
        std::unique_ptr<PGresult, decltype(&PQclear)> result(
            PQexec(check_.conn(), (sql + " from " + table_("rt")).c_str()), PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
        std::map<int, size_t> case_of_key;
        for (size_t i = 0; i < cases.size(); ++i)
            for (int path = 0; path < kPaths; ++path)
                for (int form = 0; form < kForms; ++form)
                    case_of_key[key_(i, static_cast<Path>(path), static_cast<BindForm>(form))] = i;
        std::map<int, std::optional<std::string>> stored;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            const int key = std::stoi(PQgetvalue(result.get(), row, 0));
            const Column& column = *cases.at(case_of_key.at(key)).column;
            const int field = 1 + static_cast<int>(&column - columns().data());
            stored[key] = PQgetisnull(result.get(), row, field)
                              ? std::nullopt
                              : std::optional<std::string>(
                                    canonical_libpq(column, PQgetvalue(result.get(), row, field)));
        }
        return stored;
    }

    // The breaches of one case, by kind: the first one's text and every
    // path and bind that breached so.
    struct Breaches {
        std::string what;
        std::vector<std::string> where;
    };
    using CaseBreaches = std::map<std::string, Breaches>;

    static void note_(CaseBreaches& breaches, const std::string& where, const std::string& kind,
                      const std::string& what) {
        Breaches& of_kind = breaches[kind];
        if (of_kind.where.empty())
            of_kind.what = what;
        of_kind.where.push_back(where);
    }

    // Reports a case's breaches; kinds are told apart by column type too,
    // and only the first few cases of a kind are printed in full.
    void report_(uint32_t seed, size_t index, const Case& c, const CaseBreaches& breaches) {
        for (const auto& [kind, of_kind] : breaches) {
            const std::string key = kind + " (" + c.column->type + ")";
            Found& found = breach_kinds_.try_emplace(key, Found{0, seed}).first->second;
            if (++found.count > kShownOfKind)
                continue;
            std::string where;
            for (const std::string& w : of_kind.where)
                where += (where.empty() ? "" : ", ") + w;
            ADD_FAILURE() << "seed " << seed << " case " << index << ": " << c.value.shown
                          << " into " << c.column->name << " (" << c.column->type << "): " << kind
                          << ": " << of_kind.what << " [" << where << "]";
        }
    }

    void check_seed_(DblinkClient& client, uint32_t seed) {
        const std::string t = table_("rt");
        const std::vector<Case> cases = generate(seed);
        check_.exec("truncate " + t);
        std::string update_keys;
        for (size_t i = 0; i < cases.size(); ++i)
            for (int form = 0; form < kForms; ++form)
                update_keys += (update_keys.empty() ? "" : ",") +
                               std::to_string(key_(i, kUpdate, static_cast<BindForm>(form)));
        check_.exec("insert into " + t + " (k) select unnest(array[" + update_keys + "])");

        std::vector<Answers> answers(cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            for (int path = 0; path < kPaths; ++path) {
                const Path p = static_cast<Path>(path);
                answers[i][p][kTyped] = bind_(client, *c.column, p, key_(i, p, kTyped),
                                              c.value.typed_type, c.value.typed);
                if (c.value.text)
                    answers[i][p][kText] = bind_(client, *c.column, p, key_(i, p, kText), kVarchar,
                                                 text_bytes(*c.value.text));
            }
        }

        const std::map<int, std::optional<std::string>> stored = stored_(cases);
        const std::map<int, Fetched> fetched = fetch_all_(client, cases);
        for (size_t i = 0; i < cases.size(); ++i)
            report_(seed, i, cases[i], check_case_(i, cases[i], answers[i], stored, fetched));
    }

    // The breaches of case `index`, whose requests got `answers`.
    static CaseBreaches check_case_(size_t index, const Case& c, const Answers& answers,
                                    const std::map<int, std::optional<std::string>>& stored,
                                    const std::map<int, Fetched>& fetched) {
        const std::optional<std::string> want = expected(*c.column, c.value);
        CaseBreaches breaches;
        for (int path = 0; path < kPaths; ++path) {
            std::optional<std::string> got[kForms];
            for (int form = 0; form < (c.value.text ? kForms : 1); ++form) {
                const int key = key_(index, static_cast<Path>(path), static_cast<BindForm>(form));
                const std::string where = std::string(kPathNames[path]) + " " + kFormNames[form];
                const auto row = stored.find(key);
                const std::optional<std::string> value =
                    row == stored.end() ? std::nullopt : row->second;
                if (answers[path][form]) {
                    if (value)
                        note_(breaches, where, "refused and yet stored",
                              *answers[path][form] + "; stored " + *value);
                    continue;
                }
                if (!value) {
                    note_(breaches, where, "answered OK and nothing stored", "");
                    continue;
                }
                got[form] = value;
                const auto f = fetched.find(key);
                if (f == fetched.end() || !f->second.value) {
                    note_(breaches, where, "stored a value its FETCH fails on",
                          "stored " + *value +
                              "; FETCH: " + (f == fetched.end() ? "no row" : f->second.error));
                    continue;
                }
                const std::string shown = canonical_fetched(*c.column, *f->second.value);
                if (shown != *value)
                    note_(breaches, where, "FETCH differs from the stored value",
                          "stored " + *value + ", fetched " + shown);
                if (!want)
                    note_(breaches, where, "stored a value past what the column holds",
                          "stored " + *value);
                else if (shown != *want)
                    note_(breaches, where, "stored another value than the library's rounding",
                          "fetched " + shown + ", the library rounds to " + *want);
            }
            if (!c.value.text)
                continue;
            const bool typed_refused = answers[path][kTyped].has_value();
            const bool text_refused = answers[path][kText].has_value();
            if (typed_refused != text_refused)
                note_(breaches, kPathNames[path],
                      typed_refused ? "typed bind refused, text stored"
                                    : "text bind refused, typed stored",
                      "refusal: " + *answers[path][typed_refused ? kTyped : kText]);
            else if (got[kTyped] && got[kText] && *got[kTyped] != *got[kText])
                note_(breaches, kPathNames[path], "typed and text binds stored different values",
                      "typed " + *got[kTyped] + ", text " + *got[kText]);
        }
        return breaches;
    }

    PgCheck check_;
    struct Found {
        int count;
        uint32_t first_seed;
    };
    std::map<std::string, Found> breach_kinds_;
    std::array<std::array<int, 2>, std::size(kKindNames)> answered_{};  // stored, refused by kind
};

TEST_F(OracleRoundTrip, FixedSeedsStoreWhatTheyFetch) {
    check_seeds_(1, kFixedSeeds);
}

// More seeds (label e2e-long): ZRGW_ROUNDTRIP_SEEDS of them from ZRGW_ROUNDTRIP_FIRST_SEED.
TEST_F(OracleRoundTrip, ManySeeds) {
    const SeedRange seeds = seeds_from_env("ZRGW_ROUNDTRIP", {1000, 200});
    check_seeds_(seeds.first, seeds.count);
}

}  // namespace
}  // namespace zr_test
