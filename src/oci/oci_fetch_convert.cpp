/*
 * Fetch conversion: server text of one column value -> one define slot.
 *
 * The common cases stay short: a VARCHAR2 into SQLT_STR in a UTF-8
 * environment, or ASCII text in another ASCII-compatible one, is one copy;
 * a NUMBER into SQLT_VNU one pass of the NUMBER encoder; a TIMESTAMP into
 * SQLT_STR one parse and one NLS format. Rows are
 * addressed with the define's strides (value size, sizeof(sb2), sizeof(ub2)).
 * Text in a UTF-16 set is cut at whole code units and its terminator is a
 * zero unit. SQLT_TIMESTAMP, _TZ and _LTZ slots hold a pointer to a datetime
 * descriptor of the caller's, which receives the value; a
 * kDefineTimestampBytes slot gets the same value's fields as its bytes
 * (oci/oci_timestamp_bytes.h).
 *
 * fetch_converter picks, once per column for a run of rows, a converter
 * that goes straight to the common case; fetch_value is the general one,
 * which looks at the column and the define for every value. The slot
 * writers the binary converters (oci_fetch_binary.cpp) share with these are
 * declared in oci_fetch_put.h.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "oci_convert.h"
#include "oci_fetch_put.h"
#include "oci_handles.h"
#include "oci_number.h"
#include "oci_rowid_text.h"
#include "oci/oci_timestamp_bytes.h"

namespace oci {

namespace {

sword unsupported_(ErrorRecords& err, const ColumnDesc& column, ub2 dty) {
    return err.set(ora::kInconsistentTypes, "inconsistent datatypes: column " + column.name +
                                               " cannot be fetched as external type " + std::to_string(dty));
}

// The session's format for a datetime column's text.
const NlsFormat& session_format_(const Link& link, const ColumnDesc& column) {
    return column.kind == ValueKind::date           ? link.nls.date
           : column.kind == ValueKind::timestamp_tz ? link.nls.timestamp_tz
                                                    : link.nls.timestamp;
}

sword parse_server_datetime_(ErrorRecords& err, std::string_view text, DateTime& value) {
    if (datetime_parse_server(text, value)) return OCI_SUCCESS;
    return err.set(ora::kInvalidDate, "invalid date value from the server: " + std::string(text));
}

// The text Oracle shows for a value of the column's type, in UTF-8.
sword display_text_(ErrorRecords& err, Link& link, const ColumnDesc& column, std::string_view text,
                    std::string& out) {
    switch (column.kind) {
        case ValueKind::number: {
            OraNumber number;
            if (number_from_text(text, number) != NumberParse::ok || !number_to_text(number.bytes, number.length, out))
                out.assign(text);   // NaN and the like stay as the server wrote them
            return OCI_SUCCESS;
        }
        case ValueKind::timestamp:
        case ValueKind::timestamp_tz:
        case ValueKind::timestamp_ltz:
        case ValueKind::date: {
            DateTime value;
            if (sword status = parse_server_datetime_(err, text, value); status != OCI_SUCCESS) return status;
            if (datetime_on_unheld_day(value)) return refuse_unheld_day(err, value);
            const NlsFormat& format = session_format_(link, column);
            format.format(value, column.frac_digits, out);
            return OCI_SUCCESS;
        }
        case ValueKind::interval_ym:
        case ValueKind::interval_ds: {
            bool year_month = column.kind == ValueKind::interval_ym;
            Interval value;
            if (!interval_parse_server(text, year_month, value))
                return err.set(ora::kInvalidDate, "invalid interval value from the server: " + std::string(text));
            out = interval_to_oracle(value, year_month, 2, column.frac_digits);
            return OCI_SUCCESS;
        }
        case ValueKind::table_rowid:
            if (!rowid_text_of_server(text, out))
                return err.set(ora::kInvalidRowid, "invalid ROWID from the server: " + std::string(text));
            return OCI_SUCCESS;
        case ValueKind::bytes: {
            // RAW shows as upper-case hex without the server's "\x".
            for (char c : text.substr(text.substr(0, 2) == "\\x" ? 2 : 0))
                out.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
            return OCI_SUCCESS;
        }
        default: out.assign(text); return OCI_SUCCESS;
    }
}

// Text of the slot's character set: its code unit and its blank.
struct TextForm_ {
    size_t unit = 1;
    std::string_view blank = " ";
};

TextForm_ text_form_(ub2 charset) { return {charset_unit(charset), charset_blank(charset)}; }

// Writes bytes into a text slot: STR/AVC get a terminating zero code unit,
// AFC is padded with the set's blank to the slot, VCS carries a 2-byte
// length first.
sword put_text_(ErrorRecords& err, const FetchSlot& s, ub2 dty, std::string_view bytes, const TextForm_& form = {}) {
    const size_t unit = form.unit;
    size_t capacity = static_cast<size_t>(s.size > 0 ? s.size : 0);
    size_t header = dty == SQLT_VCS ? 2 : 0;
    size_t terminator = (dty == SQLT_STR || dty == SQLT_AVC) ? unit : 0;
    if (capacity < header + terminator) return err.set(ora::kTruncated, "fetched column value was truncated");
    size_t room = capacity - header - terminator;
    room -= room % unit;   // never half a code unit
    size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(s.data + header, bytes.data(), n);
    size_t written = n;
    if (dty == SQLT_AFC && n < room) {
        for (size_t at = n; at < room; at += unit) std::memcpy(s.data + at, form.blank.data(), unit);
        written = room;
    }
    if (terminator) std::memset(s.data + header + n, 0, terminator);
    if (header) {
        ub2 count = static_cast<ub2>(n);
        std::memcpy(s.data, &count, 2);
        written += header;
    }
    bool truncated = n < bytes.size();
    sb2 indicator = truncated ? (bytes.size() > 32767 ? sb2(-2) : static_cast<sb2>(bytes.size())) : sb2(0);
    s.finish(static_cast<ub2>(written), indicator, truncated ? ub2(ora::kTruncated) : ub2(0));
    if (truncated) return err.warn(ora::kTruncated, "fetched column value was truncated");
    return OCI_SUCCESS;
}

// UTF-8 text converted into a text slot of `target`.
sword put_converted_text_(ErrorRecords& err, Link& link, const FetchSlot& s, ub2 dty, ub2 target, std::string_view text) {
    std::string& converted = link.scratch_converted;   // keeps its capacity from value to value
    converted.clear();
    if (!link.converters.convert(kServerCharsetId, target, text, converted))
        return err.set(ora::kUnknownCharset, "unsupported character set id " + std::to_string(target));
    return put_text_(err, s, dty, converted, text_form_(target));
}

// UTF-8 text into a text slot of an ASCII-compatible `target`: ASCII text
// goes in as it is.
sword put_ascii_set_text_(ErrorRecords& err, Link& link, const FetchSlot& s, ub2 dty, ub2 target, std::string_view text) {
    if (charset_is_utf8(target) || is_ascii(text)) return put_text_(err, s, dty, text);
    return put_converted_text_(err, link, s, dty, target, text);
}

}  // namespace

sword put_server_text(ErrorRecords& err, Link& link, const FetchSlot& s, ub2 dty, ub2 target, std::string_view text) {
    if (charset_is_ascii_compatible(target)) return put_ascii_set_text_(err, link, s, dty, target, text);
    return put_converted_text_(err, link, s, dty, target, text);
}

namespace {

// Integer value of decimal text, rounded half away from zero.
NumberParse integer_of_text_(std::string_view text, __int128& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    __int128 value = 0;
    bool digits = false, huge = false;
    const __int128 limit = static_cast<__int128>(1) << 100;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        if (!huge) value = value * 10 + (text[i] - '0');
        huge = huge || value > limit;   // past every integer width: only the syntax is still read
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] >= '5' && text[i] <= '9') ++value;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
    }
    if (i == text.size() && digits) {
        out = negative ? -value : value;
        return huge ? NumberParse::overflow : NumberParse::ok;
    }
    // Exponent notation (float columns): through double.
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || *end != '\0' || std::isnan(d)) return NumberParse::invalid;
    if (errno == ERANGE || !std::isfinite(d) || std::fabs(d) > 1e30) return NumberParse::overflow;
    // Rounded as a double and widened: every double up to 1e30 fits in 128
    // bits, so the range check sees the true value (2^63 included).
    out = static_cast<__int128>(std::round(d));
    return NumberParse::ok;
}

sword put_integer_(ErrorRecords& err, const FetchSlot& s, ub2 dty, std::string_view text) {
    __int128 value = 0;
    switch (integer_of_text_(text, value)) {
        case NumberParse::invalid: return err.set(ora::kInvalidNumber, "invalid number");
        case NumberParse::overflow: return err.set(ora::kNumberOverflowInt, "converting column overflows integer datatype");
        case NumberParse::ok: break;
    }
    bool is_signed = dty == SQLT_INT;
    __int128 lo, hi;
    switch (s.size) {
        case 1: lo = is_signed ? INT8_MIN : 0; hi = is_signed ? INT8_MAX : UINT8_MAX; break;
        case 2: lo = is_signed ? INT16_MIN : 0; hi = is_signed ? INT16_MAX : UINT16_MAX; break;
        case 4: lo = is_signed ? INT32_MIN : 0; hi = is_signed ? INT32_MAX : UINT32_MAX; break;
        case 8: lo = is_signed ? INT64_MIN : 0; hi = is_signed ? static_cast<__int128>(INT64_MAX) : static_cast<__int128>(UINT64_MAX); break;
        default: return err.set(ora::kInconsistentTypes, "inconsistent datatypes: integer of size " + std::to_string(s.size));
    }
    if (value < lo || value > hi) return err.set(ora::kNumberOverflowInt, "converting column overflows integer datatype");
    switch (s.size) {
        case 1: { auto v = static_cast<int8_t>(value); std::memcpy(s.data, &v, 1); break; }
        case 2: { auto v = static_cast<int16_t>(value); std::memcpy(s.data, &v, 2); break; }
        case 4: { auto v = static_cast<int32_t>(value); std::memcpy(s.data, &v, 4); break; }
        default: { auto v = static_cast<int64_t>(static_cast<uint64_t>(value)); std::memcpy(s.data, &v, 8); break; }
    }
    s.finish(static_cast<ub2>(s.size), 0, 0);
    return OCI_SUCCESS;
}

sword put_float_(ErrorRecords& err, const FetchSlot& s, ub2 dty, std::string_view text) {
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || *end != '\0') return err.set(ora::kInvalidNumber, "invalid number");
    bool single = dty == SQLT_BFLOAT || dty == SQLT_IBFLOAT || (dty == SQLT_FLT && s.size == 4);
    size_t need = single ? sizeof(float) : sizeof(double);
    if (static_cast<size_t>(s.size) < need)
        return err.set(ora::kInconsistentTypes, "inconsistent datatypes: float buffer too small");
    if (single) {
        float f = static_cast<float>(value);
        std::memcpy(s.data, &f, sizeof f);
    } else {
        std::memcpy(s.data, &value, sizeof value);
    }
    s.finish(static_cast<ub2>(need), 0, 0);
    return OCI_SUCCESS;
}

sword put_number_(ErrorRecords& err, const FetchSlot& s, ub2 dty, std::string_view text) {
    OraNumber number;
    switch (number_from_text(text, number)) {
        case NumberParse::invalid: return err.set(ora::kInvalidNumber, "invalid number");
        case NumberParse::overflow: return err.set(ora::kNumericOverflow, "numeric overflow");
        case NumberParse::ok: break;
    }
    return put_number(err, s, dty, number);
}

}  // namespace

sword put_number(ErrorRecords& err, const FetchSlot& s, ub2 dty, const OraNumber& number) {
    size_t header = dty == SQLT_VNU ? 1 : 0;
    if (static_cast<size_t>(s.size) < header + number.length)
        return err.set(ora::kInconsistentTypes, "inconsistent datatypes: NUMBER buffer too small");
    if (header) s.data[0] = static_cast<char>(number.length);
    std::memcpy(s.data + header, number.bytes, number.length);
    s.finish(static_cast<ub2>(header + number.length), 0, 0);
    return OCI_SUCCESS;
}

namespace {

sword put_date_(ErrorRecords& err, const FetchSlot& s, ub2 dty, std::string_view text) {
    DateTime value;
    const bool parsed = datetime_parse_server(text, value);
    if (parsed && datetime_on_unheld_day(value)) return refuse_unheld_day(err, value);
    if (!parsed || !datetime_valid(value))
        return err.set(ora::kInvalidDate, "date out of Oracle's range: " + std::string(text));
    return put_date(err, s, dty, value);
}

}  // namespace

sword put_date(ErrorRecords& err, const FetchSlot& s, ub2 dty, const DateTime& value) {
    if (dty == SQLT_DAT) {
        if (s.size < 7) return err.set(ora::kInconsistentTypes, "inconsistent datatypes: DATE buffer too small");
        datetime_to_dat(value, reinterpret_cast<ub1*>(s.data));
        s.finish(7, 0, 0);
        return OCI_SUCCESS;
    }
    if (static_cast<size_t>(s.size) < sizeof(OCIDate))
        return err.set(ora::kInconsistentTypes, "inconsistent datatypes: OCIDate buffer too small");
    OCIDate date;
    std::memset(&date, 0, sizeof date);   // no stray bytes in the caller's padding
    datetime_to_ocidate(value, date);
    std::memcpy(s.data, &date, sizeof date);
    s.finish(sizeof(OCIDate), 0, 0);
    return OCI_SUCCESS;
}

namespace {

bool is_datetime_kind_(ValueKind kind) {
    return kind == ValueKind::timestamp || kind == ValueKind::timestamp_tz || kind == ValueKind::timestamp_ltz ||
           kind == ValueKind::date;
}

// The datetime descriptor whose pointer is in the slot.
sword datetime_descriptor_(ErrorRecords& err, const FetchSlot& s, OCIDateTime*& descriptor) {
    if (static_cast<size_t>(s.size) < sizeof(void*))
        return err.set(ora::kInconsistentTypes, "inconsistent datatypes: descriptor pointer expected");
    void* pointer;
    std::memcpy(&pointer, s.data, sizeof pointer);
    descriptor = handle_cast<OCIDateTime>(pointer, OCI_DTYPE_TIMESTAMP);
    if (!descriptor) descriptor = handle_cast<OCIDateTime>(pointer, OCI_DTYPE_TIMESTAMP_TZ);
    if (!descriptor) descriptor = handle_cast<OCIDateTime>(pointer, OCI_DTYPE_TIMESTAMP_LTZ);
    if (!descriptor) return err.set(ora::kInconsistentTypes, "defined timestamp is not a datetime descriptor");
    return OCI_SUCCESS;
}

// The descriptor's type decides the zone: a plain TIMESTAMP drops it (the
// local time stays), the zoned kinds keep the offset the server wrote.
void set_datetime_descriptor_(OCIDateTime& descriptor, const FetchSlot& s, DateTime value) {
    if (descriptor.type == OCI_DTYPE_TIMESTAMP) {
        value.has_tz = false;
        value.tz_minutes = 0;
    }
    descriptor.value = value;
    descriptor.constructed = true;
    s.finish(sizeof(void*), 0, 0);
}

// The server's text of a datetime as a value within Oracle's range.
sword datetime_value_(ErrorRecords& err, std::string_view text, DateTime& value) {
    const bool parsed = datetime_parse_server(text, value);
    if (parsed && datetime_on_unheld_day(value)) return refuse_unheld_day(err, value);
    if (!parsed || !datetime_valid(value))
        return err.set(ora::kInvalidDate, "date out of Oracle's range: " + std::string(text));
    return OCI_SUCCESS;
}

// A datetime value into the descriptor whose pointer is in the slot.
sword put_datetime_descriptor_(ErrorRecords& err, const FetchSlot& s, std::string_view text) {
    OCIDateTime* descriptor = nullptr;
    if (sword status = datetime_descriptor_(err, s, descriptor); status != OCI_SUCCESS) return status;
    DateTime value;
    if (sword status = datetime_value_(err, text, value); status != OCI_SUCCESS) return status;
    set_datetime_descriptor_(*descriptor, s, value);
    return OCI_SUCCESS;
}

sword timestamp_bytes_room_(ErrorRecords& err, const FetchSlot& s) {
    if (s.size < kTimestampBytesSize)
        return err.set(ora::kInconsistentTypes, "inconsistent datatypes: timestamp buffer too small");
    return OCI_SUCCESS;
}

// A datetime value into a kDefineTimestampBytes slot.
sword put_timestamp_bytes_(ErrorRecords& err, const FetchSlot& s, std::string_view text) {
    if (sword status = timestamp_bytes_room_(err, s); status != OCI_SUCCESS) return status;
    DateTime value;
    if (sword status = datetime_value_(err, text, value); status != OCI_SUCCESS) return status;
    return put_timestamp_bytes(err, s, value);
}

// The interval descriptor of the define's kind whose pointer is in the slot.
sword interval_descriptor_(ErrorRecords& err, const FetchSlot& s, ub2 dty, OCIInterval*& interval) {
    interval = nullptr;
    if (static_cast<size_t>(s.size) >= sizeof(void*)) {
        void* pointer;
        std::memcpy(&pointer, s.data, sizeof pointer);
        interval = handle_cast<OCIInterval>(pointer, dty == SQLT_INTERVAL_YM ? OCI_DTYPE_INTERVAL_YM : OCI_DTYPE_INTERVAL_DS);
    }
    if (interval == nullptr) return err.set(ora::kInconsistentTypes, "defined interval is not an interval descriptor");
    return OCI_SUCCESS;
}

// An interval into the descriptor of its kind whose pointer is in the slot
// (a block's OUT parameter, a fetched column); a year-to-month one keeps
// the months only.
sword put_interval_descriptor_(ErrorRecords& err, const FetchSlot& s, ub2 dty, std::string_view text) {
    OCIInterval* interval = nullptr;
    if (sword status = interval_descriptor_(err, s, dty, interval); status != OCI_SUCCESS) return status;
    if (!interval_parse_server(text, dty == SQLT_INTERVAL_YM, interval->value))
        return err.set(ora::kInvalidDate, "invalid interval value from the server: " + std::string(text));
    s.finish(sizeof(void*), 0, 0);
    return OCI_SUCCESS;
}

}  // namespace

sword put_interval_descriptor(ErrorRecords& err, const FetchSlot& s, ub2 dty, const Interval& value) {
    OCIInterval* interval = nullptr;
    if (sword status = interval_descriptor_(err, s, dty, interval); status != OCI_SUCCESS) return status;
    interval->value = value;
    s.finish(sizeof(void*), 0, 0);
    return OCI_SUCCESS;
}

sword put_datetime_descriptor(ErrorRecords& err, const FetchSlot& s, const DateTime& value) {
    OCIDateTime* descriptor = nullptr;
    if (sword status = datetime_descriptor_(err, s, descriptor); status != OCI_SUCCESS) return status;
    set_datetime_descriptor_(*descriptor, s, value);
    return OCI_SUCCESS;
}

sword put_timestamp_bytes(ErrorRecords& err, const FetchSlot& s, const DateTime& value) {
    if (sword status = timestamp_bytes_room_(err, s); status != OCI_SUCCESS) return status;
    timestamp_bytes_put(value.year, value.month, value.day, value.hour, value.minute, value.second, value.nanos,
                        reinterpret_cast<ub1*>(s.data));
    s.finish(kTimestampBytesSize, 0, 0);
    return OCI_SUCCESS;
}

namespace {

int hex_value_(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool decode_bytea(std::string_view text, std::string& out) {
    if (text.substr(0, 2) != "\\x" || text.size() % 2 != 0) return false;
    const size_t start = out.size();
    out.resize(start + text.size() / 2 - 1);   // LOBs run to megabytes: no growth per byte
    char* to = out.data() + start;
    for (size_t i = 2; i < text.size(); i += 2) {
        int hi = hex_value_(text[i]), lo = hex_value_(text[i + 1]);
        if (hi < 0 || lo < 0) {
            out.resize(start);
            return false;
        }
        *to++ = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

sword fetch_long_value(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                       const ValueSlots& define, std::string_view text, std::string& out) {
    out.clear();
    if (column.kind == ValueKind::bytes) {
        if (!decode_bytea(text, out)) return err.set(ora::kInconsistentTypes, "malformed bytea from the server");
        return OCI_SUCCESS;
    }
    const ub2 target = slots_charset(env, define);
    if (define.dty == SQLT_LBI || define.dty == SQLT_BIN || charset_is_utf8(target)) {
        out.assign(text);
        return OCI_SUCCESS;
    }
    if (!link.converters.convert(kServerCharsetId, target, text, out))
        return err.set(ora::kUnknownCharset, "unsupported character set id " + std::to_string(target));
    return OCI_SUCCESS;
}

sword put_raw(ErrorRecords& err, const FetchSlot& s, std::string_view bytes) {
    size_t capacity = static_cast<size_t>(s.size > 0 ? s.size : 0);
    size_t n = bytes.size() < capacity ? bytes.size() : capacity;
    std::memcpy(s.data, bytes.data(), n);
    bool truncated = n < bytes.size();
    s.finish(static_cast<ub2>(n), truncated ? static_cast<sb2>(bytes.size() > 32767 ? -2 : bytes.size()) : sb2(0),
             truncated ? ub2(ora::kTruncated) : ub2(0));
    if (truncated) return err.warn(ora::kTruncated, "fetched column value was truncated");
    return OCI_SUCCESS;
}

sword put_null(ErrorRecords& err, const FetchSlot& s) {
    if (s.indicator == nullptr) return err.set(ora::kNullNoIndicator, "fetched column value is NULL");
    s.finish(0, -1, 0);
    return OCI_SUCCESS;
}

namespace {

// Character columns into a text define of a UTF-8 set: one copy.
sword fetch_plain_text_(ErrorRecords& err, Link&, const OCIEnv&, const ColumnDesc&, const ValueSlots& define,
                        ub4 row, const char* text, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    return put_text_(err, s, define.dty, std::string_view(text, static_cast<size_t>(length)));
}

// Character columns into a text define of another ASCII-compatible set:
// one copy for ASCII values.
sword fetch_ascii_set_text_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc&,
                            const ValueSlots& define, ub4 row, const char* text, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    return put_ascii_set_text_(err, link, s, define.dty, slots_charset(env, define),
                               std::string_view(text, static_cast<size_t>(length)));
}

// NUMBER into SQLT_VNU or SQLT_NUM.
sword fetch_number_(ErrorRecords& err, Link&, const OCIEnv&, const ColumnDesc&, const ValueSlots& define, ub4 row,
                    const char* text, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    return put_number_(err, s, define.dty, std::string_view(text, static_cast<size_t>(length)));
}

// A datetime into a text define of an ASCII-compatible set, in the
// session's format.
sword fetch_datetime_text_(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                           const ValueSlots& define, ub4 row, const char* text, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    if (is_null) return put_null(err, s);
    DateTime value;
    if (sword status = parse_server_datetime_(err, std::string_view(text, static_cast<size_t>(length)), value);
        status != OCI_SUCCESS)
        return status;
    return put_datetime_text(err, link, env, column, define, s, value);
}

}  // namespace

sword put_datetime_text(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                        const ValueSlots& define, const FetchSlot& s, const DateTime& value) {
    // Written straight into the scratch text, which stays at the format's
    // longest length from value to value.
    if (datetime_on_unheld_day(value)) return refuse_unheld_day(err, value);
    const NlsFormat& format = session_format_(link, column);
    std::string& shown = link.scratch_text;
    if (shown.size() < format.max_length()) shown.resize(format.max_length());
    const std::string_view written(shown.data(), format.write(value, column.frac_digits, shown.data()));
    if (format.ascii()) return put_text_(err, s, define.dty, written);
    return put_ascii_set_text_(err, link, s, define.dty, slots_charset(env, define), written);
}

FetchConverter fetch_converter(const OCIEnv& env, const ColumnDesc& column, const ValueSlots& define) {
    const ub2 dty = define.dty;
    if (is_text_dty(dty)) {
        const ub2 target = slots_charset(env, define);
        if (!charset_is_ascii_compatible(target)) return fetch_value;
        switch (column.kind) {
            case ValueKind::text:
            case ValueKind::rowid:
            case ValueKind::float4:
            case ValueKind::float8: return charset_is_utf8(target) ? fetch_plain_text_ : fetch_ascii_set_text_;
            case ValueKind::timestamp:
            case ValueKind::timestamp_tz:
            case ValueKind::timestamp_ltz:
            case ValueKind::date: return fetch_datetime_text_;
            default: return fetch_value;
        }
    }
    if ((dty == SQLT_VNU || dty == SQLT_NUM) && column.kind != ValueKind::bytes && !is_datetime_kind_(column.kind))
        return fetch_number_;
    return fetch_value;
}

sword fetch_value(ErrorRecords& err, Link& link, const OCIEnv& env, const ColumnDesc& column,
                  const ValueSlots& define, ub4 row, const char* text, int length, bool is_null) {
    const FetchSlot s = fetch_slot(define, row);
    const ub2 dty = define.dty;
    if (is_null) return put_null(err, s);
    std::string_view value(text, static_cast<size_t>(length));
    // A ROWID of no table and no row, an outer join's missing side: NULL.
    if (column.kind == ValueKind::table_rowid && rowid_server_is_null(value)) return put_null(err, s);

    if (is_text_dty(dty)) {
        ub2 target = slots_charset(env, define);
        const bool plain = column.kind == ValueKind::text || column.kind == ValueKind::rowid ||
                           column.kind == ValueKind::float4 || column.kind == ValueKind::float8;
        if (plain) return put_server_text(err, link, s, dty, target, value);
        std::string& shown = link.scratch_text;   // keeps its capacity from value to value
        shown.clear();
        if (sword status = display_text_(err, link, column, value, shown); status != OCI_SUCCESS) return status;
        return put_server_text(err, link, s, dty, target, shown);
    }
    switch (dty) {
        case SQLT_VNU:
        case SQLT_NUM:
            if (column.kind == ValueKind::bytes || is_datetime_kind_(column.kind)) break;
            return put_number_(err, s, dty, value);
        case SQLT_INT:
        case SQLT_UIN:
            if (column.kind == ValueKind::bytes || is_datetime_kind_(column.kind)) break;
            return put_integer_(err, s, dty, value);
        case SQLT_FLT:
        case SQLT_BFLOAT:
        case SQLT_BDOUBLE:
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE:
            if (column.kind == ValueKind::bytes || is_datetime_kind_(column.kind)) break;
            return put_float_(err, s, dty, value);
        case SQLT_DAT:
        case SQLT_ODT:
            if (!is_datetime_kind_(column.kind)) break;
            return put_date_(err, s, dty, value);
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ:
            if (!is_datetime_kind_(column.kind)) break;
            return put_datetime_descriptor_(err, s, value);
        case kDefineTimestampBytes:
            if (!is_datetime_kind_(column.kind)) break;
            return put_timestamp_bytes_(err, s, value);
        case SQLT_INTERVAL_YM:
        case SQLT_INTERVAL_DS:
            if (column.kind != ValueKind::interval_ym && column.kind != ValueKind::interval_ds) break;
            return put_interval_descriptor_(err, s, dty, value);
        case SQLT_BIN:
        case SQLT_LBI: {
            std::string bytes;
            if (column.kind == ValueKind::bytes) {
                if (!decode_bytea(value, bytes)) return err.set(ora::kInconsistentTypes, "malformed bytea from the server");
            } else {
                bytes.assign(value);
            }
            return put_raw(err, s, bytes);
        }
        default: break;
    }
    return unsupported_(err, column, dty);
}

}  // namespace oci
