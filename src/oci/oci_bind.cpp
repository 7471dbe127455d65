/*
 * OCIBindByPos, OCIBindArrayOfStruct and OCIDefineByPos.
 *
 * Binds and defines only record where the caller's values live; nothing is
 * read or written until execute and fetch. A position is bound or defined
 * again by a later call for the same position, which frees the handle the
 * earlier call gave out. Positions are bounded by the statement: a bind by
 * its placeholders, a define by its described columns (before the
 * statement is described, by the most columns a select list can hold), so
 * a caller's position never sizes memory. A LOB locator (SQLT_CLOB,
 * SQLT_BLOB), ROWID (SQLT_RDD) or REF CURSOR (SQLT_RSET, in anonymous blocks
 * only) slot holds the descriptor's or statement's pointer. OCI_DATA_AT_EXEC
 * and OCI_DYNAMIC_FETCH move values in pieces (oci_piece.h); PL/SQL arrays
 * are refused with ORA-03001.
 */
#include "oci_boundary.h"
#include "oci_internal.h"

namespace {

// PostgreSQL's limit on the entries of a select list.
constexpr ub4 kMaxSelectList_ = 1664;

bool is_pointer_type_(ub2 dty) { return dty == SQLT_RSET || dty == SQLT_CLOB || dty == SQLT_BLOB || dty == SQLT_RDD; }

// Builds the handle of `position` in `table` (index = position - 1) and
// publishes it to `out` once it is in place.
template <class H>
sword put_slots_(std::vector<std::unique_ptr<H>>& table, size_t table_size, H** out, OCIEnv* env, ub4 type,
                 const oci::ValueSlots& slots) {
    auto handle = std::make_unique<H>(type, env);
    static_cast<oci::ValueSlots&>(*handle) = slots;
    if (table.size() < table_size) table.resize(table_size);
    H* made = handle.get();
    table[slots.position - 1] = std::move(handle);   // frees the handle of an earlier call
    *out = made;
    return OCI_SUCCESS;
}

}  // namespace

extern "C" sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position, void* valuep,
                              sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                              ub4* curelep, ub4 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (stmt == nullptr || error == nullptr || bindpp == nullptr) return OCI_INVALID_HANDLE;
        oci::ErrorRecords& err = error->records;
        err.clear();
        (void)curelep;
        if ((mode != OCI_DEFAULT && mode != OCI_DATA_AT_EXEC) || maxarr_len != 0)
            return err.set(oci::ora::kUnimplemented, "unimplemented feature: PL/SQL array binds");
        if (position == 0 || position > stmt->sql.bind_count)
            return err.set(oci::ora::kBadVariable, "illegal variable name/number");
        if (value_sz < 0) return err.set(oci::ora::kInconsistentTypes, "negative value size");
        if (is_pointer_type_(dty) && (mode != OCI_DEFAULT || static_cast<size_t>(value_sz) < sizeof(void*)))
            return err.set(oci::ora::kInconsistentTypes, "a locator, ROWID or cursor bind holds a pointer");
        if (dty == SQLT_RSET && stmt->sql.action != oci::SqlAction::plsql_block)
            return err.set(oci::ora::kInconsistentTypes, "a REF CURSOR is bound only in an anonymous block");
        const oci::ValueSlots slots{.position = position, .value = valuep, .value_size = value_sz,
                                    .dty = dty, .indicators = indp, .lengths = alenp,
                                    .return_codes = rcodep};
        // A piecewise execute in progress loses its binds, and what they gathered.
        oci::piece_bind_abandon(*stmt);
        sword status = put_slots_(stmt->binds, stmt->sql.bind_count, bindpp, stmt->env, OCI_HTYPE_BIND, slots);
        if (status == OCI_SUCCESS) {
            (*bindpp)->stmt = stmt;
            (*bindpp)->at_exec = mode == OCI_DATA_AT_EXEC;
        }
        return status;
    });
}

extern "C" sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip,
                                      ub4 rcskip) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIBind* bind = oci::handle_cast<OCIBind>(bindp, OCI_HTYPE_BIND);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (bind == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        bind->value_skip = pvskip;
        bind->indicator_skip = indskip;
        bind->length_skip = alskip;
        bind->code_skip = rcskip;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep,
                                sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (stmt == nullptr || error == nullptr || defnpp == nullptr) return OCI_INVALID_HANDLE;
        oci::ErrorRecords& err = error->records;
        err.clear();
        if (mode != OCI_DEFAULT && mode != OCI_DYNAMIC_FETCH)
            return err.set(oci::ora::kUnimplemented, "unimplemented feature: define mode " + std::to_string(mode));
        const ub4 columns = stmt->columns.empty() ? kMaxSelectList_ : static_cast<ub4>(stmt->columns.size());
        if (position == 0 || position > columns) return err.set(oci::ora::kNotInSelectList, "variable not in select list");
        const bool dynamic = mode == OCI_DYNAMIC_FETCH;
        // A dynamic define's buffer is never written: its size is no size.
        if (value_sz < 0 || (valuep == nullptr && !dynamic))
            return err.set(oci::ora::kInconsistentTypes, "define without a buffer");
        if ((dty == SQLT_CLOB || dty == SQLT_BLOB) && (dynamic || static_cast<size_t>(value_sz) < sizeof(void*)))
            return err.set(oci::ora::kInconsistentTypes, "a locator define holds a pointer");
        if (dty == SQLT_RSET || dty == SQLT_RDD)
            return err.set(oci::ora::kUnimplemented, "unimplemented feature: cursor or ROWID defines");
        const oci::ValueSlots slots{.position = position, .value = valuep, .value_size = value_sz,
                                    .dty = dty, .indicators = indp, .lengths = rlenp,
                                    .return_codes = rcodep};
        stmt->piece.end_fetch();
        sword status = put_slots_(stmt->defines, position, defnpp, stmt->env, OCI_HTYPE_DEFINE, slots);
        if (status == OCI_SUCCESS) {
            (*defnpp)->stmt = stmt;
            (*defnpp)->dynamic = dynamic;
        }
        return status;
    });
}
