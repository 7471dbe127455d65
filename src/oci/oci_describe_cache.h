/*
 * Descriptions the server gave a session, kept by the link so that a
 * statement run again is not described again: the parameter types of a
 * statement text for a set of bind types (oci_param_types.h), and the
 * catalog facts of a query's columns (oci_describe.cpp), by table and
 * column numbers.
 *
 * A kept description is right only while the names it described mean the
 * same objects, and it changes values when it is wrong (text bound into a
 * column that was numeric is read as a number; a column that was a DATE
 * loses its fraction). So nothing is used unchecked. Names change meaning
 * by DDL, which the compatibility schema counts in a serial
 * (compat_schema.sql), and without any: a SET of the search path, a
 * temporary table that hid a table and goes by ON COMMIT DROP or DISCARD
 * TEMP. The schema's ddl_context() reads the latter (the search path's
 * schemas, the temporary schema's objects). A pipeline that describes
 * reads both before and after the description (kDdlSerialQuery), and what
 * it read is kept only under a serial and context both answer alike
 * (Link::descriptions_made), never while another session's DDL is under
 * way; each request that may use a kept description checks in its own
 * pipeline, right after its statement took its tables' locks, that both
 * are unchanged (Link::descriptions_checked), and when they changed, the
 * request is undone, everything kept is dropped and the request runs again
 * described anew. The session's own DDL statement and its rollbacks (of
 * the block, or to a savepoint) drop everything kept too: a rollback takes
 * DDL back without a new serial. A database whose schema has no serial
 * keeps nothing.
 *
 * Bounded, since the keys come from the peer's statements: at most
 * kMaxEntries descriptions and kMaxKeyBytes bytes of keys per kind; a key
 * longer than kMaxKeyLength is never kept. A full cache starts again empty.
 */
#pragma once

#include <libpq-fe.h>

#include <map>
#include <string>
#include <vector>

#include "oci/oci.h"

namespace oci {

// What the database reads of a parameter, where the layer checks the value.
enum class ParamRead : ub1 {
    as_sent,
    number_text,       // text read as a NUMBER
    datetime_rounded,  // a datetime the layer rounds half up to the parameter's digits
    interval_rounded,  // a day-to-second interval the layer rounds half up to its digits
    date_only,         // a datetime a statement that writes reads as the server's date: no time of day
};

struct ParamTypes {
    bool known = false;
    ub8 generation = 0;          // the link's descriptions_generation they were worked out in
    std::vector<ub2> for_dtys;   // the bind types they were worked out for
    std::vector<Oid> types;      // per parameter; 0 untyped
    std::vector<ParamRead> reads;
    std::vector<ub1> digits;     // per parameter: the fraction digits a rounded read keeps
};

// The DDL serial, or NULL while another session's DDL is under way (it
// holds the advisory lock shared) or when the schema has no serial. The
// serial is read while the lock is held, so no DDL can have counted itself
// in it without having committed. A describe reads it before and after
// its description: equal, no DDL committed between the two, nor was any
// under way, so the description is of that serial's objects.
// Its second column is the serial whatever is under way; its fourth what
// the session's names mean beside it (compat_schema.sql's ddl_context).
inline constexpr const char* kDdlSerialQuery =
    "SELECT CASE WHEN l THEN s END, s, CASE WHEN l THEN pg_catalog.pg_advisory_unlock(727170) END, "
    "oracompat.ddl_context() "
    "FROM (SELECT pg_catalog.pg_try_advisory_lock(727170) AS l OFFSET 0) AS ddl, "
    "LATERAL (SELECT pg_catalog.pg_sequence_last_value(pg_catalog.to_regclass('oracompat.ddl_serial')) AS s "
    "WHERE ddl.l IS NOT NULL OFFSET 0) AS serial";   // read after the lock is tried

template <class Value>
class KeptDescriptions {
public:
    static constexpr size_t kMaxEntries = 512;
    static constexpr size_t kMaxKeyBytes = size_t{4} << 20;
    static constexpr size_t kMaxKeyLength = size_t{64} << 10;

    // The description kept for `key`, or nullptr.
    const Value* find(const std::string& key) const {
        auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }
    void keep(const std::string& key, const Value& value) {
        if (key.size() > kMaxKeyLength) return;
        if (entries_.size() >= kMaxEntries || key_bytes_ + key.size() > kMaxKeyBytes) clear();
        if (entries_.insert_or_assign(key, value).second) key_bytes_ += key.size();
    }
    void clear() {
        entries_.clear();
        key_bytes_ = 0;
    }

private:
    std::map<std::string, Value> entries_;
    size_t key_bytes_ = 0;
};

}  // namespace oci
