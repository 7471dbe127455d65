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
 * before any of it is allocated, and a batch runs in chunks of the rows
 * whose table stays within a bound (gw_bind_rows_within).
 */
#include <algorithm>
#include <vector>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_limits.h"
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

// The slot an input value needs.
uint64_t value_width_(uint32_t word, const zrmsg_bytes_t& field) {
    gw_bind::value_t v;
    if (!gw_bind::read(field, &v)) gw_raise_code("gw_tab_set_colwid", ERROR_GW_INVALID_PROTOCOL);
    return in_width_(word, v.len);
}

// A slot's length and indicator.
constexpr uint64_t kSlotExtra = sizeof(uint16_t) + sizeof(int16_t);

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
        for (uint64_t row = 0; row < rows; ++row)
            width = std::max(width, value_width_(word, values[row * ncols + c].f1));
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

extern "C" uint32_t gw_bind_rows_within(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values,
                                        uint64_t max_bytes) {
    // The widest slot of each column so far; a row is taken while the
    // table of the rows taken, every slot as wide as its column's widest,
    // stays within the bytes.
    std::vector<uint64_t> widest(params, 0), next(params, 0);
    for (uint32_t row = 0; row < rows; ++row) {
        uint64_t row_bytes = 0;
        for (uint32_t c = 0; c < params; ++c) {
            const auto word = static_cast<uint32_t>(values[c].f0);
            const uint64_t w = gw_bind::is_out(word) ? out_width_(gw_bind::type_of(word))
                                                     : value_width_(word, values[uint64_t{row} * params + c].f1);
            next[c] = std::max(widest[c], w);
            row_bytes += next[c] + kSlotExtra;
        }
        if (row > 0 && row_bytes * (row + 1) > max_bytes) return row;
        widest.swap(next);
    }
    return rows;
}
