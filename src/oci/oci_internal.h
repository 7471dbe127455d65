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
// every such bind is complete (or the statement has none), or an error,
// which ends the piecewise bind. A piece of a value that streams goes on
// to the server through `link` (oci_piece.h).
sword piece_bind_step(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 iters);
// Gives back what the statement's piecewise binds gathered, their large
// objects included, once it ran: an execute never uses them again.
void piece_bind_release(OCIStmt& stmt);
// Ends a piecewise bind in progress (its statement is prepared again or
// freed), giving back what it gathered as piece_bind_release does.
void piece_bind_abandon(OCIStmt& stmt);

// Values of this size or more go to the server ahead of the statement that
// uses them, into large objects (oci_piece_stage.cpp).
inline constexpr size_t kStageBytes = size_t{4} << 20;
// Sends the large gathered values of `row` ahead into large objects, giving
// their gathered bytes back; `text` gets the statement's text reading every
// value that waits in an object (its own text when none does). The objects
// belong to the binds (piece_bind_release).
sword piece_stage(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 row, std::string& text);
// Writes `data` into large object `object` of the transaction from byte
// `at`, in pieces that keep libpq's buffer small; an object of InvalidOid
// is made first. OCI_SUCCESS, or the failure in `err` (an object made here
// is then the caller's to unlink).
sword stage_write(ErrorRecords& err, Link& link, Oid& object, size_t at, std::string_view data);
// Writes `form`, the server's form of the first `taken` bytes of `gathered`,
// into `object` (made first when InvalidOid) at `written`; then counts it
// in `written` and keeps of `gathered` only what follows (a character cut
// at its end at most), so the piece's memory goes back.
sword stage_piece(ErrorRecords& err, Link& link, Oid& object, size_t& written, std::string_view form,
                  std::string& gathered, size_t taken);
// Writes `data` into a new large object of the transaction: its OID, or
// InvalidOid with the failure in `err`.
Oid stage_object(ErrorRecords& err, Link& link, std::string_view data);
// Unlinks large object `object` when the transaction of `generation` that
// made it is still open (one that ended took it with it); a failure is not
// reported, and a break does not stop it.
void stage_unlink(Link& link, Oid object, ub8 generation);

// Ends the session's transaction: a prepared global branch is committed or
// rolled back by its id, anything else with COMMIT or ROLLBACK.
enum class TxnEnd { commit, rollback };
// `chain`: a new transaction begins as the block ends (COMMIT AND CHAIN).
sword link_end(ErrorRecords& err, Link& link, TxnEnd end, bool chain = false);

}  // namespace oci
