/*
 * The replies that describe or answer a cursor: PREPARE, the replies after
 * an execute and the EXECUTE RSET and PSM replies. The cursor may be
 * destroyed before the reply is sent (it is released first), so the reply
 * owns copies of what it carries: the column descriptions with their names
 * in one block from the send message array's allocator, the descriptions
 * first and the names behind them, which the reset frees whole with the
 * array; the OUT values as the OUT conversion copies them there.
 */
#include <array>
#include <cstring>

#include "common/log/client_log.h"
#include "gateway/session/gw_reply.h"
#include "gw_oracle/gw_conv.h"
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

// The column descriptions a reply carries: its own copy, or none.
struct columns_ {
    int32_t count = 0;
    zrmsg_struct1_t* copy = nullptr;
};

columns_ reply_columns_(gw_msgbuf_t* reply, const gw_csr_t* csr) {
    columns_ columns;
    columns.copy = copy_descriptions_(reply->msg.allocator, csr->rset);
    if (columns.copy != nullptr) columns.count = csr->rset->ncols;
    return columns;
}

std::array<uint8_t, GW_CURSOR_HANDLE_SIZE> cursor_handle_(const gw_csr_t* csr) {
    std::array<uint8_t, GW_CURSOR_HANDLE_SIZE> handle;
    gw_msg_cursor_handle(csr->id, handle.data());
    return handle;
}

void exec_rset_reply_(gw_msgbuf_t* reply, const gw_csr_t* csr) {
    const columns_ columns = reply_columns_(reply, csr);
    reply->record->tsn = 0;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "EXECUTE RSET REPLY");
    zrmsg_set_execute_rset_reply(reply->record, cursor_handle_(csr).data(), 0, static_cast<int32_t>(csr->id),
                                 columns.count, 0, columns.count, columns.copy);
    reply->ready = 1;
}

}  // namespace

extern "C" void gw_msg_prepare_reply(gw_msgbuf_t* reply, const gw_csr_t* csr) {
    const columns_ columns = reply_columns_(reply, csr);
    reply->record->tsn = 0;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "PREPARE REPLY");
    zrmsg_set_prepare_reply(reply->record, cursor_handle_(csr).data(), 0, 0, 0, 0, nullptr, columns.count,
                            columns.copy, 0, nullptr);
    reply->ready = 1;
}

extern "C" void gw_msg_exec_rset_reply(gw_msgbuf_t* reply, const gw_csr_t* csr) { exec_rset_reply_(reply, csr); }

extern "C" void gw_msg_exec_psm_rset_reply(gw_msgbuf_t* reply, const gw_csr_t* csr) {
    exec_rset_reply_(reply, csr);
}

extern "C" void gw_msg_exec_psm_reply(gw_msgbuf_t* reply, gw_csr_t* csr) {
    zrmsg_struct6_t* values = nullptr;
    const int32_t count = csr->binds != nullptr ? gw_type_conv_outparam_to_zr_type(reply, csr, &values) : 0;
    reply->record->tsn = 0;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "EXECUTE PSM REPLY [%d]", count);
    zrmsg_set_execute_psm_reply(reply->record, cursor_handle_(csr).data(), count, values);
    reply->ready = 1;
}

extern "C" void gw_csr_execdir_reply(gw_csr_t* csr, gw_msgbuf_t* reply) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "gw_csr_execdir_reply stype[%d]",
                     static_cast<int>(csr->stype));
    uint8_t handle[GW_CURSOR_HANDLE_SIZE] = {};
    switch (csr->stype) {
        case GW_STYPE_UNKNOWN:
            client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "gw_csr_execdir_reply UNKNOWN ppid[NULL] exec_cnt[%d]",
                             csr->exec_cnt);
            gw_msg_exec_count_reply(reply, handle, csr->exec_cnt);
            break;
        case GW_STYPE_SELECT: gw_msg_exec_rset_reply(reply, csr); break;
        case GW_STYPE_DML:
            client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "gw_csr_execdir_reply DML ppid[%d] exec_cnt[%d]",
                             csr->id, csr->exec_cnt);
            gw_msg_cursor_handle(csr->id, handle);
            gw_msg_exec_count_reply(reply, handle, csr->exec_cnt);
            break;
        case GW_STYPE_DDL: gw_msg_ok_reply(reply, nullptr); break;
        case GW_STYPE_PLSQL:
            if (csr->ref_stmt != nullptr) {
                gw_msg_exec_psm_rset_reply(reply, csr);
            } else {
                gw_msg_exec_psm_reply(reply, csr);
            }
            break;
        default: break;
    }
}
