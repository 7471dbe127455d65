// Hostile bodies: each is refused as malformed (result 0) without reading
// past the body, without allocating for counts the body cannot hold, and
// leaves a record that zrmsg_free cleans up completely (the Decoded fixture
// checks that no array is left behind). An allocator that runs out midway
// leaves what was decoded attached. Also what the encoder refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg/zrmsg_meta.h"
#include "zrmsg_test_util.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using zrmsg_test::Bytes;
using zrmsg_test::be32;
using zrmsg_test::cat;
using zrmsg_test::repeat;
using zrmsg_test::text;

// Eight bytes, the exact width of the ppid field; the "fixed bytes cut" case passes five of them
// instead.
const Bytes kPpid = repeat(7, 8);

// EXECUTE (ppid, two integers, bind array) with one bind element whose
// variable bytes are `value` as it stands on the wire.
Bytes execute_with_bind(const Bytes& value) {
    // The value is appended without prefix or fill of its own, so each case controls these bytes
    // exactly. They begin at body offset 24, after the ppid and four integers.
    return cat({kPpid, be32(1), be32(2), be32(1), be32(0x0201), value});
}

// EXECUTE_UDT whose S22 elements nest `depth` arrays deep (the message's own
// array is level 1).
Bytes nested_udt(int depth) {
    // The first count opens level 1. Each pass then adds one 12-byte element: an integer, empty
    // variable bytes (a zero prefix with three fill bytes) and the count of the next array. That
    // count is 1 until the last level, where 0 ends the chain.
    Bytes body = cat({kPpid, be32(1), be32(2), be32(1)});
    for (int level = 1; level <= depth; ++level)
        body = cat({body, be32(static_cast<uint32_t>(level)), Bytes{0, 0, 0, 0}, be32(level < depth ? 1 : 0)});
    return body;
}

// One body for the decoder to refuse. The name goes into the failure trace, since several cases
// share a type and differ in a single byte.
struct MalformedCase {
    const char* name;
    uint32_t type;
    Bytes body;
};

// Several cases sit right at a limit. A bind element needs at least 8 bytes, an integer and an
// empty value with its fill, so 16 bytes hold two elements and a count of 3 is one too many. The
// prefix 254 with length 250 has all its data, but is refused because lengths up to 250 must use
// the one-byte form; each length has a single valid encoding.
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
    {"string fill not zero after its first byte", ZRMSG_PREPARE, cat({be32(1), text("a"), Bytes{0, 'x', 0}})},
    {"string fill not zero in its last byte", ZRMSG_PREPARE, cat({be32(4), text("abcd"), Bytes{0, 0, 0, 1}})},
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
    {"prefix 254 with a length that fits one byte", ZRMSG_EXECUTE,
     execute_with_bind(cat({{254, 0, 5}, text("abcde"), repeat(0, 4)}))},
    {"prefix 254 with length 250", ZRMSG_EXECUTE, execute_with_bind(cat({{254, 0, 250}, repeat(1, 250), repeat(0, 3)}))},
    {"variable bytes fill not zero", ZRMSG_EXECUTE, execute_with_bind({1, 'v', 0, 7})},
    {"empty variable bytes fill not zero", ZRMSG_EXECUTE, execute_with_bind({0, 0, 9, 0})},
    {"variable bytes past the body", ZRMSG_EXECUTE, execute_with_bind({200, 1, 2, 3})},
    {"long variable bytes past the body", ZRMSG_EXECUTE, execute_with_bind(cat({{254, 0xFF, 0xFF}, repeat(1, 9)}))},
    {"arrays nested too deep", ZRMSG_EXECUTE_UDT, nested_udt(ZRMSG_MAX_ARRAY_DEPTH + 1)},
    {"type just beyond the catalogue", ZRMSG_TYPE_COUNT, be32(5)},
    {"type 0xFFFF", 0xFFFF, be32(5)},
};

TEST(ZrmsgMalformed, EachHostileBodyIsRefusedAndFreesCleanly) {
    for (const MalformedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new Decoded for each case keeps the cases apart, and its cleanup runs at the end of
        // every pass, so a leak shows under the name of the case that caused it.
        zrmsg_test::Decoded d;
        // This form of the decoder reports a refusal on stderr. The capture starts just before the
        // decode and is collected before the checks, because gtest allows one stderr capture at a
        // time and a failing check should not print into it.
        CaptureStderr();
        zrmsg_test::decode_body(d, c.type, c.body);
        const std::string report = GetCapturedStderr();
        EXPECT_EQ(d.failure, ZRMSG_DECODE_FAILURE_MALFORMED);
        EXPECT_NE(report.find("Assert failed"), std::string::npos) << report;
        EXPECT_NE(report.find("[MSG Dump]"), std::string::npos);
    }
}

TEST(ZrmsgMalformed, ThreeArgumentDecoderAnswersOneOnlyForAWellFormedBody) {
    // A caller that writes `if (!zrmsg_deserialize_body(...))` must see every
    // malformed body.
    zrmsg_test::Record r;
    r.get()->type = ZRMSG_CLOSE_CSR;
    const Bytes good = be32(5), cut = Bytes{0, 0, 0};
    // The decoder takes no length argument: it trusts the record's body_size, which the caller
    // must set to match the buffer. Changing it to 3 before the second call is what makes the
    // shorter buffer legal to pass.
    r.get()->body_size = 4;
    zr_test::TestAllocator allocator;
    EXPECT_EQ(zrmsg_deserialize_body(allocator.get(), r.get(), good.data()), 1);
    r.get()->body_size = 3;
    CaptureStderr();
    EXPECT_EQ(zrmsg_deserialize_body(allocator.get(), r.get(), cut.data()), 0);
    GetCapturedStderr();
}

// EXECUTE_UDT of exactly `body_size` bytes whose array at every level of
// `depth` counts as many elements as the bytes after its count could hold if
// no enclosing array still needed any (12 bytes per S22 element at the
// least); the first element of each level opens the next.
Bytes udt_claiming_the_rest_at_every_level(size_t body_size, int depth) {
    Bytes body = cat({kPpid, be32(1), be32(2)});
    for (int level = 1; level <= depth; ++level) {
        // The 4 bytes taken off are the count word about to be written. For a body of 65536 bytes,
        // level 1 starts at offset 16, leaving 65516 bytes and a claim of 5459 elements; level 2
        // starts at 28, leaving 65504 and a claim of 5458. Each claim alone fits, but they all
        // claim nearly the same bytes.
        const size_t after_count = body_size - body.size() - 4;
        body = cat({body, be32(static_cast<uint32_t>(after_count / 12))});
        if (level < depth) body = cat({body, be32(static_cast<uint32_t>(level)), Bytes{0, 0, 0, 0}});
    }
    // Zeros decode as elements with an empty value and an empty array, so the remainder is well
    // formed in itself. The body fails because the counts together need more than it has.
    body.resize(body_size, 0);
    return body;
}

TEST(ZrmsgMalformed, NestedCountsClaimingTheSameBytesAllocateAtMostFourTimesTheBody) {
    // The bound below rests on every element taking at most four times its
    // least wire size in memory.
    for (const zrmsg_struct_meta_t& meta : zrmsg_struct_meta_table)
        ASSERT_LE(meta.struct_size, 4 * meta.min_wire_size);
    constexpr size_t kBody = 64 * 1024;
    zrmsg_test::Decoded d;
    CaptureStderr();
    zrmsg_test::decode_body(d, ZRMSG_EXECUTE_UDT,
                            udt_claiming_the_rest_at_every_level(kBody, ZRMSG_MAX_ARRAY_DEPTH));
    GetCapturedStderr();
    EXPECT_EQ(d.failure, ZRMSG_DECODE_FAILURE_MALFORMED);
    // A decoder that weighed each count only against the bytes left would hand out almost the full
    // claim at every level, and the total would grow with the depth. Holding it to four times the
    // body means that bytes owed to enclosing arrays are not granted again; the 1024 is slack.
    EXPECT_LE(d.allocator.handed_out, int64_t{4 * kBody + 1024});
}

TEST(ZrmsgMalformed, CountsTheBodyCannotHoldAreRefusedBeforeAnyAllocation) {
    // With an allocator that fails, an attempt to allocate would answer
    // NO_MEMORY; the count check must come first.
    zrmsg_test::Decoded d;
    d.allocator.failing = true;
    CaptureStderr();
    // At 8 bytes an element, 0x10000000 elements need 2^31 bytes, and 64 are left. That product is
    // also one more than a signed 32-bit integer holds, so the size comparison needs a wider type.
    zrmsg_test::decode_body(d, ZRMSG_EXECUTE, cat({kPpid, be32(1), be32(2), be32(0x10000000), repeat(0, 64)}), 0);
    GetCapturedStderr();
    EXPECT_EQ(d.failure, ZRMSG_DECODE_FAILURE_MALFORMED);
}

TEST(ZrmsgMalformed, NestingUpToTheLimitDecodes) {
    zrmsg_test::Decoded d;
    zrmsg_test::decode_body(d, ZRMSG_EXECUTE_UDT, nested_udt(ZRMSG_MAX_ARRAY_DEPTH));
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NONE);
    const zrmsg_struct22_t* node = d.as<zrmsg_execute_udt_t>()->f3.elems;
    // Counting starts at 1 because the message's own array is level 1. The walk follows single
    // elements down and stops at the innermost count of 0.
    int depth = 1;
    while (node->f2.count == 1) node = node->f2.elems, ++depth;
    EXPECT_EQ(depth, ZRMSG_MAX_ARRAY_DEPTH);
}

// Well-formed bodies with every field kind, some arrays nested.
std::vector<Bytes> rich_wires() {
    // Other tests pick wires by position: index 0 is the PREPARE_EXECUTE and index 1 the
    // PREPARE_REPLY. Add new messages at the end.
    std::vector<Bytes> wires;
    static uint8_t data[300];
    std::memset(data, 'v', sizeof data);
    zrmsg_test::Record r;
    zrmsg_struct3_t binds[3];
    // Lengths 0, 250 and 251 cover the empty value and both prefix forms in one message, so the
    // cut test also passes through the middle of a three-byte prefix.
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
    // The inner element carries a column array and the outer one carries the inner element, so the
    // decode makes three arrays, one inside another. The empty arrays beside them need no memory.
    zrmsg_set_struct23(&inner[0], 5, 3, "abc", 1, out_cols, 0, nullptr);
    zrmsg_set_struct23(&outer[0], 6, 0, nullptr, 0, nullptr, 1, inner);
    zrmsg_set_execute_udt_call_reply(r.get(), ppid, 1, outer);
    wires.push_back(zrmsg_test::encode(r.get()));

    // Fixed bytes inside elements.
    zrmsg_struct32_t samples[2];
    zrmsg_struct33_t values[1];
    const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8}, factor[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    zrmsg_set_struct32(&samples[0], 1, 2, key, factor, 3);
    zrmsg_set_struct32(&samples[1], 4, 5, factor, key, 6);
    zrmsg_set_struct33(&values[0], 3, "xyz");
    zrmsg_set_jzv_tbl_dsample_reply(r.get(), 1, 2, 3, 2, samples, 1, values, 4);
    wires.push_back(zrmsg_test::encode(r.get()));
    return wires;
}

TEST(ZrmsgMalformed, EveryCutOfAWellFormedBodyIsRefused) {
    for (const Bytes& wire : rich_wires()) {
        zrmsg_test::Decoded whole;
        zrmsg_test::decode_wire(whole, wire);
        ASSERT_EQ(whole.failure, ZRMSG_DECODE_FAILURE_NONE);
        const Bytes body(wire.begin() + ZRMSG_HEADER_SIZE, wire.end());
        // The loop stops before the full size, the one length that is valid. No shorter body can
        // pass, since the fields of a type are all required and a count promises its elements;
        // even a cut that takes only fill bytes must be refused.
        for (size_t cut = 0; cut < body.size(); ++cut) {
            zrmsg_test::Decoded d;
            CaptureStderr();
            zrmsg_test::decode_body(d, whole.get()->type, Bytes(body.begin(), body.begin() + static_cast<long>(cut)));
            GetCapturedStderr();
            ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_MALFORMED) << "type " << whole.get()->type << " cut at " << cut;
        }
    }
}

TEST(ZrmsgMalformed, ExhaustedAllocatorAnswersNoMemoryOrRaises) {
    const Bytes wire = rich_wires()[0];
    const Bytes body(wire.begin() + ZRMSG_HEADER_SIZE, wire.end());
    {
        zrmsg_test::Decoded d;
        d.allocator.failing = true;
        // The last argument chooses how an exhausted allocator is answered: with 0 the decode
        // returns and the failure is recorded, with 1, as further down, it raises an error.
        zrmsg_test::decode_body(d, ZRMSG_PREPARE_EXECUTE, body, 0);
        EXPECT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NO_MEMORY);
    }
    zr_test::ScopedSessionStack session;
    // Declared after the session, so it is destroyed first, and outside client_try, so its cleanup
    // runs at the end of the test whether or not the decode raised.
    zrmsg_test::Decoded d;
    d.allocator.failing = true;
    // Starts at 0 so that a decode which returns normally fails the check below.
    int32_t raised = 0;
    client_try([&] { zrmsg_test::decode_body(d, ZRMSG_PREPARE_EXECUTE, body, 1); },
               [&](int32_t code) { raised = code; });
    EXPECT_EQ(raised, ERROR_OUT_OF_PHYSICAL_MEM);
}

TEST(ZrmsgMalformed, AllocatorRunningOutMidwayLeavesEarlierArraysAttachedForZrmsgFree) {
    for (const Bytes& wire : rich_wires()) {
        zrmsg_test::Decoded whole;
        zrmsg_test::decode_wire(whole, wire);
        ASSERT_EQ(whole.failure, ZRMSG_DECODE_FAILURE_NONE);
        // Strings and variable bytes stay in the body, so what is live after a full decode is the
        // element arrays: three, for example, for the nested EXECUTE_UDT_CALL reply.
        const int arrays = whole.allocator.live;
        const Bytes body(wire.begin() + ZRMSG_HEADER_SIZE, wire.end());
        for (int granted = 0; granted < arrays; ++granted) {
            SCOPED_TRACE("type " + std::to_string(whole.get()->type) + ", arrays granted " +
                         std::to_string(granted));
            zrmsg_test::Decoded d;
            // The allocator grants this many arrays and refuses the next. Running from 0 to one
            // below the full number puts the failure at each array in turn, nested ones included.
            d.allocator.fail_after = granted;
            zrmsg_test::decode_body(d, whole.get()->type, body, 0);
            EXPECT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NO_MEMORY);
            // Every array granted is still in the record: the fixture's
            // zrmsg_free must give each one back.
            EXPECT_EQ(d.allocator.live, granted);
        }
    }
}

TEST(ZrmsgMalformed, DecodedBeforeTheAllocatorRanOutStaysReadable) {
    const Bytes wire = rich_wires()[1];  // PREPARE_REPLY: two columns, then one name
    zrmsg_test::Decoded whole, d;
    zrmsg_test::decode_wire(whole, wire);
    // One grant pays for the two columns; the array of names is then refused.
    d.allocator.fail_after = 1;
    zrmsg_test::decode_body(d, ZRMSG_PREPARE_REPLY, Bytes(wire.begin() + ZRMSG_HEADER_SIZE, wire.end()), 0);
    ASSERT_EQ(d.failure, ZRMSG_DECODE_FAILURE_NO_MEMORY);
    // The array left without elements is a difference, not a read through NULL.
    CaptureStderr();
    // The complete record goes first as the expected side. The report names field 7, the names
    // array, so the columns before it compared equal.
    EXPECT_FALSE(zrmsg_compare(whole.get(), d.get()));
    EXPECT_EQ(GetCapturedStderr(),
              "msg type = 4 , field number = 7\n"
              "array of 1 elements: expected elements attached, actual elements NULL\n");
    const auto* rec = d.as<zrmsg_prepare_reply_t>();
    ASSERT_EQ(rec->f6.count, 2);
    ASSERT_NE(rec->f6.elems, nullptr);
    EXPECT_STREQ(rec->f6.elems[1].f0.ptr, "NAME");
    EXPECT_EQ(rec->f6.elems[1].f5, 40);
    // The count stays as read from the wire although the elements were never attached. After a
    // NO_MEMORY answer, code must test elems for null and not rely on the count.
    EXPECT_EQ(rec->f7.count, 1);
    EXPECT_EQ(rec->f7.elems, nullptr);
}

TEST(ZrmsgEncoder, RefusesWhatTheWireCannotCarryInsteadOfCuttingIt) {
    zr_test::ScopedSessionStack session;
    static uint8_t data[ZRMSG_VBYTES_MAX + 1];
    zrmsg_test::Record r;
    zrmsg_struct3_t bind;
    // The longest value the three-byte prefix can carry encodes normally, with both length bytes
    // at 0xFF; the refusals below start one byte beyond it. The prefix is at wire offset 40, after
    // the 16-byte header and 24 bytes of fixed fields.
    zrmsg_set_struct3(&bind, 1, ZRMSG_VBYTES_MAX, data);
    zrmsg_set_execute(r.get(), kPpid.data(), 0, 0, 1, &bind);
    const Bytes wire = zrmsg_test::encode(r.get());
    EXPECT_EQ(Bytes(wire.begin() + 40, wire.begin() + 43), (Bytes{254, 0xFF, 0xFF}));

    // Computing the size is enough to raise, so no buffer is needed. The build step runs inside
    // client_try as well, and only the serialize error counts as a refusal; another code, or none,
    // gives false.
    auto refused = [&](auto&& build) {
        int32_t raised = 0;
        client_try([&] { build(); (void)zrmsg_get_msg_raw_size(r.get()); },
                   [&](int32_t code) { raised = code; });
        return raised == ERROR_TCI_MSG_SERIALIZE_FAILED;
    };
    // This one must come first: it changes the bind that the EXECUTE record built above still
    // points at. The next line replaces that message with another type.
    EXPECT_TRUE(refused([&] { bind.f1.len = ZRMSG_VBYTES_MAX + 1; }));
    EXPECT_TRUE(refused([&] { zrmsg_set_lob_read_reply(r.get(), -1, "x"); }));
    EXPECT_TRUE(refused([&] { zrmsg_set_execute(r.get(), kPpid.data(), 0, 0, -1, &bind); }));
}

TEST(ZrmsgEncoderDeathTest, BufferOneByteShortFailsAnAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zrmsg_test::Record r;
    zrmsg_set_prepare(r.get(), "abc");
    // Exactly the size of the message: header 16, length word 4, "abc" and its zero byte 4. The
    // first call shows that 24 bytes are enough, so the death one byte lower comes from the
    // capacity check.
    uint8_t buffer[24];
    EXPECT_EQ(zrmsg_serialize(nullptr, r.get(), buffer, sizeof buffer), 24);
    EXPECT_DEATH(zrmsg_serialize(nullptr, r.get(), buffer, sizeof buffer - 1), "Assertion fail");
}

// The quiet form reports where the check failed and prints nothing.
TEST(ZrmsgMalformedQuiet, FailedOffsetIsReturnedAndNothingIsPrinted) {
    zr_test::ScopedSessionStack session;
    struct Case {
        uint32_t type;
        Bytes body;
        int64_t offset;
    };
    // Offsets count from the start of the body. A field cut short is reported where it begins, so
    // the second integer of the FETCH fails at 4. A negative text length is reported after its
    // length word, also at 4, and left-over bytes where the first of them stands.
    const Case cases[] = {
        {ZRMSG_ZR_PING, Bytes{0, 0}, 0},                           // an i32 cut short
        {ZRMSG_FETCH, cat({be32(1), Bytes{0, 0}}), 4},             // the second i32 cut short
        {ZRMSG_ZR_PING, cat({be32(1), be32(2)}), 4},               // a byte left over after the last field
        {ZRMSG_PREPARE, cat({be32(0xFFFFFFFFu)}), 4},              // a negative text length
    };
    for (const Case& c : cases) {
        zrmsg_test::Record r;
        r.get()->type = c.type;
        r.get()->body_size = static_cast<uint32_t>(c.body.size());
        int64_t failed_at = 0;
        CaptureStderr();
        EXPECT_EQ(zrmsg_deserialize_body_at(&_system_allocator, r.get(), c.body.data(), &failed_at), 0);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(failed_at, c.offset) << c.type;
        // A refused record is freed just like a decoded one.
        zrmsg_free(&_system_allocator, r.get());
    }
    zrmsg_test::Record ok;
    ok.get()->type = ZRMSG_ZR_PING;
    ok.get()->body_size = 4;
    const Bytes body = be32(9);
    int64_t failed_at = 0;
    EXPECT_EQ(zrmsg_deserialize_body_at(&_system_allocator, ok.get(), body.data(), &failed_at), 1);
    // Success writes -1, which no real offset can equal, so 0 remains usable for a failure in the
    // first field.
    EXPECT_EQ(failed_at, -1);
}

}  // namespace
