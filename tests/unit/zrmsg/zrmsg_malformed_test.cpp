// Hostile bodies: each is refused as ZRMSG_DECODE_MALFORMED without reading
// past the body, without allocating for counts the body cannot hold, and
// leaves a record that zrmsg_free cleans up completely (the Decoded fixture
// checks that no array is left behind). Also what the encoder refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/client_try.h"
#include "common/zr_err_codes.h"
#include "session_stack.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using zrmsg_test::Bytes;
using zrmsg_test::be32;
using zrmsg_test::cat;
using zrmsg_test::repeat;
using zrmsg_test::text;

const Bytes kPpid = repeat(7, 8);

// EXECUTE (ppid, two integers, bind array) with one bind element whose
// variable bytes are `value` as it stands on the wire.
Bytes execute_with_bind(const Bytes& value) {
    return cat({kPpid, be32(1), be32(2), be32(1), be32(0x0201), value});
}

// EXECUTE_UDT whose S22 elements nest `depth` arrays deep (the message's own
// array is level 1).
Bytes nested_udt(int depth) {
    Bytes body = cat({kPpid, be32(1), be32(2), be32(1)});
    for (int level = 1; level <= depth; ++level)
        body = cat({body, be32(static_cast<uint32_t>(level)), Bytes{0, 0, 0, 0}, be32(level < depth ? 1 : 0)});
    return body;
}

struct MalformedCase {
    const char* name;
    uint32_t type;
    Bytes body;
};

const MalformedCase kCases[] = {
    {"integer cut", ZRMSG_CLOSE_CSR, Bytes{0, 0, 0}},
    {"bytes left over", ZRMSG_CLOSE_CSR, cat({be32(5), be32(0)})},
    {"string length cut", ZRMSG_PREPARE, Bytes{0, 0}},
    {"string length negative", ZRMSG_PREPARE, cat({be32(0xFFFFFFFF), repeat(0, 4)})},
    {"string length most negative", ZRMSG_PREPARE, cat({be32(0x80000000), repeat(0, 4)})},
    {"string length past the body", ZRMSG_PREPARE, cat({be32(100), text("abc"), repeat(0, 1)})},
    {"string length near 2^31", ZRMSG_PREPARE, cat({be32(0x7FFFFFFF), text("abc"), repeat(0, 1)})},
    {"string without its zero byte", ZRMSG_PREPARE, cat({be32(3), text("abcd")})},
    {"string fill cut", ZRMSG_PREPARE, cat({be32(4), text("abcd")})},
    {"fixed bytes cut", ZRMSG_EXECUTE, repeat(7, 5)},
    {"array count cut", ZRMSG_EXECUTE, cat({kPpid, be32(1), be32(2), Bytes{0, 0}})},
    {"array count negative", ZRMSG_EXECUTE, cat({kPpid, be32(1), be32(2), be32(0xFFFFFFFF)})},
    {"array count beyond the bytes left", ZRMSG_EXECUTE,
     cat({kPpid, be32(1), be32(2), be32(0x7FFFFFFF), repeat(0, 16)})},
    {"array count one beyond the bytes left", ZRMSG_EXECUTE,
     cat({kPpid, be32(1), be32(2), be32(3), repeat(0, 16)})},
    {"prefix missing", ZRMSG_EXECUTE, execute_with_bind({})},
    {"prefix 251", ZRMSG_EXECUTE, execute_with_bind({251, 0, 0, 0})},
    {"prefix 252", ZRMSG_EXECUTE, execute_with_bind({252, 0, 0, 0})},
    {"prefix 253", ZRMSG_EXECUTE, execute_with_bind({253, 0, 0, 0})},
    {"prefix 255", ZRMSG_EXECUTE, execute_with_bind({255, 0, 0, 0})},
    {"prefix 254 cut after one byte", ZRMSG_EXECUTE, execute_with_bind({254})},
    {"prefix 254 cut after two bytes", ZRMSG_EXECUTE, execute_with_bind({254, 0})},
    {"variable bytes past the body", ZRMSG_EXECUTE, execute_with_bind({200, 1, 2, 3})},
    {"long variable bytes past the body", ZRMSG_EXECUTE, execute_with_bind(cat({{254, 0xFF, 0xFF}, repeat(1, 9)}))},
    {"arrays nested too deep", ZRMSG_EXECUTE_UDT, nested_udt(ZRMSG_MAX_ARRAY_DEPTH + 1)},
    {"type just beyond the catalogue", ZRMSG_TYPE_COUNT, be32(5)},
    {"type 0xFFFF", 0xFFFF, be32(5)},
};

TEST(ZrmsgMalformed, EachHostileBodyIsRefusedAndFreesCleanly) {
    for (const MalformedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        zrmsg_test::Decoded d;
        CaptureStderr();
        zrmsg_test::decode_body(d, c.type, c.body);
        const std::string report = GetCapturedStderr();
        EXPECT_EQ(d.result, ZRMSG_DECODE_MALFORMED);
        EXPECT_NE(report.find("Assert failed"), std::string::npos) << report;
        EXPECT_NE(report.find("[MSG Dump]"), std::string::npos);
    }
}

TEST(ZrmsgMalformed, CountsTheBodyCannotHoldAreRefusedBeforeAnyAllocation) {
    // With an allocator that fails, an attempt to allocate would answer
    // NO_MEMORY; the count check must come first.
    zrmsg_test::Decoded d;
    d.allocator.failing = true;
    CaptureStderr();
    zrmsg_test::decode_body(d, ZRMSG_EXECUTE, cat({kPpid, be32(1), be32(2), be32(0x10000000), repeat(0, 64)}), 0);
    GetCapturedStderr();
    EXPECT_EQ(d.result, ZRMSG_DECODE_MALFORMED);
}

TEST(ZrmsgMalformed, NestingUpToTheLimitDecodes) {
    zrmsg_test::Decoded d;
    zrmsg_test::decode_body(d, ZRMSG_EXECUTE_UDT, nested_udt(ZRMSG_MAX_ARRAY_DEPTH));
    ASSERT_EQ(d.result, ZRMSG_DECODE_OK);
    const zrmsg_struct22_t* node = d.as<zrmsg_execute_udt_t>()->f3.elems;
    int depth = 1;
    while (node->f2.count == 1) node = node->f2.elems, ++depth;
    EXPECT_EQ(depth, ZRMSG_MAX_ARRAY_DEPTH);
}

// Well-formed bodies with every field kind, some arrays nested.
std::vector<Bytes> rich_wires() {
    std::vector<Bytes> wires;
    static uint8_t data[300];
    std::memset(data, 'v', sizeof data);
    zrmsg_test::Record r;
    zrmsg_struct3_t binds[3];
    zrmsg_set_struct3(&binds[0], 1, 0, nullptr);
    zrmsg_set_struct3(&binds[1], 2, 250, data);
    zrmsg_set_struct3(&binds[2], 3, 251, data);
    zrmsg_set_prepare_execute(r.get(), "insert into t values (:1, :2, :3)", 1, 2, 3, binds);
    wires.push_back(zrmsg_test::encode(r.get()));

    zrmsg_struct1_t columns[2];
    zrmsg_struct2_t names[1];
    zrmsg_set_struct1(&columns[0], "ID", 2, 10, 0, 0, 22);
    zrmsg_set_struct1(&columns[1], "NAME", 12, 0, 0, 1, 40);
    zrmsg_set_struct2(&names[0], 1, "B1");
    const uint8_t ppid[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    zrmsg_set_prepare_reply(r.get(), ppid, 1, 2, 3, 4, "select", 2, columns, 1, names);
    wires.push_back(zrmsg_test::encode(r.get()));

    zrmsg_struct1_t out_cols[1];
    zrmsg_struct23_t inner[1], outer[1];
    zrmsg_set_struct1(&out_cols[0], "C", 1, 0, 0, 1, 22);
    zrmsg_set_struct23(&inner[0], 5, 3, "abc", 1, out_cols, 0, nullptr);
    zrmsg_set_struct23(&outer[0], 6, 0, nullptr, 0, nullptr, 1, inner);
    zrmsg_set_execute_udt_call_reply(r.get(), ppid, 1, outer);
    wires.push_back(zrmsg_test::encode(r.get()));
    return wires;
}

TEST(ZrmsgMalformed, EveryCutOfAWellFormedBodyIsRefused) {
    for (const Bytes& wire : rich_wires()) {
        zrmsg_test::Decoded whole;
        zrmsg_test::decode_wire(whole, wire);
        ASSERT_EQ(whole.result, ZRMSG_DECODE_OK);
        const Bytes body(wire.begin() + ZRMSG_HEADER_SIZE, wire.end());
        for (size_t cut = 0; cut < body.size(); ++cut) {
            zrmsg_test::Decoded d;
            CaptureStderr();
            zrmsg_test::decode_body(d, whole.get()->type, Bytes(body.begin(), body.begin() + static_cast<long>(cut)));
            GetCapturedStderr();
            ASSERT_EQ(d.result, ZRMSG_DECODE_MALFORMED) << "type " << whole.get()->type << " cut at " << cut;
        }
    }
}

TEST(ZrmsgMalformed, ExhaustedAllocatorAnswersNoMemoryOrRaises) {
    const Bytes wire = rich_wires()[0];
    const Bytes body(wire.begin() + ZRMSG_HEADER_SIZE, wire.end());
    {
        zrmsg_test::Decoded d;
        d.allocator.failing = true;
        zrmsg_test::decode_body(d, ZRMSG_PREPARE_EXECUTE, body, 0);
        EXPECT_EQ(d.result, ZRMSG_DECODE_NO_MEMORY);
    }
    zr_test::ScopedSessionStack session;
    zrmsg_test::Decoded d;
    d.allocator.failing = true;
    int32_t raised = 0;
    client_try([&] { zrmsg_test::decode_body(d, ZRMSG_PREPARE_EXECUTE, body, 1); },
               [&](int32_t code) { raised = code; });
    EXPECT_EQ(raised, ERROR_OUT_OF_PHYSICAL_MEM);
}

TEST(ZrmsgEncoder, RefusesWhatTheWireCannotCarryInsteadOfCuttingIt) {
    zr_test::ScopedSessionStack session;
    static uint8_t data[ZRMSG_VBYTES_MAX + 1];
    zrmsg_test::Record r;
    zrmsg_struct3_t bind;
    zrmsg_set_struct3(&bind, 1, ZRMSG_VBYTES_MAX, data);
    zrmsg_set_execute(r.get(), kPpid.data(), 0, 0, 1, &bind);
    const Bytes wire = zrmsg_test::encode(r.get());
    EXPECT_EQ(Bytes(wire.begin() + 40, wire.begin() + 43), (Bytes{254, 0xFF, 0xFF}));

    auto refused = [&](auto&& build) {
        int32_t raised = 0;
        client_try([&] { build(); (void)zrmsg_get_msg_raw_size(r.get()); },
                   [&](int32_t code) { raised = code; });
        return raised == ERROR_TCI_MSG_SERIALIZE_FAILED;
    };
    EXPECT_TRUE(refused([&] { bind.f1.len = ZRMSG_VBYTES_MAX + 1; }));
    EXPECT_TRUE(refused([&] { zrmsg_set_lob_read_reply(r.get(), -1, "x"); }));
    EXPECT_TRUE(refused([&] { zrmsg_set_execute(r.get(), kPpid.data(), 0, 0, -1, &bind); }));
}

TEST(ZrmsgEncoderDeathTest, BufferOneByteShortFailsAnAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zrmsg_test::Record r;
    zrmsg_set_prepare(r.get(), "abc");
    uint8_t buffer[24];
    EXPECT_EQ(zrmsg_serialize(r.get(), buffer, sizeof buffer), 24);
    EXPECT_DEATH(zrmsg_serialize(r.get(), buffer, sizeof buffer - 1), "Assertion fail");
}

}  // namespace
