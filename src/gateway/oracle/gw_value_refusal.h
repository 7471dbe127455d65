/*
 * Values the gateway refuses as Oracle refuses them: the error reaches the
 * peer as an error of Oracle's would, its mapped code with the record
 * "(ORA-nnnnn) text", and the statement does not run or its value is not
 * sent.
 *
 * The ten days 1582-10-05..14: the datatype library's calendar, like
 * Oracle's, is Julian up to 1582-10-04 and Gregorian from 1582-10-15; the
 * database's is Gregorian carried back and holds those days too. The
 * library would read such a day as 1582-10-15, ten distinct days as one, so
 * a value of them is refused instead (ORA-01839, naming it) wherever the
 * gateway reads one: a DATE or TIMESTAMP bind, and a TIMESTAMP OUT value's
 * text (oci::unheld_day_reason tells them), as is 29 February of a year
 * leap in the Julian calendar only, which the database's calendar does not
 * hold. The OCI layer refuses the database's values of those days itself.
 */
#pragma once

#include <stdint.h>

// Raises ORA-`ora_code` with `text` as the peer gets an Oracle error.
[[noreturn]] void gw_value_refuse(int32_t ora_code, const char* text);

// Raises ORA-01839 naming `value`, the text of a day the database cannot
// hold under its label, and `reason` (oci::unheld_day_reason).
[[noreturn]] void gw_refuse_unheld_day(const char* value, const char* reason);
