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

#include <string_view>

#include "oci/oci.h"
#include "oci_number.h"

namespace oci {

// The compatibility schema's types a bind may be read as or sent as;
// InvalidOid where the database has no such type.
struct BindDomains {
    Oid date = InvalidOid;          // the DATE domain (timestamp(0))
    Oid date_bind = InvalidOid;     // date_bind, timestamp_bind, timestamptz_bind, interval_bind
    Oid timestamp = InvalidOid;
    Oid timestamptz = InvalidOid;
    Oid interval = InvalidOid;
};

// One row of five OIDs, in BindDomains' order.
extern const char* const kBindDomainsQuery;

// The answer of kBindDomainsQuery.
BindDomains bind_domains_read(const PGresult* row);

// The type a bind of `dty` is sent as when the database reads its parameter
// as `read`: the checking domain of text read as a DATE, a timestamp, a
// timestamp with time zone or an interval, and of an INTERVAL bind read as an
// interval; InvalidOid to keep the type it has.
Oid bind_domain_for(ub2 dty, Oid read, const BindDomains& domains);

// Text converted as Oracle converts it to a NUMBER (number_from_text), and
// refused as an overflow when its rounding to the 38 digits a fetch gives
// carries it to 1E126.
NumberParse number_from_bound_text(std::string_view text, OraNumber& out);

}  // namespace oci
