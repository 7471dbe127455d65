// The codec's public parts against the codec itself: a message laid out by
// hand with the primitives and the element encoder is byte for byte what
// zrmsg_serialize writes, and reads back with the get primitives; the gets
// and the frame reader refuse to pass the buffer's end; element free and
// compare work on one element as the message operations do on arrays.
#include "zrmsg/zrmsg_parts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Bytes;

// The struct number tells the element functions which layout the pointer beside it has, so the two
// must always be changed together.
constexpr int32_t kStruct1 = 1;  // a column: name and five integers
constexpr int32_t kStruct6 = 6;  // an OUT value: integer, text, columns

// An EXECUTE_CALL reply with two OUT values, the first with two columns.
struct CallReply {
    zrmsg_struct1_t columns[2];
    zrmsg_struct6_t outs[2];
    zrmsg_test::Record record;
    const uint8_t ppid[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    CallReply() {
        zrmsg_set_struct1(&columns[0], "ID", 2, 10, 0, 0, 22);
        zrmsg_set_struct1(&columns[1], "NAME", 12, 0, 0, 1, 40);
        zrmsg_set_struct6(&outs[0], 7, 5, "hello", 2, columns);
        zrmsg_set_struct6(&outs[1], -1, 0, nullptr, 0, nullptr);
        zrmsg_set_execute_call_reply(record.get(), ppid, 2, outs);
        record.get()->tsn = 0x1122334455667788u;
    }
    zrmsg_t* get() { return record.get(); }
};

TEST(ZrmsgParts, MessageLaidOutWithThePartsIsWhatSerializeWrites) {
    CallReply reply;
    const Bytes wire = zrmsg_test::encode(reply.get());

    // Filled with 0xEE so that a byte the parts fail to write, such as zero fill, shows up as a
    // difference from the wire.
    Bytes built(wire.size(), 0xEE);
    const int64_t capacity = static_cast<int64_t>(built.size());
    int64_t offset = 0;
    zrmsg_put_int(built.data(), capacity, &offset, ZRMSG_EXECUTE_CALL_REPLY);
    // Taken from the record after encode has run, when body_size holds the encoded size.
    zrmsg_put_int(built.data(), capacity, &offset, static_cast<int32_t>(reply.get()->body_size));
    zrmsg_put_int64(built.data(), capacity, &offset, reply.get()->tsn);
    zrmsg_put_bytes(built.data(), capacity, &offset, reply.ppid, sizeof reply.ppid);
    zrmsg_put_int(built.data(), capacity, &offset, 2);

    zrmsg_test::Record scratch;
    zrmsg_t* elements = scratch.get();
    // The element encoder writes into the record's raw buffer at the given offset and adds what it
    // wrote to body_size. A scratch record with body_size 0 therefore totals the elements alone,
    // while the offset still counts from the start of the whole message.
    elements->raw = built.data();
    elements->body_size = 0;
    for (const zrmsg_struct6_t& out : reply.outs) {
        const int64_t before = offset;
        offset = zrmsg_struct_serialize(elements, capacity, kStruct6, &out, offset);
        // The size function must agree with the encoder. The first OUT value takes 80 bytes:
        // integer 4, "hello" 4 + 5 + 3, count 4, and columns of 28 and 32.
        EXPECT_EQ(offset - before, zrmsg_get_struct_raw_size(&out, kStruct6));
    }
    EXPECT_EQ(elements->body_size, wire.size() - ZRMSG_HEADER_SIZE - sizeof reply.ppid - 4);
    EXPECT_EQ(offset, capacity);
    EXPECT_EQ(built, wire);

    // The body alone, encoded at an offset of its own.
    Bytes body(wire.size() - ZRMSG_HEADER_SIZE + 3, 0xEE);
    zrmsg_test::Record copy;
    // A shallow copy: both records share the same elements, and only the copy gets the new raw
    // buffer.
    std::memcpy(copy.get(), reply.get(), sizeof(zrmsg_execute_call_reply_t));
    copy.get()->raw = body.data();
    // The result is the end offset, including the 3 bytes skipped, whereas body_size counts the
    // body alone.
    EXPECT_EQ(zrmsg_serialize_body(copy.get(), static_cast<int64_t>(body.size()), 3),
              static_cast<int64_t>(body.size()));
    EXPECT_EQ(copy.get()->body_size, reply.get()->body_size);
    EXPECT_EQ(Bytes(body.begin() + 3, body.end()), Bytes(wire.begin() + ZRMSG_HEADER_SIZE, wire.end()));

    // And read back: header words, the ppid, the count.
    int64_t at = 0;
    int32_t type = 0, body_size = 0, count = 0;
    // The tsn is read as eight plain bytes, only to move the offset past it to the ppid.
    uint8_t words[8], ppid[8];
    ASSERT_TRUE(zrmsg_get_int(wire.data(), capacity, &at, &type));
    ASSERT_TRUE(zrmsg_get_int(wire.data(), capacity, &at, &body_size));
    ASSERT_TRUE(zrmsg_get_bytes(wire.data(), capacity, &at, words, sizeof words));
    ASSERT_TRUE(zrmsg_get_bytes(wire.data(), capacity, &at, ppid, sizeof ppid));
    ASSERT_TRUE(zrmsg_get_int(wire.data(), capacity, &at, &count));
    EXPECT_EQ(type, ZRMSG_EXECUTE_CALL_REPLY);
    EXPECT_EQ(static_cast<uint32_t>(body_size), reply.get()->body_size);
    EXPECT_EQ(std::memcmp(ppid, reply.ppid, sizeof ppid), 0);
    EXPECT_EQ(count, 2);
}

TEST(ZrmsgParts, PadAndLengthPrefixFollowTheFieldForms) {
    const struct {
        // The fill is 4 - len % 4, so it is 1 to 4 bytes and never 0: a length of 4 gets 4 and a
        // length of 5 gets 3.
        int64_t len;
        int64_t pad;
    } pads[] = {{0, 4}, {1, 3}, {3, 1}, {4, 4}, {5, 3}};
    for (const auto& c : pads) {
        uint8_t buf[8];
        std::memset(buf, 0xEE, sizeof buf);
        // An unaligned start proves that the fill follows the length and not the position: length
        // 0 at offset 2 still adds four bytes and ends at 6.
        int64_t offset = 2;
        zrmsg_put_pad(buf, sizeof buf, &offset, c.len);
        EXPECT_EQ(offset, 2 + c.pad) << c.len;
        EXPECT_EQ(Bytes(buf + 2, buf + offset), Bytes(static_cast<size_t>(c.pad), 0)) << c.len;
    }
    const struct {
        int32_t len;
        Bytes prefix;
    } prefixes[] = {{-3, {0}}, {0, {0}}, {250, {250}}, {251, {254, 0, 251}}, {65535, {254, 255, 255}}};
    // A negative length is written as an empty value. From 251 on, the marker 254 is followed by
    // the length in two bytes, high byte first, which ends at 65535.
    for (const auto& c : prefixes) {
        uint8_t out[3] = {};
        const int32_t size = zrmsg_put_len_prefix(out, c.len);
        EXPECT_EQ(Bytes(out, out + size), c.prefix) << c.len;
    }
}

// A length the prefix cannot carry would be cut to 16 bits and read back as
// another length.
TEST(ZrmsgPartsDeathTest, LengthPrefixRefusesALengthOver65535) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t out[3] = {};
    EXPECT_DEATH(zrmsg_put_len_prefix(out, ZRMSG_VBYTES_MAX + 1), "len <= ZRMSG_VBYTES_MAX");
}

// A get that would pass the end answers false and changes nothing.
TEST(ZrmsgParts, GetsStopAtTheBuffersEnd) {
    const Bytes buf = {0, 0, 0, 9, 1, 2, 3};
    // Kept apart from -5, which is a byte count under test: a negative n must be refused like one
    // that is too large.
    constexpr int64_t kInt = -100;  // an integer rather than n bytes
    const struct {
        int64_t offset;
        int64_t n;
        bool ok;
    } cases[] = {{0, kInt, true}, {3, kInt, true}, {4, kInt, false}, {7, kInt, false}, {9, kInt, false},
                 {4, 3, true},    {5, 3, false},   {0, 8, false},    {2, -5, false},   {7, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " n " << c.n);
        int64_t offset = c.offset;
        int32_t value = -7;
        uint8_t bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        const bool ok = c.n == kInt ? zrmsg_get_int(buf.data(), 7, &offset, &value)
                                    : zrmsg_get_bytes(buf.data(), 7, &offset, bytes, c.n);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(offset, c.ok ? c.offset + (c.n == kInt ? 4 : c.n) : c.offset);
        if (!ok) {
            EXPECT_EQ(value, -7);
            EXPECT_EQ(bytes[0], 0xEE);
        }
    }
}

TEST(ZrmsgParts, FrameRoundTripsAndAShortOneIsRefusedWhole) {
    Bytes buf(2 + 3 + 8 + 4, 0xEE);
    int64_t offset = 2;
    zrmsg_put_frame(buf.data(), static_cast<int64_t>(buf.size()), &offset, "abc", 3, -2, 70000, "tail", 4);
    EXPECT_EQ(offset, static_cast<int64_t>(buf.size()));
    EXPECT_EQ(Bytes(buf.begin() + 2, buf.end()),
              zrmsg_test::cat({zrmsg_test::text("abc"), zrmsg_test::be32(0xFFFFFFFE), zrmsg_test::be32(70000),
                               zrmsg_test::text("tail")}));

    // The frame up to its tail ends at 2 + 3 + 8 = 13. Size 13 is thus a complete frame with an
    // empty tail, and the result is still non-null. The function does not give the tail's length;
    // the caller gets it from size - at, 4 or 0 here.
    for (int64_t size : {int64_t{17}, int64_t{13}}) {
        int64_t at = 2;
        char head[3] = {};
        int32_t first = 0, second = 0;
        const uint8_t* tail = zrmsg_get_frame(buf.data(), size, &at, head, 3, &first, &second);
        ASSERT_EQ(tail, buf.data() + 13) << size;
        EXPECT_EQ(at, 13);
        EXPECT_EQ(std::string(head, 3), "abc");
        EXPECT_EQ(first, -2);
        EXPECT_EQ(second, 70000);
    }
    int64_t at = 2;
    char head[3] = {'x', 'x', 'x'};
    int32_t first = 5, second = 6;
    // One byte short of the second integer. The head and the first integer would fit, but nothing
    // is stored and the offset stays, so a caller can try again with more bytes.
    EXPECT_EQ(zrmsg_get_frame(buf.data(), 12, &at, head, 3, &first, &second), nullptr);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(std::string(head, 3), "xxx");
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    // The offset is still 2 and the size is sufficient, so the negative head length alone causes
    // this refusal.
    EXPECT_EQ(zrmsg_get_frame(buf.data(), 17, &at, head, -1, &first, &second), nullptr);
}

TEST(ZrmsgParts, ElementsOfADecodedMessageCompareToTheBuiltOnesAndFreeTheirArrays) {
    CallReply reply;
    zrmsg_test::Decoded d;
    zrmsg_test::decode_wire(d, zrmsg_test::encode(reply.get()));
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    zrmsg_struct6_t* decoded = d.as<zrmsg_execute_call_reply_t>()->f1.elems;

    EXPECT_TRUE(zrmsg_struct_compare(kStruct6, &reply.outs[0], kStruct6, &decoded[0]));
    EXPECT_TRUE(zrmsg_struct_compare(kStruct1, &reply.columns[1], kStruct1, &decoded[0].f2.elems[1]));
    EXPECT_FALSE(zrmsg_struct_compare(kStruct6, &reply.outs[0], kStruct6, &decoded[1]));
    EXPECT_FALSE(zrmsg_struct_compare(kStruct1, &reply.columns[0], kStruct1, &decoded[0].f2.elems[1]));
    // Different struct numbers compare unequal, whatever the elements contain.
    EXPECT_FALSE(zrmsg_struct_compare(kStruct6, &reply.outs[1], kStruct1, &decoded[1]));

    const int live = d.allocator.live;
    // Freeing one element releases its arrays, not the element itself, and resets count and
    // pointer. That reset makes the second call below do nothing and keeps the cleanup of the
    // whole message from releasing the columns twice. The text stays because it lies in the body.
    zrmsg_struct_free(d.allocator.get(), kStruct6, &decoded[0]);
    EXPECT_EQ(d.allocator.live, live - 1);  // the columns, not the text
    EXPECT_EQ(decoded[0].f2.count, 0);
    EXPECT_EQ(decoded[0].f2.elems, nullptr);
    EXPECT_EQ(decoded[0].f1.len, 5);
    zrmsg_struct_free(d.allocator.get(), kStruct6, &decoded[0]);
    EXPECT_EQ(d.allocator.live, live - 1);
}

}  // namespace
