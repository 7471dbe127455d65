/*
 * The rows of one batch message, read from its body a window at a time.
 *
 * The receive checked a PREPARE_BATCHUPDATE's values and left them in the
 * body (gw_msgbuf_t's kept_at): decoded all at once they would take three
 * times the body. A window holds whole rows of decoded values, as many as
 * the caller allows (at least one row); the rows a chunk ran are taken out
 * and the window is topped up behind the rest.
 *
 * Ownership: the values point into the request's body and are valid until
 * the receive buffer is reset; the window is the reader's.
 *
 * Internal to the Oracle backend.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "gateway/session/gw_conn.h"

namespace gw_batch {

class rows_reader {
public:
    // The `rows` rows of `params` values of the batch message in `request`.
    rows_reader(const gw_msgbuf_t* request, uint32_t rows, uint32_t params);

    // Tops the window up to at most `max_values` values (at least one row):
    // the rows in it, 0 when every row was taken.
    uint32_t fill(uint64_t max_values);
    // The window's values, row-major.
    const zrmsg_struct3_t* values() const { return window_.data(); }
    // Takes the window's first `rows` rows out.
    void take(uint32_t rows);

private:
    const uint8_t* body_;
    int64_t size_;
    int64_t offset_;       // of the first value not in the window yet
    uint32_t rows_left_;   // rows not in the window yet
    uint32_t params_;
    uint32_t held_ = 0;    // rows in the window
    std::vector<zrmsg_struct3_t> window_;
};

}  // namespace gw_batch
