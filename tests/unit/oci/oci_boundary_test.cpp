// The C boundary: what a body throws becomes OCI_ERROR with a record.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "oci/oci_boundary.h"

namespace {

TEST(OciBoundary, ThrownFailuresBecomeErrorRecords) {
    oci::ErrorRecords records;
    // The lambda needs its explicit return type: with a body that only throws, void would be
    // deduced.
    EXPECT_EQ(oci::guarded(&records, []() -> sword { throw std::bad_alloc(); }), OCI_ERROR);
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].code, 4030);

    EXPECT_EQ(oci::guarded(&records, []() -> sword { throw std::length_error("vector::_M_default_append"); }),
              OCI_ERROR);
    // Still one record: the second failure replaces the first instead of being added to it.
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records()[0].text, "ORA-00600: internal error code, arguments: [vector::_M_default_append]");

    // An int is no std::exception, so even a throw without a message must be stopped here.
    EXPECT_EQ(oci::guarded(nullptr, []() -> sword { throw 7; }), OCI_ERROR) << "no handle: the status alone";
    EXPECT_EQ(oci::guarded(&records, []() -> sword { return OCI_NO_DATA; }), OCI_NO_DATA);
}

}  // namespace
