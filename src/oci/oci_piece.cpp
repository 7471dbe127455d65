/*
 * OCIStmtGetPieceInfo, OCIStmtSetPieceInfo and the bind side of piecewise
 * execution (the protocol is in oci_piece.h; the fetch side is in
 * oci_fetch.cpp). What a peer sends in pieces is bounded by
 * kMaxGatheredBytes per value; what the layer holds of a value that streams
 * by kStreamBytes and the piece in hand.
 */
#include <cstring>

#include "oci_boundary.h"
#include "oci_charset.h"
#include "oci_convert.h"
#include "oci_internal.h"

namespace oci {

namespace {

constexpr sb4 kTooLong_ = 1489;
constexpr sb4 kNoPiece_ = 24344;     // no piecewise operation in progress
constexpr sb4 kTxnEnded_ = 22990;    // the transaction ended between two pieces

OCIBind* next_at_exec_(OCIStmt& stmt, const OCIBind* after) {
    bool passed = after == nullptr;
    for (const auto& bind : stmt.binds) {
        if (!bind) continue;
        if (passed && bind->at_exec) return bind.get();
        if (bind.get() == after) passed = true;
    }
    return nullptr;
}

// Whether the statement's values go to it through piece_stage: its DML
// runs by execute_dml_ (a block or a query takes them as parameters).
bool runs_as_dml_(const OCIStmt& stmt) {
    if (stmt.sql.action != SqlAction::server && stmt.sql.action != SqlAction::savepoint) return false;
    switch (stmt.sql.stmt_type) {
        case OCI_STMT_SELECT:
        case OCI_STMT_CREATE:
        case OCI_STMT_DROP:
        case OCI_STMT_ALTER: return false;
        default: return true;
    }
}

// Types whose server form is the concatenation of their pieces' forms: text
// taken whole (not cut at a terminator) and bytes.
bool streams_(const OCIStmt& stmt, const OCIBind& bind) {
    switch (bind.dty) {
        case SQLT_LNG:
        case SQLT_CHR:
        case SQLT_AFC:
        case SQLT_LBI:
        case SQLT_BIN: return runs_as_dml_(stmt);
        default: return false;
    }
}

// Sends on what `bind` gathered, in the server's form, into its large
// object: all of it at the last piece, else all but a character cut at its
// end, which waits for the next piece.
sword stream_(ErrorRecords& err, Link& link, const OCIEnv& env, OCIBind& bind, bool last) {
    GatheredValue& value = bind.gathered;
    if (value.staged != InvalidOid && (value.generation != link.generation() || !link.txn().in_block()))
        return err.set(kTxnEnded_, "the transaction holding the value's first pieces ended before its last");
    std::string text;
    size_t taken = value.bytes.size();
    std::string_view form = value.bytes;
    if (bind.dty != SQLT_LBI && bind.dty != SQLT_BIN) {
        const ub2 from = slots_charset(env, bind);
        const bool converted = last ? link.converters.convert(from, kServerCharsetId, value.bytes, text)
                                    : link.converters.convert_piece(from, kServerCharsetId, value.bytes, text, taken);
        if (!converted) return err.set(ora::kUnknownCharset, "unsupported character set id " + std::to_string(from));
        if (sword status = refuse_nul_in_text(err, text, "bind position " + std::to_string(bind.position));
            status != OCI_SUCCESS)
            return status;
        form = text;
    }
    const sword status = stage_piece(err, link, value.staged, value.staged_bytes, form, value.bytes, taken);
    value.generation = link.generation();   // a write that opened the block began it
    return status;
}

// Gives back what `bind` gathered, unlinking its object.
void release_(const std::shared_ptr<Link>& link, OCIBind& bind) {
    GatheredValue& value = bind.gathered;
    if (link && value.staged != InvalidOid) stage_unlink(*link, value.staged, value.generation);
    std::string().swap(value.bytes);   // an assignment would keep the capacity
    value = GatheredValue{};
}

}  // namespace

sword piece_bind_step(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 iters) {
    PieceState& state = stmt.piece;
    if (!state.binding()) {
        OCIBind* first = next_at_exec_(stmt, nullptr);
        if (first == nullptr) return OCI_SUCCESS;
        if (iters != 1)
            return err.set(ora::kUnimplemented, "unimplemented feature: piecewise binds with more than one iteration");
        piece_bind_release(stmt);
        state.end_bind();
        state.bind = first;
        return OCI_NEED_DATA;
    }
    PieceBuffer piece = state.buffer;
    if (!piece.set) return OCI_NEED_DATA;
    state.buffer = {};
    OCIBind& bind = *state.bind;
    GatheredValue& value = bind.gathered;
    const size_t length = piece.length ? *piece.length : 0;
    const bool last = piece.piece == OCI_LAST_PIECE || piece.piece == OCI_ONE_PIECE;
    sb2 indicator = 0;
    if (piece.indicator) std::memcpy(&indicator, piece.indicator, sizeof indicator);
    if (indicator < 0) {
        value.is_null = true;
    } else if (length > 0) {
        if (piece.buffer == nullptr) return OCI_INVALID_HANDLE;
        if (value.given + length > kMaxGatheredBytes) {
            piece_bind_abandon(stmt);
            return err.set(kTooLong_, "result of string concatenation is too long");
        }
        value.bytes.append(static_cast<const char*>(piece.buffer), length);
        value.given += length;
    }
    state.bind_started = true;
    if (!value.is_null && streams_(stmt, bind) && (value.staged != InvalidOid || value.bytes.size() >= kStreamBytes))
        if (sword status = stream_(err, link, *stmt.env, bind, last); status != OCI_SUCCESS) {
            piece_bind_abandon(stmt);
            return status;
        }
    if (!last) return OCI_NEED_DATA;
    OCIBind* next = next_at_exec_(stmt, state.bind);
    state.end_bind();
    if (next == nullptr) return OCI_SUCCESS;
    state.bind = next;
    return OCI_NEED_DATA;
}

void piece_bind_release(OCIStmt& stmt) {
    const std::shared_ptr<Link> link = stmt.link.lock();
    for (const auto& bind : stmt.binds)
        if (bind && bind->at_exec) release_(link, *bind);
}

void piece_bind_abandon(OCIStmt& stmt) {
    piece_bind_release(stmt);
    stmt.piece.end_bind();
}

}  // namespace oci

extern "C" sword OCIStmtGetPieceInfo(const OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep, ub1* in_outp,
                                     ub4* iterp, ub4* idxp, ub1* piecep) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (stmt == nullptr || error == nullptr || hndlpp == nullptr || typep == nullptr || in_outp == nullptr ||
            iterp == nullptr || idxp == nullptr || piecep == nullptr)
            return OCI_INVALID_HANDLE;
        error->records.clear();
        const oci::PieceState& state = stmt->piece;
        if (state.binding()) {
            *hndlpp = state.bind;
            *typep = OCI_HTYPE_BIND;
            *in_outp = OCI_PARAM_IN;
            *piecep = state.bind_started ? OCI_NEXT_PIECE : OCI_FIRST_PIECE;
        } else if (state.fetching()) {
            *hndlpp = state.define;
            *typep = OCI_HTYPE_DEFINE;
            *in_outp = OCI_PARAM_OUT;
            *piecep = state.fetch_finished ? OCI_LAST_PIECE : state.fetch_started ? OCI_NEXT_PIECE : OCI_FIRST_PIECE;
        } else {
            return error->records.set(oci::kNoPiece_, "no piecewise bind or fetch in progress");
        }
        *iterp = 0;
        *idxp = 0;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIStmtSetPieceInfo(void* hndlp, ub4 type, OCIError* errhp, const void* bufp, ub4* alenp, ub1 piece,
                                     const void* indp, ub2* rcodep) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (error == nullptr || (type != OCI_HTYPE_BIND && type != OCI_HTYPE_DEFINE) || piece > OCI_LAST_PIECE)
            return OCI_INVALID_HANDLE;
        error->records.clear();
        // The handle must be the one its statement waits on.
        OCIStmt* stmt = nullptr;
        if (type == OCI_HTYPE_BIND) {
            OCIBind* bind = oci::handle_cast<OCIBind>(hndlp, OCI_HTYPE_BIND);
            if (bind == nullptr) return OCI_INVALID_HANDLE;
            if (bind->stmt->piece.bind == bind) stmt = bind->stmt;
        } else {
            OCIDefine* define = oci::handle_cast<OCIDefine>(hndlp, OCI_HTYPE_DEFINE);
            if (define == nullptr) return OCI_INVALID_HANDLE;
            if (define->stmt->piece.define == define && !define->stmt->piece.fetch_finished) stmt = define->stmt;
        }
        if (stmt == nullptr) return error->records.set(oci::kNoPiece_, "no piecewise operation waits on this handle");
        oci::PieceBuffer& buffer = stmt->piece.buffer;
        buffer.set = true;
        buffer.buffer = bufp;
        buffer.length = alenp;
        buffer.piece = piece;
        buffer.indicator = indp;
        buffer.code = rcodep;
        return OCI_SUCCESS;
    });
}
