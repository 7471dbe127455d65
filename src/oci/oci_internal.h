/*
 * Helpers shared by the OCI entry points: handle checks and the statement
 * steps that more than one call runs (describe, closing a cursor).
 */
#pragma once

#include "oci_handles.h"

namespace oci {

// The environment's children: registration at allocation, release at free.
void env_adopt(OCIEnv* env, std::unique_ptr<Handle> child);
bool env_release(Handle* child);

// The link of a service context's server, or nullptr when not logged on.
inline Link* link_of(OCISvcCtx* svc) {
    return svc && svc->server && svc->server->link ? svc->server->link.get() : nullptr;
}

inline sword not_logged_on(ErrorRecords& err) { return err.set(ora::kNotConnected, "not connected to ORACLE"); }

// Builds the statement's column parameters from a row description.
sword stmt_describe(ErrorRecords& err, OCIStmt& stmt, Link& link, const PGresult* description);
// Lets go of the statement's open cursor (closed with the next pipeline, or
// by the commit of a read-only block).
sword stmt_release_cursor(ErrorRecords& err, OCIStmt& stmt);
// Fetches up to `nrows` rows into the defines: OCI_SUCCESS, OCI_NO_DATA at
// the end (with the last rows), a warning, or an error.
sword stmt_fetch(ErrorRecords& err, OCIStmt& stmt, ub4 nrows);

// Ends the session's transaction: a prepared global branch is committed or
// rolled back by its id, anything else with COMMIT or ROLLBACK.
sword link_commit(ErrorRecords& err, Link& link);
sword link_rollback(ErrorRecords& err, Link& link);

}  // namespace oci
