/*
 * Executing a cursor's statement, and the requests that do it: EXECDIR,
 * PREPARE_EXECUTE and EXECUTE.
 *
 * A cursor's state is below executed while a request runs on it, so a
 * request that fails anywhere (binding, executing, describing) leaves it to
 * be destroyed at the release rather than pooled with binds or a result set
 * that no longer fit.
 */
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/config/gw_option.h"
#include "gw_bind_request.h"
#include "gw_deferred.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_handle.h"

namespace {

ub4 iterations_(const gw_csr_t* csr) {
    switch (csr->stype) {
        case GW_STYPE_SELECT: return 0;
        // A statement of unknown kind runs once per row bound, as DML does.
        case GW_STYPE_UNKNOWN:
        case GW_STYPE_DML: return csr->iterations;
        default: return 1;
    }
}

// Describes the rows the execute gave; a result set of an earlier execute
// of the cursor goes first.
int32_t describe_again_(gw_csr_t* csr, gw_handle* handle) {
    if (csr->rset != nullptr) {
        gw_rset_free(csr->allocator, csr->rset);
        csr->rset = nullptr;
    }
    return gw_csr_describe(csr, handle);
}

// Runs a bound statement, its deferred values read from PUT_DATA messages
// when it has any, and builds the reply after the execute.
int32_t execute_bound_(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* reply) {
    const int32_t status =
        gw_csr_has_deferred(csr) ? gw_csr_execute_deferred(conn, csr, handle) : gw_csr_execute(csr, handle);
    if (status != 0) return status;
    gw_csr_execdir_reply(csr, reply);
    return 0;
}

}  // namespace

extern "C" ub4 gw_csr_row_count(const gw_csr_t* csr, OCIError* err) {
    ub4 count = 0;
    if (OCIAttrGet(csr->stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, err) != OCI_SUCCESS)
        gw_ora_log_error(err);
    return count;
}

extern "C" int32_t gw_csr_execute(gw_csr_t* csr, gw_handle* handle) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "EXECUTE REQUESTED");
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "gw_csr_execute: stype[%d]", static_cast<int>(csr->stype));
    csr->state = CSR_STATE_ALLOCATED;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtExecute");
    const sword status =
        OCIStmtExecute(handle->svc, csr->stmt, handle->err, iterations_(csr), 0, nullptr, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS) {
        gw_ora_call_failed("OCIStmtExecute", status);
        if (status != OCI_SUCCESS_WITH_INFO || !gw_option.ignore_warning) return status;
    }
    switch (csr->stype) {
        case GW_STYPE_UNKNOWN:
        case GW_STYPE_DML:
            csr->exec_cnt = gw_csr_row_count(csr, handle->err);
            client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "gw_csr_execute: OCI_ATTR_ROW_COUNT for %s[%d]",
                             csr->stype == GW_STYPE_DML ? "DML" : "UNKNOWN", csr->exec_cnt);
            break;
        case GW_STYPE_SELECT:
            if (const int32_t described = describe_again_(csr, handle); described != 0) return described;
            break;
        case GW_STYPE_PLSQL:
            if (const int32_t status = gw_outparam_interval_text(csr, handle); status != 0) return status;
            if (csr->ref_stmt != nullptr) {
                if (const int32_t described = describe_again_(csr, handle); described != 0) return described;
            }
            break;
        default: break;
    }
    csr->state = CSR_STATE_EXECUTED;
    return 0;
}

extern "C" int32_t gw_csr_execute_direct(gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* reply, zr_err_stack_t*) {
    csr->direct = 1;
    csr->iterations = 1;
    if (const int32_t status = gw_csr_prepare(csr, handle->err); status != 0) return status;
    if (const int32_t status = gw_csr_execute(csr, handle); status != 0) return status;
    gw_csr_execdir_reply(csr, reply);
    return 0;
}

extern "C" int32_t gw_csr_prepare_execute(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* request,
                                          gw_msgbuf_t* reply, zr_err_stack_t*) {
    const auto* msg = reinterpret_cast<const zrmsg_prepare_execute_t*>(request->record);
    csr->iterations = 1;
    if (const int32_t status = gw_csr_prepare(csr, handle->err); status != 0) return status;
    const bool ref_cursor = (msg->f1 & GW_FLAG_REF_CURSOR_CALL) != 0;
    if (msg->f3.count > 0 || ref_cursor) {
        const int32_t status = gw_bind_request_values(csr, handle, 1, msg->f3.count, msg->f3.elems, ref_cursor);
        if (status != 0) return status;
    }
    return execute_bound_(conn, csr, handle, reply);
}

extern "C" int32_t gw_csr_execute_prepared(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* request,
                                           gw_msgbuf_t* reply, zr_err_stack_t*) {
    const auto* msg = reinterpret_cast<const zrmsg_execute_t*>(request->record);
    csr->state = CSR_STATE_ALLOCATED;
    csr->iterations = 1;
    const int32_t count = msg->f3.count;
    // The statement's binds point into the bind table of the request that
    // made them, freed since: a statement bound before is bound again, in full.
    if (csr->bound_params != 0 && static_cast<uint32_t>(count) != csr->bound_params) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "EXECUTE of cursor [%u] with %d of %u parameters",
                         csr->id, count, csr->bound_params);
        gw_throw_err(__FILE__, __LINE__, "gw_csr_execute_prepared", nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    }
    if (count > 0) {
        const int32_t status =
            gw_bind_request_values(csr, handle, 1, count, msg->f3.elems, csr->ref_stmt != nullptr);
        if (status != 0) return status;
    }
    return execute_bound_(conn, csr, handle, reply);
}
