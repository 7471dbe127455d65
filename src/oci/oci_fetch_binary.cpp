/*
 * Fetch conversion of binary rows: one server value in its binary form
 * (oci_pg_binary.h) -> one define slot, with the very bytes, lengths,
 * indicators, return codes and errors the text path gives for the same
 * value.
 *
 * A cursor's FETCHes ask for binary rows only when every column can be
 * read so and no define takes its value through a LOB locator or in pieces
 * (fetch_reads_binary); the rows of each batch are converted by the format
 * they came in, so defines changed between calls meet read-ahead batches
 * of either format.
 *
 * The short paths: NUMBER from numeric's base-10000 digits or an integer
 * straight to Oracle's bytes or to its canonical text; dates and timestamps
 * from their day and microsecond counts to the session's format, a DATE or
 * a datetime descriptor; intervals to Oracle's text or an interval
 * descriptor of the column's kind; bytea to RAW bytes or
 * hex; character types are the same bytes in both forms and take the text
 * converters. Everything else - the rarer pairings, NaN and infinities,
 * datetimes beyond Oracle's range, malformed values - goes through the
 * server's text of the value and the text path, which so gives the verdict
 * in both forms alike.
 */
#include "oci_convert.h"
#include "oci_fetch_put.h"
#include "oci_handles.h"
#include "oci_hex.h"
#include "oci_pg_binary.h"
#include "oci/oci_timestamp_bytes.h"

namespace oci {

namespace {

std::string_view bytes_(const char* value, int length) { return {value, static_cast<size_t>(length)}; }

// The server's text of the value, converted as a text value.
sword fetch_as_text_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                     const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    if (is_null) return fetch_value(err, link, env, column, define, row, value, length, is_null);
    std::string& text = link.scratch_binary;   // keeps its capacity from value to value
    if (sword status = fetch_binary_as_text(err, column.type, bytes_(value, length), text); status != OCI_SUCCESS)
        return status;
    return fetch_value(err, link, env, column, define, row, text.data(), static_cast<int>(text.size()), false);
}

NumberParse integer_number_(std::string_view value, OraNumber& out) {
    long long integer;
    if (!binary_integer(value, integer)) return NumberParse::invalid;
    number_from_integer(integer, out);
    return NumberParse::ok;
}

using NumberReader = NumberParse (*)(std::string_view, OraNumber&);

// NUMBER into SQLT_VNU or SQLT_NUM.
template <NumberReader Read>
sword fetch_number_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                    const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    OraNumber number;
    if (Read(bytes_(value, length), number) != NumberParse::ok)
        return fetch_as_text_(err, link, env, column, define, row, value, length, is_null);
    return put_number(err, s, define.dty, number);
}

// NUMBER into a text define: Oracle's canonical text.
template <NumberReader Read>
sword fetch_number_text_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                         const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    OraNumber number;
    std::string& shown = link.scratch_text;
    shown.clear();
    if (Read(bytes_(value, length), number) != NumberParse::ok || !number_to_text(number.bytes, number.length, shown))
        return fetch_as_text_(err, link, env, column, define, row, value, length, is_null);
    return put_server_text(err, link, s, define.dty, slots_charset(env, define), shown);
}

using DateTimeReader = bool (*)(std::string_view, DateTime&);

// A datetime into a text define of an ASCII-compatible set, in the
// session's format.
template <DateTimeReader Read>
sword fetch_datetime_text_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                           const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    DateTime stamp;
    if (!Read(bytes_(value, length), stamp))
        return fetch_as_text_(err, link, env, column, define, row, value, length, is_null);
    return put_datetime_text(err, link, env, column, define, s, stamp);
}

// A datetime within Oracle's range into SQLT_DAT, SQLT_ODT, a datetime
// descriptor or kDefineTimestampBytes.
template <DateTimeReader Read>
sword fetch_datetime_value_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                            const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    DateTime stamp;
    if (!Read(bytes_(value, length), stamp) || !datetime_valid(stamp))
        return fetch_as_text_(err, link, env, column, define, row, value, length, is_null);
    if (define.dty == SQLT_DAT || define.dty == SQLT_ODT) return put_date(err, s, define.dty, stamp);
    if (define.dty == kDefineTimestampBytes) return put_timestamp_bytes(err, s, stamp);
    return put_datetime_descriptor(err, s, stamp);
}

// A timestamp into kDefineTimestampBytes: one that needs no check goes
// straight to the slot's bytes; any other value takes the general path and
// its verdicts.
sword fetch_timestamp_bytes_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                             const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    DateTime stamp;
    if (is_null || !binary_timestamp_unchecked(bytes_(value, length)) || !binary_timestamp(bytes_(value, length), stamp))
        return fetch_datetime_value_<binary_timestamp>(err, link, env, column, define, row, value, length, is_null);
    return put_timestamp_bytes(err, fetch_slot(define, row), stamp);
}

// A binary interval as the Interval of its kind; false when malformed.
bool interval_of_(const char* value, int length, bool year_month, Interval& interval) {
    long long months, days, micros;
    if (!binary_interval(bytes_(value, length), months, days, micros)) return false;
    interval_from_parts(months, days, micros, year_month, interval);
    return true;
}

// An interval into a text define: Oracle's text.
sword fetch_interval_text_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                           const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    const bool year_month = column.kind == ValueKind::interval_ym;
    Interval interval;
    if (!interval_of_(value, length, year_month, interval))
        return fetch_as_text_(err, link, env, column, define, row, value, length, is_null);
    return put_server_text(err, link, s, define.dty, slots_charset(env, define),
                           interval_to_oracle(interval, year_month, 2, column.frac_digits));
}

// An interval into the descriptor of its kind.
sword fetch_interval_value_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                            const ValueSlots& define, ub4 row, const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    Interval interval;
    if (!interval_of_(value, length, define.dty == SQLT_INTERVAL_YM, interval))
        return fetch_as_text_(err, link, env, column, define, row, value, length, is_null);
    return put_interval_descriptor(err, s, define.dty, interval);
}

// bytea into SQLT_BIN or SQLT_LBI: its bytes.
sword fetch_raw_(ErrorRecords& err, Link&, const OCIEnv&, const ColumnDesc&, const ValueSlots& define, ub4 row,
                 const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    return put_raw(err, s, bytes_(value, length));
}

// bytea into a text define: upper-case hex, as Oracle shows RAW.
sword fetch_raw_text_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc&, const ValueSlots& define,
                      ub4 row, const char* value, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    std::string& shown = link.scratch_text;
    shown.clear();
    append_hex(shown, value, static_cast<size_t>(length), true);
    return put_server_text(err, link, s, define.dty, slots_charset(env, define), shown);
}

bool is_number_define_(ub2 dty) { return dty == SQLT_VNU || dty == SQLT_NUM; }
bool is_datetime_value_define_(ub2 dty) {
    return dty == SQLT_DAT || dty == SQLT_ODT || dty == SQLT_TIMESTAMP || dty == SQLT_TIMESTAMP_TZ ||
           dty == SQLT_TIMESTAMP_LTZ || dty == kDefineTimestampBytes;
}

template <NumberReader Read>
FetchConverter number_converter_(ub2 dty) {
    if (is_number_define_(dty)) return fetch_number_<Read>;
    if (is_text_dty(dty)) return fetch_number_text_<Read>;
    return fetch_as_text_;
}

// `ToBytes` takes kDefineTimestampBytes, which a reader may go to by a
// shorter way.
template <DateTimeReader Read, FetchConverter ToBytes = fetch_datetime_value_<Read>>
FetchConverter datetime_converter_(const OCIEnv& env, const ColumnDesc& column, const ValueSlots& define) {
    const bool datetime_kind = column.kind == ValueKind::timestamp || column.kind == ValueKind::date;
    if (!datetime_kind) return fetch_as_text_;
    if (is_text_dty(define.dty) && charset_is_ascii_compatible(slots_charset(env, define)))
        return fetch_datetime_text_<Read>;
    if (define.dty == kDefineTimestampBytes) return ToBytes;
    if (is_datetime_value_define_(define.dty)) return fetch_datetime_value_<Read>;
    return fetch_as_text_;
}

}  // namespace

bool fetch_reads_binary(const OCIStmt& stmt) {
    if (stmt.hidden_rowid) return false;   // the rows' ctid is read as text
    for (size_t p = 0; p < stmt.columns.size(); ++p) {
        if (!binary_readable(stmt.columns[p]->column.type)) return false;
        const OCIDefine* define = p < stmt.defines.size() ? stmt.defines[p].get() : nullptr;
        if (define && (define->dynamic || define->dty == SQLT_CLOB || define->dty == SQLT_BLOB)) return false;
    }
    return true;
}

FetchConverter fetch_binary_converter(const OCIEnv& env, const ColumnDesc& column, const ValueSlots& define) {
    using namespace pg_type;
    const ub2 dty = define.dty;
    switch (column.type) {
        case kNumeric: return column.kind == ValueKind::number ? number_converter_<binary_numeric>(dty) : fetch_as_text_;
        case kInt2:
        case kInt4:
        case kInt8: return column.kind == ValueKind::number ? number_converter_<integer_number_>(dty) : fetch_as_text_;
        case kTimestamp: return datetime_converter_<binary_timestamp, fetch_timestamp_bytes_>(env, column, define);
        case kDate: return datetime_converter_<binary_date>(env, column, define);
        case kInterval:
            if (column.kind == ValueKind::interval_ym && dty == SQLT_INTERVAL_YM) return fetch_interval_value_;
            if (column.kind == ValueKind::interval_ds && dty == SQLT_INTERVAL_DS) return fetch_interval_value_;
            return is_text_dty(dty) && (column.kind == ValueKind::interval_ym || column.kind == ValueKind::interval_ds)
                       ? fetch_interval_text_
                       : fetch_as_text_;
        case kBytea:
            if (column.kind != ValueKind::bytes) return fetch_as_text_;
            if (dty == SQLT_BIN || dty == SQLT_LBI) return fetch_raw_;
            return is_text_dty(dty) ? fetch_raw_text_ : fetch_as_text_;
        case kName:
        case kText:
        case kBpchar:
        case kVarchar: return fetch_converter(env, column, define);   // the same bytes as their text
        default: return fetch_as_text_;
    }
}

sword fetch_binary_as_text(ErrorRecords& err, Oid type, std::string_view value, std::string& text) {
    text.clear();
    if (!binary_server_text(type, value, text))
        return err.set(ora::kInconsistentTypes, "malformed binary value from the server");
    return OCI_SUCCESS;
}

}  // namespace oci
