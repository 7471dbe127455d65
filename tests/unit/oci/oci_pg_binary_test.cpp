// The readers of the server's binary forms refuse values whose length or
// digits do not fit their type (the forms themselves are checked against
// the server in the end-to-end tests).
#include <gtest/gtest.h>

#include <string>

#include "oci/oci_pg_binary.h"

namespace {

TEST(OciPgBinary, MalformedValuesAreRefused) {
    std::string out;
    oci::OraNumber number;
    oci::DateTime stamp;
    long long a, b, c;
    EXPECT_FALSE(oci::binary_server_text(oci::pg_type::kNumeric, std::string("\0\1\0\0\0\0\0", 7), out));
    // One digit announced, two sent; a digit past 9999.
    EXPECT_EQ(oci::binary_numeric(std::string("\0\1\0\0\0\0\0\0\0\1\0\1", 12), number), oci::NumberParse::invalid);
    EXPECT_EQ(oci::binary_numeric(std::string("\0\1\0\0\0\0\0\0\x27\x10", 10), number), oci::NumberParse::invalid);
    EXPECT_FALSE(oci::binary_timestamp(std::string(7, '\0'), stamp));
    EXPECT_FALSE(oci::binary_date(std::string(8, '\0'), stamp));
    EXPECT_FALSE(oci::binary_interval(std::string(12, '\0'), a, b, c));
    EXPECT_FALSE(oci::binary_integer(std::string(3, '\0'), a));
    EXPECT_FALSE(oci::binary_server_text(oci::pg_type::kBool, "", out));
    EXPECT_FALSE(oci::binary_readable(oci::pg_type::kTid));
}

}  // namespace
