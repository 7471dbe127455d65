/*
 * What the gateway can fetch back, as the layer checks it on the way in.
 *
 * A value bound and stored must be one a FETCH gives back: the gateway's
 * NUMBER holds 38 significant digits (a fetch rounds 39 or 40 half away
 * from zero, gw_oraconv_number.cpp), its datetimes Oracle's years and
 * calendar, its intervals nine digits of days. Where the layer converts a
 * value itself (text read as a NUMBER) it checks the value here; where the
 * database reads it (a datetime or interval as text, an INTERVAL's
 * fraction rounded to microseconds), the bind goes as one of the
 * compatibility schema's *_bind domains, whose checks run on the
 * database's own reading (compat_schema.sql).
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "oci/oci.h"
#include "oci_number.h"

namespace oci {

// Column precisions below this (fraction digits 0..5) round what a
// parameter's type, at microseconds, gave them.
constexpr int kRoundingPrecisions = 6;

// The compatibility schema's types a bind may be read as or sent as;
// InvalidOid where the database has no such type.
struct BindDomains {
    Oid date = InvalidOid;          // the DATE domain (timestamp(0))
    Oid date_bind = InvalidOid;     // date_bind, timestamp_bind, timestamptz_bind, interval_bind
    Oid timestamp = InvalidOid;
    Oid timestamptz = InvalidOid;
    Oid interval = InvalidOid;
    // The same checks made on the value as a column of 0..5 fraction digits
    // stores it, rounded: timestamp_bind_0..5 and so on.
    Oid timestamp_at[kRoundingPrecisions] = {};
    Oid timestamptz_at[kRoundingPrecisions] = {};
    Oid interval_at[kRoundingPrecisions] = {};
};

// One row of the domains' OIDs, in BindDomains' order.
const std::string& bind_domains_query();

// The answer of bind_domains_query().
BindDomains bind_domains_read(const PGresult* row);

// The type a bind of `dty` is sent as when the database reads its parameter
// as `read`: the checking domain of text read as a DATE, a timestamp, a
// timestamp with time zone or an interval, and of a TIMESTAMP or INTERVAL
// bind stored into a column of `precision` (0..5) fraction digits or read as
// an interval; InvalidOid to keep the type it has. `precision` is -1 where
// the parameter's column is not known or keeps microseconds.
Oid bind_domain_for(ub2 dty, Oid read, const BindDomains& domains, int precision);

// Text converted as Oracle converts it to a NUMBER (number_from_text), and
// refused as an overflow when its rounding to the 38 digits a fetch gives
// carries it to 1E126.
NumberParse number_from_bound_text(std::string_view text, OraNumber& out);

}  // namespace oci
