/*
 * The Oracle description of a server column.
 *
 * numeric(p,s) is NUMBER(p,s); varchar(n) VARCHAR2(n CHAR); char(n) CHAR;
 * float4/float8 BINARY_FLOAT/BINARY_DOUBLE; timestamp(p) TIMESTAMP(p);
 * timestamptz TIMESTAMP WITH TIME ZONE; the two interval kinds INTERVAL YEAR
 * TO MONTH and DAY TO SECOND; bytea RAW; ctid and the compatibility
 * schema's rowid type ROWID; date DATE; integers
 * NUMBER(5|10|19). A column whose own type is a domain of the compatibility
 * schema (clob, nclob, blob, long, long_raw, date, nvarchar2, ncharacter,
 * timestamp_ltz, and the rowid type) is described as that Oracle type. Anything else is text:
 * VARCHAR2(4000).
 */
#pragma once

#include <libpq-fe.h>

#include <string>

#include "oci/oci.h"

namespace oci {

// How a column's server text is read when it is fetched.
enum class ValueKind {
    number, float4, float8, text, bytes, timestamp, timestamp_tz, timestamp_ltz, date,
    interval_ym, interval_ds,
    rowid,         // a ctid selected as such: its text
    table_rowid,   // the compatibility schema's ROWID, a table and a ctid: fetched as a ROWID's text
};

struct ColumnDesc {
    // As OCI_DTYPE_PARAM attributes report them.
    ub2 data_type = SQLT_CHR;
    ub2 data_size = 0;
    ub2 char_size = 0;
    sb2 precision = 0;
    sb1 scale = 0;
    ub1 is_null = 1;
    ub1 charset_form = SQLCS_IMPLICIT;
    ub1 char_used = 0;
    std::string name;          // in the environment's character set
    std::string type_name;
    // As the server sends values.
    Oid type = InvalidOid;     // the values' server type (a domain's base type)
    ValueKind kind = ValueKind::text;
    int frac_digits = 0;       // fractional-second digits of datetimes and intervals
    // The table column it reads, when it is one: what a LOB append updates.
    Oid table = InvalidOid;
    std::string table_sql, column_sql;   // quoted for SQL text
};

// What the catalog says of a table column (through the table and column
// numbers of the row description).
struct CatalogColumn {
    bool found = false;
    bool not_null = false;
    bool compat_domain = false;   // its own type is a domain of the compatibility schema
    std::string type_name;
    std::string table_sql, column_sql;   // the table's and column's names, quoted for SQL text
};

// Describes column `index` of a row description. `server_max_bytes` is the
// widest character of the database set, for byte sizes of character columns.
ColumnDesc typemap_describe(const PGresult* description, int index, const CatalogColumn& catalog,
                            int server_max_bytes);

// The Oracle spelling of a server column name: an unquoted (all lower-case)
// name is shown in upper case, as Oracle stores it.
std::string typemap_column_name(const char* server_name);

// Whether an interval of the modifier `typmod` holds years and months only
// (INTERVAL YEAR TO MONTH, YEAR or MONTH): it is fetched as a YEAR TO MONTH.
bool interval_year_month(int typmod);

}  // namespace oci
