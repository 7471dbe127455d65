/*
 * Checks of bound values against what the gateway fetches back
 * (oci_value_rules.h).
 */
#include "oci_value_rules.h"

#include <cstdlib>
#include <cstring>

#include "oci/oci_fetchable.h"
#include "oci_fetch_put.h"
#include "oci_pg_binary.h"

namespace oci {

namespace {

Oid oid_at_(const PGresult* row, int column) {
    if (PQntuples(row) != 1 || PQnfields(row) <= column || PQgetisnull(row, 0, column)) return InvalidOid;
    return static_cast<Oid>(std::strtoul(PQgetvalue(row, 0, column), nullptr, 10));
}

// Whether the rounding to 38 digits a fetch does carries the value to 1E126.
bool rounds_past_range_(const OraNumber& number) {
    ub1 vnu[1 + sizeof number.bytes];
    vnu[0] = number.length;
    std::memcpy(vnu + 1, number.bytes, number.length);
    return !number_round_to_38_digits(vnu);
}

}  // namespace

const std::string& bind_domains_query() {
    static const std::string query = [] {
        std::string text = "SELECT ";
        auto add = [&text](const std::string& name) {
            if (text.size() > 7) text += ", ";
            text += "pg_catalog.to_regtype('oracompat." + name + "')::pg_catalog.oid";
        };
        for (const char* name : {"date", "date_bind", "timestamp_bind", "timestamptz_bind", "interval_bind"}) add(name);
        for (const char* family : {"timestamp", "timestamptz", "interval"})
            for (int digits = 0; digits < kRoundingPrecisions; ++digits)
                add(std::string(family) + "_bind_" + std::to_string(digits));
        return text;
    }();
    return query;
}

BindDomains bind_domains_read(const PGresult* row) {
    BindDomains domains{oid_at_(row, 0), oid_at_(row, 1), oid_at_(row, 2), oid_at_(row, 3), oid_at_(row, 4)};
    int column = 5;
    for (Oid* family : {domains.timestamp_at, domains.timestamptz_at, domains.interval_at})
        for (int digits = 0; digits < kRoundingPrecisions; ++digits) family[digits] = oid_at_(row, column++);
    return domains;
}

Oid bind_domain_for(ub2 dty, Oid read, const BindDomains& domains, int precision) {
    // The domain of the column's precision, else `unrounded`.
    auto at_precision = [precision](const Oid* family, Oid unrounded) {
        return precision >= 0 && precision < kRoundingPrecisions && family[precision] != InvalidOid ? family[precision]
                                                                                                    : unrounded;
    };
    const bool text = is_text_dty(dty);
    if (text && read != InvalidOid && read == domains.date) return domains.date_bind;
    // A typed DATE holds whole seconds, an INTERVAL YEAR TO MONTH none: no
    // column rounds them.
    const bool typed_fraction = dty == SQLT_TIMESTAMP || dty == SQLT_TIMESTAMP_TZ || dty == SQLT_TIMESTAMP_LTZ;
    // Typed timestamps the layer checks itself at microseconds (param
    // types' rounded_datetime_); only a column's own rounding is left.
    switch (read) {
        case pg_type::kTimestamp:
            if (!text && !typed_fraction) return InvalidOid;
            return at_precision(domains.timestamp_at, text ? domains.timestamp : InvalidOid);
        case pg_type::kTimestamptz:
            if (!text && !typed_fraction) return InvalidOid;
            return at_precision(domains.timestamptz_at, text ? domains.timestamptz : InvalidOid);
        case pg_type::kInterval:
            // An INTERVAL DAY TO SECOND's text carries nine fraction digits,
            // which the database rounds.
            return text || dty == SQLT_INTERVAL_DS ? at_precision(domains.interval_at, domains.interval) : InvalidOid;
        default: return InvalidOid;
    }
}

NumberParse number_from_bound_text(std::string_view text, OraNumber& out) {
    const NumberParse parsed = number_from_text(text, out);
    return parsed == NumberParse::ok && rounds_past_range_(out) ? NumberParse::overflow : parsed;
}

}  // namespace oci
