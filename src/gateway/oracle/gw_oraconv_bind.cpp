/*
 * A request's bind values into the bind table, in the forms they are bound
 * with: NUMBER as SQLT_VNU bytes, DATE as Oracle's 7-byte DATE, TIMESTAMP and
 * the intervals as OCIDateTime and OCIInterval descriptors whose pointers
 * fill the slots, VARCHAR as zero-terminated text, NCHAR and NVARCHAR as
 * UTF-16 in host order, CHAR, RAW-like LONG and LOB values given inline as
 * their bytes.
 *
 * Every row gets its indicator: -1 for an empty value (NULL, and every OUT
 * parameter, which goes in as NULL with its slot left for Oracle to fill),
 * else 0. A NULL TIMESTAMP or interval makes no descriptor, so its slot
 * stays zero; an OUT interval gets an empty one, which Oracle fills.
 *
 * A DATE or TIMESTAMP of the days 1582-10-05..14 is refused with ORA-01839
 * (gw_value_refusal.h) before the datatype library could read it as
 * 1582-10-15.
 *
 * Zero-terminated text ends at its first zero code unit, so a VARCHAR,
 * NCHAR or NVARCHAR value holding a NUL character would reach Oracle cut
 * there: it is refused whole, with the error the OCI layer gives text it is
 * handed with its length (ORA-01460, naming the parameter).
 *
 * The values were checked (gw_bind_values_check); what this file reads of
 * them is verified again where reading it unchecked could assert or write
 * past a slot. Descriptors: on success the caller owns them (the flag says
 * there are some); when the conversion raises or fails, it frees every one
 * it made, zeroes their slots and leaves the flag 0.
 */
#include <cstdio>
#include <cstring>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/datetime.h"
#include "datatype/interval.h"
#include "datatype/number.h"
#include "datatype/timestamp.h"
#include "gw_bind_value.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_oraerror.h"
#include "gw_value_refusal.h"
#include "oci/oci.h"
#include "oci/oci_fetchable.h"

namespace {

constexpr char kFunction[] = "gw_data_conv_to_tgt_type";
constexpr uint16_t kDeferredLength = 65535;
constexpr uint16_t kOraDateSize = 7;
constexpr int32_t kOraUnreasonableConversion = 1460;

// Frees the descriptors made into the table unless the conversion
// succeeded; a slot without one holds zero (the data block starts zeroed).
class DescriptorGuard {
public:
    explicit DescriptorGuard(gw_tab_t* tab) : tab_(tab) {}
    ~DescriptorGuard() {
        if (!kept_) gw_bind_table_free_descriptors(tab_);
    }
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;
    void keep() { kept_ = true; }

private:
    gw_tab_t* tab_;
    bool kept_ = false;
};

// Where one value goes: its slot, the slot's width, its length and
// indicator entries.
struct target_ {
    uint8_t* slot;
    uint64_t width;
    uint16_t* len;
    int16_t* ind;
};

void ensure_fits_(const target_& t, uint64_t bytes) {
    if (bytes > t.width) gw_raise_code(kFunction, ERROR_GW_INVALID_PROTOCOL);
}

uint16_t number_(const target_& t, const gw_bind::value_t& v) {
    number_t number;
    if (gw_bind::read_number(v, &number) != nullptr) gw_raise_code(kFunction, ERROR_GW_INVALID_PROTOCOL);
    uint8_t ora[NUMBER_ORA_SIZE];
    number_to_ora_number(&number, ora);
    const uint32_t bytes = uint32_t{ora[0]} + 1;
    ensure_fits_(t, bytes);
    std::memcpy(t.slot, ora, bytes);
    return static_cast<uint16_t>(bytes);
}

// Raises the refusal of parameter `param`'s text as an Oracle error reaches
// the peer: the mapped code, the record's text "(ORA-01460) ...".
[[noreturn]] void refuse_nul_(uint32_t param) {
    char text[ZR_ERR_MSG_SIZE];
    std::snprintf(text, sizeof text,
                  "unimplemented or unreasonable conversion requested: bind position %u holds a NUL character, "
                  "which the database's text cannot store",
                  param + 1);
    gw_value_refuse(kOraUnreasonableConversion, text);
}

// Refuses a DATE or TIMESTAMP value of a day the database cannot hold under
// its label (one the calendar skipped, a leap day only the Julian years
// have), read from its bytes as they came (the datatype library's check
// would move a skipped day).
void refuse_unheld_day_(const zr_date_t& date) {
    const int32_t year = zr_date_get_field(&date, ZR_DT_YEAR), month = zr_date_get_field(&date, ZR_DT_MONTH);
    const int32_t day = zr_date_get_field(&date, ZR_DT_DAY);
    const char* reason = oci::unheld_day_reason(year, month, day);
    if (reason == nullptr) return;
    char value[32];
    std::snprintf(value, sizeof value, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                  zr_date_get_field(&date, ZR_DT_HOUR), zr_date_get_field(&date, ZR_DT_MINUTE),
                  zr_date_get_field(&date, ZR_DT_SECOND));
    gw_refuse_unheld_day(value, reason);
}

// Whether text of 1-byte or 2-byte (UTF-16) code units holds a zero unit;
// a last byte short of a unit is no character.
bool holds_nul_(const gw_bind::value_t& v, uint32_t unit) {
    if (unit == 1) return v.len != 0 && std::memchr(v.data, 0, v.len) != nullptr;
    for (uint32_t i = 0; i + 1 < v.len; i += 2)
        if (v.data[i] == 0 && v.data[i + 1] == 0) return true;
    return false;
}

// The bytes and `zeros` terminator bytes; the length counts both, capped at
// what the 16-bit length entry holds: a value filling its field (65535
// bytes) and its terminator are one byte more, and a wrapped length would
// bind it as NULL. Only terminated text has zeros, and it ends at them.
uint16_t copy_(const target_& t, const gw_bind::value_t& v, uint32_t zeros) {
    ensure_fits_(t, uint64_t{v.len} + zeros);
    std::memcpy(t.slot, v.data, v.len);
    std::memset(t.slot + v.len, 0, zeros);
    const uint32_t bytes = v.len + zeros;
    return static_cast<uint16_t>(bytes < UINT16_MAX ? bytes : UINT16_MAX);
}

// UTF-16 big-endian into host (little-endian) order, then a zero unit.
uint16_t national_(const target_& t, const gw_bind::value_t& v) {
    const uint16_t len = copy_(t, v, 2);
    gw_conv_swap_utf16_units(t.slot, v.len);
    return len;
}

void check_size_(const gw_bind::value_t& v, uint32_t size) {
    if (v.len != size) gw_raise_code(kFunction, ERROR_GW_INVALID_PROTOCOL);
}

// Oracle's DATE: century + 100, year of the century + 100 (both with the
// year's sign), month, day, hour + 1, minute + 1, second + 1.
uint16_t date_(const target_& t, const gw_bind::value_t& v) {
    check_size_(v, ZR_DATE_SIZE);
    ensure_fits_(t, kOraDateSize);
    zr_date_t date;
    std::memcpy(date.bytes, v.data, sizeof date.bytes);
    const int32_t year = zr_date_get_field(&date, ZR_DT_YEAR);
    t.slot[0] = static_cast<uint8_t>(year / 100 + 100);
    t.slot[1] = static_cast<uint8_t>(year % 100 + 100);
    t.slot[2] = static_cast<uint8_t>(zr_date_get_field(&date, ZR_DT_MONTH));
    t.slot[3] = static_cast<uint8_t>(zr_date_get_field(&date, ZR_DT_DAY));
    t.slot[4] = static_cast<uint8_t>(zr_date_get_field(&date, ZR_DT_HOUR) + 1);
    t.slot[5] = static_cast<uint8_t>(zr_date_get_field(&date, ZR_DT_MINUTE) + 1);
    t.slot[6] = static_cast<uint8_t>(zr_date_get_field(&date, ZR_DT_SECOND) + 1);
    return kOraDateSize;
}

// A descriptor of `type` made into the slot, which then holds its pointer.
// One that cannot be made is a lack of memory.
void* descriptor_into_(const target_& t, gw_handle* handle, ub4 type) {
    ensure_fits_(t, sizeof(void*));
    void* descriptor = nullptr;
    const sword status = OCIDescriptorAlloc(handle->env, &descriptor, type, 0, nullptr);
    if (status != OCI_SUCCESS || descriptor == nullptr) {
        gw_ora_call_failed("OCIDescriptorAlloc", status);
        gw_raise_code(kFunction, ERROR_OUT_OF_PHYSICAL_MEM);
    }
    std::memcpy(t.slot, &descriptor, sizeof descriptor);
    *t.len = sizeof descriptor;
    return descriptor;
}

// A descriptor made into the slot, then set to the value; 0 or the status.
int32_t timestamp_(const target_& t, const gw_bind::value_t& v, gw_handle* handle) {
    check_size_(v, ZR_TIMESTAMP_SIZE);
    zr_timestamp_t ts;
    std::memcpy(ts.bytes, v.data, sizeof ts.bytes);
    void* descriptor = descriptor_into_(t, handle, OCI_DTYPE_TIMESTAMP);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "OCIDateTimeConstruct");
    const sword built = OCIDateTimeConstruct(
        handle->env, handle->err, static_cast<OCIDateTime*>(descriptor),
        static_cast<sb2>(zr_timestamp_get_field(&ts, ZR_DT_YEAR)),
        static_cast<ub1>(zr_timestamp_get_field(&ts, ZR_DT_MONTH)),
        static_cast<ub1>(zr_timestamp_get_field(&ts, ZR_DT_DAY)),
        static_cast<ub1>(zr_timestamp_get_field(&ts, ZR_DT_HOUR)),
        static_cast<ub1>(zr_timestamp_get_field(&ts, ZR_DT_MINUTE)),
        static_cast<ub1>(zr_timestamp_get_field(&ts, ZR_DT_SECOND)),
        static_cast<ub4>(zr_timestamp_get_field(&ts, ZR_DT_NSEC)), nullptr, 0);
    return built == OCI_SUCCESS ? 0 : gw_ora_call_failed("OCIDateTimeConstruct", built);
}

// An empty LOB locator in the slot, written later from PUT_DATA messages.
int32_t empty_lob_(const target_& t, gw_handle* handle) {
    void* locator = descriptor_into_(t, handle, OCI_DTYPE_LOB);
    ub4 empty = 0;
    const sword set = OCIAttrSet(locator, OCI_DTYPE_LOB, &empty, sizeof empty, OCI_ATTR_LOBEMPTY, handle->err);
    return set == OCI_SUCCESS ? 0 : gw_ora_call_failed("OCIAttrSet", set);
}

ub4 interval_descriptor_type_(int32_t type) {
    return type == ZR_TYPE_ITV_YTM ? OCI_DTYPE_INTERVAL_YM : OCI_DTYPE_INTERVAL_DS;
}

// A descriptor made into the slot, then set to the interval's fields (each
// with the value's sign); 0 or the status.
int32_t interval_(const target_& t, const gw_bind::value_t& v, int32_t type, gw_handle* handle) {
    check_size_(v, type == ZR_TYPE_ITV_YTM ? ZR_ITV_YTM_SIZE : ZR_ITV_DTS_SIZE);
    auto* descriptor = static_cast<OCIInterval*>(descriptor_into_(t, handle, interval_descriptor_type_(type)));
    sword set;
    if (type == ZR_TYPE_ITV_YTM) {
        zr_itv_ytm_t ytm;
        std::memcpy(ytm.bytes, v.data, sizeof ytm.bytes);
        set = OCIIntervalSetYearMonth(handle->env, handle->err, zr_itv_ytm_get_field(&ytm, ZR_ITV_FIELD_YEAR),
                                      zr_itv_ytm_get_field(&ytm, ZR_ITV_FIELD_MONTH), descriptor);
    } else {
        // Days, seconds of the day and nanoseconds, each with the sign.
        zr_itv_dts_t dts;
        std::memcpy(dts.bytes, v.data, sizeof dts.bytes);
        set = OCIIntervalSetDaySecond(handle->env, handle->err, zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_DAY), 0, 0,
                                      zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_SECOND),
                                      zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_NSEC), descriptor);
    }
    return set == OCI_SUCCESS ? 0 : gw_ora_call_failed(type == ZR_TYPE_ITV_YTM ? "OCIIntervalSetYearMonth"
                                                                                : "OCIIntervalSetDaySecond",
                                                       set);
}

// One value of input parameter `param`; 0 or an OCI status.
int32_t convert_(const target_& t, uint32_t word, const gw_bind::value_t& v, uint32_t param, gw_handle* handle,
                 uint8_t* made) {
    const int32_t type = gw_bind::type_of(word);
    if (gw_bind::is_deferred(word)) {
        *t.ind = 0;
        if (type == ZR_TYPE_LONG || type == ZR_TYPE_LONG_RAW) {
            // The value arrives piecewise at execute; the slot is not read.
            t.slot[0] = 0;
            *t.len = kDeferredLength;
            return 0;
        }
        *made = 1;
        return empty_lob_(t, handle);
    }
    if (v.len == 0 || (type == ZR_TYPE_NUMBER && gw_bind::is_null_number(v))) {
        *t.ind = -1;
        *t.len = 0;
        return 0;
    }
    *t.ind = 0;
    gw_bind_refuse_value(word, v, param);
    switch (type) {
        case ZR_TYPE_NUMBER: *t.len = number_(t, v); return 0;
        case ZR_TYPE_CHAR:
        case ZR_TYPE_LONG:
        case ZR_TYPE_LONG_RAW:
        case ZR_TYPE_BLOB:
        case ZR_TYPE_CLOB: *t.len = copy_(t, v, 0); return 0;
        case ZR_TYPE_VARCHAR: *t.len = copy_(t, v, 1); return 0;
        case ZR_TYPE_DATE: *t.len = date_(t, v); return 0;
        case ZR_TYPE_TIMESTAMP: *made = 1; return timestamp_(t, v, handle);
        case ZR_TYPE_ITV_YTM:
        case ZR_TYPE_ITV_DTS: *made = 1; return interval_(t, v, type, handle);
        case ZR_TYPE_NCHAR:
        case ZR_TYPE_NVARCHAR: *t.len = national_(t, v); return 0;
        case ZR_TYPE_TIMESTAMP_TZ:
        case ZR_TYPE_TIMESTAMP_LTZ: gw_raise_code(kFunction, ERROR_NOT_IMPLEMENTED);
        default:
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "G2O: Not Supported Type [%d]", type);
            gw_raise_code(kFunction, ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
    }
}

}  // namespace

void gw_bind_refuse_value(uint32_t word, const gw_bind::value_t& v, uint32_t param) {
    if (v.len == 0 || gw_bind::is_out(word) || gw_bind::is_deferred(word)) return;
    switch (gw_bind::type_of(word)) {
        case ZR_TYPE_VARCHAR:
            if (holds_nul_(v, 1)) refuse_nul_(param);
            return;
        case ZR_TYPE_NCHAR:
        case ZR_TYPE_NVARCHAR:
            if (holds_nul_(v, 2)) refuse_nul_(param);
            return;
        case ZR_TYPE_DATE: {
            check_size_(v, ZR_DATE_SIZE);
            zr_date_t date;
            std::memcpy(date.bytes, v.data, sizeof date.bytes);
            refuse_unheld_day_(date);
            zr_date_is_valid(&date);
            return;
        }
        case ZR_TYPE_TIMESTAMP: {
            check_size_(v, ZR_TIMESTAMP_SIZE);
            zr_timestamp_t ts;
            std::memcpy(ts.bytes, v.data, sizeof ts.bytes);
            zr_date_t date;
            std::memcpy(date.bytes, ts.bytes, sizeof date.bytes);
            refuse_unheld_day_(date);
            zr_timestamp_is_valid(&ts);
            return;
        }
        default: return;
    }
}

void gw_bind_refuse_values(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values) {
    for (uint32_t c = 0; c < params; ++c) {
        const auto word = static_cast<uint32_t>(values[c].f0);
        for (uint64_t row = 0; row < rows; ++row) {
            gw_bind::value_t v;
            if (!gw_bind::read(values[row * params + c].f1, &v)) gw_raise_code(kFunction, ERROR_GW_INVALID_PROTOCOL);
            gw_bind_refuse_value(word, v, c);
        }
    }
}

extern "C" int32_t gw_data_conv_to_tgt_type(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values, gw_tab_t* tab,
                                            gw_handle* handle, uint8_t* descriptors) {
    *descriptors = 0;
    if (rows > tab->nrows || params > tab->ncols) gw_raise_code(kFunction, ERROR_GW_INVALID_PROTOCOL);
    DescriptorGuard guard(tab);
    uint8_t made = 0;
    for (uint32_t c = 0; c < params; ++c) {
        const uint32_t word = tab->types[c];
        for (uint64_t row = 0; row < rows; ++row) {
            const target_ t{tab->data[c] + tab->colwid[c] * row, tab->colwid[c], &tab->datlen[c][row],
                            &tab->indicators[c][row]};
            if (gw_bind::is_out(word)) {
                // Goes in as NULL; Oracle writes the value back into the slot,
                // an interval into the descriptor made there.
                const int32_t type = gw_bind::type_of(word);
                if (type == ZR_TYPE_ITV_YTM || type == ZR_TYPE_ITV_DTS) {
                    made = 1;
                    descriptor_into_(t, handle, interval_descriptor_type_(type));
                }
                *t.ind = -1;
                *t.len = static_cast<uint16_t>(t.width < UINT16_MAX ? t.width : UINT16_MAX);
                continue;
            }
            gw_bind::value_t v;
            if (!gw_bind::read(values[row * params + c].f1, &v)) gw_raise_code(kFunction, ERROR_GW_INVALID_PROTOCOL);
            if (const int32_t status = convert_(t, word, v, c, handle, &made); status != 0) return status;
        }
    }
    guard.keep();
    *descriptors = made;
    return 0;
}
