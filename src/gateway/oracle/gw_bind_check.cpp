/*
 * The check of a request's bind values before anything is sized, converted
 * or bound: everything the later steps read from a value is verified here,
 * so a hostile value ends as ERROR_GW_INVALID_PROTOCOL with one log line
 * naming the fault, never as an assertion of the datatype library or the
 * message codec.
 *
 * Checked: the count is rows x params with at least one row; each value's
 * type word is row 0's for its parameter, its type code 0..33 and its
 * var-bytes prefix one of the encoding's, matching the field; an input value
 * (not OUT, not a deferred LONG or LOB) of a fixed-size type has that size,
 * a NUMBER is a number_t in normal form (what number_to_ora_number and
 * every other NUMBER operation assume), and NCHAR and NVARCHAR text is whole
 * UTF-16 code units (an odd last byte would be dropped, the value cut).
 */
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/datetime.h"
#include "datatype/interval.h"
#include "datatype/number.h"
#include "datatype/timestamp.h"
#include "gw_bind_value.h"
#include "gw_oracle/gw_conv.h"

namespace {

[[noreturn]] void refuse_(const char* fault, uint64_t row, uint64_t param) {
    client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "INVALID BIND VALUE: %s (row %llu, parameter %llu)", fault,
                     static_cast<unsigned long long>(row), static_cast<unsigned long long>(param));
    gw_throw_err(__FILE__, __LINE__, "gw_bind_values_check", nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    __builtin_unreachable();
}

// The size an input value of `type` must have, or 0 when any size goes.
uint32_t fixed_size_(int32_t type) {
    switch (type) {
        case ZR_TYPE_DATE: return ZR_DATE_SIZE;
        case ZR_TYPE_TIMESTAMP: return ZR_TIMESTAMP_SIZE;
        case ZR_TYPE_ITV_YTM: return ZR_ITV_YTM_SIZE;
        case ZR_TYPE_ITV_DTS: return ZR_ITV_DTS_SIZE;
        default: return 0;
    }
}

// The fault of a non-empty input NUMBER, or nullptr when it is sound.
const char* number_fault_(const gw_bind::value_t& v) {
    if (gw_bind::is_null_number(v)) return nullptr;
    number_t number;
    return gw_bind::read_number(v, &number);
}

// The fault of one value, or nullptr.
const char* value_fault_(uint32_t word, const gw_bind::value_t& v) {
    const int32_t type = gw_bind::type_of(word);
    if (v.len == 0 || gw_bind::is_out(word) || gw_bind::is_deferred(word)) return nullptr;
    if (type == ZR_TYPE_NUMBER) return number_fault_(v);
    if ((type == ZR_TYPE_NCHAR || type == ZR_TYPE_NVARCHAR) && v.len % 2 != 0)
        return "UTF-16 text of an odd number of bytes";
    const uint32_t size = fixed_size_(type);
    if (size != 0 && v.len != size) return "value size differs from its type's";
    return nullptr;
}

}  // namespace

extern "C" void gw_bind_values_check(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values, int32_t count) {
    if (rows == 0) refuse_("no rows", 0, 0);
    if (count < 0 || uint64_t{rows} * params != static_cast<uint64_t>(count))
        refuse_("value count is not rows x parameters", rows, params);
    if (count > 0 && values == nullptr) refuse_("values missing", 0, 0);
    for (uint64_t row = 0; row < rows; ++row) {
        for (uint64_t param = 0; param < params; ++param) {
            const zrmsg_struct3_t& value = values[row * params + param];
            const auto word = static_cast<uint32_t>(value.f0);
            if (word != static_cast<uint32_t>(values[param].f0)) refuse_("type differs from row 0's", row, param);
            const int32_t type = gw_bind::type_of(word);
            if (type >= ZR_TYPE_MAX) refuse_("type code beyond 33", row, param);
            gw_bind::value_t v;
            if (!gw_bind::read(value.f1, &v)) refuse_("length prefix outside its field", row, param);
            if (const char* fault = value_fault_(word, v)) refuse_(fault, row, param);
        }
    }
}
