/*
 * The server types a statement's parameters are sent with.
 *
 * A parameter sent without a type takes the one the statement gives it: a
 * column's (`where v > :1`, `values (:1)`), an operator's or a function's,
 * and text where nothing fixes it (`:1 > :2`, `greatest(:1, :2)`,
 * `select :1`). A NUMBER, DATE, TIMESTAMP or INTERVAL sent as untyped text
 * is then compared and computed as text, and read as an integer in `:1 + 1`,
 * as an interval in `:1 + interval '1' second`. So the statement is
 * described once with its parameters untyped, and each parameter of such a
 * bind whose type is neither its kind's nor one only a column gives
 * (varchar, char, the database's own types and domains) is given its bind's
 * type: numeric, timestamp, timestamptz or interval. The statement is
 * described again with those types, which are kept when the server takes
 * them; when it does not (a comparison with a text column, a function of
 * text or integers), every parameter stays untyped, as the statement fixes
 * them. A statement that does not resolve untyped at all (`:1 + :2`) is
 * described with every such bind typed. A parameter a column fixes keeps the
 * column's type, so text and NUMBER still convert into each other's columns
 * (a NUMBER bound straight into a column of the server's text type, which
 * no Oracle type maps to, is written as the server writes a numeric). RAW
 * (bytea) and ROWID binds are typed always.
 *
 * The description also tells what the database reads of a bind, and so
 * what it would store that the layer cannot fetch back:
 *   - text read as numeric is converted here as Oracle converts text to a
 *     NUMBER (rounded to 40 digits, below 1e-130 zero): text that is no
 *     number (NaN, infinities) is refused with ORA-01722, a value at or past
 *     1e126 with ORA-01426;
 *   - a DATE, TIMESTAMP or INTERVAL DAY TO SECOND read as a timestamp or an
 *     interval (text too, in the forms oci_bind_rounding.h reads) is
 *     rounded here, half up, to microseconds, into a DATE column (the
 *     compatibility schema's domain) to whole seconds: one that rounds past
 *     9999-12-31 23:59:59 is refused with ORA-01841, one that rounds onto a
 *     day the database labels otherwise, or is such a day, with ORA-01839.
 *     A TIMESTAMP(0..5), TIMESTAMP WITH TIME ZONE(0..5) or INTERVAL DAY TO
 *     SECOND(0..5) column, or one of a domain over such a type, keeps fewer
 *     digits, which no description gives: where the statement names the
 *     column a parameter is stored into (oci_param_targets.h), the catalog
 *     gives it, read in the same pipeline with the database's datetime
 *     domains, the value is rounded at that precision, and a TIMESTAMP,
 *     INTERVAL DAY TO SECOND or text bind goes as the domain of that
 *     precision; any other parameter of a statement that stores goes as
 *     the domain that checks every precision; one stored into an INTERVAL
 *     YEAR TO MONTH column is not checked;
 *   - a DATE or TIMESTAMP that a statement that stores (INSERT, UPDATE,
 *     MERGE, WITH ...) reads as the server's own date type (a column made as `date`
 *     by psql), which holds no time of day, is refused with ORA-01830 when
 *     it has one: sent as a timestamp, it would be cut to its date where
 *     stored, and the layer cannot tell a stored parameter from a compared
 *     one there. A query compares the whole value.
 *
 * The work is done once per prepared statement and set of bind types, and
 * kept on the statement and, by statement text and bind types, for the
 * session (oci_describe_cache.h, which says how a request checks that no
 * DDL made them wrong): one round trip at the session's first execute of
 * the text, two when parameters are typed, none after; a statement of LOB,
 * RAW and ROWID binds only needs none.
 */
#pragma once

#include <libpq-fe.h>

#include <vector>

#include "oci/oci.h"
#include "oci_error.h"
#include "oci_link.h"

struct OCIStmt;

namespace oci {

// ParamRead and ParamTypes are declared with the session's kept
// descriptions (oci_describe_cache.h).

// Works the parameter types out for the statement's binds, unless they are
// known for these bind types; once per execute, before its rows are built. Fails when the statement cannot be described
// (it could not run either), is cancelled, or the connection fails.
sword param_types_resolve(ErrorRecords& err, OCIStmt& stmt, Link& link);

// Gives one row's parameters, as bind_value made them, the resolved types,
// and converts or refuses their values as above.
sword param_types_apply(ErrorRecords& err, const OCIStmt& stmt, PgParams& params);

}  // namespace oci
