/*
 * OCITransStart, OCITransPrepare, OCITransCommit and OCITransRollback.
 *
 * A global branch is the session's transaction block under an id made from
 * the XID: "zr_<formatID>_<gtrid hex>_<bqual hex>". Prepare is PREPARE
 * TRANSACTION with that id, so an independent session sees the branch in
 * pg_prepared_xacts until COMMIT PREPARED or ROLLBACK PREPARED ends it. A
 * branch that changed nothing (no transaction id was ever assigned) is not
 * prepared: it is rolled back and answers read-only (OCI_SUCCESS_WITH_INFO,
 * ORA-24767), as Oracle does. The server's id holds at most 199 bytes, so
 * gtrid and bqual together hold at most 92 bytes.
 */
#include <cstdio>

#include "oci_internal.h"

namespace {

constexpr sb4 kNoTransaction_ = 24756;
constexpr sb4 kCannotStart_ = 24776;
constexpr size_t kMaxGid_ = 199;

std::string gid_of_(const XID& xid) {
    std::string gid = "zr_" + std::to_string(xid.formatID) + "_";
    auto hex = [&](const char* bytes, long count) {
        char digits[3];
        for (long i = 0; i < count; ++i) {
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
            gid += digits;
        }
    };
    hex(xid.data, xid.gtrid_length);
    gid += '_';
    hex(xid.data + xid.gtrid_length, xid.bqual_length);
    return gid;
}

struct Call_ {
    OCISvcCtx* svc;
    OCIError* error;
    oci::Link* link;
};

// Checks the handles; `link` is null when the context is not logged on.
bool resolve_(OCISvcCtx* svchp, OCIError* errhp, Call_& call) {
    call.svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    call.error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    if (call.svc == nullptr || call.error == nullptr) return false;
    call.error->records.clear();
    call.link = oci::link_of(call.svc);
    return true;
}

}  // namespace

namespace oci {

sword link_commit(ErrorRecords& err, Link& link) {
    if (link.global_prepared) {
        std::string sql = "COMMIT PREPARED '" + link.global_id + "'";
        sword status = link.exec(err, sql.c_str());
        if (status == OCI_SUCCESS) {
            link.global_prepared = false;
            link.global_id.clear();
        }
        return status;
    }
    link.global_id.clear();
    return link.commit(err);
}

sword link_rollback(ErrorRecords& err, Link& link) {
    if (link.global_prepared) {
        std::string sql = "ROLLBACK PREPARED '" + link.global_id + "'";
        sword status = link.exec(err, sql.c_str());
        if (status == OCI_SUCCESS) {
            link.global_prepared = false;
            link.global_id.clear();
        }
        return status;
    }
    link.global_id.clear();
    return link.rollback(err);
}

}  // namespace oci

extern "C" sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword timeout, ub4 flags) {
    Call_ call;
    if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
    oci::ErrorRecords& err = call.error->records;
    (void)timeout;   // the branch lives as long as the session or its preparation
    if (call.link == nullptr) return oci::not_logged_on(err);
    if (flags & (OCI_TRANS_JOIN | OCI_TRANS_RESUME))
        return err.set(oci::ora::kUnimplemented, "unimplemented feature: joining or resuming a branch");
    OCITrans* trans = call.svc->trans;
    if (trans == nullptr || !trans->has_xid) return err.set(kNoTransaction_, "transaction does not exist: no XID set");
    oci::Link& link = *call.link;
    if (!link.global_id.empty()) return err.set(kCannotStart_, "cannot start a new transaction");
    std::string gid = gid_of_(trans->xid);
    if (gid.size() > kMaxGid_) return err.set(oci::ora::kTransactionIdTooLong, "transaction id too long for the server");
    // Open (or adopt) the block now, so the branch covers every later statement.
    std::vector<oci::PgResult> results;
    if (sword status = link.run(err, {}, oci::TxnUse::need, results); status != OCI_SUCCESS) return status;
    link.global_id = gid;
    link.global_prepared = false;
    return OCI_SUCCESS;
}

extern "C" sword OCITransPrepare(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    Call_ call;
    if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
    oci::ErrorRecords& err = call.error->records;
    if (call.link == nullptr) return oci::not_logged_on(err);
    oci::Link& link = *call.link;
    if (link.global_id.empty() || link.global_prepared || !link.in_transaction())
        return err.set(kNoTransaction_, "transaction does not exist");
    oci::PgResult unchanged;
    if (sword status = link.exec(err, "SELECT pg_catalog.pg_current_xact_id_if_assigned() IS NULL", &unchanged);
        status != OCI_SUCCESS)
        return status;
    if (PQgetvalue(unchanged.get(), 0, 0)[0] == 't') {
        oci::ErrorRecords ignored;
        link.rollback(ignored);
        link.global_id.clear();
        return err.warn(oci::ora::kPrepareReadOnly, "transaction branch prepare returns read-only");
    }
    std::string sql = "PREPARE TRANSACTION '" + link.global_id + "'";
    sword status = link.exec(err, sql.c_str());
    link.transaction_ended();   // prepared or, on failure, rolled back by the server
    if (status == OCI_SUCCESS) link.global_prepared = true;
    else link.global_id.clear();
    return status;
}

extern "C" sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
    Call_ call;
    if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
    (void)flags;   // an unprepared branch commits in one phase, as in Oracle
    if (call.link == nullptr) return oci::not_logged_on(call.error->records);
    return oci::link_commit(call.error->records, *call.link);
}

extern "C" sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    Call_ call;
    if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
    if (call.link == nullptr) return oci::not_logged_on(call.error->records);
    return oci::link_rollback(call.error->records, *call.link);
}
