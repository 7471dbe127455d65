/*
 * Checks of bound values against what the gateway fetches back
 * (oci_value_rules.h).
 */
#include "oci_value_rules.h"

#include <cstdlib>

#include "oci_fetch_put.h"
#include "oci_pg_binary.h"

namespace oci {

namespace {

// The digits a fetch keeps and the top exponent (of 100) a NUMBER has.
constexpr int kFetchedPairs_ = 19;
constexpr int kTopExponent_ = 62;

Oid oid_at_(const PGresult* row, int column) {
    if (PQntuples(row) != 1 || PQnfields(row) <= column || PQgetisnull(row, 0, column)) return InvalidOid;
    return static_cast<Oid>(std::strtoul(PQgetvalue(row, 0, column), nullptr, 10));
}

// Whether rounding to 38 digits carries the value to 1E126: 38 nines at
// the top exponent (19 pairs of 99) followed by a digit of 5 or more.
bool rounds_past_range_(const OraNumber& number) {
    if (number.length < 1 + kFetchedPairs_ + 1) return false;
    const bool positive = (number.bytes[0] & 0x80) != 0;
    const int exponent = positive ? number.bytes[0] - 193 : 62 - number.bytes[0];
    if (exponent != kTopExponent_) return false;
    auto pair = [&](int p) { return positive ? number.bytes[1 + p] - 1 : 101 - number.bytes[1 + p]; };
    for (int p = 0; p < kFetchedPairs_; ++p)
        if (pair(p) != 99) return false;
    return pair(kFetchedPairs_) >= 50;
}

}  // namespace

const char* const kBindDomainsQuery =
    "SELECT pg_catalog.to_regtype('oracompat.date')::pg_catalog.oid,"
    " pg_catalog.to_regtype('oracompat.date_bind')::pg_catalog.oid,"
    " pg_catalog.to_regtype('oracompat.timestamp_bind')::pg_catalog.oid,"
    " pg_catalog.to_regtype('oracompat.timestamptz_bind')::pg_catalog.oid,"
    " pg_catalog.to_regtype('oracompat.interval_bind')::pg_catalog.oid";

BindDomains bind_domains_read(const PGresult* row) {
    return BindDomains{oid_at_(row, 0), oid_at_(row, 1), oid_at_(row, 2), oid_at_(row, 3), oid_at_(row, 4)};
}

Oid bind_domain_for(ub2 dty, Oid read, const BindDomains& domains) {
    if (is_text_dty(dty)) {
        if (read != InvalidOid && read == domains.date) return domains.date_bind;
        switch (read) {
            case pg_type::kTimestamp: return domains.timestamp;
            case pg_type::kTimestamptz: return domains.timestamptz;
            case pg_type::kInterval: return domains.interval;
            default: return InvalidOid;
        }
    }
    // Its text carries nine fraction digits, which the database rounds.
    return dty == SQLT_INTERVAL_DS && read == pg_type::kInterval ? domains.interval : InvalidOid;
}

NumberParse number_from_bound_text(std::string_view text, OraNumber& out) {
    const NumberParse parsed = number_from_text(text, out);
    return parsed == NumberParse::ok && rounds_past_range_(out) ? NumberParse::overflow : parsed;
}

}  // namespace oci
