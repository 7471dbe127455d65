/*
 * Helpers shared by the OCI entry points: handle checks and the statement
 * steps that more than one call runs (describe, closing a cursor).
 */
#pragma once

#include "oci_handles.h"

namespace oci {

// The records a failing call fills: those of its error handle, or of the
// environment for the calls without one; nullptr when the handle is not valid.
inline ErrorRecords* records_of(const void* errhp) {
    OCIError* error = handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    return error ? &error->records : nullptr;
}
inline ErrorRecords* env_records_of(const void* envhp) {
    OCIEnv* env = handle_cast<OCIEnv>(envhp, OCI_HTYPE_ENV);
    return env ? &env->records : nullptr;
}

// The environment's children: registration at allocation, release at free.
void env_adopt(OCIEnv* env, std::unique_ptr<Handle> child);
bool env_release(Handle* child);

// The link of a service context's server, or nullptr when not logged on.
inline Link* link_of(OCISvcCtx* svc) {
    return svc && svc->server && svc->server->link ? svc->server->link.get() : nullptr;
}

inline sword not_logged_on(ErrorRecords& err) { return err.set(ora::kNotConnected, "not connected to ORACLE"); }

// Builds the statement's column parameters from a row description.
// `use_kept`: the caller's pipeline checked the session's kept descriptions
// (Link::descriptions_checked), so they may stand in for a catalog query.
sword stmt_describe(ErrorRecords& err, OCIStmt& stmt, Link& link, const PGresult* description, bool use_kept);
// Lets go of the statement's open cursor (closed with the next pipeline, or
// by the commit of a read-only block).
sword stmt_release_cursor(ErrorRecords& err, OCIStmt& stmt);
// Fetches up to `nrows` rows into the defines: OCI_SUCCESS, OCI_NO_DATA at
// the end (with the last rows), a warning, or an error.
sword stmt_fetch(ErrorRecords& err, OCIStmt& stmt, ub4 nrows);

// Takes the piece of an OCI_DATA_AT_EXEC bind handed over since the last
// execute: OCI_NEED_DATA while pieces are still to come, OCI_SUCCESS once
// every such bind is complete (or the statement has none), or an error.
sword piece_bind_step(ErrorRecords& err, OCIStmt& stmt, ub4 iters);
// Gives back the memory of the values the statement's piecewise binds
// gathered, once it ran: an execute never uses them again.
void piece_bind_release(OCIStmt& stmt);

// Values of this size or more go to the server ahead of the statement that
// uses them, into large objects (oci_piece_stage.cpp).
inline constexpr size_t kStageBytes = size_t{4} << 20;
// Large piecewise values of one execute that wait in large objects.
struct StagedValues {
    std::vector<Oid> objects;
    std::string text;      // the statement's text reading them; empty when none waits
    ub8 generation = 0;    // the transaction holding them
};
// Sends the large gathered values of `row` ahead into large objects, giving
// their gathered bytes back; `staged` gets them and the text to run.
sword piece_stage(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 row, StagedValues& staged);
// Unlinks the objects once the statement has run.
void piece_unstage(Link& link, const StagedValues& staged);
// Writes `data` into a new large object of the transaction, in pieces that
// keep libpq's buffer small; its OID, or InvalidOid with the failure in `err`.
Oid stage_object(ErrorRecords& err, Link& link, const std::string& data);

// Ends the session's transaction: a prepared global branch is committed or
// rolled back by its id, anything else with COMMIT or ROLLBACK.
enum class TxnEnd { commit, rollback };
// `chain`: a new transaction begins as the block ends (COMMIT AND CHAIN).
sword link_end(ErrorRecords& err, Link& link, TxnEnd end, bool chain = false);

}  // namespace oci
