// An array kept in its body: the decode checks every element as a whole
// decode would and allocates nothing for them, and zrmsg_struct_read then
// gives back, run by run, exactly the elements a whole decode makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Bytes;

constexpr int32_t kValuesField = 5;   // PREPARE_BATCHUPDATE: str, 4 i32, S3[]
constexpr int32_t kValueStruct = 3;

// A PREPARE_BATCHUPDATE body of `count` values whose lengths run through
// both forms of the length prefix (one byte, and 254 with 16 bits).
Bytes batch_body(int32_t count, std::vector<Bytes>& storage) {
    std::vector<zrmsg_struct3_t> values(static_cast<size_t>(count));
    storage.resize(values.size());
    for (int32_t i = 0; i < count; ++i) {
        storage[i].assign(static_cast<size_t>((i * 37) % 300), static_cast<uint8_t>(i));
        values[i].f0 = 0x100 + i;
        values[i].f1.len = static_cast<int32_t>(storage[i].size());
        values[i].f1.ptr = storage[i].empty() ? nullptr : storage[i].data();
    }
    zrmsg_test::Record record;
    zrmsg_set_prepare_batchupdate(record.get(), "insert into t values (:1)", count, count, 0, 0, count, values.data());
    const Bytes wire = zrmsg_test::encode(record.get());
    return Bytes(wire.begin() + ZRMSG_HEADER_SIZE, wire.end());
}

// Decodes `body` keeping its values in place: the decoder's answer.
int32_t decode_keeping(zrmsg_test::Record& record, const Bytes& body, zr_test::TestAllocator& allocator,
                       int64_t* elems_at, int64_t* failed_at) {
    record.get()->type = ZRMSG_PREPARE_BATCHUPDATE;
    record.get()->body_size = static_cast<uint32_t>(body.size());
    return zrmsg_deserialize_body_keeping(allocator.get(), record.get(), body.data(), kValuesField, elems_at,
                                          failed_at);
}

TEST(ZrmsgKeptArray, ElementsReadInRunsEqualTheWholeDecode) {
    std::vector<Bytes> storage;
    const Bytes body = batch_body(1000, storage);
    zrmsg_test::Decoded whole;
    zrmsg_test::decode_body(whole, ZRMSG_PREPARE_BATCHUPDATE, body);
    ASSERT_EQ(whole.returned, 1);
    const auto* expected = whole.as<zrmsg_prepare_batchupdate_t>()->f5.elems;

    zr_test::TestAllocator allocator;
    zrmsg_test::Record kept;
    int64_t at = 0, failed_at = 0;
    ASSERT_EQ(decode_keeping(kept, body, allocator, &at, &failed_at), 1);
    const auto* msg = kept.as<zrmsg_prepare_batchupdate_t>();
    EXPECT_EQ(failed_at, -1);
    EXPECT_EQ(msg->f5.count, 1000);
    EXPECT_EQ(msg->f5.elems, nullptr);
    EXPECT_EQ(allocator.live, 0) << "kept elements took memory";
    EXPECT_EQ(std::string(msg->f0.ptr, static_cast<size_t>(msg->f0.len)), "insert into t values (:1)");

    // Runs of 7: the last one shorter; each element equal in type word and
    // in the bytes it points at.
    std::vector<zrmsg_struct3_t> run(7);
    for (int32_t first = 0; first < 1000; first += 7) {
        const int32_t n = std::min(7, 1000 - first);
        ASSERT_TRUE(zrmsg_struct_read(body.data(), static_cast<int64_t>(body.size()), &at, kValueStruct, run.data(), n));
        for (int32_t i = 0; i < n; ++i) {
            const zrmsg_struct3_t& want = expected[first + i];
            EXPECT_EQ(run[i].f0, want.f0) << first + i;
            ASSERT_EQ(run[i].f1.len, want.f1.len) << first + i;
            EXPECT_EQ(run[i].f1.ptr - body.data(), want.f1.ptr - whole.body.data()) << first + i;
        }
    }
    EXPECT_EQ(at, static_cast<int64_t>(body.size()));
    // Nothing is left to read: the offset stays where it was.
    EXPECT_FALSE(zrmsg_struct_read(body.data(), static_cast<int64_t>(body.size()), &at, kValueStruct, run.data(), 1));
    EXPECT_EQ(at, static_cast<int64_t>(body.size()));
}

TEST(ZrmsgKeptArray, MalformedKeptElementIsRefusedWhereTheWholeDecodeRefusesIt) {
    std::vector<Bytes> storage;
    Bytes body = batch_body(10, storage);
    // The last element's prefix becomes 251, which no encoder writes.
    zrmsg_test::Decoded whole;
    zrmsg_test::decode_body(whole, ZRMSG_PREPARE_BATCHUPDATE, body);
    ASSERT_EQ(whole.returned, 1);
    const zrmsg_struct3_t& last = whole.as<zrmsg_prepare_batchupdate_t>()->f5.elems[9];
    body[static_cast<size_t>(last.f1.ptr - whole.body.data())] = 251;

    int64_t whole_failed_at = 0;
    zr_test::TestAllocator whole_allocator;
    zrmsg_test::Record refused;
    refused.get()->type = ZRMSG_PREPARE_BATCHUPDATE;
    refused.get()->body_size = static_cast<uint32_t>(body.size());
    ASSERT_EQ(zrmsg_deserialize_body_at(whole_allocator.get(), refused.get(), body.data(), &whole_failed_at), 0);
    zrmsg_free(whole_allocator.get(), refused.get());

    zr_test::TestAllocator allocator;
    zrmsg_test::Record kept;
    int64_t at = 0, failed_at = 0;
    EXPECT_EQ(decode_keeping(kept, body, allocator, &at, &failed_at), 0);
    EXPECT_EQ(failed_at, whole_failed_at);
    EXPECT_EQ(allocator.live, 0);
}

}  // namespace
