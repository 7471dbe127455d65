// The text of zrmsg_dump and of zrmsg_compare's reports.
#include <gtest/gtest.h>

#include <string>

#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using zrmsg_test::Bytes;

// The dump without its "created at" line, which holds the current time.
std::string dump_without_time(const zrmsg_t* msg) {
    // The dump goes to standard error, so the capture must start before the call. The line with
    // the time is then cut out together with its newline, which leaves a text that can be compared
    // whole.
    CaptureStderr();
    zrmsg_dump(msg);
    std::string text = GetCapturedStderr();
    const size_t start = text.find("created at ");
    EXPECT_NE(start, std::string::npos);
    text.erase(start, text.find('\n', start) + 1 - start);
    return text;
}

TEST(ZrmsgDump, DecodedRecordShowsHeaderWordsAndBodyInGroupsOfFour) {
    zrmsg_test::Decoded d;
    // The record is decoded, not set, because only then does it have body bytes to show.
    zrmsg_test::decode_body(d, ZRMSG_CLOSE_CSR, zrmsg_test::be32(5));
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    // The number shows twice, in decimal and as the last header word. The header is in
    // hexadecimal: type 22 is 00000016.
    zrmsg_set_tsn(d.get(), 7);
    EXPECT_EQ(dump_without_time(d.get()),
              "[MSG Dump]\n"
              "type: 22\n"
              "bodysize: 4\n"
              "tsn: 7\n"
              "str_auto_free: 0\n"
              "[raw msg header]\n"
              "00000016 00000004 00000000 00000007 \n"
              "[raw msg body]\n"
              "00000005 \n");
}

// The body is 4 bytes of length, 35 of text and 1 of padding: 40, or 00000028 in the header, with
// the text's length as 00000023. Nine groups of four fill a line of 36 bytes, so the tenth group,
// the last three characters and the padding, stands on a line of its own.
TEST(ZrmsgDump, EncodedRecordShowsItsBodyAfterTheHeaderAndBreaksLinesEvery36Bytes) {
    zrmsg_test::Record r;
    zrmsg_set_prepare(r.get(), "abcdefghijklmnopqrstuvwxyz012345678");  // 35 bytes: body 40
    const Bytes wire = zrmsg_test::encode(r.get());
    const std::string text = dump_without_time(r.get());
    EXPECT_NE(text.find("[raw msg header]\n00000003 00000028 00000000 00000000 \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[raw msg body]\n00000023 61626364 65666768 696A6B6C 6D6E6F70 71727374 "
                        "75767778 797A3031 32333435\n36373800 \n"),
              std::string::npos)
        << text;
}

// The value 5 is in the record's field, but without a raw buffer the dump prints the heading and
// an empty line instead of reading a body.
TEST(ZrmsgDump, RecordFromASetterHasNoBodyBytesToShow) {
    zrmsg_test::Record r;
    zrmsg_set_close_csr(r.get(), 5);
    EXPECT_NE(dump_without_time(r.get()).find("[raw msg body]\n\n"), std::string::npos);
}

// Returns the report and stores the verdict through `equal`, so a test can check that an empty
// report goes with equality.
std::string compare_report(const zrmsg_t* expected, const zrmsg_t* actual, bool* equal) {
    CaptureStderr();
    *equal = zrmsg_compare(expected, actual);
    return GetCapturedStderr();
}

TEST(ZrmsgCompare, ReportsTheFirstDifferenceWithByteFieldsCutToTheirLength) {
    zrmsg_test::Record a, b;
    bool equal = true;
    // Neither text is terminated where its length ends.
    zrmsg_set_lob_read_reply(a.get(), 3, "abcXYZ");
    // The texts differ within the first three bytes. The report must stop there: printing up to a
    // terminator would show XYZ as well.
    zrmsg_set_lob_read_reply(b.get(), 3, "abdXYZ");
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal),
              "msg type = 36 , field number = 0\nexpected value = abc,\n actual value = abd\n");
    EXPECT_FALSE(equal);

    // When the lengths differ, they are reported in place of the text.
    zrmsg_set_lob_read_reply(b.get(), 4, "abcd");
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal),
              "msg type = 36 , field number = 0\nexpected value = 3, actual value = 4\n");

    // Different types have no fields in common to compare, so only the types are reported.
    zrmsg_set_close_csr(b.get(), 1);
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal),
              "mock server msg type = 36, client lib msg type = 22\n");

    // The bytes past the length differ, but they are not part of the value.
    zrmsg_set_lob_read_reply(b.get(), 3, "abcQQQ");
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal), "");
    EXPECT_TRUE(equal);
}

TEST(ZrmsgCompare, ComparesMessageArraysByElementAndNestedArraysByCount) {
    zrmsg_struct1_t cols_a[1], cols_b[1];
    zrmsg_struct6_t out_a[1], out_b[1];
    zrmsg_set_struct1(&cols_a[0], "C", 1, 0, 0, 1, 22);
    zrmsg_set_struct1(&cols_b[0], "D", 1, 0, 0, 1, 22);
    zrmsg_set_struct6(&out_a[0], 2, 1, "x", 1, cols_a);
    // The two nested columns are named C and D, a difference that the comparison does not look
    // into.
    zrmsg_set_struct6(&out_b[0], 2, 1, "x", 1, cols_b);
    const uint8_t ppid[8] = {};
    zrmsg_test::Record a, b;
    zrmsg_set_execute_psm_reply(a.get(), ppid, 1, out_a);
    zrmsg_set_execute_psm_reply(b.get(), ppid, 1, out_b);
    bool equal = false;
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal), "");  // nested: count only
    EXPECT_TRUE(equal);

    // Both the first field and the nested count differ now, and only the first is reported. A
    // difference inside an element comes without the message type line.
    zrmsg_set_struct6(&out_b[0], 3, 1, "x", 0, nullptr);
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal), "expected value = 2, actual value = 3\n");
    // The first field matches again, so the comparison gets as far as the nested count, 1 against
    // 0.
    zrmsg_set_struct6(&out_b[0], 2, 1, "x", 0, nullptr);
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal),
              "expected array size = 1,                                  actual array size = 0\n");
    // Here the message's own array differs in count, so the report names the type and field 1, the
    // one after ppid, and no element is compared.
    zrmsg_set_execute_psm_reply(b.get(), ppid, 0, nullptr);
    EXPECT_EQ(compare_report(a.get(), b.get(), &equal),
              "msg type = 15 , field number = 1\n"
              "expected array size = 1,                                  actual array size = 0\n");
}

}  // namespace
