/*
 * How many rows one FETCH asks the server for.
 *
 * A batch is held whole in memory (and one more is read ahead), so its size
 * follows the bytes of the rows, not only their count. The first batch of a
 * cursor knows nothing of its rows and stays small: the rows the call asks
 * for or OCI_ATTR_PREFETCH_ROWS, at most kFirstBatchRows. Later batches
 * take as many rows as fit the byte budget at the row size measured on the
 * batches before: OCI_ATTR_PREFETCH_MEMORY when set, else the layer's own
 * budget, which OCI_ATTR_PREFETCH_ROWS may raise up to a hard byte ceiling.
 * Never fewer than one row, never more than kMaxBatchRows.
 */
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <vector>

#include "oci/oci.h"

namespace oci {

inline constexpr ub4 kFirstBatchRows = 16;
inline constexpr ub4 kMaxBatchRows = 10000;
inline constexpr size_t kDefaultBatchBytes = size_t{1} << 20;
inline constexpr size_t kMaxBatchBytes = size_t{64} << 20;

// Rows of the next batch. `row_bytes` is the measured size of a row, 0
// while unknown.
ub4 fetch_batch_rows(ub4 call_rows, ub4 prefetch_rows, ub4 prefetch_memory, size_t row_bytes);

// Every value's length of one batch, read from libpq once: the sum sizes
// the next batch and the conversion takes each length from here.
class ValueLengths {
public:
    // Reads the lengths of `rows`; answers the bytes a row holds in memory
    // (values and their slots), 0 for a result without rows.
    size_t read(const PGresult* rows);
    bool empty() const { return lengths_.empty(); }
    int at(int row, int field) const {
        return lengths_[static_cast<size_t>(field) * static_cast<size_t>(rows_) + static_cast<size_t>(row)];
    }

private:
    std::vector<int> lengths_;   // field by field, so a column's rows are adjacent
    int rows_ = 0;
};

}  // namespace oci
