/*
 * Parameter types from the statement's description (oci_param_types.h).
 */
#include "oci_param_types.h"

#include <algorithm>
#include <string>

#include "oci/oci_fetchable.h"
#include "oci_bind_rounding.h"
#include "oci_datetime.h"
#include "oci_fetch_put.h"
#include "oci_handles.h"
#include "oci_number.h"
#include "oci_param_targets.h"
#include "oci_pg_binary.h"
#include "oci_value_rules.h"

namespace oci {

namespace {

// Oids from here on are the database's objects, not built-in types.
constexpr Oid kFirstUserOid_ = 16384;

// The most of a refused text an error shows.
constexpr size_t kShownText_ = 40;
// Days an interval's text is written with: all nine an interval holds.
constexpr int kIntervalLeadDigits_ = 9;
// SQLSTATE 42883 (no operator or function of the types) as the layer maps it.
constexpr sb4 kUndefinedFunction_ = 904;

// The server type of the bind's own kind of value, or none.
Oid own_type_(ub2 dty) {
    switch (dty) {
        case SQLT_VNU: case SQLT_NUM: case SQLT_INT: case SQLT_UIN: return pg_type::kNumeric;
        case SQLT_DAT: case SQLT_ODT: case SQLT_TIMESTAMP: return pg_type::kTimestamp;
        case SQLT_TIMESTAMP_TZ: case SQLT_TIMESTAMP_LTZ: return pg_type::kTimestamptz;
        case SQLT_INTERVAL_YM: case SQLT_INTERVAL_DS: return pg_type::kInterval;
        default: return InvalidOid;
    }
}

// The types bind_value gives whatever the statement: raw bytes and ROWIDs.
Oid sent_type_(ub2 dty) {
    switch (dty) {
        case SQLT_BIN: case SQLT_LBI: case SQLT_BLOB: return pg_type::kBytea;
        case SQLT_RDD: return pg_type::kTid;
        default: return InvalidOid;
    }
}

bool is_datetime_dty_(ub2 dty) { return own_type_(dty) == pg_type::kTimestamp || own_type_(dty) == pg_type::kTimestamptz; }

// A type the server can only have taken from a column (or a cast), never
// from an operator or a function: varchar and bpchar, where those of text
// take text, and the database's own types, domains among them.
bool from_a_column_(Oid inferred) { return inferred == pg_type::kVarchar || inferred == pg_type::kBpchar || inferred >= kFirstUserOid_; }

// Whether the server's type of a parameter is the bind's own kind of value.
bool own_kind_(Oid own, Oid inferred) {
    if (own == pg_type::kTimestamp || own == pg_type::kTimestamptz) return inferred == pg_type::kTimestamp || inferred == pg_type::kTimestamptz;
    return inferred == own;
}

// The server's answer to types it cannot use (no operator or function of
// them, a mismatch, an ambiguous choice): class 42, ORA-00900 or ORA-00904.
bool types_refused_(const ErrorRecords& err) {
    return !err.records().empty() &&
           (err.records()[0].code == ora::kInvalidSql || err.records()[0].code == kUndefinedFunction_);
}

// What the first description also reads: the compatibility schema's types
// of binds, and the precision each parameter is checked at
// (param_target_precisions).
struct BindChecks {
    BindDomains domains;
    std::vector<int> precisions;
    // The statement may store its parameters: the layer cannot tell one it
    // stores from one it compares (ParamTargets::stores).
    bool stores = false;
};

// The statement prepared (unnamed) and described with `types`: the server's
// type of each parameter in `inferred`, and, when asked, `checks`.
sword describe_(ErrorRecords& err, OCIStmt& stmt, Link& link, const std::vector<Oid>& types,
                std::vector<Oid>& inferred, BindChecks* checks, bool* keep = nullptr) {
    if (keep != nullptr) *keep = false;   // until the server's serial says it may
    const size_t count = types.size();
    PgParams params;
    params.resize(count);
    for (size_t i = 0; i < count; ++i)
        params.types[i] = types[i] != InvalidOid ? types[i] : sent_type_(stmt.binds[i]->dty);
    params.seal();
    std::vector<PgStep> steps;
    if (keep != nullptr) steps.push_back({PgStep::Kind::query, kDdlSerialQuery, nullptr});
    const size_t described = steps.size() + 1;
    steps.push_back({PgStep::Kind::prepare, stmt.sql.server_text, &params});
    steps.push_back({PgStep::Kind::describe_statement, {}, nullptr});
    PgParams target_params;
    const ParamTargets targets = checks != nullptr ? param_targets(stmt.sql.server_text) : ParamTargets{};
    if (checks != nullptr) steps.push_back({PgStep::Kind::query, bind_domains_query(), nullptr});
    if (!targets.targets.empty())
        steps.push_back({PgStep::Kind::query, param_targets_query(targets, target_params), &target_params});
    if (keep != nullptr) steps.push_back({PgStep::Kind::query, kDdlSerialQuery, nullptr});
    std::vector<PgResult> results;
    if (sword status = link.run(err, steps, TxnUse::none, results); status != OCI_SUCCESS) return status;
    if (keep != nullptr) *keep = link.descriptions_made(results.front().get(), results.back().get());
    const PGresult* description = results[described].get();
    inferred.assign(count, InvalidOid);
    for (int i = 0; i < PQnparams(description) && static_cast<size_t>(i) < count; ++i)
        inferred[static_cast<size_t>(i)] = PQparamtype(description, i);
    if (checks != nullptr) {
        checks->domains = bind_domains_read(results[described + 1].get());
        checks->stores = targets.stores;
        checks->precisions = param_target_precisions(
            targets, targets.targets.empty() ? nullptr : results[described + 2].get(), count, checks->domains);
    }
    return OCI_SUCCESS;
}

std::string shown_(std::string_view text) {
    return std::string(text.substr(0, kShownText_)) + (text.size() > kShownText_ ? "..." : "");
}

// Text the database reads as a NUMBER, converted as Oracle converts it.
sword number_text_(ErrorRecords& err, std::string& text, size_t position) {
    OraNumber number;
    switch (number_from_bound_text(text, number)) {
        case NumberParse::invalid:
            return err.set(ora::kInvalidNumber,
                           "invalid number: bind position " + std::to_string(position) + " holds '" + shown_(text) + "'");
        case NumberParse::overflow:
            return err.set(ora::kNumericOverflow, "numeric overflow: bind position " + std::to_string(position) +
                                                      " holds '" + shown_(text) + "', past the NUMBER range");
        case NumberParse::ok: break;
    }
    text.clear();
    number_to_text(number.bytes, number.length, text);
    return OCI_SUCCESS;
}

// A datetime the database reads as a timestamp, rounded here half up to
// the `digits` its column keeps (oci_bind_rounding.h): refused when that
// lands on a day the database labels otherwise or past year 9999, and when
// it is itself such a day or of a year outside the range (refused as a
// typed bind is, even where it would round into the range). Text the layer
// does not read is sent as it is.
sword rounded_datetime_(ErrorRecords& err, std::string& text, int digits, size_t position) {
    DateTime value;
    if (!datetime_read_bound(text, value)) return OCI_SUCCESS;
    // Written only for a refusal: most values pass, every row of a bind table.
    const DateTime bound = value;
    const auto held = [&bound, position] {
        return "bind position " + std::to_string(position) + " holds " + datetime_to_server(bound);
    };
    if (!year_in_range(value.year)) return err.set(ora::kYearOutOfRange, ora::kYearOutOfRangeText + held());
    if (const char* reason = unheld_day_reason(value.year, value.month, value.day))
        return err.set(ora::kDayNotInMonth, ora::kDayNotInMonthText + held() + ", which " + reason);
    switch (datetime_round(value, digits)) {
        case Rounding::kept: break;
        case Rounding::unheld_day:
            return err.set(ora::kDayNotInMonth, ora::kDayNotInMonthText + held() + ", which rounds to " +
                                                    datetime_to_server(value) + ", a day that " +
                                                    unheld_day_reason(value.year, value.month, value.day));
        case Rounding::past_last_year:
            return err.set(ora::kYearOutOfRange, ora::kYearOutOfRangeText + held() + ", which rounds to " +
                                                     datetime_to_server(value) + ", into year 10000");
    }
    text = datetime_to_server(value);
    return OCI_SUCCESS;
}

// A day-to-second interval, rounded here half up to the `digits` its column
// keeps; text the layer does not read is sent as it is.
void rounded_interval_(std::string& text, int digits) {
    Interval value;
    if (!interval_read_bound(text, value)) return;
    interval_round(value, digits);
    text = interval_to_oracle(value, false, kIntervalLeadDigits_, digits);
}

// A datetime read as the server's date type, which holds no time of day:
// refused when it has one, which the database would drop.
sword date_only_(ErrorRecords& err, const std::string& text, size_t position) {
    DateTime value;
    if (!datetime_parse_server(text, value) || (value.hour == 0 && value.minute == 0 && value.second == 0 &&
                                                value.nanos == 0))
        return OCI_SUCCESS;
    return err.set(ora::kDatePictureEnds, "date format picture ends before converting entire input string: bind "
                                          "position " + std::to_string(position) + " holds " + text +
                                          ", whose time of day the server's date type, as the statement reads it, "
                                          "does not hold");
}

// Resolves `next` for binds of `dtys` (some of a typed or text kind);
// `keep`: whether the outcome may be kept (oci_describe_cache.h).
sword resolve_(ErrorRecords& err, OCIStmt& stmt, Link& link, const std::vector<ub2>& dtys, ParamTypes& next,
               bool& keep) {
    const size_t count = dtys.size();
    BindChecks checks;
    std::vector<Oid> inferred, typed(count, InvalidOid);
    sword status = describe_(err, stmt, link, next.types, inferred, &checks, &keep);
    if (status != OCI_SUCCESS && !types_refused_(err)) return status;
    // Untyped, a statement may not resolve at all (`:1 + :2`, a function of
    // several types): then every bind of a typed kind is typed. Else those
    // whose parameter neither has their kind nor a column's type.
    const bool untyped_refused = status != OCI_SUCCESS;
    // What the statement itself makes of each parameter, before any is typed.
    const std::vector<Oid> untyped = untyped_refused ? std::vector<Oid>(count, InvalidOid) : inferred;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        const Oid own = own_type_(dtys[i]);
        if (own == InvalidOid) continue;
        if (untyped_refused || (!own_kind_(own, inferred[i]) && !from_a_column_(inferred[i]))) {
            typed[i] = own;
            any = true;
        }
    }
    if (untyped_refused) {
        if (!any) return status;
        const ErrorRecords untyped_error = err;
        if (describe_(err, stmt, link, typed, inferred, &checks, &keep) != OCI_SUCCESS) {
            err = untyped_error;
            return status;
        }
        next.types = typed;
    } else if (any) {
        std::vector<Oid> again;
        status = describe_(err, stmt, link, typed, again, nullptr);
        if (status == OCI_SUCCESS) {
            next.types = typed;
            inferred = std::move(again);   // a parameter beside a typed one may follow its type
        } else if (!types_refused_(err)) {
            return status;
        }
    }
    err.clear();
    for (size_t i = 0; i < count; ++i) {
        const Oid read = next.types[i] != InvalidOid ? next.types[i] : inferred[i];
        if (is_text_dty(dtys[i]) && read == pg_type::kNumeric) next.reads[i] = ParamRead::number_text;
        if (const Oid domain = bind_domain_for(dtys[i], read, checks.domains, checks.precisions[i]);
            domain != InvalidOid)
            next.types[i] = domain;
        // What the database would round, the layer rounds first, half up.
        const int digits = stored_digits(read, checks.domains, checks.precisions[i]);
        const bool text = is_text_dty(dtys[i]);
        if (digits >= 0) next.digits[i] = static_cast<ub1>(digits);
        const Oid base = datetime_kind(read, -1, checks.domains).base;   // a domain's too
        if (digits >= 0 && base == pg_type::kInterval && (text || dtys[i] == SQLT_INTERVAL_DS))
            next.reads[i] = ParamRead::interval_rounded;
        else if (digits >= 0 && base != pg_type::kInterval && (text || is_datetime_dty_(dtys[i])))
            next.reads[i] = ParamRead::datetime_rounded;
        // Typed as a timestamp, it would be cut to its date where stored.
        if (is_datetime_dty_(dtys[i]) && untyped[i] == pg_type::kDate && checks.stores)
            next.reads[i] = ParamRead::date_only;
    }
    return OCI_SUCCESS;
}

}  // namespace

sword param_types_resolve(ErrorRecords& err, OCIStmt& stmt, Link& link) {
    const size_t count = stmt.sql.bind_count;
    std::vector<ub2> dtys(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (i >= stmt.binds.size() || !stmt.binds[i]) {   // not all bound: no types (execute refuses)
            stmt.param_types = ParamTypes{};
            return OCI_SUCCESS;
        }
        dtys[i] = stmt.binds[i]->dty;
    }
    if (stmt.param_types.known && stmt.param_types.for_dtys == dtys &&
        stmt.param_types.generation == link.descriptions_generation())
        return OCI_SUCCESS;
    // Kept for the session by statement text and bind types.
    std::string key = stmt.sql.server_text;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(dtys.data()), dtys.size() * sizeof(ub2));
    if (const ParamTypes* kept = link.kept_param_types.find(key)) {
        stmt.param_types = *kept;
        return OCI_SUCCESS;
    }
    ParamTypes next;
    next.for_dtys = dtys;
    next.types.assign(count, InvalidOid);
    next.reads.assign(count, ParamRead::as_sent);
    next.digits.assign(count, 0);
    const bool described = std::any_of(dtys.begin(), dtys.end(),
                                       [](ub2 dty) { return own_type_(dty) != InvalidOid || is_text_dty(dty); });
    bool keep = true;   // types given whatever the statement are right for good
    if (described)
        if (sword status = resolve_(err, stmt, link, dtys, next, keep); status != OCI_SUCCESS) return status;
    next.known = true;
    // Not kept, they serve this execute only (generation 0 is never current).
    next.generation = keep ? link.descriptions_generation() : 0;
    if (keep) link.kept_param_types.keep(key, next);
    stmt.param_types = std::move(next);
    return OCI_SUCCESS;
}

sword param_types_apply(ErrorRecords& err, const OCIStmt& stmt, PgParams& params) {
    const ParamTypes& resolved = stmt.param_types;
    if (!resolved.known) return OCI_SUCCESS;
    for (size_t i = 0; i < resolved.types.size() && i < params.types.size(); ++i) {
        if (resolved.types[i] != InvalidOid) params.types[i] = resolved.types[i];
        if (params.is_null[i]) continue;
        sword status = OCI_SUCCESS;
        switch (resolved.reads[i]) {
            case ParamRead::as_sent: break;
            case ParamRead::number_text: status = number_text_(err, params.texts[i], i + 1); break;
            case ParamRead::datetime_rounded:
                status = rounded_datetime_(err, params.texts[i], resolved.digits[i], i + 1);
                break;
            case ParamRead::interval_rounded: rounded_interval_(params.texts[i], resolved.digits[i]); break;
            case ParamRead::date_only: status = date_only_(err, params.texts[i], i + 1); break;
        }
        if (status != OCI_SUCCESS) return status;
    }
    return OCI_SUCCESS;
}

}  // namespace oci
