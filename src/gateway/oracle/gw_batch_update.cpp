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
 * batch leaves the stream out of step: the session ends, and so does a
 * next message that does not start within the message limit.
 *
 * Memory follows what arrived: one count per message received, and of the
 * message in hand its body, one window of its values decoded and one
 * chunk's bind table. DML of several rows runs chunk by chunk, each chunk
 * one execute of its rows, after every value of the message was checked
 * and every chunk's bind table reckoned against the session's budget;
 * other statements (calls, blocks, queries) run their message whole.
 */
#include <cstring>
#include <vector>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_reply.h"
#include "gw_batch_rows.h"
#include "gw_bind_request.h"
#include "gw_bind_value.h"
#include "gw_deferred.h"
#include "gw_oracle/gw_conv.h"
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

// A message's values are decoded a window of at most kWindowValues at a
// time, and its rows run in chunks whose bind table stays within
// kChunkTableBytes (at least one row a chunk): what a message costs beyond
// its body is bounded, however many rows it carries.
constexpr uint64_t kWindowValues = 16384;
constexpr uint64_t kChunkTableBytes = uint64_t{4} << 20;

// Calls `run` with each chunk of the message's rows in turn (its row count
// and its values, row-major), the rows whose bind table stays within
// kChunkTableBytes, until every row was taken or `run` returns non-zero,
// which is returned.
template <typename Run>
int32_t for_each_chunk_(const gw_msgbuf_t* request, uint32_t rows, uint32_t params, Run run) {
    gw_batch::rows_reader reader(request, rows, params);
    for (uint32_t held; (held = reader.fill(kWindowValues)) != 0;) {
        const uint32_t chunk = gw_bind_rows_within(held, params, reader.values(), kChunkTableBytes);
        if (const int32_t status = run(chunk, reader.values()); status != 0) return status;
        reader.take(chunk);
    }
    return 0;
}

// Refuses a message whose values are not whole rows of one set of types,
// then one of whose chunks would be refused when bound: a value the
// conversion refuses, a bind table past the session's budget. Everything is
// checked before any row runs, as for one execute of them all, so no
// refusal leaves earlier chunks done. `params` per row.
void check_values_(gw_csr_t* csr, const gw_msgbuf_t* request, uint32_t rows, uint32_t params) {
    gw_batch::rows_reader reader(request, rows, params);
    std::vector<int32_t> types;   // the message's first row's type words
    for (uint32_t held; (held = reader.fill(kWindowValues)) != 0; reader.take(held)) {
        gw_bind_values_check(held, params, reader.values(), static_cast<int32_t>(held * params));
        for (uint32_t p = 0; p < params; ++p) {
            if (types.size() < params) types.push_back(reader.values()[p].f0);
            else if (types[p] != reader.values()[p].f0) refuse_("type differs from row 0's", static_cast<int32_t>(p));
        }
    }
    // A second pass, so a malformed value anywhere is refused first. The
    // message before's bind table goes now, as binding would drop it, so
    // the budget is reckoned as each chunk will find it.
    gw_csr_free_binds(csr);
    for_each_chunk_(request, rows, params, [&](uint32_t chunk, const zrmsg_struct3_t* values) {
        gw_bind_refuse_values(chunk, params, values);
        gw_csr_budget_binds(csr, chunk, params, values);
        return 0;
    });
}

// Binds and runs the message whole: a call, a block, a query and a
// statement of one row run once with all their values.
int32_t run_whole_(gw_csr_t* csr, gw_handle* handle, const gw_msgbuf_t* request, uint32_t rows, int32_t count,
                   bool ref_cursor) {
    csr->iterations = rows;
    if (count > 0 || ref_cursor) {
        gw_batch::rows_reader reader(request, 1, static_cast<uint32_t>(count));
        reader.fill(static_cast<uint64_t>(count));
        const int32_t status = gw_bind_request_values(csr, handle, rows, count, reader.values(), ref_cursor);
        if (status != 0) return status;
    }
    // Values sent in PUT_DATA have no place between the messages of a batch.
    if (gw_csr_has_deferred(csr)) gw_throw_err(__FILE__, __LINE__, kFunction, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    return gw_csr_execute(csr, handle);
}

// Binds and runs DML of several rows chunk by chunk, each chunk one execute
// of its rows: a failing row ends the message with the rows before it done,
// as in one execute of them all. The rows changed go to exec_cnt.
int32_t run_chunks_(gw_csr_t* csr, gw_handle* handle, const gw_msgbuf_t* request, uint32_t rows, int32_t count) {
    const uint32_t params = static_cast<uint32_t>(count) / rows;
    if (uint64_t{params} * rows != static_cast<uint64_t>(count)) refuse_("values of a row", count);
    check_values_(csr, request, rows, params);
    uint32_t changed = 0;
    const int32_t status = for_each_chunk_(request, rows, params, [&](uint32_t chunk, const zrmsg_struct3_t* values) {
        csr->iterations = chunk;
        if (const int32_t bound = gw_csr_bind_params(csr, handle, chunk, params, values, nullptr); bound != 0)
            return bound;
        if (gw_csr_has_deferred(csr))
            gw_throw_err(__FILE__, __LINE__, kFunction, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
        if (const int32_t executed = gw_csr_execute(csr, handle); executed != 0) return executed;
        changed += csr->exec_cnt;
        return 0;
    });
    if (status != 0) return status;
    csr->exec_cnt = changed;
    return 0;
}

// Binds and executes one message of the batch; 0 or the status. `done` is
// the rows of the messages before it.
int32_t run_message_(gw_csr_t* csr, gw_handle* handle, const gw_msgbuf_t* request, int64_t total, int64_t done) {
    const auto* msg = reinterpret_cast<const zrmsg_prepare_batchupdate_t*>(request->record);
    const int32_t rows = msg->f2;
    if (!same_statement_(csr, msg->f0)) refuse_("another statement", rows);
    if (rows < 1) refuse_("rows", rows);
    if (rows > total - done) refuse_("rows past total_array_cnt", rows);
    const bool ref_cursor = (msg->f4 & GW_FLAG_REF_CURSOR_CALL) != 0;
    if (rows > 1 && (ref_cursor || csr->stype == GW_STYPE_PLSQL)) refuse_("rows of a call or block", rows);
    // Every message binds anew: the binds of the one before point into its
    // values, which this message's replace.
    const int32_t count = msg->f5.count;
    if (csr->bound_params != 0 && count != int64_t{rows} * csr->bound_params) refuse_("values of a row", count);
    const bool per_row = csr->stype == GW_STYPE_DML || csr->stype == GW_STYPE_UNKNOWN;
    if (rows == 1 || count == 0 || ref_cursor || !per_row)
        return run_whole_(csr, handle, request, static_cast<uint32_t>(rows), count, ref_cursor);
    return run_chunks_(csr, handle, request, static_cast<uint32_t>(rows), count);
}

// The next message of the batch into the receive buffer, `done` of `total`
// rows received. It must start within the message limit, as the pieces of
// a deferred value do: a peer that stops between messages would otherwise
// hold the batch's transaction and locks for ever. Past the limit the
// session ends, and with it the transaction, so the batch is undone.
const zrmsg_prepare_batchupdate_t* next_message_(gw_zrconn_t* conn, int64_t done, int64_t total) {
    gw_msgbuf_reset(&conn->recv);
    const int64_t limit_ms = gw_time_limits()->message_ms;
    client_try([&] { gw_zrconn_recv_within(conn, limit_ms); },
               [&](int32_t code) {
                   if (code == ERROR_IO_SOCKET_TIMEOUT)
                       client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__,
                                        "BATCH UPDATE STALLED: no message within %lld ms after %lld of %lld rows; "
                                        "the batch is undone and the session closed",
                                        static_cast<long long>(limit_ms), static_cast<long long>(done),
                                        static_cast<long long>(total));
                   client_throw(code);
               });
    const uint32_t type = conn->recv.record->type;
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
            client_try([&] { failure = run_message_(csr, handle, request, total, done); },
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
        msg = next_message_(conn, done, total);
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
