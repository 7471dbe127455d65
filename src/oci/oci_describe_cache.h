/*
 * Descriptions the server gave a session, kept by the link so that a
 * statement run again is not described again: the parameter types of a
 * statement text for a set of bind types (oci_param_types.h), and the
 * catalog facts of a query's table columns (oci_describe.cpp), by table and
 * column numbers.
 *
 * A kept description is right while the described objects keep their
 * shape. The layer sees the DDL the session runs (oci_sql.h classifies it)
 * and forgets every description then, and when a transaction block is
 * rolled back (a global branch's DDL goes with it). DDL of other sessions,
 * or run inside a procedure, is not seen: what it changes shows in the
 * session's descriptions after the session's own next DDL.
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
    timestamp_micros,  // a datetime rounded to microseconds
    timestamp_seconds, // a datetime rounded to whole seconds (a DATE column)
};

struct ParamTypes {
    bool known = false;
    std::vector<ub2> for_dtys;   // the bind types they were worked out for
    std::vector<Oid> types;      // per parameter; 0 untyped
    std::vector<ParamRead> reads;
};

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
