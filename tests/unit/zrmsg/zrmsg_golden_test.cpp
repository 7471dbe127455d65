// Exact wire bytes of small messages, and what the decoder makes of them.
#include <gtest/gtest.h>

#include <cstring>

#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Bytes;
using zrmsg_test::be32;
using zrmsg_test::cat;
using zrmsg_test::repeat;
using zrmsg_test::text;

// The golden header is 16 bytes: type, body size, then the eight bytes of the tsn, here zero
// because the tests using this helper set none. The COMMIT test spells its header out by hand for
// that reason.
Bytes header(uint32_t type, uint32_t body_size) { return cat({be32(type), be32(body_size), repeat(0, 8)}); }

TEST(ZrmsgGolden, CloseCursorIsHeaderAndOneInteger) {
    zrmsg_test::Record r;
    zrmsg_set_close_csr(r.get(), 5);
    const Bytes wire = zrmsg_test::encode(r.get());
    // The body is one big-endian integer, so the header announces 4 bytes and the whole message
    // takes 20.
    EXPECT_EQ(wire, cat({header(22, 4), be32(5)}));

    zrmsg_test::Decoded d;
    zrmsg_test::decode_wire(d, wire);
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    EXPECT_EQ(d.as<zrmsg_close_csr_t>()->f0, 5);
}

TEST(ZrmsgGolden, PrepareOfAbcIsLengthTextAndOneZero) {
    zrmsg_test::Record r;
    zrmsg_set_prepare(r.get(), "abc");
    const Bytes wire = zrmsg_test::encode(r.get());
    EXPECT_EQ(wire, cat({header(3, 8), be32(3), text("abc"), repeat(0, 1)}));

    zrmsg_test::Decoded d;
    zrmsg_test::decode_wire(d, wire);
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    const zrmsg_str_t& sql = d.as<zrmsg_prepare_t>()->f0;
    EXPECT_EQ(sql.len, 3);
    EXPECT_STREQ(sql.ptr, "abc");  // in place, terminated inside the body
    // The decoder copies no text: the pointer lands just after the 4-byte length word in the body.
    // A decoded string is therefore only valid while the body buffer is.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(sql.ptr), d.get()->raw + 4);
}

TEST(ZrmsgGolden, StringFillReachesTheNextMultipleOfFourWithAtLeastOneZero) {
    // The fill depends on the text length alone. "" takes 4 + 0 + 4 = 8 bytes and "abcde" takes 4
    // + 5 + 3 = 12. "abcd" is already a multiple of four, yet it still gets four zeros and also
    // ends at 12, because the text must be terminated inside the body.
    for (const auto& [sql, body_size] : {std::pair{"", 8u}, {"abcd", 12u}, {"abcde", 12u}}) {
        zrmsg_test::Record r;
        zrmsg_set_prepare(r.get(), sql);
        const Bytes wire = zrmsg_test::encode(r.get());
        EXPECT_EQ(r.get()->body_size, body_size) << '"' << sql << '"';
        EXPECT_EQ(wire.back(), 0);
    }
}

TEST(ZrmsgGolden, TypeWithoutFieldsIsTheHeaderAlone) {
    zrmsg_test::Record r;
    zrmsg_set_commit(r.get());
    // Eight different bytes make a swapped order or a swap of the two halves visible, which a
    // small value would not.
    zrmsg_set_tsn(r.get(), 0x0102030405060708u);
    const Bytes wire = zrmsg_test::encode(r.get());
    EXPECT_EQ(wire, cat({be32(23), be32(0), Bytes{1, 2, 3, 4, 5, 6, 7, 8}}));

    zrmsg_test::Decoded d;
    zrmsg_test::decode_wire(d, wire);
    EXPECT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    EXPECT_EQ(d.get()->tsn, 0x0102030405060708u);
}

// EXECUTE with one bind value of `len` data bytes: ppid, two integers, count
// 1, then the element (an integer and the variable bytes).
Bytes execute_one_bind(int32_t len, zrmsg_struct3_t* bind, const uint8_t* data) {
    // The bind value belongs to the caller, and the record is local: only the encoded bytes leave
    // this function.
    zrmsg_test::Record r;
    const uint8_t ppid[8] = {9, 9, 9, 9, 0, 0, 0, 1};
    zrmsg_set_struct3(bind, 0x0201, len, data);
    zrmsg_set_execute(r.get(), ppid, 1, 0, 1, bind);
    return zrmsg_test::encode(r.get());
}

TEST(ZrmsgGolden, VariableBytesTakeOneBytePrefixUpTo250AndThreeFrom251) {
    static uint8_t data[300];
    std::memset(data, 'x', sizeof data);
    // These 24 bytes precede the variable bytes: ppid 8, two integers, the count and the element's
    // own integer at 4 each. With the 16-byte header, the field under test starts at wire offset
    // 40.
    const Bytes fixed_part = cat({Bytes{9, 9, 9, 9, 0, 0, 0, 1}, be32(1), be32(0), be32(1), be32(0x0201)});
    struct Case {
        int32_t len;
        Bytes prefix;
        size_t field_size;
    };
    // The lengths sit on both sides of the switch in prefix form. 250 gives 1 + 250 = 251 bytes,
    // filled to 252; 251 gives 3 + 251 = 254 bytes, filled to 256. An empty value is a zero prefix
    // and three fill bytes.
    for (const Case& c : {Case{0, {0}, 4}, Case{250, {250}, 252}, Case{251, {254, 0, 251}, 256}}) {
        SCOPED_TRACE(c.len);
        zrmsg_struct3_t bind;
        const Bytes wire = execute_one_bind(c.len, &bind, data);
        const Bytes field(wire.begin() + 16 + static_cast<long>(fixed_part.size()), wire.end());
        EXPECT_EQ(Bytes(wire.begin() + 16, wire.begin() + 16 + static_cast<long>(fixed_part.size())),
                  fixed_part);
        ASSERT_EQ(field.size(), c.field_size);
        EXPECT_EQ(Bytes(field.begin(), field.begin() + static_cast<long>(c.prefix.size())), c.prefix);
        // Everything in the field after prefix and data must be zero fill.
        const size_t used = c.prefix.size() + static_cast<size_t>(c.len);
        EXPECT_EQ(Bytes(field.begin() + static_cast<long>(used), field.end()),
                  Bytes(c.field_size - used, 0));

        zrmsg_test::Decoded d;
        zrmsg_test::decode_wire(d, wire);
        ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
        const auto* rec = d.as<zrmsg_execute_t>();
        ASSERT_EQ(rec->f3.count, 1);
        const zrmsg_bytes_t& value = rec->f3.elems[0].f1;
        // As decoded: prefix and data, the pointer on the prefix.
        EXPECT_EQ(value.len, static_cast<int32_t>(used));
        EXPECT_EQ(value.ptr[0], c.prefix[0]);
        // A decoded value's len counts the prefix, so data of 251 bytes shows as 254. Code that
        // wants the data must go through zrmsg_vbytes_data, which skips one or three prefix bytes
        // and gives the data length.
        int32_t data_len = -1;
        const uint8_t* p = zrmsg_vbytes_data(&value, &data_len);
        EXPECT_EQ(data_len, c.len);
        EXPECT_EQ(p, value.ptr + c.prefix.size());
    }
}

TEST(ZrmsgGolden, EmptyArrayIsOneZeroCountAndDecodesToNoElements) {
    zrmsg_test::Record r;
    const uint8_t ppid[8] = {};
    zrmsg_set_execute(r.get(), ppid, 0, 0, 0, nullptr);
    const Bytes wire = zrmsg_test::encode(r.get());
    // The 20 body bytes are the ppid (8), two integers (8) and the count (4); no element bytes
    // follow a zero count.
    EXPECT_EQ(wire, cat({header(5, 20), repeat(0, 20)}));

    zrmsg_test::Decoded d;
    zrmsg_test::decode_wire(d, wire);
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    EXPECT_EQ(d.as<zrmsg_execute_t>()->f3.count, 0);
    EXPECT_EQ(d.as<zrmsg_execute_t>()->f3.elems, nullptr);
}

TEST(ZrmsgGolden, DecoderIgnoresTheUpperSixteenBitsOfTheType) {
    zrmsg_test::Decoded d;
    // Only the lower half selects the message, and the record keeps just that half, so later code
    // can compare type with the enumerators directly.
    zrmsg_test::decode_body(d, 0xABCD0000u | ZRMSG_CLOSE_CSR, be32(77));
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    EXPECT_EQ(d.get()->type, uint32_t{ZRMSG_CLOSE_CSR});
    EXPECT_EQ(d.as<zrmsg_close_csr_t>()->f0, 77);
}

}  // namespace
