/*
 * The reply builders. Each one sets the record's tsn to 0, logs its line at
 * level 3, fills the record through its setter and marks the send buffer
 * ready. What a reply owns (the serialised error stack, the batch results)
 * lives on the send message array's allocator, where the reset releases it.
 */
#include "gateway/session/gw_reply.h"

#include <cstring>

#include "common/log/client_log.h"

namespace {

// Leaves ready alone: each builder sets it only after its setter has filled the record, so the
// flag never goes up on a half-built reply.
zrmsg_t* begin_reply_(gw_msgbuf_t* reply) {
    reply->record->tsn = 0;
    return reply->record;
}

}  // namespace

extern "C" void gw_msg_ok_reply(gw_msgbuf_t* reply, const char* text) {
    zrmsg_t* record = begin_reply_(reply);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "OK REPLY");
    zrmsg_set_ok_reply(record, text);
    reply->ready = 1;
}

extern "C" void gw_msg_cursor_handle(uint32_t id, uint8_t handle[GW_CURSOR_HANDLE_SIZE]) {
    // The id covers only the first four bytes, in the machine's own byte order; clearing first
    // makes the rest zero, so equal ids give identical handles.
    std::memset(handle, 0, GW_CURSOR_HANDLE_SIZE);
    std::memcpy(handle, &id, sizeof id);
}

extern "C" void gw_msg_exec_count_reply(gw_msgbuf_t* reply, const uint8_t handle[GW_CURSOR_HANDLE_SIZE],
                                        uint64_t count) {
    zrmsg_t* record = begin_reply_(reply);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "EXECUTE COUNT REPLY");
    // The 64-bit count travels as two 32-bit halves, high first: 0x100000005 goes out as 1 and 5.
    // A low half of 0x80000000 or more turns negative here but keeps its bits, so it must be read
    // back as unsigned.
    zrmsg_set_execute_count_reply(record, handle, static_cast<int32_t>(count >> 32),
                                  static_cast<int32_t>(count & 0xFFFFFFFFu));
    reply->ready = 1;
}

extern "C" void gw_msg_error_reply(gw_msgbuf_t* reply, const zr_err_stack_t* stack) {
    char* wire = nullptr;
    int32_t wire_len = 0;
    // Serialised before the record is touched, and from the message's allocator because the record
    // takes the bytes over without a copy.
    zr_err_stack_serialize(stack, false, reply->msg.allocator, &wire, &wire_len);
    zrmsg_t* record = begin_reply_(reply);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "ERROR REPLY");
    zrmsg_set_ereply_owned(record, 0, wire_len, wire);
    reply->ready = 1;
    // A row block gathered before the failure no longer counts as part of the reply; extra.used
    // itself keeps its value.
    reply->extra_flag = 0;
}

extern "C" int32_t gw_msg_fetch_reply(gw_msgbuf_t* reply, uint8_t last_batch, int32_t rows) {
    zrmsg_t* record = begin_reply_(reply);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "FETCH REPLY [%d rows, %s]", rows,
                     last_batch ? "true" : "false");
    // The flag decides, not extra.used, which may be left over: with used at 8192 the length is
    // 8192 when the flag is set and 0 when it is clear.
    const int32_t block_len = reply->extra_flag ? static_cast<int32_t>(reply->extra.used) : 0;
    zrmsg_set_fetch_reply(record, rows, last_batch ? 1 : 0, block_len);
    reply->ready = 1;
    return 0;
}

extern "C" void gw_msg_2pc_readonly_reply(gw_msgbuf_t* reply, int32_t value) {
    zrmsg_t* record = begin_reply_(reply);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "2PC READ-ONLY REPLY");
    zrmsg_set_2pc_rdonly_reply(record, value);
    reply->ready = 1;
}

// The record takes over results, so the caller allocates the array from the message's allocator
// and does not free it.
extern "C" void gw_msg_batch_update_reply(gw_msgbuf_t* reply, zrmsg_struct7_t* results, int32_t rows,
                                          int32_t nresults) {
    zrmsg_t* record = begin_reply_(reply);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "BATCH UPDATE REPLY [%d rows]", rows);
    zrmsg_set_batch_update_reply_owned(record, rows, nresults, results, 0, nullptr);
    reply->ready = 1;
}
