/*
 * Deferred LOB values: after the INSERT ran with empty LOBs, each value is
 * appended through a locator of the inserted row, selected FOR UPDATE by
 * the row's ROWID (its table and position) from the column its placeholder
 * fills; see gw_deferred.h.
 *
 * Every locator, statement and the ROWID descriptor is freed on every path,
 * a raise included.
 */
#include <string>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gw_deferred.h"
#include "gw_insert_target.h"
#include "gw_open_lob.h"
#include "gw_oracle/gw_handle.h"

namespace {

// An OCI descriptor or handle, freed with its holder.
class oci_object_ {
public:
    explicit oci_object_(ub4 type, bool descriptor) : type_(type), descriptor_(descriptor) {}
    ~oci_object_() {
        if (object_ == nullptr) return;
        const sword status = descriptor_ ? OCIDescriptorFree(object_, type_) : OCIHandleFree(object_, type_);
        if (status != OCI_SUCCESS) gw_ora_call_failed(descriptor_ ? "OCIDescriptorFree" : "OCIHandleFree", status);
    }
    oci_object_(const oci_object_&) = delete;
    oci_object_& operator=(const oci_object_&) = delete;
    sword alloc(OCIEnv* env) {
        const char* call = descriptor_ ? "OCIDescriptorAlloc" : "OCIHandleAlloc";
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", call);
        const sword status = descriptor_ ? OCIDescriptorAlloc(env, &object_, type_, 0, nullptr)
                                         : OCIHandleAlloc(env, &object_, type_, 0, nullptr);
        if (status != OCI_SUCCESS) {
            object_ = nullptr;
            return gw_ora_call_failed(call, status);
        }
        return OCI_SUCCESS;
    }
    void* get() const { return object_; }
    void** address() { return &object_; }

private:
    ub4 type_;
    bool descriptor_;
    void* object_ = nullptr;
};

// Hands one PUT_DATA piece (the empty one last) to an append in pieces on
// the open locator, which sends it on and writes the row once, at its last
// piece: the row is written once whatever the pieces, and a character cut
// between two of them is whole again. `started` tells whether a first piece
// went. 0 or the OCI status.
int32_t append_(gw_handle* handle, OCILobLocator* locator, const void* data, ub4 len, bool& started) {
    if (len == 0 && !started) return 0;   // an empty value: the row holds it already
    const ub1 piece = len == 0 ? OCI_LAST_PIECE : started ? OCI_NEXT_PIECE : OCI_FIRST_PIECE;
    started = true;
    ub4 amount = len;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobWriteAppend");
    // Character data is in the session's set (id 0), as the server sends it.
    const sword status = OCILobWriteAppend(handle->svc, handle->err, locator, &amount, const_cast<void*>(data), len,
                                           piece, nullptr, nullptr, 0, SQLCS_IMPLICIT);
    if (status == OCI_SUCCESS || (status == OCI_NEED_DATA && piece != OCI_LAST_PIECE)) return 0;
    return gw_ora_call_failed("OCILobWriteAppend", status);
}

// The inserted row's LOB of `column`, selected FOR UPDATE into `locator`.
sword select_locator_(gw_handle* handle, const std::string& sql, OCIRowid* rowid, ub2 lob_type, void** locator) {
    oci_object_ stmt(OCI_HTYPE_STMT, false);
    if (const sword status = stmt.alloc(handle->env); status != OCI_SUCCESS) return status;
    auto* statement = static_cast<OCIStmt*>(stmt.get());
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtPrepare");
    sword status = OCIStmtPrepare(statement, handle->err, reinterpret_cast<const OraText*>(sql.c_str()),
                                  static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIStmtPrepare", status);
    OCIBind* bind = nullptr;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIBindByPos");
    status = OCIBindByPos(statement, &bind, handle->err, 1, &rowid, sizeof rowid, SQLT_RDD, nullptr, nullptr,
                          nullptr, 0, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIBindByPos", status);
    OCIDefine* define = nullptr;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIDefineByPos");
    status = OCIDefineByPos(statement, &define, handle->err, 1, locator, sizeof *locator, lob_type, nullptr, nullptr,
                            nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIDefineByPos", status);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtExecute");
    status = OCIStmtExecute(handle->svc, statement, handle->err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIStmtExecute", status);
    return OCI_SUCCESS;
}

int32_t write_value_(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, uint32_t param, const std::string& sql,
                     OCIRowid* rowid) {
    oci_object_ locator(OCI_DTYPE_LOB, true);
    if (const sword status = locator.alloc(handle->env); status != OCI_SUCCESS) return status;
    if (const sword status = select_locator_(handle, sql, rowid, csr->lob_types[param], locator.address());
        status != OCI_SUCCESS)
        return status;
    auto* lob_locator = static_cast<OCILobLocator*>(locator.get());
    gw_open_lob lob(handle, lob_locator);
    if (const sword status = lob.open(OCI_LOB_READWRITE); status != OCI_SUCCESS) return status;
    bool started = false;
    gw_held_value held(csr, true);
    return gw_put_data_read_value(conn, csr, static_cast<int32_t>(param), [&](const void* data, ub4 len) {
        if (const int32_t refused = held.add(len); refused != 0) return refused;
        return append_(handle, lob_locator, data, len, started);
    });
}

}  // namespace

int32_t gw_lob_deferred_update(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, uint32_t params) {
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "gw_lob_deferred_update, param_num [%u]", params);
    const std::optional<gw_insert::target> target = gw_insert::match(csr->sql);
    if (!target) gw_throw_err(__FILE__, __LINE__, "gw_lob_deferred_update", nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    oci_object_ rowid(OCI_DTYPE_ROWID, true);
    if (const sword status = rowid.alloc(handle->env); status != OCI_SUCCESS) return status;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIAttrGet (OCI_ATTR_ROWID)");
    if (const sword status = OCIAttrGet(csr->stmt, OCI_HTYPE_STMT, rowid.get(), nullptr, OCI_ATTR_ROWID, handle->err);
        status != OCI_SUCCESS)
        return gw_ora_call_failed("OCIAttrGet (OCI_ATTR_ROWID)", status);
    for (uint32_t i = 0; i < params; ++i) {
        if (csr->lob_types[i] != SQLT_CLOB && csr->lob_types[i] != SQLT_BLOB) continue;
        // The bind checked the same text, so every LOB has its column.
        if (i >= target->positions.size() || target->positions[i].empty())
            gw_throw_err(__FILE__, __LINE__, "gw_lob_deferred_update", nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
        const std::string sql =
            "select " + target->positions[i] + " from " + target->table + " where rowid = :1 for update";
        client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__,
                         "SQL statement generated for fetching lob locator previously inserted: %s", sql.c_str());
        const int32_t status = write_value_(conn, csr, handle, i, sql, static_cast<OCIRowid*>(rowid.get()));
        if (status != 0) return status;
    }
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "DEFERRED INSERT FOR LOB TYPE SUCCEEDED");
    return 0;
}
