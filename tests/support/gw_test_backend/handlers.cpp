// The statement, fetch, logon and other handlers of the test backend: each
// does what the cursor's scripted step says.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "backend_internal.h"
#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_reply.h"

using namespace zr_test::gw_backend;

namespace {

// The statement entry points all play the step that gw_csr_get attached to the cursor, through
// run_statement_, which builds a reply, returns an error code, raises or faults. A result set also
// marks its cursor to be kept, so that gw_csr_release pools it and a later FETCH can find it; the
// fetch packs all the rows at once and clears the mark. Logon must come before a fetch, because it
// stores the index byte order that pack_rows_ reads from the connection. The remaining handlers
// answer with fixed replies.
constexpr int32_t kVarcharType = 12;
constexpr uint32_t kBlockSize = 65536;
constexpr uint32_t kTrailerSize = 16;
constexpr uint32_t kMaxShortValue = 250;

// gw_throw_err does not return, but this wrapper is not declared so, which is why callers still
// have a return after it.
void raise_(int32_t code, const char* text = "") {
    gw_throw_err(__FILE__, __LINE__, "gw_test_backend", nullptr, 0, code, text);
}

// The return code says only that an Oracle call failed. The code and text travel separately,
// stored for the calling thread until the error stack is made, so both steps must happen on the
// same thread.
int32_t fail_with_oracle_error_(const Step& step) {
    internal::set_oracle_error(step.code, step.text);
    return GW_OCI_ERROR;
}

// EXECUTE RSET reply of one VARCHAR column named C1.
void rset_reply_(gw_csr* csr, gw_msgbuf_t* reply) {
    // Taken from the reply's own allocator because the column description has to outlive this
    // function; nothing here frees it.
    auto* column = static_cast<zrmsg_struct1_t*>(
        allocator_calloc(reply->msg.allocator, sizeof(zrmsg_struct1_t), __FILE__, __LINE__));
    zrmsg_set_struct1(column, "C1", kVarcharType, 0, 0, 1, 100);
    uint8_t handle[GW_CURSOR_HANDLE_SIZE];
    gw_msg_cursor_handle(static_cast<uint32_t>(csr->id), handle);
    zrmsg_set_execute_rset_reply(reply->record, handle, 0, csr->id, 1, 0, 1, column);
    reply->ready = 1;
}

// Plays the cursor's step. A failure leaves in one of two ways, as a returned code or as a raised
// error, and the outcome decides which.
int32_t run_statement_(gw_csr* csr, gw_msgbuf_t* reply) {
    const Step& step = csr->step;
    uint8_t handle[GW_CURSOR_HANDLE_SIZE];
    gw_msg_cursor_handle(static_cast<uint32_t>(csr->id), handle);
    switch (step.outcome) {
        case Outcome::kCount:
            gw_msg_exec_count_reply(reply, handle, static_cast<uint64_t>(step.value));
            return 0;
        case Outcome::kRows:
        case Outcome::kRowsThenFail:
            rset_reply_(csr, reply);
            // Without this gw_csr_release would destroy the cursor, and a FETCH naming its id
            // would be refused as an invalid protocol.
            csr->keep = true;
            return 0;
        case Outcome::kOracleError:
            return fail_with_oracle_error_(step);
        case Outcome::kReplyThenFail:
            // The reply is already built when the error code is returned, so the caller receives
            // both and has to deal with the finished reply.
            gw_msg_exec_count_reply(reply, handle, static_cast<uint64_t>(step.value));
            return fail_with_oracle_error_(step);
        case Outcome::kGatewayCode:
            // Passed through unchanged, with no Oracle error stored for the thread.
            return step.code;
        case Outcome::kRaise:
            raise_(step.code, step.text.c_str());
            return 0;
        case Outcome::kRaiseTwice:
            // The first error is caught here and goes no further; the second leaves the handler.
            // For raise_twice(a, b), a is in step.code and b in step.value.
            client_try([&] { raise_(step.code, step.text.c_str()); }, [](int32_t) {});
            raise_(static_cast<int32_t>(step.value), step.text.c_str());
            return 0;
        case Outcome::kWaitForCancel:
            // The wait also ends on its time-out, so the cancel error is raised in that case too.
            internal::wait_for_cancel(static_cast<int32_t>(gw_thr_id()));
            raise_(ERROR_STMT_CANCEL);
            return 0;
        case Outcome::kLoggedOnSessions:
            gw_msg_exec_count_reply(reply, handle, internal::logged_on_sessions());
            return 0;
        // Neither fault function returns, so this case does not run on into the next.
        case Outcome::kFault:
            internal::fault_at_scripted_address();
        case Outcome::kFaultUnderLock:
            internal::fault_holding_cursor_lock();
    }
    return 0;
}

// Stores the low 16 bits and drops the rest, which lets a 32-bit word be written as two calls.
void put_u16_le_(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Packs the rows (one VARCHAR column each, values of at most 250 bytes) into
// a block in the extra array, as the row packer lays it out.
void pack_rows_(const gw_zrconn_t* conn, gw_msgbuf_t* reply, const std::vector<std::string>& rows) {
    gw_array_reserve(&reply->extra, kBlockSize);
    uint8_t* block = reply->extra.data;
    // The gap between rows and index, and the trailer words that must be zero, are not written
    // again below and rely on this fill.
    std::memset(block, 0, kBlockSize);
    uint32_t at = 0;
    block[at++] = 'G';
    for (size_t i = 0; i < rows.size(); ++i) {
        // For the rows "ab" and "c", the first starts at 1 and takes 4 + 2 bytes, so the entry at
        // 65518 holds 1 and the one at 65516 holds 7. The second takes 5 bytes, which makes the
        // write offset 12.
        uint8_t* entry = block + kBlockSize - kTrailerSize - 2 * (i + 1);
        // Only the index follows the order chosen at logon; the trailer is little-endian in both
        // cases.
        if (conn->big_endian_offsets) {
            entry[0] = static_cast<uint8_t>(at >> 8);
            entry[1] = static_cast<uint8_t>(at);
        } else {
            put_u16_le_(entry, at);
        }
        // Cutting at 250 keeps the length within a one-byte prefix. An empty string gets length 0,
        // which parse_row_block reports as NULL.
        const std::string value = rows[i].substr(0, kMaxShortValue);
        block[at++] = ',';
        block[at++] = 0;
        block[at++] = 1;
        block[at++] = static_cast<uint8_t>(value.size());
        std::memcpy(block + at, value.data(), value.size());
        at += static_cast<uint32_t>(value.size());
    }
    uint8_t* trailer = block + kBlockSize - kTrailerSize;
    put_u16_le_(trailer, static_cast<uint32_t>(rows.size()));
    put_u16_le_(trailer + 4, at);
    put_u16_le_(trailer + 6, at >> 16);
    // The whole block counts as used, gap included, because a reader finds the trailer from the
    // block's end.
    reply->extra.used = kBlockSize;
    reply->extra_flag = 1;
}

}  // namespace

// Preparing already plays the step, so a scripted error or result set shows up here and not first
// at execution.
extern "C" int32_t gw_csr_prepare_describe(gw_csr_t* csr, gw_handle*, gw_msgbuf_t* reply, zr_err_stack_t*) {
    return run_statement_(csr, reply);
}

extern "C" int32_t gw_csr_execute_prepared(gw_zrconn_t*, gw_csr_t* csr, gw_handle*, gw_msgbuf_t*,
                                           gw_msgbuf_t* reply, zr_err_stack_t*) {
    return run_statement_(csr, reply);
}

extern "C" int32_t gw_csr_execute_direct(gw_csr_t* csr, gw_handle*, gw_msgbuf_t* reply, zr_err_stack_t*) {
    return run_statement_(csr, reply);
}

extern "C" int32_t gw_csr_prepare_execute(gw_zrconn_t*, gw_csr_t* csr, gw_handle*, gw_msgbuf_t*,
                                          gw_msgbuf_t* reply, zr_err_stack_t*) {
    return run_statement_(csr, reply);
}

extern "C" int32_t gw_csr_batch_update(gw_zrconn_t*, gw_csr_t* csr, gw_handle*, gw_msgbuf_t*,
                                       gw_msgbuf_t* reply, zr_err_stack_t*) {
    return run_statement_(csr, reply);
}

extern "C" int32_t gw_csr_fetch(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle*, gw_msgbuf_t* reply,
                                zr_err_stack_t*) {
    const Step& step = csr->step;
    pack_rows_(conn, reply, step.rows);
    // All rows go out in this one block, so the cursor is done. Clearing the mark before the
    // failure test lets gw_csr_release destroy it on both paths.
    csr->keep = false;
    // The packed block stays in the reply when the error is returned.
    if (step.outcome == Outcome::kRowsThenFail) return fail_with_oracle_error_(step);
    return gw_msg_fetch_reply(reply, 1, static_cast<int32_t>(step.rows.size()));
}

// This handler gets no reply argument, so it answers through the connection's send buffer.
extern "C" int32_t gw_long_read(gw_zrconn_t* conn, gw_csr_t*, gw_handle*) {
    gw_msg_ok_reply(&conn->send, nullptr);
    return 0;
}

extern "C" int32_t gw_lob_get_length(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t* reply) {
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

extern "C" int32_t gw_lob_read(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t* reply) {
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

extern "C" int32_t gw_trans_commit(gw_dblink_t*, gw_msgbuf_t* reply, zr_err_stack_t*) {
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

extern "C" int32_t gw_process_gtx(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t* reply) {
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

extern "C" void gw_dblink_login(gw_env_t* env) {
    const auto* logon = reinterpret_cast<const zrmsg_auth_req_with_ver_t*>(env->conn->recv.record);
    // A negative length counts as empty; cast directly to size_t it would become a huge one. The
    // refusal comes before any session state changes, so a refused logon is not counted as logged
    // on.
    if (std::string_view(logon->f5.ptr, static_cast<size_t>(std::max(logon->f5.len, 0))) == "wrong")
        raise_(ERROR_PSM_LOGIN_DENIED, "wrong password");
    // Only bit 0 counts: flags of 3 select a big-endian index, flags of 2 a little-endian one.
    env->conn->big_endian_offsets = (logon->f8 & 1) != 0;
    env->dblink->logged_on = 1;
    // Counted from here until gw_oraconn_disconnect removes the same dblink pointer.
    internal::logged_on(env->dblink);
    zrmsg_set_dblink_logon_reply(env->conn->send.record, env->pid, env->progname, env->thread_id, env->sid);
    env->conn->send.ready = 1;
}

extern "C" void gw_dblink_sesskey_reply(gw_env_t* env) {
    // The fault comes before the send buffer is touched, so no reply is ready when the thread
    // dies.
    if (internal::session_keys_fault()) internal::fault_at_scripted_address();
    zrmsg_set_sesskey_reply(env->conn->send.record, nullptr);
    env->conn->send.ready = 1;
}
