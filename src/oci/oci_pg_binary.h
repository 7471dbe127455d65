/*
 * The server's binary forms of the column types the fetch reads in binary.
 *
 * A FETCH asks for binary rows only when every column is of one of these
 * types (binary_readable); each value then arrives in its type's binary
 * form, big-endian: int2/int4/int8 as two's complement integers; numeric
 * as ndigits, weight, sign and display scale (four 16-bit fields) and
 * ndigits base-10000 digits; date as days and timestamp as microseconds
 * since 2000-01-01; interval as microseconds, days and months; bool as one
 * byte; text, varchar, bpchar, name and bytea as their bytes.
 *
 * Every reader checks the length and the digits of what it reads: the
 * values come from the network. A reader answers false for a value it does
 * not turn into the layer's form (NaN, infinities, malformed bytes); the
 * caller then takes binary_server_text, the text the server would have
 * sent for the value under the session's settings (DateStyle ISO,
 * IntervalStyle sql_standard, bytea as hex), and converts that as a text
 * value, so both forms of a value fetch alike, errors included.
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "oci_datetime.h"
#include "oci_number.h"

namespace oci {

namespace pg_type {
enum : Oid {
    kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kTid = 27,
    kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestamptz = 1184, kInterval = 1186, kNumeric = 1700,
};
}  // namespace pg_type

// Whether values of server type `type` can be read in binary (above).
bool binary_readable(Oid type);

// int2, int4 or int8 by the value's length.
bool binary_integer(std::string_view value, long long& out);

// A finite numeric as NUMBER bytes: ok, or overflow at 1e126 and above, as
// number_from_text; invalid for NaN, infinities and malformed values.
NumberParse binary_numeric(std::string_view value, OraNumber& out);

// A finite date or timestamp (Oracle years: 1 BC is -1).
bool binary_date(std::string_view value, DateTime& out);
bool binary_timestamp(std::string_view value, DateTime& out);
// Whether the timestamp lies from 1583-01-01 to the end of 9999: within
// Oracle's years and past the calendar's change, so that nothing of it
// needs checking. False for any other value, malformed ones too.
bool binary_timestamp_unchecked(std::string_view value);

// A finite interval's three fields.
bool binary_interval(std::string_view value, long long& months, long long& days, long long& micros);

// Appends the text the server writes for the binary `value` of `type`;
// false when the value is malformed.
bool binary_server_text(Oid type, std::string_view value, std::string& out);

}  // namespace oci
