// Batch sizing: a small first batch, then as many rows as fit the byte
// budget (PREFETCH_MEMORY, or the layer's own), never fewer than one.
#include <gtest/gtest.h>

#include "oci/oci_fetch_size.h"

namespace {

struct SizeCase {
    const char* label;
    ub4 call_rows, prefetch_rows, prefetch_memory;
    size_t row_bytes;
    ub4 expected;
};

TEST(OciFetchSize, BatchesFollowTheBytesOfTheRows) {
    const SizeCase cases[] = {
        {"first batch: the call's rows", 5, 1, 0, 0, 5},
        {"first batch: prefetch rows", 1, 10, 0, 0, 10},
        {"first batch stays small", 1000, 1, 0, 0, oci::kFirstBatchRows},
        {"small rows: the layer's budget", 1, 1, 0, 200, oci::kDefaultBatchBytes / 200},
        {"tiny rows: at most the row ceiling", 1, 1, 0, 10, oci::kMaxBatchRows},
        {"rows of 4 MB in 64 KB: one row", 1, 1, 64 * 1024, 4 << 20, 1},
        {"rows of 4 MB: one row within the default budget", 1000, 1, 0, 4 << 20, 1},
        {"prefetch memory", 1, 1, 1 << 20, 1000, 1048},
        {"prefetch rows raise the default budget", 1, 5000, 0, 1000, 5000},
        {"but never past the byte ceiling", 1, 9000, 0, 1 << 20, 64},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(oci::fetch_batch_rows(c.call_rows, c.prefetch_rows, c.prefetch_memory, c.row_bytes), c.expected);
    }
}

}  // namespace
