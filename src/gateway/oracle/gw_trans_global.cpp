/*
 * The coordinator's decision on a global transaction; see gw_trans_global.h.
 *
 * The branches of other sessions are ended through a transaction handle
 * of their own, attached to the service context only meanwhile: the
 * session's handle never names one of them, so no later COMMIT of the
 * session can resolve by name a branch that this decision left.
 */
#include "gw_trans_global.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_oraerror.h"
#include "gw_oracle/gw_trans.h"
#include "gw_trans_live.h"

namespace {

constexpr int32_t kNoTransaction = 24756;
// The process id leads the qualifier, the thread number follows (gw_trans.h).
constexpr size_t kPidSize = 4;

static_assert(GW_XID_FORMAT_ID == 1000, "the listing names the format");
constexpr char kPendingBranches[] =
    "select branchid from dba_pending_transactions where formatid = 1000 and globalid = :1";

constexpr char kHolderSessions[] = "select count(*) from v$session where client_identifier = :1";

using Bqual = std::array<char, GW_XID_BQUAL_SIZE>;

void log_call_(const char* call) { client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", call); }

// Gives Oracle's record of a branch that does not exist, once.
int read_no_transaction_(void*, uint32_t recno, int32_t* ora_code, char* text, size_t size) {
    if (recno != 1) return 0;
    *ora_code = kNoTransaction;
    std::snprintf(text, size, "ORA-%05d: transaction does not exist", kNoTransaction);
    return 1;
}

int32_t no_transaction_(zr_err_stack_t* stack) {
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "NO GLOBAL TRANSACTION BRANCH TO END");
    char msg[ZR_ERR_MSG_SIZE];
    return gw_ora_err_push(stack, gw_ora_err_text(read_no_transaction_, nullptr, msg), msg);
}

struct StmtFree_ {
    void operator()(OCIStmt* stmt) const { OCIHandleFree(stmt, OCI_HTYPE_STMT); }
};

// The session's gtrid under the qualifier `bqual`.
XID branch_(const gw_handle* h, const char* bqual) {
    XID xid = h->xid;
    std::memcpy(xid.data + xid.gtrid_length, bqual, GW_XID_BQUAL_SIZE);
    return xid;
}

// One column of a query, or its one bind value.
struct Value_ {
    void* data;
    sb4 size;
    ub2 type;
    sb2 indicator = 0;
    ub2 length = 0;
};

// Runs the query `sql` with the bind `in`, calling `row()` after each row
// is fetched into `out` (a row with a warning, such as a longer value than
// `out` holds, is passed over). The statement is freed on return: its
// cursor, and the read-only block the cursor needed, are gone before any
// branch is ended.
template <typename Row>
sword query_(gw_handle* h, const char* sql, Value_& in, Value_& out, Row row) {
    void* allocated = nullptr;
    if (sword status = OCIHandleAlloc(h->env, &allocated, OCI_HTYPE_STMT, 0, nullptr); status != OCI_SUCCESS)
        return gw_ora_call_failed("OCIHandleAlloc (OCI_HTYPE_STMT)", status);
    std::unique_ptr<OCIStmt, StmtFree_> stmt(static_cast<OCIStmt*>(allocated));
    OCIBind* bind = nullptr;
    OCIDefine* define = nullptr;
    log_call_(sql);
    sword status = OCIStmtPrepare(stmt.get(), h->err, reinterpret_cast<const OraText*>(sql),
                                  static_cast<ub4>(std::strlen(sql)), OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (status == OCI_SUCCESS)
        status = OCIBindByPos(stmt.get(), &bind, h->err, 1, in.data, in.size, in.type, nullptr, nullptr, nullptr, 0,
                              nullptr, OCI_DEFAULT);
    if (status == OCI_SUCCESS)
        status = OCIDefineByPos(stmt.get(), &define, h->err, 1, out.data, out.size, out.type, &out.indicator,
                                &out.length, nullptr, OCI_DEFAULT);
    if (status == OCI_SUCCESS) status = OCIStmtExecute(h->svc, stmt.get(), h->err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
    while (status == OCI_SUCCESS) {
        status = OCIStmtFetch2(stmt.get(), h->err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        if (status == OCI_SUCCESS_WITH_INFO) status = OCI_SUCCESS;
        else if (status == OCI_SUCCESS) row();
    }
    if (status == OCI_NO_DATA) return OCI_SUCCESS;
    return gw_ora_call_failed(sql, status);
}

// A prepared branch of the session's gtrid, and the client identifier of
// the live session of this process that holds it ("" none).
struct Listed_ {
    Bqual bqual;
    std::string holder;
};

sword list_branches_(gw_handle* h, std::vector<Listed_>& out) {
    char bqual[MAXBQUALSIZE];
    Value_ gtrid{h->xid.data, static_cast<sb4>(h->xid.gtrid_length), SQLT_BIN};
    Value_ column{bqual, sizeof bqual, SQLT_BIN};
    return query_(h, kPendingBranches, gtrid, column, [&] {
        if (column.indicator != 0 || column.length != GW_XID_BQUAL_SIZE) return;   // no gateway's
        Listed_& listed = out.emplace_back();
        std::memcpy(listed.bqual.data(), bqual, GW_XID_BQUAL_SIZE);
        listed.holder = gw_trans_live_holder(branch_(h, bqual));
    });
}

// Whether the Oracle session of the client identifier `holder` is still
// there: a session of this process whose Oracle session is gone (the
// database restarted) can no longer end its branch.
sword holder_there_(gw_handle* h, const std::string& holder, bool& there) {
    int32_t sessions = 0;
    Value_ id{const_cast<char*>(holder.c_str()), static_cast<sb4>(holder.size()), SQLT_CHR};
    Value_ column{&sessions, sizeof sessions, SQLT_INT};
    there = true;
    return query_(h, kHolderSessions, id, column, [&] { there = sessions != 0; });
}

// Commits or rolls back the branch the service context's transaction
// names: `ended` when it did; OCI_SUCCESS also when there was none
// (ORA-24756); any other failure is returned.
sword end_branch_(gw_handle* h, bool commit, bool& ended) {
    const char* call = commit ? "OCITransCommit [GLOBAL]" : "OCITransRollback";
    log_call_(call);
    const sword status =
        commit ? OCITransCommit(h->svc, h->err, OCI_TRANS_TWOPHASE) : OCITransRollback(h->svc, h->err, OCI_DEFAULT);
    ended = status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
    if (status == OCI_SUCCESS_WITH_INFO) gw_ora_log_error(h->err);
    if (ended) return OCI_SUCCESS;
    gw_ora_call_failed(call, status);
    return gw_ora_log_error(h->err) == kNoTransaction ? OCI_SUCCESS : status;
}

// Puts `xid` on `trans`; errors go to `err`.
sword name_(OCITrans* trans, const XID& xid, OCIError* err) {
    log_call_("OCIAttrSet (OCI_ATTR_XID)");
    XID copy = xid;
    const sword status = OCIAttrSet(trans, OCI_HTYPE_TRANS, &copy, sizeof copy, OCI_ATTR_XID, err);
    return status == OCI_SUCCESS ? status : gw_ora_call_failed("OCIAttrSet (OCI_ATTR_XID)", status);
}

// While it lives, the service context's transaction handle is one of its
// own (see the file comment); the session's comes back at its end. The
// swaps report to an error handle of their own, so the session's keeps the
// records of the last branch's end.
class OtherBranches_ {
public:
    explicit OtherBranches_(gw_handle* h) : h_(h) {
        void* trans = nullptr;
        void* err = nullptr;
        if (OCIHandleAlloc(h->env, &trans, OCI_HTYPE_TRANS, 0, nullptr) == OCI_SUCCESS)
            trans_ = static_cast<OCITrans*>(trans);
        if (OCIHandleAlloc(h->env, &err, OCI_HTYPE_ERROR, 0, nullptr) == OCI_SUCCESS)
            err_ = static_cast<OCIError*>(err);
        attached_ = trans_ != nullptr && err_ != nullptr &&
                    OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, trans_, 0, OCI_ATTR_TRANS, err_) == OCI_SUCCESS;
    }
    ~OtherBranches_() {
        if (attached_ && OCIAttrSet(h_->svc, OCI_HTYPE_SVCCTX, h_->trans, 0, OCI_ATTR_TRANS, err_) != OCI_SUCCESS)
            gw_ora_log_error(err_);
        if (trans_ != nullptr) OCIHandleFree(trans_, OCI_HTYPE_TRANS);
        if (err_ != nullptr) OCIHandleFree(err_, OCI_HTYPE_ERROR);
    }
    OtherBranches_(const OtherBranches_&) = delete;
    OtherBranches_& operator=(const OtherBranches_&) = delete;

    bool attached() const { return attached_; }
    // Ends the session's gtrid's branch under `bqual`, as end_branch_.
    sword end(const Bqual& bqual, bool commit, bool& ended) {
        if (sword status = name_(trans_, branch_(h_, bqual.data()), h_->err); status != OCI_SUCCESS) return status;
        return end_branch_(h_, commit, ended);
    }

private:
    gw_handle* h_;
    OCITrans* trans_ = nullptr;
    OCIError* err_ = nullptr;
    bool attached_ = false;
};

uint32_t le32_(const char* bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

int32_t gw_trans_end_global(gw_dblink_t* dblink, bool commit, zr_err_stack_t* stack) {
    gw_handle* h = dblink->handle;
    if (!h->global) return no_transaction_(stack);
    // The session's own branch, under its XID again: when the branch is
    // gone already (it changed nothing, say), the call then finds nothing
    // to end under that name rather than commit an empty transaction.
    bool ended = false;
    if (sword status = name_(h->trans, h->xid, h->err); status != OCI_SUCCESS) return status;
    if (sword status = end_branch_(h, commit, ended); status != OCI_SUCCESS) return status;
    h->prepared = 0;
    gw_trans_live_leave(h->xid);

    std::vector<Listed_> listed;
    if (sword status = list_branches_(h, listed); status != OCI_SUCCESS) return status;
    std::vector<Bqual> branches;
    for (const Listed_& branch : listed) {
        bool held = !branch.holder.empty();
        if (held) {
            if (sword status = holder_there_(h, branch.holder, held); status != OCI_SUCCESS) return status;
            if (!held)
                client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__,
                                 "SESSION %s HOLDS A BRANCH WITHOUT ITS ORACLE SESSION", branch.holder.c_str());
        }
        if (!held) branches.push_back(branch.bqual);
    }
    if (!branches.empty()) {
        OtherBranches_ others(h);
        if (!others.attached()) return ERROR_OUT_OF_PHYSICAL_MEM;   // two handles could not be made
        for (const Bqual& bqual : branches) {
            bool this_one = false;
            if (sword status = others.end(bqual, commit, this_one); status != OCI_SUCCESS) return status;
            client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "BRANCH OF PROCESS %u THREAD %u %s",
                             le32_(bqual.data()), le32_(bqual.data() + kPidSize),
                             !this_one ? "ALREADY ENDED" : commit ? "COMMITTED" : "ROLLED BACK");
            ended = ended || this_one;
        }
    }
    h->global = 0;
    return ended ? 0 : no_transaction_(stack);
}
