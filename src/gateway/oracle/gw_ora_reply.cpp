/*
 * The replies that carry a cursor's column descriptions. The cursor may be
 * destroyed before the reply is sent (a PREPARE cursor is released first),
 * so the reply owns a copy of the descriptions with their names: one block
 * from the send message array's allocator, the descriptions first and the
 * names behind them, which the reset frees whole with the array.
 */
#include <cstring>

#include "common/client_log.h"
#include "gateway/gw_reply.h"
#include "gw_oracle/gw_csr.h"

namespace {

zrmsg_struct1_t* copy_descriptions_(allocator_t* allocator, const gw_rset_t* rset) {
    if (rset == nullptr || rset->ncols <= 0) return nullptr;
    const auto ncols = static_cast<size_t>(rset->ncols);
    size_t names = 0;
    for (size_t i = 0; i < ncols; ++i) names += static_cast<size_t>(rset->desc[i].f0.len) + 1;
    const size_t size = ncols * sizeof(zrmsg_struct1_t) + names;
    auto* copy = static_cast<zrmsg_struct1_t*>(allocator_alloc(allocator, static_cast<int64_t>(size), __FILE__, __LINE__));
    char* text = reinterpret_cast<char*>(copy + ncols);
    for (size_t i = 0; i < ncols; ++i) {
        copy[i] = rset->desc[i];
        const auto len = static_cast<size_t>(rset->desc[i].f0.len);
        if (len != 0) std::memcpy(text, rset->desc[i].f0.ptr, len);
        text[len] = '\0';
        copy[i].f0.ptr = text;
        text += len + 1;
    }
    return copy;
}

}  // namespace

extern "C" void gw_msg_prepare_reply(gw_msgbuf_t* reply, const gw_csr_t* csr) {
    zrmsg_struct1_t* columns = copy_descriptions_(reply->msg.allocator, csr->rset);
    const int32_t ncols = columns != nullptr ? csr->rset->ncols : 0;
    uint8_t handle[GW_CURSOR_HANDLE_SIZE];
    gw_msg_cursor_handle(csr->id, handle);
    reply->record->tsn = 0;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "PREPARE REPLY");
    zrmsg_set_prepare_reply(reply->record, handle, 0, 0, 0, 0, nullptr, ncols, columns, 0, nullptr);
    reply->ready = 1;
}
