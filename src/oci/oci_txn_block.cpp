/*
 * The transaction block of a link: ending it (the caller's COMMIT and
 * ROLLBACK, a block of queries left open for its cursors, the commit before
 * DDL), losing it whole when the layer cannot restore it, the probe of
 * whether it wrote, and the client identifier a rollback can undo.
 */
#include <string_view>

#include "oci_link.h"

namespace oci {

void Link::transaction_ended(bool committed) {
    // Kept cursors whose rest was read outlive the block; those still open
    // on the server end with it.
    std::set<std::string> surviving;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (!it->second.outlived) {
            it = kept_.erase(it);
            continue;
        }
        surviving.insert(it->first);
        ++it;
    }
    queue_.clear(surviving);
    block_cursors_.clear();
    moved_rows_.clear();
    if (!committed) {
        descriptions_stale();   // a global branch's DDL is undone too
        block_procedures_undone_(nullptr);
    }
    txn_.ended(committed);
}

void Link::lose_block_(ErrorRecords& err, bool had_writes) {
    // ORA-02091 says the server rolled the work back: only when it still
    // had a transaction to roll back.
    const bool held = alive_() && PQtransactionStatus(conn_.get()) != PQTRANS_IDLE;
    if (held) {
        ++round_trips_;
        PgResult ignored(PQexec(conn_.get(), "ROLLBACK"));
    }
    transaction_ended();
    if (had_writes && held) err.prepend(ora::kTransactionRolledBack, "transaction rolled back");
}

sword Link::apply_identifier_(ErrorRecords& err) {
    const char* values[] = {client_identifier_.c_str()};
    ++round_trips_;
    PgResult result(PQexecParams(conn_.get(), "SELECT pg_catalog.set_config('application_name', $1, false)", 1,
                                 nullptr, values, nullptr, nullptr, 0));
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        if (!alive_()) return fail_connection_(err);
        return error_from_result(err, result.get(), conn_.get());
    }
    // In an open block a rollback (of it, or to a savepoint) can undo it again.
    txn_.identifier_applied();
    return OCI_SUCCESS;
}

void Link::refresh_identifier_() {
    if (!txn_.identifier_undone() || !alive_()) return;
    ErrorRecords ignored;   // still stale on failure: tried again before the next command
    (void)apply_identifier_(ignored);
}

sword Link::set_client_identifier(ErrorRecords& err, const std::string& id) {
    drain_();
    client_identifier_ = id;
    txn_.identifier_changed();
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    return apply_identifier_(err);
}

sword Link::commit(ErrorRecords& err, bool chain) { return end_callers_(err, true, chain); }

sword Link::rollback(ErrorRecords& err, bool chain) { return end_callers_(err, false, chain); }

sword Link::end_callers_(ErrorRecords& err, bool commit, bool chain) {
    bool reads = false;
    if (sword status = only_reads_(err, reads); status != OCI_SUCCESS) return status;
    if (!reads) return end_block_(err, commit, chain);
    // The block stays for its cursors' fetches; the caller's next statement
    // runs in a transaction of its own (settle).
    txn_.caller_ended();
    return OCI_SUCCESS;
}

sword Link::idle(ErrorRecords& err) {
    drain_();
    if (!txn_.reads_only()) return exec(err, "");
    return end_reads_block_(err);
}

sword Link::settle(ErrorRecords& err, TxnUse use) {
    // A describe or an anonymous block's procedure made in the old block
    // would tie the caller's next work to it (a catalog write makes it look
    // like the caller's own).
    if (!txn_.caller_done() || use == TxnUse::fetch || use == TxnUse::rest) return OCI_SUCCESS;
    bool broken = false;
    if (sword status = end_reads_block_(err, &broken); status != OCI_SUCCESS) return status;
    // The break was sent for the statement waiting on the rests: it does not run.
    if (broken) return err.set(ora::kCancelled, ora::kCancelledText);
    return OCI_SUCCESS;
}

sword Link::end_reads_block_(ErrorRecords& err, bool* broken) {
    // A query's function may have written since the last probe: that work
    // is the caller's, and the block stays for its COMMIT or ROLLBACK.
    bool wrote = false;
    if (sword status = block_wrote(err, wrote); status != OCI_SUCCESS) return status;
    if (wrote) {
        txn_.work_joined();
        return OCI_SUCCESS;
    }
    return end_block_(err, true, false, broken);
}

sword Link::commit_block(ErrorRecords& err) { return end_block_(err, true); }

sword Link::only_reads_(ErrorRecords& err, bool& reads) {
    reads = false;
    if (!txn_.reads_only() || !holds_block_cursors_()) return OCI_SUCCESS;
    bool wrote = false;
    if (sword status = block_wrote(err, wrote); status != OCI_SUCCESS) return status;
    if (wrote) txn_.work_joined();
    reads = !wrote;
    return OCI_SUCCESS;
}

sword Link::end_block_(ErrorRecords& err, bool commit, bool chain, bool* broken) {
    if (!txn_.in_block()) return OCI_SUCCESS;
    if (sword status = keep_cursor_rests(err, broken); status != OCI_SUCCESS) return status;
    const bool had_work = txn_.holds_work();
    // The block's cursors still to CLOSE end with it: no CLOSE is sent.
    const char* command = commit ? (chain ? "COMMIT AND CHAIN" : "COMMIT") : (chain ? "ROLLBACK AND CHAIN" : "ROLLBACK");
    PgResult ended;
    const sword status = exec(err, command, &ended);
    // The server's tag says what it did: a COMMIT of a block it had to
    // give up answers ROLLBACK.
    const bool committed = status == OCI_SUCCESS && std::string_view(PQcmdStatus(ended.get())) == "COMMIT";
    transaction_ended(committed);   // a committed identifier stays
    if (alive_() && PQtransactionStatus(conn_.get()) == PQTRANS_INTRANS) txn_.chained();
    refresh_identifier_();
    if (!commit || committed || !had_work || !alive_()) return status;
    return status == OCI_SUCCESS ? err.set(ora::kTransactionRolledBack, "transaction rolled back")
                                 : err.prepend(ora::kTransactionRolledBack, "transaction rolled back");
}

sword Link::block_wrote(ErrorRecords& err, bool& wrote) {
    wrote = false;
    drain_();   // a read-ahead's probe counts
    if (!txn_.in_block() || txn_.known_clean()) return OCI_SUCCESS;
    PgResult assigned;
    if (sword status = exec(err, kWriteProbe, &assigned); status != OCI_SUCCESS) return status;
    wrote = PQgetvalue(assigned.get(), 0, 0)[0] == 't';
    return OCI_SUCCESS;
}

void Link::end_reads_() {
    drain_();
    PGconn* conn = conn_.get();
    txn_.command_sent();
    if (!alive_() || PQenterPipelineMode(conn) != 1 ||
        PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 || PQpipelineSync(conn) != 1) {
        ErrorRecords ignored;   // the next command finds the connection gone
        (void)fail_connection_(ignored);
        return;
    }
    end_pending_ = true;
    transaction_ended(true);   // a committed identifier stays
}

bool Link::collect_end_(bool in_pipeline) {
    if (!end_pending_) return true;
    end_pending_ = false;
    PGconn* conn = conn_.get();
    PgResult result(PQgetResult(conn));
    while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
    PgResult sync(PQgetResult(conn));
    // A COMMIT of reads that failed changed nothing; a connection out of
    // step with its commands is not used again.
    if (!result || !sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
        ErrorRecords ignored;   // the next command finds the connection gone
        (void)fail_connection_(ignored);
        return false;
    }
    if (!in_pipeline) PQexitPipelineMode(conn);
    return true;
}

}  // namespace oci
