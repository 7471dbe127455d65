/*
 * The columns a statement stores its parameters into, where it says so
 * plainly: a parameter standing alone as a value of
 *
 *     INSERT INTO t [AS a] [(c1, c2, ...)] VALUES (v1, v2, ...)[, (...)]
 *     UPDATE [ONLY] t [[AS] a] SET c1 = v1[, c2 = v2 ...] [FROM | WHERE | RETURNING ...]
 *
 * A TIMESTAMP(0..5), TIMESTAMP WITH TIME ZONE(0..5) or INTERVAL DAY TO
 * SECOND(0..5) column rounds what it stores once more, at its own
 * precision, after the parameter's type checked it; knowing the column, the
 * layer sends the parameter as the compatibility schema's domain of that
 * precision, whose check runs on the rounded value (oci_value_rules.h).
 * Anything else (an expression, a cast, a column list that does not match,
 * INSERT ... SELECT, a WITH clause) names no target, and the parameter is
 * checked at its own type's precision only.
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "oci/oci.h"
#include "oci_link.h"

namespace oci {

struct ParamTarget {
    ub4 position = 0;     // the parameter's number, $n
    std::string column;   // the column's name as the catalog holds it, or ""
    int ordinal = 0;      // without a column list: the column's place (1-based) among the table's
};

struct ParamTargets {
    std::string table;   // the table's name as written (quoted, qualified)
    std::vector<ParamTarget> targets;
};

// The targets of the statement's parameters ($n in `server_text`); none
// when its form is not one of the above.
ParamTargets param_targets(std::string_view server_text);

// A query of the targets' columns: one row (position, precision) for each
// target whose column is a timestamp, a timestamp with time zone or an
// interval of 0 to 5 fraction digits. Its parameters are in `params`.
std::string param_targets_query(const ParamTargets& targets, PgParams& params);

// The lowest precision the rows of that query give each position (1-based
// index into the result; -1 for none), for `count` parameters.
std::vector<int> param_target_precisions(const PGresult* rows, size_t count);

}  // namespace oci
