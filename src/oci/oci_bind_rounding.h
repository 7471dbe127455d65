/*
 * Bound datetimes and intervals rounded as the gateway's datatype library
 * rounds them: half up (a tie away from zero) to the fraction digits the
 * column keeps, before the database sees them. Left to itself the database
 * rounds a tie its own way (to even at microseconds, towards the earlier
 * second before 2000) and carries along its own calendar, so a value could
 * be stored one microsecond off or on another day than the library's.
 *
 * The layer reads the text it makes of a typed bind, and text a client
 * binds when it is in a form datetime_read_bound or interval_read_bound
 * reads; any other text is the database's to read (compat_schema.sql
 * checks what it makes of it).
 */
#pragma once

#include <string_view>

#include "oci_datetime.h"

namespace oci {

enum class Rounding {
    kept,             // rounded, on a day the database holds under the same label
    unheld_day,       // the library's rounding lands on a day the database labels otherwise
    past_last_year,   // it carries the value past 9999-12-31 23:59:59
};

// Rounds `value` half up to `digits` (0..9) fraction digits, carrying into
// its seconds, minutes, hours and days. A carry onto the next day that the
// library's calendar and the database's label apart (1582-10-05, which the
// library skips to 1582-10-15, or 29 February of a year leap only in the
// Julian calendar, which the database skips to 1 March) is unheld_day, the
// value left at that day as the library labels it; past 9999 it holds year
// 10000. Either way the value is refused, never moved to another day.
Rounding datetime_round(DateTime& value, int digits);

// Rounds the fraction of a day-to-second interval half up to `digits`,
// carrying into its seconds, minutes and hours; hours reach 24 rather than
// carry into days, as the database keeps them.
void interval_round(Interval& value, int digits);

}  // namespace oci
