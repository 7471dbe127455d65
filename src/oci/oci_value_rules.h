/*
 * What the gateway can fetch back, as the layer checks it on the way in.
 *
 * A value bound and stored must be one a FETCH gives back: the gateway's
 * NUMBER holds 38 significant digits (a fetch rounds 39 or 40 half away
 * from zero, gw_oraconv_number.cpp), its datetimes Oracle's years and
 * calendar, its intervals nine digits of days. Where the layer converts a
 * value itself (text read as a NUMBER, a datetime or interval it rounds,
 * oci_bind_rounding.h) it checks the value here; where the database reads
 * it (a datetime or interval as text), the bind goes as one of the
 * compatibility schema's *_bind domains, whose checks run on the
 * database's own reading (compat_schema.sql).
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "oci/oci.h"
#include "oci_number.h"

namespace oci {

// Column precisions below this (fraction digits 0..5) round what a
// parameter's type, at microseconds, gave them.
constexpr int kRoundingPrecisions = 6;
// A parameter's column is not known and may round at any precision; -1:
// known to keep microseconds (or none that rounds).
constexpr int kAnyPrecision = -2;
// A parameter's column is an INTERVAL YEAR TO MONTH, fetched as such: no
// month counted as 30 days carries its value past what a fetch gives.
constexpr int kYearMonthColumn = -3;

// A domain of the database's own (outside the compatibility schema) over a
// timestamp, a timestamp with time zone or an interval: its base type and
// the modifier it gives the base, through domains over domains.
struct DatetimeDomain {
    Oid domain = InvalidOid;
    Oid base = InvalidOid;
    int typmod = -1;
};

// The compatibility schema's types a bind may be read as or sent as;
// InvalidOid where the database has no such type. With the database's own
// datetime domains, at most kMaxDatetimeDomains of them.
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
    // The checks of every rounding, the value kept: timestamp_bind_any and so on.
    Oid timestamp_any = InvalidOid;
    Oid timestamptz_any = InvalidOid;
    Oid interval_any = InvalidOid;
    std::vector<DatetimeDomain> datetime_domains;
};
inline constexpr int kMaxDatetimeDomains = 1000;

// One row of the domains' OIDs, in BindDomains' order.
const std::string& bind_domains_query();

// The answer of bind_domains_query().
BindDomains bind_domains_read(const PGresult* row);

// What a value of `type` (with the modifier `typmod`, -1 none) holds, the
// database's domains followed: its base type when that is a timestamp, a
// timestamp with time zone or an interval (else InvalidOid), the fraction
// digits it rounds to (kRoundingPrecisions: microseconds), and whether it is
// an interval of years and months only.
struct DatetimeKind {
    Oid base = InvalidOid;
    int digits = kRoundingPrecisions;
    bool year_month = false;   // an interval of years and months only
};
DatetimeKind datetime_kind(Oid type, int typmod, const BindDomains& domains);

// The fraction digits a parameter the database reads as `read` keeps where
// it is stored at `precision` (as bind_domain_for takes it): 0 read as a
// DATE, the fewer of the type's and the column's, 6 (microseconds) where
// neither rounds further or the column is not known (kAnyPrecision: the
// domain checks the other roundings); -1 when `read` is no timestamp,
// timestamp with time zone or interval.
int stored_digits(Oid read, const BindDomains& domains, int precision);

// The type a bind of `dty` is sent as when the database reads its parameter
// as `read`: the checking domain of text read as a DATE, a timestamp, a
// timestamp with time zone or an interval, and of a TIMESTAMP or INTERVAL
// bind stored into a column of `precision` (0..5) fraction digits or read as
// an interval, a text stored into a DATE column (precision 0) as the check
// at whole seconds; InvalidOid to keep the type it has, and for an interval
// stored into a YEAR TO MONTH column (kYearMonthColumn). `precision` is -1 where
// the parameter's column keeps microseconds, kAnyPrecision where the
// statement may store it in a column the layer does not know: the domain
// that checks every rounding. A parameter read as a domain of fewer digits
// is rounded by that type already.
Oid bind_domain_for(ub2 dty, Oid read, const BindDomains& domains, int precision);

// Text converted as Oracle converts it to a NUMBER (number_from_text), and
// refused as an overflow when its rounding to the 38 digits a fetch gives
// carries it to 1E126.
NumberParse number_from_bound_text(std::string_view text, OraNumber& out);

}  // namespace oci
