/*
 * LONG_READ: the next piece of the LONG value of the row the last FETCH of
 * the cursor reached (its LONG column is defined for a dynamic fetch, so
 * the value stays with the statement until read or until the next FETCH).
 *
 * A piece is at most kPieceMax (1 MiB) bytes; a larger size is cut to it, a
 * size of 0 or less is a protocol violation (-130001). The reply carries the
 * bytes Oracle wrote; an empty piece tells the server the value is done (the
 * last piece was given, or no more rows). A fetch that fails returns its
 * status.
 */
#include <algorithm>

#include "common/alloc/allocator.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_backend.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_handle.h"

namespace {

constexpr int32_t kPieceMax = 1 << 20;

void long_read_reply_(gw_msgbuf_t* reply, char* piece, ub4 amount) {
    if (amount == 0) {
        allocator_free(reply->msg.allocator, piece, __FILE__, __LINE__);
        piece = nullptr;
    }
    reply->record->tsn = 0;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "LONG READ REPLY [%u bytes]", amount);
    zrmsg_set_long_read_reply_owned(reply->record, 0, 0, nullptr, static_cast<int32_t>(amount), piece);
    reply->ready = 1;
}

}  // namespace

extern "C" int32_t gw_long_read(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle) {
    const auto* msg = reinterpret_cast<const zrmsg_long_read_t*>(conn->recv.record);
    if (msg->f0 <= 0) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "LONG_READ piece size [%d]", msg->f0);
        gw_throw_err(__FILE__, __LINE__, "gw_long_read", nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    }
    gw_msgbuf_t* reply = &conn->send;
    OCIStmt* stmt = csr->ref_stmt != nullptr ? csr->ref_stmt : csr->stmt;
    const int32_t size = std::min(msg->f0, kPieceMax);
    auto* piece = static_cast<char*>(allocator_calloc(reply->msg.allocator, size, __FILE__, __LINE__));
    ub4 amount = static_cast<ub4>(size);

    void* piece_handle = nullptr;
    ub4 handle_type = 0, iteration = 0, index = 0;
    ub1 in_out = 0, which = 0;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtGetPieceInfo");
    sword status = OCIStmtGetPieceInfo(stmt, handle->err, &piece_handle, &handle_type, &in_out, &iteration, &index,
                                       &which);
    if (status != OCI_SUCCESS) {
        allocator_free(reply->msg.allocator, piece, __FILE__, __LINE__);
        return gw_ora_call_failed("OCIStmtGetPieceInfo", status);
    }
    if (which == OCI_LAST_PIECE) {
        amount = 0;
    } else {
        sb2 indicator = 0;
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtSetPieceInfo");
        status = OCIStmtSetPieceInfo(piece_handle, handle_type, handle->err, piece, &amount, which, &indicator,
                                     nullptr);
        if (status == OCI_SUCCESS) {
            client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtFetch2");
            status = OCIStmtFetch2(stmt, handle->err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
            if (status == OCI_NO_DATA) amount = 0;
            else if (status != OCI_SUCCESS && status != OCI_NEED_DATA) gw_ora_call_failed("OCIStmtFetch2", status);
        } else {
            gw_ora_call_failed("OCIStmtSetPieceInfo", status);
        }
        if (status != OCI_SUCCESS && status != OCI_NEED_DATA && status != OCI_NO_DATA) {
            allocator_free(reply->msg.allocator, piece, __FILE__, __LINE__);
            return status;
        }
    }
    long_read_reply_(reply, piece, std::min(amount, static_cast<ub4>(size)));
    return 0;
}
