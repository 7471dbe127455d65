/*
 * Checks of bound values against what the gateway fetches back
 * (oci_value_rules.h).
 */
#include "oci_value_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "oci/oci_fetchable.h"
#include "oci_fetch_put.h"
#include "oci_pg_binary.h"
#include "oci_typemap.h"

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
        for (const char* family : {"timestamp", "timestamptz", "interval"}) add(std::string(family) + "_bind_any");
        // The database's own domains over the datetime types, as "domain base
        // modifier" triples; the modifier is the innermost one given.
        text += ", (WITH RECURSIVE d(domain, base, mod) AS ("
                "SELECT t.oid, t.typbasetype, t.typtypmod FROM pg_catalog.pg_type t "
                "WHERE t.typtype = 'd' AND t.typnamespace <> pg_catalog.to_regnamespace('oracompat')::pg_catalog.oid "
                "UNION ALL SELECT d.domain, t.typbasetype, CASE WHEN d.mod >= 0 THEN d.mod ELSE t.typtypmod END "
                "FROM d JOIN pg_catalog.pg_type t ON t.oid = d.base AND t.typtype = 'd') "
                "SELECT pg_catalog.string_agg(f.domain || ' ' || f.base || ' ' || f.mod, ' ') FROM "
                "(SELECT * FROM d WHERE d.base IN (" + std::to_string(pg_type::kTimestamp) + ", " +
                std::to_string(pg_type::kTimestamptz) + ", " + std::to_string(pg_type::kInterval) + ") LIMIT " +
                std::to_string(kMaxDatetimeDomains) + ") AS f)";
        return text;
    }();
    return query;
}

BindDomains bind_domains_read(const PGresult* row) {
    BindDomains domains;
    int column = 0;
    for (Oid* named : {&domains.date, &domains.date_bind, &domains.timestamp, &domains.timestamptz, &domains.interval})
        *named = oid_at_(row, column++);
    for (Oid* family : {domains.timestamp_at, domains.timestamptz_at, domains.interval_at})
        for (int digits = 0; digits < kRoundingPrecisions; ++digits) family[digits] = oid_at_(row, column++);
    for (Oid* any : {&domains.timestamp_any, &domains.timestamptz_any, &domains.interval_any})
        *any = oid_at_(row, column++);
    if (PQntuples(row) != 1 || PQnfields(row) <= column || PQgetisnull(row, 0, column)) return domains;
    const char* at = PQgetvalue(row, 0, column);
    while (*at != '\0' && domains.datetime_domains.size() < static_cast<size_t>(kMaxDatetimeDomains)) {
        char* end = nullptr;
        DatetimeDomain domain;
        domain.domain = static_cast<Oid>(std::strtoul(at, &end, 10));
        domain.base = static_cast<Oid>(std::strtoul(end, &end, 10));
        domain.typmod = static_cast<int>(std::strtol(end, &end, 10));
        if (end == at) break;
        domains.datetime_domains.push_back(domain);
        at = end;
    }
    return domains;
}

DatetimeKind datetime_kind(Oid type, int typmod, const BindDomains& domains) {
    for (const DatetimeDomain& domain : domains.datetime_domains)
        if (domain.domain == type) {
            type = domain.base;
            if (typmod < 0) typmod = domain.typmod;
            break;
        }
    DatetimeKind kind;
    if (type != pg_type::kTimestamp && type != pg_type::kTimestamptz && type != pg_type::kInterval) return kind;
    kind.base = type;
    kind.year_month = type == pg_type::kInterval && interval_year_month(typmod);
    // An interval's modifier holds its fields above its precision, 65535
    // standing for none given.
    const int digits = type == pg_type::kInterval && typmod >= 0 ? typmod & 0xFFFF : typmod;
    if (digits >= 0 && digits < kRoundingPrecisions) kind.digits = digits;
    return kind;
}

int stored_digits(Oid read, const BindDomains& domains, int precision) {
    if (read != InvalidOid && read == domains.date) return 0;
    const DatetimeKind kind = datetime_kind(read, -1, domains);
    if (kind.base == InvalidOid) return -1;
    return precision >= 0 && precision < kind.digits ? precision : kind.digits;
}

Oid bind_domain_for(ub2 dty, Oid read, const BindDomains& domains, int precision) {
    const bool text = is_text_dty(dty);
    // Stored into a DATE column, checked as it rounds there; compared, as
    // the column's type reads it.
    if (text && read != InvalidOid && read == domains.date)
        return precision == 0 && domains.timestamp_at[0] != InvalidOid ? domains.timestamp_at[0] : domains.date_bind;
    if (precision == kYearMonthColumn) return InvalidOid;
    const DatetimeKind kind = datetime_kind(read, -1, domains);
    if (kind.digits < kRoundingPrecisions && precision != kAnyPrecision)
        precision = precision < 0 ? kind.digits : std::min(precision, kind.digits);
    // The domain of the column's precision, of any precision, else `unrounded`.
    auto checked = [precision](const Oid* family, Oid any, Oid unrounded) {
        if (precision == kAnyPrecision && any != InvalidOid) return any;
        return precision >= 0 && precision < kRoundingPrecisions && family[precision] != InvalidOid ? family[precision]
                                                                                                    : unrounded;
    };
    // A typed DATE holds whole seconds: no column rounds it.
    const bool typed_fraction = dty == SQLT_TIMESTAMP || dty == SQLT_TIMESTAMP_TZ || dty == SQLT_TIMESTAMP_LTZ;
    // Typed timestamps the layer rounds and checks itself (param types'
    // rounded_datetime_) where it knows the column; the domain checks what
    // a column it does not know would make of them.
    switch (kind.base) {
        case pg_type::kTimestamp:
            if (!text && !typed_fraction) return InvalidOid;
            return checked(domains.timestamp_at, domains.timestamp_any, text ? domains.timestamp : InvalidOid);
        case pg_type::kTimestamptz:
            if (!text && !typed_fraction) return InvalidOid;
            return checked(domains.timestamptz_at, domains.timestamptz_any, text ? domains.timestamptz : InvalidOid);
        case pg_type::kInterval:
            // Any interval is checked as a fetch as DAY TO SECOND reads it,
            // years and months too: only a YEAR TO MONTH column (above)
            // holds every one.
            return text || dty == SQLT_INTERVAL_DS || dty == SQLT_INTERVAL_YM
                       ? checked(domains.interval_at, domains.interval_any, domains.interval)
                       : InvalidOid;
        default: return InvalidOid;
    }
}

NumberParse number_from_bound_text(std::string_view text, OraNumber& out) {
    const NumberParse parsed = number_from_text(text, out);
    return parsed == NumberParse::ok && rounds_past_range_(out) ? NumberParse::overflow : parsed;
}

}  // namespace oci
