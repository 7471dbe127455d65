/*
 * COMMIT and the global-transaction requests; see gw_oracle/gw_trans.h.
 *
 * Oracle keeps the transaction; the gateway remembers two things of it:
 * that the session's branch is prepared (gw_handle.prepared), so that the
 * end of the session rolls back an open transaction but leaves a prepared
 * branch to its coordinator; and the XID that BEGIN_GTX named
 * (gw_handle.global and .xid), whose global transaction the coordinator's
 * 2PC_COMMIT or 2PC_ROLLBACK ends (gw_trans_global.h).
 *
 * Warnings: a commit or rollback that succeeds with a warning has ended the
 * transaction, and is answered OK with the warning logged. A prepare that
 * warns is read-only only for ORA-24767 (the branch changed nothing and is
 * gone); any other warning prepared the branch and answers OK.
 */
#include "gw_oracle/gw_trans.h"

#include <unistd.h>

#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_reply.h"
#include "gateway/session/gw_thread.h"
#include "gw_oracle/gw_handle.h"
#include "gw_trans_global.h"
#include "gw_trans_live.h"

namespace {

constexpr uword kStartTimeoutSec = 60;
constexpr int32_t kPrepareReadOnly = 24767;

// Little-endian, whatever the host's order.
void put_le32_(char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void log_call_(const char* call) { client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", call); }

// A call that ends the transaction (commit, rollback): success, also with a
// warning, answers OK; anything else is returned.
int32_t ended_(const char* call, sword status, gw_handle* h, gw_msgbuf_t* reply) {
    if (status == OCI_SUCCESS_WITH_INFO) {
        gw_ora_log_error(h->err);
        status = OCI_SUCCESS;
    }
    if (status != OCI_SUCCESS) return gw_ora_call_failed(call, status);
    if (h->global) gw_trans_live_leave(h->xid);
    h->prepared = 0;
    h->global = 0;
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

// The coordinator's decision (gw_trans_global.h): OK once it ended something.
int32_t decided_(gw_dblink_t* dblink, bool commit, gw_msgbuf_t* reply, zr_err_stack_t* stack) {
    const int32_t result = gw_trans_end_global(dblink, commit, stack);
    if (result == 0) gw_msg_ok_reply(reply, nullptr);
    return result;
}

}  // namespace

extern "C" int32_t gw_xid(XID* xid, const char* gtrid, int32_t gtrid_len, uint32_t pid, uint32_t thread_number) {
    if (gtrid_len < 1 || gtrid_len > GW_XID_GTRID_MAX || gtrid == nullptr) return ERROR_GW_INVALID_PROTOCOL;
    XID made;
    std::memset(&made, 0, sizeof made);
    made.formatID = GW_XID_FORMAT_ID;
    made.gtrid_length = gtrid_len;
    made.bqual_length = GW_XID_BQUAL_SIZE;
    std::memcpy(made.data, gtrid, static_cast<size_t>(gtrid_len));
    put_le32_(made.data + gtrid_len, pid);
    put_le32_(made.data + gtrid_len + 4, thread_number);
    *xid = made;
    return 0;
}

extern "C" int32_t gw_trans_start_global(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply,
                                         zr_err_stack_t*) {
    if (!dblink->local_trans) {
        gw_handle* h = dblink->handle;
        const zrmsg_str_t& gtrid = reinterpret_cast<const zrmsg_begin_gtx_t*>(request->record)->f0;
        const auto pid = static_cast<uint32_t>(getpid());
        const uint32_t thread_number = gw_thr_id();
        XID xid;
        // Refused before Oracle sees it: the branch holds at most 64 bytes.
        if (gw_xid(&xid, gtrid.ptr, gtrid.len, pid, thread_number) != 0)
            gw_throw_err(__FILE__, __LINE__, "gw_trans_start_global", nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
        client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__,
                         "gxid [gtrid_len:%d, bqual_len1:%d, bqual_len2:%d, gtrid:%.*s, bqual(pid):%d, bqual(tid):%ld]",
                         gtrid.len, 4, 4, gtrid.len, gtrid.ptr, static_cast<int>(pid), static_cast<long>(thread_number));
        log_call_("OCIAttrSet (OCI_ATTR_XID)");
        sword status = OCIAttrSet(h->trans, OCI_HTYPE_TRANS, &xid, sizeof xid, OCI_ATTR_XID, h->err);
        if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
            return gw_ora_call_failed("OCIAttrSet (OCI_ATTR_XID)", status);
        log_call_("OCITransStart");
        status = OCITransStart(h->svc, h->err, kStartTimeoutSec, OCI_TRANS_NEW | OCI_TRANS_TIGHT);
        if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
            return gw_ora_call_failed("OCITransStart", status);
        if (status == OCI_SUCCESS_WITH_INFO) gw_ora_log_error(h->err);
        h->xid = xid;
        h->global = 1;
    }
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

extern "C" int32_t gw_trans_prepare(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t*) {
    if (dblink->local_trans) {
        gw_msg_ok_reply(reply, nullptr);
        return 0;
    }
    gw_handle* h = dblink->handle;
    if (h->global) gw_trans_live_enter(h->xid, dblink->client_id);
    log_call_("OCITransPrepare");
    const sword status = OCITransPrepare(h->svc, h->err, OCI_DEFAULT);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) gw_trans_live_leave(h->xid);
    if (status == OCI_SUCCESS_WITH_INFO && gw_ora_log_error(h->err) == kPrepareReadOnly) {
        gw_trans_live_leave(h->xid);
        gw_ora_call_failed("OCITransPrepare", status);
        client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "GLOBAL TRANSACTION PREPARE FAILED [READ-ONLY]");
        gw_msg_2pc_readonly_reply(reply, 0);
        return 0;
    }
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) {
        gw_ora_call_failed("OCITransPrepare", status);
        gw_ora_log_error(h->err);
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "GLOBAL TRANSACTION PREPARE FAILED");
        return ERROR_GW_2PC_TXN_PREPARE_FAILED;
    }
    h->prepared = 1;
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

extern "C" int32_t gw_trans_commit_2pc(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t* stack) {
    if (!dblink->local_trans) return decided_(dblink, true, reply, stack);
    gw_handle* h = dblink->handle;
    log_call_("OCITransCommit [LOCAL]");
    return ended_("OCITransCommit [LOCAL]", OCITransCommit(h->svc, h->err, OCI_DEFAULT), h, reply);
}

extern "C" int32_t gw_trans_rollback(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t* stack) {
    if (!dblink->local_trans) return decided_(dblink, false, reply, stack);
    gw_handle* h = dblink->handle;
    log_call_("OCITransRollback");
    return ended_("OCITransRollback", OCITransRollback(h->svc, h->err, OCI_DEFAULT), h, reply);
}

extern "C" int32_t gw_trans_commit(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t*) {
    gw_handle* h = dblink->handle;
    log_call_("OCITranCommit");
    return ended_("OCITranCommit", OCITransCommit(h->svc, h->err, OCI_DEFAULT), h, reply);
}

extern "C" int32_t gw_process_gtx(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply) {
    zr_err_stack_t* stack = &dblink->err_stack;
    auto requested = [](const char* line) { client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "%s", line); };
    switch (request->record->type) {
        case ZRMSG_BEGIN_GTX:
            requested("BEGIN GLOBAL TRANSACTION REQUESTED");
            return gw_trans_start_global(dblink, request, reply, stack);
        case ZRMSG_2PC_PREPARE:
            requested("2 PHASE PREPARE REQUESTED");
            return gw_trans_prepare(dblink, reply, stack);
        case ZRMSG_2PC_COMMIT:
            requested("2 PHASE COMMIT REQUESTED");
            return gw_trans_commit_2pc(dblink, reply, stack);
        case ZRMSG_2PC_ROLLBACK:
            requested("2 PHASE ROLLBACK REQUESTED");
            return gw_trans_rollback(dblink, reply, stack);
        default:
            return 0;
    }
}

extern "C" void gw_trans_end_session(gw_handle* h) {
    // A prepared branch is no longer this session's to end.
    if (h->global) gw_trans_live_leave(h->xid);
    if (h->prepared) {
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "PREPARED BRANCH LEFT TO ITS COORDINATOR");
        return;
    }
    // Without the transaction handle, and with it the XID, the rollback
    // ends the session's own transaction only: it never resolves by name a
    // prepared branch that another session left under the same XID (one
    // global transaction served again on the same thread number).
    log_call_("OCIAttrSet (OCI_ATTR_TRANS)");
    sword status = OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_TRANS, h->err);
    if (status == OCI_SUCCESS_WITH_INFO || status == OCI_ERROR) gw_ora_log_error(h->err);
    log_call_("OCITransRollback");
    status = OCITransRollback(h->svc, h->err, OCI_DEFAULT);
    if (status == OCI_SUCCESS_WITH_INFO || status == OCI_ERROR) gw_ora_log_error(h->err);
}
