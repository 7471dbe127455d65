/*
 * The types and slot widths of a bind table, from a request's values.
 *
 * An input column is as wide as its widest value takes in the form it is
 * bound with (gw_type_get_zr_colwidth; LONG and LOB values given inline
 * exactly their bytes). An output column (kind 2 or 4) is as wide as what
 * Oracle writes back into it: the form the OUT conversion reads, which for
 * TIMESTAMP and the intervals is the fetch's text and for NUMBER leaves room
 * for the Zorvan form written in place. An output BLOB or CLOB has no size
 * a slot could hold and is refused.
 *
 * Every slot of a column is as wide as its widest row, so a few long values
 * among many short ones would make a table far larger than the request
 * that carried them: a table beyond GW_BIND_TABLE_MAX bytes is refused
 * before any of it is allocated.
 */
#include "common/client_log.h"
#include "common/gw_raise.h"
#include "common/zr_err_codes.h"
#include "gateway/gw_limits.h"
#include "gw_bind_value.h"
#include "gw_oracle/gw_conv.h"
#include "oci/oci.h"

namespace {

uint64_t out_width_(int32_t type) {
    switch (type) {
        case ZR_TYPE_DATE: return sizeof(OCIDate);
        case ZR_TYPE_NUMBER:
        case ZR_TYPE_TIMESTAMP:
        case ZR_TYPE_ITV_YTM:
        case ZR_TYPE_ITV_DTS: return gw_type_get_zr_colwidth(type, 0);  // as a fetched column's slot
        case ZR_TYPE_BLOB:
        case ZR_TYPE_CLOB:
            client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "OUT parameter of type [%d] not supported", type);
            gw_raise_code("gw_tab_set_colwid", ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
        default: {
            const uint64_t width = gw_type_max_size(type);
            return width == 0 ? 1 : width;
        }
    }
}

uint64_t in_width_(uint32_t word, uint32_t len) {
    const int32_t type = gw_bind::type_of(word);
    const bool inline_long = gw_bind::is_long_or_lob(type) && !gw_bind::is_deferred(word);
    if (inline_long) return len == 0 ? 1 : len;
    return gw_type_get_zr_colwidth(type, len);
}

}  // namespace

extern "C" void gw_tab_set_colwid(gw_tab_t* tab, uint32_t ncols, const zrmsg_struct3_t* values, uint32_t rows) {
    for (uint64_t c = 0; c < ncols; ++c) {
        const auto word = static_cast<uint32_t>(values[c].f0);
        const int32_t type = gw_bind::type_of(word);
        if (type >= ZR_TYPE_MAX) gw_raise_code("gw_tab_set_colwid", ERROR_GW_INVALID_PROTOCOL);
        tab->types[c] = word;
        if (gw_bind::is_out(word)) {
            ++tab->nout;
            tab->colwid[c] = out_width_(type);
            continue;
        }
        uint64_t width = 0;
        for (uint64_t row = 0; row < rows; ++row) {
            gw_bind::value_t v;
            if (!gw_bind::read(values[row * ncols + c].f1, &v))
                gw_raise_code("gw_tab_set_colwid", ERROR_GW_INVALID_PROTOCOL);
            const uint64_t w = in_width_(word, v.len);
            if (w > width) width = w;
        }
        tab->colwid[c] = width;
    }
    uint64_t bytes = 0;
    for (uint64_t c = 0; c < ncols; ++c) bytes += tab->colwid[c] * rows;
    if (bytes > uint64_t{GW_BIND_TABLE_MAX}) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "BIND TABLE TOO LARGE: %llu bytes",
                         static_cast<unsigned long long>(bytes));
        gw_raise_code("gw_tab_set_colwid", ERROR_OUT_OF_PHYSICAL_MEM);
    }
}
