/*
 * The OUT values of an executed statement as reply value entries.
 *
 * Each output parameter's single row is converted in its bind-table slot as
 * a fetched column of its type would be (a NULL gives an empty value, a
 * NULL NUMBER the byte 0), then copied with its bytes into memory of the
 * reply's message allocator: the bind table goes with the cursor's release,
 * before the reply is sent. Text, LONG and binary floats come back as they
 * are. An interval comes back in a descriptor: right after the execute its
 * value is written as text behind the descriptor's pointer in the slot (the
 * text a fetch reads, gw_outparam_interval_text), and converted from there.
 */
#include <cstring>

#include "common/alloc/allocator.h"
#include "common/log/client_log.h"
#include "gw_bind_value.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_oraerror.h"
#include "oci/oci.h"

namespace {

constexpr int32_t kOutScale = 9;
// Leading and fraction digits of an interval's text: the most the datatype
// library's intervals hold.
constexpr ub1 kItvPrecision = 9;

bool passed_as_is_(int32_t type) {
    switch (type) {
        case ZR_TYPE_CHAR:
        case ZR_TYPE_VARCHAR:
        case ZR_TYPE_LONG:
        case ZR_TYPE_LONG_RAW:
        case ZR_TYPE_BINARY_FLOAT:
        case ZR_TYPE_BINARY_DOUBLE: return true;
        default: return false;
    }
}

}  // namespace

extern "C" int32_t gw_outparam_interval_text(gw_csr_t* csr, gw_handle* handle) {
    gw_tab_t* tab = csr->binds;
    if (tab == nullptr) return 0;
    for (uint32_t c = 0; c < tab->ncols; ++c) {
        const uint32_t word = tab->types[c];
        if (!gw_bind::is_out(word) || !gw_bind::is_interval(gw_bind::type_of(word)) || tab->indicators[c][0] == -1)
            continue;
        uint8_t* slot = tab->data[c];
        void* descriptor = nullptr;
        std::memcpy(&descriptor, slot, sizeof descriptor);
        size_t written = 0;
        const sword status = OCIIntervalToText(handle->env, handle->err, static_cast<OCIInterval*>(descriptor),
                                               kItvPrecision, kItvPrecision, slot + gw_bind::kOutIntervalText,
                                               tab->colwid[c] - gw_bind::kOutIntervalText, &written);
        if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIIntervalToText", status);
        tab->datlen[c][0] = static_cast<uint16_t>(written);
    }
    return 0;
}

extern "C" int32_t gw_type_conv_outparam_to_zr_type(gw_msgbuf_t* reply, gw_csr_t* csr, zrmsg_struct6_t** values) {
    *values = nullptr;
    gw_tab_t* tab = csr->binds;
    if (tab == nullptr || tab->nout == 0) return 0;
    allocator_t* allocator = reply->msg.allocator;
    auto* entries = static_cast<zrmsg_struct6_t*>(
        allocator_calloc(allocator, static_cast<int64_t>(tab->nout * sizeof(zrmsg_struct6_t)), __FILE__, __LINE__));
    uint32_t count = 0;
    for (uint32_t c = 0; c < tab->ncols && count < tab->nout; ++c) {
        const uint32_t word = tab->types[c];
        if (!gw_bind::is_out(word)) continue;
        const int32_t type = gw_bind::type_of(word);
        const uint64_t skip = gw_bind::is_interval(type) ? gw_bind::kOutIntervalText : 0;
        uint8_t* slot = tab->data[c] + skip;
        const uint64_t width = tab->colwid[c] - skip;
        uint16_t* len = &tab->datlen[c][0];
        int16_t* ind = &tab->indicators[c][0];
        if (!passed_as_is_(type)) {
            gw_type_conv_col_to_zr_type(slot, len, width, ind, 1, type, 0, kOutScale);
        } else if (*ind == -1) {
            *len = 0;
        }
        const uint32_t bytes = *len < width ? *len : static_cast<uint32_t>(width);
        char* copy = nullptr;
        if (bytes != 0) {
            copy = static_cast<char*>(allocator_alloc(allocator, bytes, __FILE__, __LINE__));
            std::memcpy(copy, slot, bytes);
        }
        zrmsg_struct6_t& entry = entries[count++];
        entry.f0 = type;
        entry.f1 = {static_cast<int32_t>(bytes), copy};
    }
    *values = entries;
    return static_cast<int32_t>(count);
}
