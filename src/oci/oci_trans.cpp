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
 * gtrid and bqual together hold at most 92 bytes. A prepared branch is
 * resolved by its id, so any session can commit or roll it back.
 *
 * No call reports an end that did not happen: resolving a branch that is
 * not prepared (never was, or another session ended it) is ORA-24756, and
 * so is a two-phase commit of an open branch that changed nothing. The
 * session's own prepared branch, once another session ended it, counts as
 * ended when the server's record of its transaction shows the outcome asked
 * for (that session acted on the same decision).
 */

#include "oci_boundary.h"
#include "oci_hex.h"
#include "oci_internal.h"

namespace {

constexpr sb4 kCannotStart_ = 24776;
constexpr size_t kMaxGid_ = 199;

std::string gid_of_(const XID& xid) {
    std::string gid = "zr_" + std::to_string(xid.formatID) + "_";
    oci::append_hex(gid, xid.data, static_cast<size_t>(xid.gtrid_length), false);
    gid += '_';
    oci::append_hex(gid, xid.data + xid.gtrid_length, static_cast<size_t>(xid.bqual_length), false);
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

namespace {

sword no_transaction_(ErrorRecords& err) { return err.set(ora::kNoTransaction, "transaction does not exist"); }

// Whether the branch `gid` is prepared in the session's database.
sword is_prepared_(ErrorRecords& err, Link& link, const std::string& gid, bool& prepared) {
    PgResult found;
    std::string probe = "SELECT count(*) FROM pg_catalog.pg_prepared_xacts WHERE gid = '" + gid +
                        "' AND database = pg_catalog.current_database()";
    if (sword status = link.exec(err, probe.c_str(), &found); status != OCI_SUCCESS) return status;
    prepared = std::string_view(PQgetvalue(found.get(), 0, 0)) != "0";
    return OCI_SUCCESS;
}

// COMMIT PREPARED or ROLLBACK PREPARED of the branch `gid` (digits, hex
// and '_' only: safe inside quotes). A branch that is not prepared is
// ORA-24756, whatever the server's words for it.
sword resolve_prepared_(ErrorRecords& err, Link& link, const std::string& gid, TxnEnd end) {
    std::string sql = std::string(end == TxnEnd::commit ? "COMMIT" : "ROLLBACK") + " PREPARED '" + gid + "'";
    const sword status = link.exec(err, sql.c_str());
    if (status == OCI_SUCCESS) return status;
    ErrorRecords ignored;
    bool prepared = true;
    if (is_prepared_(ignored, link, gid, prepared) != OCI_SUCCESS || prepared) return status;
    return no_transaction_(err);
}

// Whether the server's transaction `xact` (xid8 digits) ended as `end`
// asks; false while it runs or when the server no longer knows it.
bool ended_as_(Link& link, const std::string& xact, TxnEnd end) {
    ErrorRecords ignored;
    PgResult outcome;
    std::string sql = "SELECT pg_catalog.pg_xact_status('" + xact + "'::pg_catalog.xid8)";
    if (xact.empty() || link.exec(ignored, sql.c_str(), &outcome) != OCI_SUCCESS) return false;
    return std::string_view(PQgetvalue(outcome.get(), 0, 0)) == (end == TxnEnd::commit ? "committed" : "aborted");
}

void forget_branch_(TxnState& txn) {
    txn.branch_prepared = false;
    txn.branch_id.clear();
    txn.branch_xact.clear();
}

}  // namespace

sword link_end(ErrorRecords& err, Link& link, TxnEnd end, bool chain) {
    TxnState& txn = link.txn();
    if (txn.branch_prepared) {
        sword status = resolve_prepared_(err, link, txn.branch_id, end);
        const bool gone =
            status == OCI_SUCCESS || (!err.records().empty() && err.records().front().code == ora::kNoTransaction);
        // Another session ended it: this call ended it too when it ended as asked.
        if (status != OCI_SUCCESS && gone && ended_as_(link, txn.branch_xact, end)) {
            err.clear();
            status = OCI_SUCCESS;
        }
        if (gone) forget_branch_(txn);
        return status;
    }
    txn.branch_id.clear();
    return end == TxnEnd::commit ? link.commit(err, chain) : link.rollback(err, chain);
}

}  // namespace oci

namespace {

// Ends the service context's transaction. With an XID on the transaction
// handle and no branch or block of its own, the session resolves the branch
// the XID names, whichever session prepared it (a coordinator recovering
// after a restart comes on a new session). The XID is taken off the handle
// once its branch is resolved, or is the session's own and gone, so a later
// local commit is a local one. `two_phase` (OCI_TRANS_TWOPHASE): a commit
// of the session's open branch must find work to commit.
sword end_transaction_(Call_& call, oci::TxnEnd end, bool two_phase) {
    oci::ErrorRecords& err = call.error->records;
    oci::Link& link = *call.link;
    oci::TxnState& txn = link.txn();
    OCITrans* trans = call.svc->trans;
    const bool named = trans != nullptr && trans->has_xid;
    if (!named || !txn.branch_id.empty() || txn.in_block()) {
        const bool own_branch = !txn.branch_id.empty();
        if (two_phase && own_branch && !txn.branch_prepared) {
            // An open branch commits in one phase, as in Oracle; one that
            // changed nothing has nothing to commit.
            bool wrote = false;
            if (sword status = link.block_wrote(err, wrote); status != OCI_SUCCESS) return status;
            if (!wrote) {
                if (sword status = link.rollback(err); status != OCI_SUCCESS) return status;
                txn.branch_id.clear();
                if (named) trans->has_xid = false;
                return oci::no_transaction_(err);
            }
        }
        sword status = oci::link_end(err, link, end);
        if (own_branch && named && txn.branch_id.empty()) trans->has_xid = false;
        return status;
    }
    sword status = oci::resolve_prepared_(err, link, gid_of_(trans->xid), end);
    if (status == OCI_SUCCESS) trans->has_xid = false;
    return status;
}

}  // namespace

extern "C" sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword timeout, ub4 flags) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        Call_ call;
        if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
        oci::ErrorRecords& err = call.error->records;
        (void)timeout;   // the branch lives as long as the session or its preparation
        if (call.link == nullptr) return oci::not_logged_on(err);
        if (flags & (OCI_TRANS_JOIN | OCI_TRANS_RESUME))
            return err.set(oci::ora::kUnimplemented, "unimplemented feature: joining or resuming a branch");
        OCITrans* trans = call.svc->trans;
        if (trans == nullptr || !trans->has_xid)
            return err.set(oci::ora::kNoTransaction, "transaction does not exist: no XID set");
        oci::Link& link = *call.link;
        if (!link.txn().branch_id.empty()) return err.set(kCannotStart_, "cannot start a new transaction");
        std::string gid = gid_of_(trans->xid);
        if (gid.size() > kMaxGid_) return err.set(oci::ora::kTransactionIdTooLong, "transaction id too long for the server");
        // Open (or adopt) the block now, so the branch covers every later statement.
        std::vector<oci::PgResult> results;
        if (sword status = link.run(err, {}, oci::TxnUse::need, results); status != OCI_SUCCESS) return status;
        link.txn().branch_id = gid;
        link.txn().branch_prepared = false;
        link.txn().branch_xact.clear();
        return OCI_SUCCESS;
    });
}

extern "C" sword OCITransPrepare(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        Call_ call;
        if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
        oci::ErrorRecords& err = call.error->records;
        if (call.link == nullptr) return oci::not_logged_on(err);
        oci::Link& link = *call.link;
        if (link.txn().branch_id.empty() || link.txn().branch_prepared || !link.txn().in_block())
            return err.set(oci::ora::kNoTransaction, "transaction does not exist");
        // The block's transaction id, none when it changed nothing.
        oci::PgResult assigned;
        if (sword status = link.exec(err, "SELECT pg_catalog.pg_current_xact_id_if_assigned()", &assigned);
            status != OCI_SUCCESS)
            return status;
        if (PQgetisnull(assigned.get(), 0, 0)) {
            oci::ErrorRecords ignored;
            link.rollback(ignored);
            link.txn().branch_id.clear();
            if (call.svc->trans) call.svc->trans->has_xid = false;   // nothing is left to resolve
            return err.warn(oci::ora::kPrepareReadOnly, "transaction branch prepare returns read-only");
        }
        if (sword status = link.keep_cursor_rests(err); status != OCI_SUCCESS) return status;
        std::string sql = "PREPARE TRANSACTION '" + link.txn().branch_id + "'";
        sword status = link.exec(err, sql.c_str());
        link.transaction_ended();   // prepared or, on failure, rolled back by the server
        if (status == OCI_SUCCESS) {
            link.txn().branch_prepared = true;
            link.txn().branch_xact = PQgetvalue(assigned.get(), 0, 0);
        } else {
            link.txn().branch_id.clear();
        }
        return status;
    });
}

extern "C" sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        Call_ call;
        if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
        if (call.link == nullptr) return oci::not_logged_on(call.error->records);
        return end_transaction_(call, oci::TxnEnd::commit, (flags & OCI_TRANS_TWOPHASE) != 0);
    });
}

extern "C" sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        Call_ call;
        if (!resolve_(svchp, errhp, call)) return OCI_INVALID_HANDLE;
        if (call.link == nullptr) return oci::not_logged_on(call.error->records);
        return end_transaction_(call, oci::TxnEnd::rollback, false);
    });
}
