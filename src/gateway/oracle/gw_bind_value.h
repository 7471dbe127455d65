/*
 * One bind value of a request as the decoder left it, read without trusting
 * it: the var-bytes field's pointer stands on its length prefix (a byte
 * 0..250, or 254 and a big-endian u16), and the prefix must describe exactly
 * the bytes the field holds. Shared by the check, the width pass and the
 * conversion of bind values; the latter two raise ERROR_GW_INVALID_PROTOCOL
 * on what the check would have refused, so no malformed value reaches an
 * assertion even when a caller skipped the check.
 */
#pragma once

#include <stdint.h>
#include <string.h>

#include "datatype/number.h"
#include "gw_oracle/gw_tab.h"
#include "gw_oracle/gw_type.h"
#include "zrmsg/zrmsg.h"

namespace gw_bind {

struct value_t {
    const uint8_t* data; /* points into the request; valid until its reset */
    uint32_t len;
};

/* The data of a decoded var-bytes field; false when the prefix is not one
 * of the encoding's or does not match the field's length. */
inline bool read(const zrmsg_bytes_t& field, value_t* out) {
    out->data = nullptr;
    out->len = 0;
    if (field.len < 1 || field.ptr == nullptr) return false;
    const uint8_t* p = field.ptr;
    uint32_t prefix = 1;
    uint32_t len = p[0];
    if (p[0] == 254) {
        if (field.len < 3) return false;
        prefix = 3;
        len = (uint32_t{p[1]} << 8) | p[2];
    } else if (p[0] > 250) {
        return false;
    }
    if (prefix + len != static_cast<uint32_t>(field.len)) return false;
    out->data = p + prefix;
    out->len = len;
    return true;
}

inline int32_t type_of(uint32_t type_word) { return static_cast<int32_t>(type_word >> 8); }

inline bool is_out(uint32_t type_word) {
    const uint8_t kind = gw_bind_kind(type_word);
    return kind == GW_BIND_KIND_OUT || kind == GW_BIND_KIND_INOUT;
}

/* LONG, LONG RAW, BLOB and CLOB. */
inline bool is_long_or_lob(int32_t type) { return type >= ZR_TYPE_LONG && type <= ZR_TYPE_CLOB; }

/* LONG and LOB values whose data follows in PUT_DATA messages; kind 8 on
 * any other type is a plain input value. */
inline bool is_deferred(uint32_t type_word) {
    return gw_bind_kind(type_word) == GW_BIND_KIND_DEFERRED && is_long_or_lob(type_of(type_word));
}

/* INTERVAL YEAR TO MONTH and DAY TO SECOND: bound as descriptors. */
inline bool is_interval(int32_t type) { return type == ZR_TYPE_ITV_YTM || type == ZR_TYPE_ITV_DTS; }

/* Where an OUT interval's text stands in its slot: after the pointer of
 * its descriptor, which stays there until the bind table is freed. */
constexpr uint64_t kOutIntervalText = sizeof(void*);

/* A NUMBER value that stands for NULL: no bytes, or the length byte 0. */
inline bool is_null_number(const value_t& v) { return v.len == 0 || (v.len == 1 && v.data[0] == 0); }

/* The number_t of a non-NULL input NUMBER; nullptr, or the fault that keeps
 * its bytes from being one in normal form. */
inline const char* read_number(const value_t& v, number_t* out) {
    if (v.data[0] > NUMBER_ORA_SIZE) return "NUMBER length byte beyond 22";
    if (v.len != uint32_t{v.data[0]} + 1) return "NUMBER size differs from its length byte";
    *out = number_t{};
    memcpy(out, v.data, v.len);
    if (!number_is_well_formed(out)) return "NUMBER bytes not in normal form";
    return nullptr;
}

}  // namespace gw_bind

/* Raises the refusal the conversion gives an input value Oracle would not
 * take as sent (gw_oraconv_bind.cpp): ORA-01460 for text holding a NUL,
 * ORA-01839 for a day the calendar skipped, the datatype library's code for
 * a DATE or TIMESTAMP out of its ranges. NULL, OUT and deferred values pass;
 * `param` counts from 0. */
void gw_bind_refuse_value(uint32_t word, const gw_bind::value_t& v, uint32_t param);
/* The same for `rows` x `params` checked values, in the order the
 * conversion meets them, so the first refusal is the one it would raise. */
void gw_bind_refuse_values(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values);
