/*
 * Batch sizing of the fetch (see oci_fetch_size.h).
 */
#include "oci_fetch_size.h"

#include <algorithm>

namespace oci {

namespace {

// What libpq keeps per value besides its bytes: a length, a pointer and
// the terminating zero.
constexpr size_t kValueOverhead_ = 17;

ub4 rows_within_(size_t bytes, size_t row_bytes) {
    return static_cast<ub4>(std::clamp<size_t>(bytes / row_bytes, 1, kMaxBatchRows));
}

}  // namespace

ub4 fetch_batch_rows(ub4 call_rows, ub4 prefetch_rows, ub4 prefetch_memory, size_t row_bytes) {
    if (row_bytes == 0) return std::clamp<ub4>(std::max(call_rows, prefetch_rows), 1, kFirstBatchRows);
    if (prefetch_memory != 0) return rows_within_(prefetch_memory, row_bytes);
    return std::min(std::max(rows_within_(kDefaultBatchBytes, row_bytes), prefetch_rows),
                    rows_within_(kMaxBatchBytes, row_bytes));
}

size_t ValueLengths::read(const PGresult* rows) {
    const int count = PQntuples(rows), fields = PQnfields(rows);
    rows_ = count;
    lengths_.resize(static_cast<size_t>(count) * static_cast<size_t>(fields));
    if (count == 0) return 0;
    size_t total = 0;
    // Row by row, as libpq keeps them.
    for (int r = 0; r < count; ++r)
        for (int f = 0; f < fields; ++f) {
            const int length = PQgetlength(rows, r, f);
            lengths_[static_cast<size_t>(f) * static_cast<size_t>(count) + static_cast<size_t>(r)] = length;
            total += static_cast<size_t>(length);
        }
    return std::max<size_t>(total / static_cast<size_t>(count) + kValueOverhead_ * static_cast<size_t>(fields), 1);
}

}  // namespace oci
