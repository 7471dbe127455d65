/*
 * A deferred LONG value: the INSERT or UPDATE waits (OCI_NEED_DATA) while
 * each PUT_DATA piece goes to Oracle, and runs when the empty last piece
 * closes the value; see gw_deferred.h.
 */
#include "common/log/client_log.h"
#include "gateway/config/gw_option.h"
#include "gw_deferred.h"
#include "gw_oracle/gw_handle.h"

namespace {

// A piece before the last leaves the statement waiting for the next one; the
// last must run it, so a wait for more after it is a failure, not an OK.
bool went_on_(sword status, bool last) {
    return status == OCI_SUCCESS || (status == OCI_NEED_DATA && !last) ||
           (status == OCI_SUCCESS_WITH_INFO && gw_option.ignore_warning);
}

// One piece of the value, the last one when it is empty.
int32_t put_piece_(gw_csr_t* csr, gw_handle* handle, const void* data, ub4 len) {
    static const char kNothing = 0;
    void* bind = nullptr;
    ub4 type = 0, iteration = 0, index = 0;
    ub1 in_out = 0, piece = 0;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtGetPieceInfo");
    sword status = OCIStmtGetPieceInfo(csr->stmt, handle->err, &bind, &type, &in_out, &iteration, &index, &piece);
    if (status != OCI_SUCCESS && status != OCI_NEED_DATA) return gw_ora_call_failed("OCIStmtGetPieceInfo", status);
    if (len == 0) piece = OCI_LAST_PIECE;
    ub4 amount = len;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtSetPieceInfo");
    status = OCIStmtSetPieceInfo(bind, type, handle->err, len != 0 ? data : &kNothing, &amount, piece, nullptr,
                                 nullptr);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIStmtSetPieceInfo", status);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtExecute");
    status = OCIStmtExecute(handle->svc, csr->stmt, handle->err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    if (!went_on_(status, len == 0)) return gw_ora_call_failed("OCIStmtExecute", status);
    return 0;
}

}  // namespace

int32_t gw_long_deferred_update(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, int32_t param) {
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "gw_long_deferred_update, param_idx [%d]", param);
    // The OCI layer streams the value of DML; a block's it gathers whole.
    gw_held_value held(csr, csr->stype == GW_STYPE_DML);
    const int32_t status = gw_put_data_read_value(conn, csr, param, [&](const void* data, ub4 len) {
        if (const int32_t refused = held.add(len); refused != 0) return refused;
        return put_piece_(csr, handle, data, len);
    });
    if (status != 0) return status;
    csr->exec_cnt = gw_csr_row_count(csr, handle->err);
    csr->state = CSR_STATE_EXECUTED;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "DEFERRED INSERT FOR LONG TYPE SUCCEEDED");
    return 0;
}
