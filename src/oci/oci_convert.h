/*
 * Values between the server's text and the external types of binds and
 * defines.
 *
 * Fetch: one server value (text, or NULL; or its binary form, see
 * oci_pg_binary.h) of a described column is written into one row of a define: its buffer slot, indicator, returned length and
 * return code. Text goes out in the define's character set; truncation is a
 * warning (ORA-01406) with the full length in the indicator, anything that
 * cannot be converted an error (ORA-00932, ORA-01722, ORA-01455).
 *
 * Bind: one row of a bind becomes one parameter of the server call: text in
 * UTF-8 (bytea raw, in binary format), or NULL when the indicator is -1 or
 * the value is empty, as Oracle treats an empty string. Text that holds a
 * NUL character is refused (ORA-01460); bytes keep their zeros.
 */
#pragma once

#include "oci/oci.h"
#include "oci_error.h"
#include "oci_link.h"
#include "oci_typemap.h"

struct OCIEnv;
struct OCIStmt;

namespace oci {

struct ValueSlots;

sword fetch_value(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                  const ValueSlots& define, ub4 row, const char* text, int length, bool is_null);

// fetch_value's work for one pairing of column and define: chosen once for
// a run of rows (fetch_converter), then called per value without looking at
// the types again.
using FetchConverter = sword (*)(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                                 const ValueSlots& define, ub4 row, const char* text, int length, bool is_null);

// The converter of `column` into `define`: a short path for the pairings
// the gateway fetches most (character columns, NUMBER into SQLT_VNU or
// SQLT_NUM, datetimes as text in a UTF-8 set), fetch_value for the rest.
FetchConverter fetch_converter(const OCIEnv& env, const ColumnDesc& column, const ValueSlots& define);

// Whether the FETCHes of the statement's cursor ask for binary rows: every
// column's server type is binary_readable and no define takes its value
// through a LOB locator or in pieces (those read text).
bool fetch_reads_binary(const OCIStmt& stmt);

// The converter of `column`'s binary values into `define`: the text
// path's result from the binary form.
FetchConverter fetch_binary_converter(const OCIEnv& env, const ColumnDesc& column, const ValueSlots& define);

// The server's text of a binary value of `type` into `text` (replaced), for
// the paths that read text only; ORA-00932 when the value is malformed.
sword fetch_binary_as_text(ErrorRecords& err, Oid type, std::string_view value, std::string& text);

// The whole value of a LONG or LONG RAW column for a dynamic define: bytes,
// or text in the define's character set.
sword fetch_long_value(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                       const ValueSlots& define, std::string_view text, std::string& out);

// Appends the bytes of bytea's "\x0a1b" text to `out`; false when malformed.
bool decode_bytea(std::string_view text, std::string& out);

sword bind_value(ErrorRecords& err, Link& link, const OCIEnv& env, const OCIBind& bind, ub4 row,
                 PgParams& params, size_t index);

// Text on its way to the server, already in the server's set, that holds a
// NUL character: the server's text cannot store one, and libpq would end
// the value there, so it is refused with ORA-01460 naming `what` (the value
// as the caller knows it) rather than stored cut. OCI_SUCCESS otherwise.
sword refuse_nul_in_text(ErrorRecords& err, std::string_view text, std::string_view what);

// The table the ROWID in row `row` of an SQLT_RDD bind names; InvalidOid for
// another bind, a NULL slot or a ROWID of no table.
Oid bound_rowid_table(const OCIBind& bind, ub4 row);

// A date the server and Oracle label apart (datetime_on_unheld_day): refused
// with ORA-01839 naming it, never moved to another day.
sword refuse_unheld_day(ErrorRecords& err, const DateTime& value);

}  // namespace oci
