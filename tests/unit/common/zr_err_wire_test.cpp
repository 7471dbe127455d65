// The wire form of an error stack: round trips, the exact byte layout with
// zeroed reserved bytes, and the reader's refusal or repair of hostile input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/alloc/allocator.h"
#include "common/err/zr_err_stack.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "test_allocator.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kHeader = ZR_ERR_WIRE_HEADER_SIZE;
constexpr size_t kRecord = ZR_ERR_WIRE_RECORD_SIZE;

// A stack on the dirty allocator, destroyed at the end of the test.
struct Stack {
    zr_test::TestAllocator allocator;
    zr_err_stack_t stack;
    Stack() { zr_err_stack_init(&stack, allocator.get()); }
    ~Stack() { zr_err_stack_destroy(&stack); }
    zr_err_stack_t* get() { return &stack; }
};

// The receiving side: deserialize initialises the stack itself.
struct Received {
    zr_test::TestAllocator allocator;
    zr_err_stack_t stack{};
    ~Received() { zr_err_stack_destroy(&stack); }
    zr_err_stack_t* get() { return &stack; }
    int32_t read(const Bytes& wire, bool usr_only, std::optional<int32_t> len = {}) {
        return zr_err_stack_deserialize(reinterpret_cast<const char*>(wire.data()),
                                        len.value_or(static_cast<int32_t>(wire.size())),
                                        allocator.get(), usr_only, &stack);
    }
};

const zr_err_pos_t kPos = {{3, 4, 5, 6, 7, -8}};

// Four records, bottom to top: a network error (not a user error), a user
// code, a user-defined exception with numbers and a position, and another
// network error on top. Sequences 1 to 4 (one record was cleared first).
void fill_sample(zr_err_stack_t* stack, allocator_t* allocator) {
    zr_err_set(stack, "/src/net.cpp", 10, "net_open", ERROR_NETWORK_SOCKET, 98);
    zr_err_stack_clear(stack);
    zr_err_set(stack, "/src/net.cpp", 11, "net_open", ERROR_NETWORK_SOCKET, 98);
    zr_err_set(stack, "/src/psm.cpp", 12, "psm_raise", -20500, "stock is empty");
    const zr_err_src_t src = {ERROR_PSM_USER_DEFINED, 9, 7, &kPos, "/src/psm.cpp", 13, "psm_exc"};
    zr_err_stack_push(stack,
                      zr_err_inst_new(allocator, &src, zr_get_err_info(ERROR_PSM_USER_DEFINED),
                                      " User-defined exception.   "));
    zr_err_set(stack, "/src/net.cpp", 14, "net_send", ERROR_NETWORK_SOCKET, 99);
}

Bytes serialize(const zr_err_stack_t* stack, bool usr_only, allocator_t* allocator) {
    char* out = nullptr;
    int32_t len = -1;
    zr_err_stack_serialize(stack, usr_only, allocator, &out, &len);
    Bytes bytes(out, out + len);
    allocator_free(allocator, out, __FILE__, __LINE__);
    return bytes;
}

uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

bool all_zero(const Bytes& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// Every field but the link and the sequence, texts over their whole fields
// (so the zero tails are compared too).
void expect_same_record(const zr_err_inst_t* got, const zr_err_inst_t* want) {
    ASSERT_NE(got, nullptr);
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(got->code, want->code);
    EXPECT_EQ(got->exc_no1, want->exc_no1);
    EXPECT_EQ(got->exc_no2, want->exc_no2);
    EXPECT_EQ(got->is_usrerr, want->is_usrerr);
    EXPECT_EQ(std::memcmp(got->sqlstate, want->sqlstate, sizeof got->sqlstate), 0);
    EXPECT_EQ(std::memcmp(got->msg, want->msg, sizeof got->msg), 0) << got->msg;
    EXPECT_EQ(got->reserved_neg1, want->reserved_neg1);
    EXPECT_EQ(std::memcmp(&got->pos, &want->pos, sizeof got->pos), 0);
    EXPECT_EQ(std::memcmp(got->file, want->file, sizeof got->file), 0);
    EXPECT_EQ(got->line, want->line);
    EXPECT_EQ(std::memcmp(got->function, want->function, sizeof got->function), 0);
}

// The header's next sequence is stored first and each push numbers its
// record from it, bottom up.
TEST(ErrWire, FullRoundTripRebuildsEveryRecordInOrder) {
    Stack sent;
    fill_sample(sent.get(), sent.allocator.get());
    Bytes wire = serialize(sent.get(), false, sent.allocator.get());
    ASSERT_EQ(wire.size(), kHeader + 4 * kRecord);

    Received got;
    ASSERT_EQ(got.read(wire, false), 0);
    EXPECT_EQ(zr_err_stack_count(got.get()), 4u);
    EXPECT_EQ(got.stack.usrcount, 2u);
    EXPECT_EQ(got.stack.next_seq, 5u + 4u);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        expect_same_record(zr_err_stack_nth(got.get(), n), zr_err_stack_nth(sent.get(), n));
        EXPECT_EQ(zr_err_stack_nth(got.get(), n)->seq, 8 - n);
    }
}

TEST(ErrWire, UserOnlyRoundTripCarriesTheUserErrorsInAFullLengthBuffer) {
    Stack sent;
    fill_sample(sent.get(), sent.allocator.get());
    Bytes wire = serialize(sent.get(), true, sent.allocator.get());
    ASSERT_EQ(wire.size(), kHeader + 4 * kRecord);
    EXPECT_EQ(be32(wire, 4), 4u);
    EXPECT_EQ(be32(wire, 8), 2u);
    EXPECT_TRUE(all_zero(wire, kHeader + 2 * kRecord, wire.size()));

    Received got;
    ASSERT_EQ(got.read(wire, true), 0);
    EXPECT_EQ(zr_err_stack_count(got.get()), 2u);
    EXPECT_EQ(got.stack.usrcount, 2u);
    expect_same_record(zr_err_stack_nth(got.get(), 0), zr_err_stack_nth(sent.get(), 1));
    expect_same_record(zr_err_stack_nth(got.get(), 1), zr_err_stack_nth(sent.get(), 2));
}

// Integers big-endian at their offsets; reserved bytes and text tails zero
// although both the record and the buffer came from dirty memory.
TEST(ErrWire, OneRecordLiesAtItsOffsetsWithReservedBytesZero) {
    Stack sent;
    sent.stack.next_seq = 0x11223344;
    const zr_err_pos_t pos = {{1, 2, 3, 4, 5, -1}};
    const zr_err_src_t src = {
        ERROR_DT_INVALID_DATE, 0x05060708, 0x01020304, &pos, "f.cpp", 0x0A0B0C0D, "fn"};
    zr_err_stack_push(sent.get(), zr_err_inst_new(sent.allocator.get(), &src,
                                                  zr_get_err_info(ERROR_DT_INVALID_DATE), "hello"));
    Bytes w = serialize(sent.get(), false, sent.allocator.get());
    ASSERT_EQ(w.size(), kHeader + kRecord);

    EXPECT_EQ(be32(w, 0), 0x11223345u);
    EXPECT_EQ(be32(w, 4), 1u);
    EXPECT_EQ(be32(w, 8), 1u);
    EXPECT_TRUE(all_zero(w, 12, 16));
    const size_t r = kHeader;
    EXPECT_TRUE(all_zero(w, r, r + 8));
    EXPECT_EQ(be32(w, r + 8), 0x11223344u);
    EXPECT_EQ(be32(w, r + 12), 0xFFFFEC73u);  // -5005
    EXPECT_EQ(be32(w, r + 16), 0x01020304u);
    EXPECT_EQ(be32(w, r + 20), 0x05060708u);
    EXPECT_EQ(w[r + 24], '1');
    EXPECT_EQ(std::memcmp(&w[r + 25], "22007", 6), 0);
    EXPECT_EQ(std::memcmp(&w[r + 31], "hello", 6), 0);
    EXPECT_TRUE(all_zero(w, r + 31 + 5, r + 744));  // message tail and reserved byte 743
    EXPECT_EQ(be32(w, r + 744), 0xFFFFFFFFu);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(be32(w, r + 748 + 4 * i), static_cast<uint32_t>(pos.v[i]));
    EXPECT_EQ(std::memcmp(&w[r + 772], "f.cpp", 6), 0);
    EXPECT_TRUE(all_zero(w, r + 772 + 5, r + 852));
    EXPECT_EQ(be32(w, r + 852), 0x0A0B0C0Du);
    EXPECT_EQ(std::memcmp(&w[r + 856], "fn", 3), 0);
    EXPECT_TRUE(all_zero(w, r + 856 + 2, r + 936));
}

TEST(ErrWire, EmptyStackIsTheSixteenByteHeaderWithItsNextSequence) {
    Stack sent;
    zr_err_set(sent.get(), __FILE__, __LINE__, __func__, ERROR_NETWORK_SOCKET, 1);
    zr_err_set(sent.get(), __FILE__, __LINE__, __func__, ERROR_NETWORK_SOCKET, 2);
    zr_err_stack_clear(sent.get());
    Bytes wire = serialize(sent.get(), false, sent.allocator.get());
    EXPECT_EQ(wire, (Bytes{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Hostile buffers: every announced count is checked against the length in
// 64-bit arithmetic and every flag against its code, before anything is built.
TEST(ErrWire, MalformedBuffersAreRefusedAndLeaveTheStackEmpty) {
    // 16 + n * 936 wraps to 696 in 32-bit arithmetic, inside the sample's length.
    constexpr uint32_t kWraps32 = 4588641;
    const struct {
        const char* name;
        bool user_only_wire;  // start from the user-only form
        bool usr_only;
        std::function<void(Bytes&)> mutate;
        std::optional<int32_t> len;  // default: the buffer's size
    } cases[] = {
        {"header cut short", false, false, [](Bytes& b) { b.resize(15); }, {}},
        {"negative length", false, false, [](Bytes&) {}, -1},
        {"count beyond the bytes", false, false, [](Bytes& b) { put_be32(b, 4, 5); }, {}},
        {"last record one byte short", false, false, [](Bytes& b) { b.pop_back(); }, {}},
        {"usrcount above count", false, false, [](Bytes& b) { put_be32(b, 8, 5); }, {}},
        {"count wrapping 32-bit arithmetic",
         false,
         false,
         [](Bytes& b) { put_be32(b, 4, kWraps32); },
         {}},
        {"usrcount wrapping 32-bit arithmetic",
         true,
         true,
         [](Bytes& b) {
             put_be32(b, 4, kWraps32);
             put_be32(b, 8, kWraps32);
         },
         {}},
        {"largest count",
         false,
         false,
         [](Bytes& b) {
             put_be32(b, 4, UINT32_MAX);
             put_be32(b, 8, UINT32_MAX);
         },
         {}},
        // The full form's top record is a network error, flagged "0".
        {"non-user record read as a user error", false, true, [](Bytes&) {}, {}},
        {"garbage flag read as a user error",
         true,
         true,
         [](Bytes& b) { b[kHeader + kRecord + 24] = 'Y'; },
         {}},
        // The flag always follows from the code; a peer cannot make a network
        // error count as a user error, nor a user error as none.
        {"network error flagged as a user error", false, false,
         [](Bytes& b) { b[kHeader + 24] = '1'; }, {}},
        {"user error flagged as none", false, false,
         [](Bytes& b) { b[kHeader + kRecord + 24] = '0'; }, {}},
        {"garbage flag", false, false, [](Bytes& b) { b[kHeader + 24] = 'x'; }, {}},
    };
    Stack sent;
    fill_sample(sent.get(), sent.allocator.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = serialize(sent.get(), c.user_only_wire, sent.allocator.get());
        c.mutate(wire);
        Received got;
        EXPECT_EQ(got.read(wire, c.usr_only, c.len), ERROR_GW_INVALID_PROTOCOL);
        EXPECT_EQ(zr_err_stack_count(got.get()), 0u);
        EXPECT_EQ(got.stack.usrcount, 0u);
        EXPECT_EQ(zr_err_stack_top(got.get()), nullptr);
    }
}

// Texts without a NUL are cut inside their fields and terminated, and bytes
// behind a NUL are not carried over.
TEST(ErrWire, UnterminatedTextsAreRepaired) {
    Stack sent;
    zr_err_set(sent.get(), "/src/a.cpp", 1, "fa", -20500, "first");
    zr_err_set(sent.get(), "/src/b.cpp", 2, "fb", ERROR_NETWORK_SOCKET, 4);
    Bytes wire = serialize(sent.get(), false, sent.allocator.get());
    const size_t top = kHeader, below = kHeader + kRecord;
    std::memset(&wire[top + 25], 'S', 6);
    std::memset(&wire[top + 31], 'M', 712);
    std::memset(&wire[top + 772], 'F', 80);
    std::memset(&wire[top + 856], 'G', 80);
    std::memcpy(&wire[below + 31], "abc\0zzzz", 8);
    std::memcpy(&wire[below + 772], "f\0garbage", 9);

    Received got;
    ASSERT_EQ(got.read(wire, false), 0);
    const zr_err_inst_t* t = zr_err_stack_nth(got.get(), 0);
    EXPECT_STREQ(t->sqlstate, "SSSSS");
    EXPECT_EQ(std::string(t->msg), std::string(711, 'M'));
    EXPECT_EQ(std::string(t->file), std::string(79, 'F'));
    EXPECT_EQ(std::string(t->function), std::string(79, 'G'));

    const zr_err_inst_t* b = zr_err_stack_nth(got.get(), 1);
    EXPECT_EQ(b->code, -20500);
    char want_msg[ZR_ERR_MSG_SIZE] = "abc";
    EXPECT_EQ(std::memcmp(b->msg, want_msg, sizeof want_msg), 0);
    char want_file[ZR_ERR_NAME_SIZE] = "f";
    EXPECT_EQ(std::memcmp(b->file, want_file, sizeof want_file), 0);
    EXPECT_EQ(got.stack.usrcount, 1u);
}

}  // namespace
