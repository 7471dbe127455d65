/*
 * The undo of a statement with deferred LOB values; see gw_deferred.h.
 *
 * Such a statement is the INSERT and the appends that follow it, each an
 * Oracle call that undoes only itself when it fails. A savepoint set before
 * the INSERT lets a failed append take the whole statement back, its row
 * included. One name serves every such statement: Oracle keeps one savepoint
 * of a name, so setting it again replaces the one before.
 */
#include <cstring>

#include "common/log/client_log.h"
#include "gw_deferred.h"
#include "gw_oracle/gw_handle.h"

namespace {

constexpr char kMark[] = "savepoint zr_deferred_lob";
constexpr char kUndo[] = "rollback to savepoint zr_deferred_lob";

// Runs `sql` on a statement handle of its own, reporting on `err`.
sword run_(gw_handle* handle, OCIError* err, const char* sql) {
    void* stmt = nullptr;
    sword status = OCIHandleAlloc(handle->env, &stmt, OCI_HTYPE_STMT, 0, nullptr);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIHandleAlloc (OCI_HTYPE_STMT)", status);
    auto* statement = static_cast<OCIStmt*>(stmt);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", sql);
    status = OCIStmtPrepare(statement, err, reinterpret_cast<const OraText*>(sql), static_cast<ub4>(std::strlen(sql)),
                            OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (status == OCI_SUCCESS) status = OCIStmtExecute(handle->svc, statement, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return status == OCI_SUCCESS ? status : gw_ora_call_failed(sql, status);
}

}  // namespace

int32_t gw_deferred_mark(gw_handle* handle) { return run_(handle, handle->err, kMark); }

void gw_deferred_undo(gw_handle* handle) {
    // The session's error handle holds why the statement failed.
    void* err = nullptr;
    if (const sword status = OCIHandleAlloc(handle->env, &err, OCI_HTYPE_ERROR, 0, nullptr); status != OCI_SUCCESS) {
        gw_ora_call_failed("OCIHandleAlloc (OCI_HTYPE_ERROR)", status);
        return;
    }
    if (run_(handle, static_cast<OCIError*>(err), kUndo) != OCI_SUCCESS) gw_ora_log_error(static_cast<OCIError*>(err));
    OCIHandleFree(err, OCI_HTYPE_ERROR);
}
