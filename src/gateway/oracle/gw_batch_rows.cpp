/*
 * The window over a batch message's values; see gw_batch_rows.h.
 */
#include "gw_batch_rows.h"

#include <algorithm>

#include "common/err/gw_raise.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"

namespace gw_batch {

namespace {

// The catalogue's structure number of a bind value (zrmsg_struct3_t).
constexpr int32_t kValueStruct = 3;

}  // namespace

rows_reader::rows_reader(const gw_msgbuf_t* request, uint32_t rows, uint32_t params)
    : body_(request->msg.data),
      size_(request->msg.used),
      offset_(request->kept_at),
      rows_left_(rows),
      params_(params) {
    ZR_ASSERT(request->kept_at >= 0 || uint64_t{rows} * params == 0);
}

uint32_t rows_reader::fill(uint64_t max_values) {
    const uint64_t capacity = std::max<uint64_t>(1, max_values / std::max<uint32_t>(params_, 1));
    const auto more = static_cast<uint32_t>(std::min<uint64_t>(rows_left_, capacity > held_ ? capacity - held_ : 0));
    if (more == 0) return held_;
    const uint64_t have = uint64_t{held_} * params_;
    const uint64_t adding = uint64_t{more} * params_;
    window_.resize(have + adding);
    // The receive checked these values: a failure here is a body changed since.
    if (!zrmsg_struct_read(body_, size_, &offset_, kValueStruct, window_.data() + have, static_cast<int32_t>(adding)))
        gw_raise_code("gw_csr_batch_update", ERROR_GW_INVALID_PROTOCOL);
    rows_left_ -= more;
    held_ += more;
    return held_;
}

void rows_reader::take(uint32_t rows) {
    ZR_ASSERT(rows <= held_);
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(uint64_t{rows} * params_));
    held_ -= rows;
}

}  // namespace gw_batch
