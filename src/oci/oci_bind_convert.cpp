/*
 * Bind conversion: one row of a bind -> one server parameter.
 *
 * Rows are addressed with the bind's strides (value skip, indicator skip,
 * length skip; OCIBindArrayOfStruct sets them, the defaults are the value
 * size and the sizes of sb2 and ub2). A value is read only within its slot:
 * the length never reaches past the value size, and SQLT_STR/SQLT_AVC text
 * stops at its terminator (a zero code unit: two bytes in UTF-16 sets).
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "oci/oci_fetchable.h"
#include "oci_convert.h"
#include "oci_handles.h"
#include "oci_lob_calls.h"
#include "oci_number.h"
#include "oci_pg_binary.h"

namespace oci {

namespace {

// The types bind_value names outright; a parameter type of 0 leaves the server to infer it from
// the statement.
constexpr Oid kByteaOid_ = 17;
constexpr Oid kOidOid_ = 26;
// Leading and fraction digits of an interval's text: all an interval holds.
constexpr int kIntervalDigits_ = 9;

// Nine significant digits bring any float back unchanged and seventeen any double: 0.1 goes out as
// 0.100000001 or 0.10000000000000001. NaN and the infinities are spelled by hand because printf's
// own spellings vary by platform.
std::string float_text_(double value, bool single) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buffer[40];
    int n = std::snprintf(buffer, sizeof buffer, single ? "%.9g" : "%.17g", value);
    return std::string(buffer, static_cast<size_t>(n));
}

// Bytes of zero-terminated text within `length` bytes, the terminator a
// zero code unit of `unit` bytes.
size_t terminated_length_(const char* data, size_t length, size_t unit) {
    // Text that fills its slot without a terminator is taken whole, since strnlen stops at
    // `length`.
    if (unit == 1) return strnlen(data, length);
    // Only whole code units are tested. In little-endian UTF-16 the bytes 41 00 00 01 are two
    // characters, and the pair of zeros in the middle straddles them, so a byte-by-byte search
    // would cut the text short.
    for (size_t i = 0; i + unit <= length; i += unit)
        if (std::all_of(data + i, data + i + unit, [](char c) { return c == '\0'; })) return i;
    // Without a terminator a trailing partial unit is dropped: 7 bytes of two-byte units give 6.
    return length - length % unit;
}

// `valid` is the verdict of the caller's decoding. It is tested last so that a date failing
// several checks is reported with the most specific error; `out` is written only on success.
sword datetime_text_(ErrorRecords& err, const DateTime& value, bool valid, std::string& out) {
    if (datetime_on_unheld_day(value)) return refuse_unheld_day(err, value);
    if (!year_in_range(value.year))
        return err.set(ora::kYearOutOfRange, ora::kYearOutOfRangeText + "bound " + datetime_to_server(value) +
                                                 " is outside the years the gateway holds");
    if (!valid) return err.set(ora::kInvalidDate, "bound date or timestamp is not a valid date");
    out = datetime_to_server(value);
    return OCI_SUCCESS;
}

// The value slot of `row` (nullptr without a buffer: NULL in every row).
const char* row_slot_(const OCIBind& b, ub4 row) {
    // A skip of 0 means the values are packed one after another: with a value size of 20, row 3
    // starts at byte 60, and with a skip of 48 at byte 144.
    const size_t stride = b.value_skip != 0 ? b.value_skip : static_cast<size_t>(b.value_size > 0 ? b.value_size : 0);
    return b.value != nullptr ? static_cast<const char*>(b.value) + stride * row : nullptr;
}

// The ROWID descriptor whose pointer an SQLT_RDD slot holds, or nullptr.
const OCIRowid* rowid_in_slot_(const char* slot, sb4 slot_size) {
    // The pointer is copied out rather than dereferenced in place, because a slot inside a
    // caller's struct need not be aligned for it.
    if (slot == nullptr || static_cast<size_t>(slot_size) < sizeof(void*)) return nullptr;
    void* pointer;
    std::memcpy(&pointer, slot, sizeof pointer);
    return handle_cast<OCIRowid>(pointer, OCI_DTYPE_ROWID);
}

}  // namespace

sword refuse_unheld_day(ErrorRecords& err, const DateTime& value) {
    return err.set(ora::kDayNotInMonth, ora::kDayNotInMonthText + datetime_to_server(value) + " " +
                                            unheld_day_reason(value.year, value.month, value.day));
}

// Expects text already converted to the server's character set. Run on UTF-16 input it would
// refuse ordinary letters, whose code units contain a zero byte.
sword refuse_nul_in_text(ErrorRecords& err, std::string_view text, std::string_view what) {
    // In UTF-8 a zero byte is U+0000 and nothing else.
    if (text.find('\0') == std::string_view::npos) return OCI_SUCCESS;
    return err.set(ora::kUnreasonableConversion, "unimplemented or unreasonable conversion requested: " +
                                                     std::string(what) +
                                                     " holds a NUL character, which the database's text cannot store");
}

// The table half of a bound ROWID. bind_value sends only the row's position, so block_execute asks
// here for the table when it rebuilds the full ROWID text. Any other bind type, an empty slot or
// an invalid ROWID gives InvalidOid.
Oid bound_rowid_table(const OCIBind& b, ub4 row) {
    const OCIRowid* rowid = b.dty == SQLT_RDD ? rowid_in_slot_(row_slot_(b, row), b.value_size) : nullptr;
    return rowid != nullptr && rowid->row.valid() ? rowid->row.table : InvalidOid;
}

// Fills entry `index` of `params`, which must already be sized to hold it. The entry starts as
// NULL, and the early OCI_SUCCESS returns leave it so, except the one for a staged value, which
// clears the flag itself. A case that breaks out of the switch has put a value in `out` and
// reaches the clearing of the flag at the end. After an error `out` may hold partial text, but the
// entry is still NULL.
sword bind_value(ErrorRecords& err, Link& link, const OCIEnv& env, const OCIBind& b, ub4 row, PgParams& params,
                 size_t index) {
    const char* data = row_slot_(b, row);
    std::string& out = params.texts[index];
    out.clear();
    params.is_null[index] = 1;
    // Format 0 is text; the binary cases switch to 1 once they have bytes to send.
    params.formats[index] = 0;
    // The type is the bind's, not the row's: every row shares one prepared statement.
    params.types[index] = (b.dty == SQLT_BIN || b.dty == SQLT_LBI) ? kByteaOid_ : 0;

    // The indicator is read before the value, so a NULL row's buffer is never looked at, and it
    // also overrides a value gathered in pieces. Zero and positive indicators both mean a value is
    // present.
    if (b.indicators != nullptr) {
        sb2 indicator;
        std::memcpy(&indicator, static_cast<const char*>(b.indicators) + static_cast<size_t>(b.indicator_skip) * row,
                    sizeof indicator);
        if (indicator < 0) return OCI_SUCCESS;
    }
    size_t length = static_cast<size_t>(b.value_size > 0 ? b.value_size : 0);
    if (b.lengths != nullptr) {
        ub2 given;
        std::memcpy(&given, reinterpret_cast<const char*>(b.lengths) + static_cast<size_t>(b.length_skip) * row,
                    sizeof given);
        // A caller's length can only shorten the value: with a value size of 10, a given 4 is used
        // and a given 4000 is ignored.
        if (given < length) length = given;
    }
    if (b.at_exec) {
        // The value gathered from its pieces stands for the buffer.
        if (b.gathered.is_null) return OCI_SUCCESS;
        if (b.gathered.staged != InvalidOid) {   // the parameter names the object holding it
            out = std::to_string(b.gathered.staged);
            params.types[index] = kOidOid_;
            params.is_null[index] = 0;
            return OCI_SUCCESS;
        }
        data = b.gathered.bytes.data();
        length = b.gathered.bytes.size();
    }
    // A bind without a buffer is NULL whatever its type, so the cases below can rely on `data`.
    if (data == nullptr) return OCI_SUCCESS;

    switch (b.dty) {
        case SQLT_CLOB:
        case SQLT_BLOB: {
            OCILobLocator* locator = lob_in_slot(data, b.value_size);
            if (locator == nullptr) return err.set(ora::kInvalidLocator, "invalid LOB locator specified");
            // A locator that was never initialized is NULL, while a slot holding no locator is an
            // error.
            if (!locator->lob.initialized) return OCI_SUCCESS;
            // The read-back must come before `lob.data` is copied, and its failure fails the bind.
            if (sword status = lob_read_back(err, &link, *locator); status != OCI_SUCCESS) return status;
            // Even an empty LOB is a value, not NULL.
            out = locator->lob.data;
            if (b.dty == SQLT_BLOB) {
                params.formats[index] = 1;
                params.types[index] = kByteaOid_;
            }
            break;
        }
        case SQLT_RDD: {
            const OCIRowid* rowid = rowid_in_slot_(data, b.value_size);
            // Unlike an uninitialized LOB, an invalid ROWID is refused rather than sent as NULL.
            if (rowid == nullptr || !rowid->row.valid()) return err.set(ora::kInvalidRowid, "invalid ROWID");
            out = link.row_now(rowid->row.table, rowid->row.ctid);
            params.types[index] = pg_type::kTid;
            break;
        }
        case SQLT_STR:
        case SQLT_AVC:
        case SQLT_CHR:
        case SQLT_AFC:
        case SQLT_LNG: {
            ub2 from = slots_charset(env, b);
            std::string_view text(data, length);
            // Only these two types end at a terminator. The others keep zero characters up to
            // `length`, and refuse_nul_in_text then rejects them.
            if (b.dty == SQLT_STR || b.dty == SQLT_AVC)
                text = text.substr(0, terminated_length_(data, length, charset_unit(from)));
            // Empty text is NULL, as in Oracle; a zero-terminated bind that starts with its
            // terminator ends here too.
            if (text.empty()) return OCI_SUCCESS;
            if (!link.converters.convert(from, kServerCharsetId, text, out))
                return err.set(ora::kUnknownCharset, "unsupported character set id " + std::to_string(from));
            if (sword status = refuse_nul_in_text(err, out, "bind position " + std::to_string(b.position));
                status != OCI_SUCCESS)
                return status;
            break;
        }
        case SQLT_VNU:
        case SQLT_NUM: {
            const ub1* bytes = reinterpret_cast<const ub1*>(data);
            size_t count = length;
            if (b.dty == SQLT_VNU) {
                // The first byte of a SQLT_VNU counts the bytes after it, itself excluded. In a
                // 22-byte slot a count of 21 just fits, and 22 would need 23 bytes and is refused.
                if (length == 0 || bytes[0] == 0) return OCI_SUCCESS;
                count = bytes[0];
                if (count + 1 > length) return err.set(ora::kInvalidNumber, "invalid number: length beyond the value");
                ++bytes;
            }
            if (count == 0) return OCI_SUCCESS;
            if (!number_to_text(bytes, count, out)) return err.set(ora::kInvalidNumber, "invalid number");
            break;
        }
        case SQLT_INT:
        case SQLT_UIN: {
            bool is_signed = b.dty == SQLT_INT;
            long long value = 0;
            unsigned long long uvalue = 0;
            // The width comes from the value size, so an entry in the lengths array does not
            // narrow an integer. Both readings are kept: the single byte 0xFF is -1 for SQLT_INT
            // and 255 for SQLT_UIN, the cast to the same-width unsigned type preventing sign
            // extension.
            switch (b.value_size) {
                case 1: { int8_t v; std::memcpy(&v, data, 1); value = v; uvalue = static_cast<uint8_t>(v); break; }
                case 2: { int16_t v; std::memcpy(&v, data, 2); value = v; uvalue = static_cast<uint16_t>(v); break; }
                case 4: { int32_t v; std::memcpy(&v, data, 4); value = v; uvalue = static_cast<uint32_t>(v); break; }
                case 8: { int64_t v; std::memcpy(&v, data, 8); value = v; uvalue = static_cast<uint64_t>(v); break; }
                default: return err.set(ora::kInconsistentTypes, "inconsistent datatypes: integer of size " + std::to_string(b.value_size));
            }
            out = is_signed ? std::to_string(value) : std::to_string(uvalue);
            break;
        }
        case SQLT_FLT:
        case SQLT_BFLOAT:
        case SQLT_IBFLOAT:
        case SQLT_BDOUBLE:
        case SQLT_IBDOUBLE: {
            // SQLT_FLT covers both C types and is told apart by size: 4 bytes is a float, anything
            // else is read as a double and needs at least 8.
            bool single = b.dty == SQLT_BFLOAT || b.dty == SQLT_IBFLOAT || (b.dty == SQLT_FLT && b.value_size == 4);
            if (single) {
                if (b.value_size < 4) return err.set(ora::kInconsistentTypes, "inconsistent datatypes: float too small");
                float f;
                std::memcpy(&f, data, sizeof f);
                out = float_text_(f, true);
            } else {
                if (b.value_size < 8) return err.set(ora::kInconsistentTypes, "inconsistent datatypes: double too small");
                double d;
                std::memcpy(&d, data, sizeof d);
                out = float_text_(d, false);
            }
            break;
        }
        case SQLT_DAT: {
            // No bytes at all is NULL, but a partial DATE of 1 to 6 bytes is an error.
            if (length < 7) return length == 0 ? OCI_SUCCESS : err.set(ora::kInvalidDate, "DATE value shorter than 7 bytes");
            DateTime value;
            // A failed decode is passed on rather than returned here, so that datetime_text_ can
            // choose the error.
            bool valid = datetime_from_dat(reinterpret_cast<const ub1*>(data), value);
            if (sword status = datetime_text_(err, value, valid, out); status != OCI_SUCCESS) return status;
            break;
        }
        case SQLT_ODT: {
            if (static_cast<size_t>(b.value_size) < sizeof(OCIDate))
                return err.set(ora::kInconsistentTypes, "inconsistent datatypes: OCIDate buffer too small");
            OCIDate date;
            std::memcpy(&date, data, sizeof date);
            DateTime value;
            bool valid = datetime_from_ocidate(date, value);
            if (sword status = datetime_text_(err, value, valid, out); status != OCI_SUCCESS) return status;
            break;
        }
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ: {
            if (static_cast<size_t>(b.value_size) < sizeof(void*))
                return err.set(ora::kInconsistentTypes, "inconsistent datatypes: descriptor pointer expected");
            void* pointer;
            std::memcpy(&pointer, data, sizeof pointer);
            // Any of the three timestamp descriptors is accepted whichever timestamp type was
            // bound, so each is tried in turn.
            OCIDateTime* descriptor = handle_cast<OCIDateTime>(pointer, OCI_DTYPE_TIMESTAMP);
            if (!descriptor) descriptor = handle_cast<OCIDateTime>(pointer, OCI_DTYPE_TIMESTAMP_TZ);
            if (!descriptor) descriptor = handle_cast<OCIDateTime>(pointer, OCI_DTYPE_TIMESTAMP_LTZ);
            if (!descriptor) return err.set(ora::kInconsistentTypes, "bound timestamp is not a datetime descriptor");
            if (sword status = datetime_text_(err, descriptor->value, descriptor->constructed, out); status != OCI_SUCCESS)
                return status;
            break;
        }
        case SQLT_INTERVAL_YM:
        case SQLT_INTERVAL_DS: {
            // An interval descriptor, by contrast, must match the bound type: a year-to-month bind
            // is looked up only as that kind.
            const ub4 type = b.dty == SQLT_INTERVAL_YM ? OCI_DTYPE_INTERVAL_YM : OCI_DTYPE_INTERVAL_DS;
            const OCIInterval* interval = nullptr;
            if (static_cast<size_t>(b.value_size) >= sizeof(void*)) {
                void* pointer;
                std::memcpy(&pointer, data, sizeof pointer);
                interval = handle_cast<OCIInterval>(pointer, type);
            }
            // Reached both for a slot too small for a pointer and for a pointer that is no such
            // descriptor.
            if (interval == nullptr) return err.set(ora::kInconsistentTypes, "bound interval is not an interval descriptor");
            // Oracle's text, which the server reads with its SQL-standard
            // interval style, and a text column stores as Oracle's would.
            out = interval_to_oracle(interval->value, b.dty == SQLT_INTERVAL_YM, kIntervalDigits_, kIntervalDigits_);
            break;
        }
        case SQLT_BIN:
        case SQLT_LBI:
            if (length == 0) return OCI_SUCCESS;
            // The bytes go out unconverted in binary format, so zero bytes are kept; the bytea
            // type was already set above for NULL rows as well.
            out.assign(data, length);
            params.formats[index] = 1;
            break;
        default:
            return err.set(ora::kInconsistentTypes, "inconsistent datatypes: bind of external type " + std::to_string(b.dty));
    }
    params.is_null[index] = 0;
    return OCI_SUCCESS;
}

}  // namespace oci
