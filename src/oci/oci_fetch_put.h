/*
 * One row of a define as the fetch converters write it, and the writers
 * both the text and the binary converters share: each fills the slot, its
 * indicator, returned length and return code, or fails with the record
 * the text path has always given.
 */
#pragma once

#include <string_view>

#include "oci_datetime.h"
#include "oci_handles.h"
#include "oci_number.h"

namespace oci {

struct FetchSlot {
    char* data;
    sb4 size;
    sb2* indicator;
    ub2* length;
    ub2* code;

    void finish(ub2 written, sb2 indicator_value, ub2 code_value) const {
        if (indicator) *indicator = indicator_value;
        if (length) *length = written;
        if (code) *code = code_value;
    }
};

// Row `row` of the define, addressed with its strides (value size,
// sizeof(sb2), sizeof(ub2)).
inline FetchSlot fetch_slot(const ValueSlots& d, ub4 row) {
    FetchSlot s;
    s.data = static_cast<char*>(d.value) + static_cast<size_t>(row) * static_cast<size_t>(d.value_size);
    s.size = d.value_size;
    s.indicator = d.indicators ? static_cast<sb2*>(d.indicators) + row : nullptr;
    s.length = d.lengths ? d.lengths + row : nullptr;
    s.code = d.return_codes ? d.return_codes + row : nullptr;
    return s;
}

inline bool is_text_dty(ub2 dty) {
    return dty == SQLT_STR || dty == SQLT_CHR || dty == SQLT_AFC || dty == SQLT_AVC || dty == SQLT_LNG ||
           dty == SQLT_VCS;
}

// NULL: indicator -1, or ORA-01405 without an indicator.
sword put_null(ErrorRecords& err, const FetchSlot& s);
// UTF-8 text into a text slot of `dty` in the set `target`.
sword put_server_text(ErrorRecords& err, Link& link, const FetchSlot& s, ub2 dty, ub2 target, std::string_view text);
// Bytes into an SQLT_BIN or SQLT_LBI slot, cut to the slot (ORA-01406).
sword put_raw(ErrorRecords& err, const FetchSlot& s, std::string_view bytes);
// NUMBER bytes into an SQLT_NUM or SQLT_VNU slot.
sword put_number(ErrorRecords& err, const FetchSlot& s, ub2 dty, const OraNumber& number);
// A date within Oracle's range into an SQLT_DAT or SQLT_ODT slot.
sword put_date(ErrorRecords& err, const FetchSlot& s, ub2 dty, const DateTime& value);
// An interval into the SQLT_INTERVAL_YM or SQLT_INTERVAL_DS descriptor the
// slot points at.
sword put_interval_descriptor(ErrorRecords& err, const FetchSlot& s, ub2 dty, const Interval& value);
// A datetime within Oracle's range into the descriptor the slot points at.
sword put_datetime_descriptor(ErrorRecords& err, const FetchSlot& s, const DateTime& value);
// A datetime within Oracle's range into a kDefineTimestampBytes slot
// (oci/oci_timestamp_bytes.h).
sword put_timestamp_bytes(ErrorRecords& err, const FetchSlot& s, const DateTime& value);
// A datetime of `column` in the session's format into a text slot of an
// ASCII-compatible set.
sword put_datetime_text(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                        const ValueSlots& define, const FetchSlot& s, const DateTime& value);

}  // namespace oci
