/*
 * The columns a statement stores its parameters into, where it says so
 * plainly: a parameter standing alone as a value of
 *
 *     INSERT INTO t [AS a] [(c1, c2, ...)] VALUES (v1, v2, ...)[, (...)]
 *         [ON CONFLICT ... DO UPDATE SET c1 = v1[, ...]]
 *     INSERT INTO t ... ON CONFLICT ... DO UPDATE SET c1 = v1[, ...]
 *     UPDATE [ONLY] t [[AS] a] SET c1 = v1[, c2 = v2 ...] [FROM | WHERE | RETURNING ...]
 *     MERGE INTO t ... WHEN ... THEN UPDATE SET c1 = v1[, ...]
 *     MERGE INTO t ... WHEN ... THEN INSERT [(c1, ...)] VALUES (v1, ...)
 *
 * A TIMESTAMP(0..5), TIMESTAMP WITH TIME ZONE(0..5) or INTERVAL DAY TO
 * SECOND(0..5) column, or one of a domain over such a type, rounds what it
 * stores once more, at its own precision, after the parameter's type
 * checked it; knowing the column, the layer sends the parameter as the
 * compatibility schema's domain of that precision, whose check runs on the
 * rounded value (oci_value_rules.h). Any other parameter of a statement
 * that stores (INSERT, UPDATE, MERGE, one that starts with WITH) - in an
 * expression, a cast, INSERT ... SELECT, a column list that does not match,
 * a WHERE clause - may be stored at any precision: it is checked at every
 * one (kAnyPrecision). A query's and a DELETE's parameters are checked at
 * their own type's precision only.
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "oci/oci.h"
#include "oci_link.h"
#include "oci_value_rules.h"

namespace oci {

struct ParamTarget {
    ub4 position = 0;     // the parameter's number, $n
    std::string column;   // the column's name as the catalog holds it, or ""
    int ordinal = 0;      // without a column list: the column's place (1-based) among the table's
};

struct ParamTargets {
    std::string table;   // the table's name as written (quoted, qualified)
    std::vector<ParamTarget> targets;
    bool stores = false;   // the statement may store any of its parameters
};

// The targets of the statement's parameters ($n in `server_text`); none
// when its form is not one of the above.
ParamTargets param_targets(std::string_view server_text);

// A query of the targets' columns: one row (position, type, modifier) for
// each target whose column the table has. Its parameters are in `params`.
std::string param_targets_query(const ParamTargets& targets, PgParams& params);

// The precision each of `count` parameters is checked at (index 0 for $1):
// the lowest the rows of that query give it (0..5, a DATE column 0; -1 for a
// column that keeps microseconds or holds no datetime; kYearMonthColumn for
// an INTERVAL YEAR TO MONTH), the database's domains followed; for one without a row, kAnyPrecision when the statement stores,
// else -1. `rows` is null when the query did not run.
std::vector<int> param_target_precisions(const ParamTargets& targets, const PGresult* rows, size_t count,
                                         const BindDomains& domains);

}  // namespace oci
