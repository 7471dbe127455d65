// Arrays made and freed on their own, and a message buffer's send and
// receive steps: a reply encoded by one buffer decodes in another to the
// same record, a malformed body is refused with its offset, and a reset
// leaves nothing of either behind.
#include <gtest/gtest.h>

#include <cstring>

#include "common/err/client_try.h"
#include "common/region/region_alloc.h"
#include "gateway/session/gw_conn.h"
#include "session_stack.h"
#include "test_allocator.h"
#include "zrmsg_test_util.h"

namespace {

TEST(GwArrayNew, StartsAt64KiBGrowsAndFreesEverythingItTook) {
    zr_test::TestAllocator owner;
    gw_array_t* array = gw_array_new(owner.get());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->capacity, uint32_t{GW_ARRAY_INITIAL_CAPACITY});
    EXPECT_EQ(array->used, 0u);
    array->used = 10;
    EXPECT_EQ(gw_array_reserve(array, 100000), 10u);
    EXPECT_EQ(array->capacity, 131072u);
    gw_array_clear(array);
    EXPECT_EQ(array->used, 0u);
    EXPECT_EQ(array->capacity, 131072u);
    gw_array_free(owner.get(), array);
    EXPECT_EQ(owner.live, 0);
}

// Memory that runs out while the array is set up raises and leaves no block
// with the owner.
TEST(GwArrayNew, OutOfMemoryRaisesAndLeavesNothing) {
    zr_test::ScopedSessionStack stack;
    zr_test::TestAllocator owner;
    owner.failing = true;
    int32_t raised = 0;
    client_try([&] { gw_array_new(owner.get()); }, [&](int32_t code) { raised = code; });
    EXPECT_NE(raised, 0);
    EXPECT_EQ(owner.live, 0);
}

class MsgbufFixture : public testing::Test {
  protected:
    void SetUp() override {
        allocator_ = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
        conn_ = gw_zrconn_new(allocator_);
    }
    void TearDown() override {
        gw_zrconn_free(allocator_, conn_);
        region_alloc_delete(allocator_);
    }

    // Puts the body of the encoded send buffer into the receive buffer, as
    // the receive does after the header.
    void receive_encoded() {
        const gw_array_t& sent = conn_->send.msg;
        const zrmsg_header_t header = zrmsg_read_header(sent.data);
        gw_array_reserve(&conn_->recv.msg, header.body_size);
        std::memcpy(conn_->recv.msg.data, sent.data + ZRMSG_HEADER_SIZE, header.body_size);
        conn_->recv.msg.used = header.body_size;
        conn_->recv.record->type = header.type;
        conn_->recv.record->body_size = header.body_size;
        conn_->recv.record->tsn = header.tsn;
    }

    allocator_t* allocator_ = nullptr;
    gw_zrconn_t* conn_ = nullptr;
};

TEST_F(MsgbufFixture, SerializedReplyDeserializesToTheSameRecord) {
    zrmsg_set_ok_reply(conn_->send.record, "all well");
    conn_->send.record->tsn = 42;
    conn_->send.ready = 1;
    gw_msgbuf_serialize(&conn_->send);
    EXPECT_EQ(conn_->send.msg.used, zrmsg_get_msg_raw_size(conn_->send.record));

    receive_encoded();
    int64_t failed_at = 99;
    ASSERT_TRUE(gw_msgbuf_deserialize(&conn_->recv, -1, &failed_at));
    EXPECT_EQ(failed_at, -1);
    EXPECT_EQ(conn_->recv.ready, 1);
    EXPECT_TRUE(zrmsg_compare(conn_->send.record, conn_->recv.record));
    EXPECT_EQ(conn_->recv.record->tsn, 42u);

    gw_zrconn_reset(conn_);
    for (const gw_msgbuf_t* buffer : {&conn_->send, &conn_->recv}) {
        EXPECT_EQ(buffer->ready, 0);
        EXPECT_EQ(buffer->msg.used, 0u);
        EXPECT_EQ(buffer->record->type, 0u);
    }
}

// A body cut short inside its text: refused, with the offset where the
// check failed; the buffer is ready, so the reset releases what was taken.
TEST_F(MsgbufFixture, MalformedBodyIsRefusedWithItsOffset) {
    zrmsg_set_ok_reply(conn_->send.record, "a text the body no longer holds");
    conn_->send.ready = 1;
    gw_msgbuf_serialize(&conn_->send);
    receive_encoded();
    conn_->recv.msg.used -= 4;
    conn_->recv.record->body_size -= 4;
    int64_t failed_at = -1;
    EXPECT_FALSE(gw_msgbuf_deserialize(&conn_->recv, -1, &failed_at));
    EXPECT_GE(failed_at, 0);
    EXPECT_LE(failed_at, int64_t{conn_->recv.record->body_size});
    EXPECT_EQ(conn_->recv.ready, 1);
    gw_zrconn_reset(conn_);
    EXPECT_EQ(conn_->recv.ready, 0);
}

}  // namespace
