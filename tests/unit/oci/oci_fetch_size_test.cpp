// Batch sizing: a small first batch, then as many rows as fit the byte
// budget (PREFETCH_MEMORY, or the layer's own), never fewer than one; the
// row size measured from the lengths of a batch's values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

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

namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A result of two text columns made in memory; nullptr values are NULL.
ResultPtr make_rows(const std::vector<std::vector<const char*>>& rows) {
    ResultPtr result(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK), PQclear);
    PGresAttDesc columns[2] = {};
    columns[0].name = const_cast<char*>("a");
    columns[1].name = const_cast<char*>("b");
    EXPECT_TRUE(PQsetResultAttrs(result.get(), 2, columns));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t f = 0; f < 2; ++f) {
            const char* value = rows[r][f];
            EXPECT_TRUE(PQsetvalue(result.get(), static_cast<int>(r), static_cast<int>(f), const_cast<char*>(value),
                                   value ? static_cast<int>(std::strlen(value)) : -1));
        }
    return result;
}

TEST(OciFetchSize, ValueLengthsAreTheResultsAndSumToTheRowSize) {
    const ResultPtr rows = make_rows({{"12345", "x"}, {nullptr, ""}, {"1", "abcdefghij"}});
    oci::ValueLengths lengths;
    // (5 + 1 + 0 + 0 + 1 + 10) / 3 rows, plus what libpq keeps per value.
    EXPECT_EQ(lengths.read(rows.get()), size_t{17 / 3 + 2 * 17});
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < 2; ++f) EXPECT_EQ(lengths.at(r, f), PQgetlength(rows.get(), r, f)) << r << "," << f;

    const ResultPtr none = make_rows({});
    EXPECT_EQ(lengths.read(none.get()), 0u);
    EXPECT_TRUE(lengths.empty());
}

}  // namespace
