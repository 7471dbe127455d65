/*
 * OCIBindByPos, OCIBindArrayOfStruct and OCIDefineByPos.
 *
 * Binds and defines only record where the caller's values live; nothing is
 * read or written until execute and fetch. A position is bound or defined
 * again by a later call for the same position. Piecewise modes
 * (OCI_DATA_AT_EXEC, OCI_DYNAMIC_FETCH), PL/SQL arrays, REF CURSOR and LOB
 * locators are refused with ORA-03001 for now.
 */
#include "oci_internal.h"

namespace {

bool is_deferred_type_(ub2 dty) { return dty == SQLT_RSET || dty == SQLT_CLOB || dty == SQLT_BLOB; }

}  // namespace

extern "C" sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position, void* valuep,
                              sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                              ub4* curelep, ub4 mode) {
    OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
    OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    if (stmt == nullptr || error == nullptr || bindpp == nullptr) return OCI_INVALID_HANDLE;
    oci::ErrorRecords& err = error->records;
    err.clear();
    (void)curelep;
    if (mode != OCI_DEFAULT || maxarr_len != 0 || is_deferred_type_(dty))
        return err.set(oci::ora::kUnimplemented, "unimplemented feature: piecewise, array or locator binds");
    if (position == 0 || position > stmt->sql.bind_count)
        return err.set(oci::ora::kBadVariable, "illegal variable name/number");
    if (value_sz < 0) return err.set(oci::ora::kInconsistentTypes, "negative value size");
    auto bind = std::make_unique<OCIBind>(OCI_HTYPE_BIND, stmt->env);
    bind->position = position;
    bind->value = valuep;
    bind->value_size = value_sz;
    bind->dty = dty;
    bind->indicators = indp;
    bind->lengths = alenp;
    bind->return_codes = rcodep;
    if (stmt->binds.size() < stmt->sql.bind_count) stmt->binds.resize(stmt->sql.bind_count);
    *bindpp = bind.get();
    stmt->binds[position - 1] = std::move(bind);
    return OCI_SUCCESS;
}

extern "C" sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip,
                                      ub4 rcskip) {
    OCIBind* bind = oci::handle_cast<OCIBind>(bindp, OCI_HTYPE_BIND);
    OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    if (bind == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
    error->records.clear();
    bind->value_skip = pvskip;
    bind->indicator_skip = indskip;
    bind->length_skip = alskip;
    bind->code_skip = rcskip;
    return OCI_SUCCESS;
}

extern "C" sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep,
                                sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
    OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
    OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    if (stmt == nullptr || error == nullptr || defnpp == nullptr) return OCI_INVALID_HANDLE;
    oci::ErrorRecords& err = error->records;
    err.clear();
    if (mode != OCI_DEFAULT || is_deferred_type_(dty))
        return err.set(oci::ora::kUnimplemented, "unimplemented feature: dynamic fetch or locator defines");
    if (position == 0) return err.set(1007, "variable not in select list");
    if (value_sz < 0 || valuep == nullptr) return err.set(oci::ora::kInconsistentTypes, "define without a buffer");
    auto define = std::make_unique<OCIDefine>(OCI_HTYPE_DEFINE, stmt->env);
    define->position = position;
    define->value = valuep;
    define->value_size = value_sz;
    define->dty = dty;
    define->indicators = indp;
    define->lengths = rlenp;
    define->return_codes = rcodep;
    if (stmt->defines.size() < position) stmt->defines.resize(position);
    *defnpp = define.get();
    stmt->defines[position - 1] = std::move(define);
    return OCI_SUCCESS;
}
