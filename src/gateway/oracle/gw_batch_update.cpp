/*
 * PREPARE_BATCHUPDATE: array DML spread over several messages of one
 * statement, answered once with the rows each message changed.
 *
 * The first message names the batch's size (total_array_cnt rows); each
 * message carries rows of values, bound and executed as it arrives, until
 * the rows received reach the size. No reply goes out between messages.
 *
 * Every message is the peer's: the rows of a message are at least 1 and
 * never take the batch past its size, later messages name the same
 * statement, a REF CURSOR call is a batch of one-row messages and a PL/SQL
 * block runs only one row at a time. A message that breaks one of these, or
 * whose binding or execute fails, ends the work: the rest of the batch is
 * read and dropped (so the stream stays in step) and the one reply is the
 * ERROR reply of the first failure. A message of another type inside the
 * batch leaves the stream out of step: the session ends. Memory follows
 * what arrived: one count per message received, one message's bind table
 * at a time.
 */
#include <cstring>
#include <vector>

#include "common/client_log.h"
#include "common/client_try.h"
#include "common/gw_raise.h"
#include "common/zr_err_codes.h"
#include "gateway/gw_reply.h"
#include "gw_bind_request.h"
#include "gw_deferred.h"
#include "gw_oracle/gw_csr.h"

namespace {

constexpr const char* kFunction = "gw_csr_batch_update";

[[noreturn]] void refuse_(const char* what, int32_t value) {
    client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "BATCH UPDATE REFUSED: %s [%d]", what, value);
    gw_throw_err(__FILE__, __LINE__, kFunction, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    __builtin_unreachable();
}

bool same_statement_(const gw_csr_t* csr, const zrmsg_str_t& text) {
    return text.len >= 0 && static_cast<uint32_t>(text.len) == csr->sql_len &&
           (text.len == 0 || std::memcmp(text.ptr, csr->sql, csr->sql_len) == 0);
}

// Binds and executes one message of the batch; 0 or the status. `done` is
// the rows of the messages before it.
int32_t run_message_(gw_csr_t* csr, gw_handle* handle, const zrmsg_prepare_batchupdate_t* msg, int64_t total,
                     int64_t done) {
    const int32_t rows = msg->f2;
    if (!same_statement_(csr, msg->f0)) refuse_("another statement", rows);
    if (rows < 1) refuse_("rows", rows);
    if (rows > total - done) refuse_("rows past total_array_cnt", rows);
    const bool ref_cursor = (msg->f4 & GW_FLAG_REF_CURSOR_CALL) != 0;
    if (rows > 1 && (ref_cursor || csr->stype == GW_STYPE_PLSQL)) refuse_("rows of a call or block", rows);
    // Every message binds anew: the binds of the one before point into its
    // values, which this message's replace.
    if (csr->bound_params != 0 && msg->f5.count != int64_t{rows} * csr->bound_params)
        refuse_("values of a row", msg->f5.count);
    csr->iterations = static_cast<uint32_t>(rows);
    if (msg->f5.count > 0 || ref_cursor) {
        const int32_t status =
            gw_bind_request_values(csr, handle, static_cast<uint32_t>(rows), msg->f5.count, msg->f5.elems, ref_cursor);
        if (status != 0) return status;
    }
    // Values sent in PUT_DATA have no place between the messages of a batch.
    if (gw_csr_has_deferred(csr)) gw_throw_err(__FILE__, __LINE__, kFunction, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    return gw_csr_execute(csr, handle);
}

// The next message of the batch into the receive buffer; another type ends
// the session.
const zrmsg_prepare_batchupdate_t* next_message_(gw_zrconn_t* conn) {
    gw_msgbuf_reset(&conn->recv);
    const uint32_t type = gw_zrconn_recv_type(conn);
    if (type != ZRMSG_PREPARE_BATCHUPDATE) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "PROTOCOL VIOLATION: type %u inside a batch update",
                         type);
        conn->out_of_step = 1;
        gw_throw_err(__FILE__, __LINE__, kFunction, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    }
    return reinterpret_cast<const zrmsg_prepare_batchupdate_t*>(conn->recv.record);
}

}  // namespace

extern "C" int32_t gw_csr_batch_update(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* request,
                                       gw_msgbuf_t* reply, zr_err_stack_t*) {
    const auto* msg = reinterpret_cast<const zrmsg_prepare_batchupdate_t*>(request->record);
    const int64_t total = msg->f1;
    if (total < 1 || msg->f2 < 1) {
        // Without a size the batch's end cannot be found: the stream is lost.
        conn->out_of_step = 1;
        refuse_(total < 1 ? "total_array_cnt" : "rows", total < 1 ? msg->f1 : msg->f2);
    }
    std::vector<zrmsg_struct7_t> counts;
    int64_t done = 0;
    int64_t affected = 0;
    // A statement that does not prepare fails the first message.
    int32_t failure = gw_csr_prepare(csr, handle->err);
    bool raised = false;
    for (;;) {
        if (failure == 0) {
            client_try([&] { failure = run_message_(csr, handle, msg, total, done); },
                       [&](int32_t code) {
                           failure = code;
                           raised = true;
                       });
            if (failure == 0) {
                counts.push_back(zrmsg_struct7_t{static_cast<int32_t>(csr->exec_cnt)});
                affected += csr->exec_cnt;
            }
        }
        done += msg->f2 > 0 ? msg->f2 : 0;
        if (done >= total) break;
        msg = next_message_(conn);
    }
    if (failure != 0) {
        csr->state = CSR_STATE_ALLOCATED;
        if (raised) client_throw(failure);
        return failure;
    }
    const size_t bytes = counts.size() * sizeof(zrmsg_struct7_t);
    auto* results =
        static_cast<zrmsg_struct7_t*>(allocator_alloc(reply->msg.allocator, static_cast<int64_t>(bytes), __FILE__, __LINE__));
    std::memcpy(results, counts.data(), bytes);
    const int32_t rows = affected > INT32_MAX ? INT32_MAX : static_cast<int32_t>(affected);
    gw_msg_batch_update_reply(reply, results, rows, static_cast<int32_t>(counts.size()));
    return 0;
}
