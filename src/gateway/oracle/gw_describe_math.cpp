/*
 * The byte-size resize of character columns and the rows of one fetch;
 * see gw_describe.h.
 */
#include "gw_oracle/gw_describe.h"

#include <algorithm>

extern "C" uint32_t gw_describe_resize(uint32_t byte_sz, uint32_t char_sz, int32_t remote_bpc, int32_t local_bpc) {
    if (remote_bpc <= 1) return byte_sz;
    if (byte_sz == char_sz) {
        if (remote_bpc >= local_bpc) return byte_sz;
        const uint64_t scaled = uint64_t{byte_sz} * static_cast<uint64_t>(local_bpc);
        return static_cast<uint32_t>((scaled + static_cast<uint64_t>(remote_bpc) - 1) / static_cast<uint64_t>(remote_bpc));
    }
    // Characters beyond the first byte of each, rescaled to the client's width.
    const int64_t extra = (static_cast<int64_t>(byte_sz) - static_cast<int64_t>(char_sz)) / (remote_bpc - 1);
    const int64_t resized = (static_cast<int64_t>(local_bpc) - 1) * extra + static_cast<int64_t>(char_sz);
    return static_cast<uint16_t>(std::max<int64_t>(resized, 0));
}

extern "C" uint32_t gw_describe_fetch_rows(uint64_t row_width, int64_t fetch_size, int64_t fetch_rows_cnt) {
    const uint64_t width = std::max<uint64_t>(row_width, 1);
    uint64_t rows = fetch_rows_cnt > 0 ? static_cast<uint64_t>(fetch_rows_cnt)
                                       : static_cast<uint64_t>(std::max<int64_t>(fetch_size, 0)) / width;
    rows = std::min<uint64_t>(rows, GW_FETCH_TABLE_MAX / width);
    return static_cast<uint32_t>(std::max<uint64_t>(rows, 1));
}
