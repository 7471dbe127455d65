/*
 * OCIStmtGetPieceInfo, OCIStmtSetPieceInfo and the bind side of piecewise
 * execution (the protocol is in oci_piece.h; the fetch side is in
 * oci_fetch.cpp). What a peer sends in pieces is bounded by
 * kMaxGatheredBytes per value.
 */
#include <cstring>

#include "oci_boundary.h"
#include "oci_internal.h"

namespace oci {

namespace {

constexpr sb4 kTooLong_ = 1489;
constexpr sb4 kNoPiece_ = 24344;   // no piecewise operation in progress

OCIBind* next_at_exec_(OCIStmt& stmt, const OCIBind* after) {
    bool passed = after == nullptr;
    for (const auto& bind : stmt.binds) {
        if (!bind) continue;
        if (passed && bind->at_exec) return bind.get();
        if (bind.get() == after) passed = true;
    }
    return nullptr;
}

}  // namespace

sword piece_bind_step(ErrorRecords& err, OCIStmt& stmt, ub4 iters) {
    PieceState& state = stmt.piece;
    if (!state.binding()) {
        OCIBind* first = next_at_exec_(stmt, nullptr);
        if (first == nullptr) return OCI_SUCCESS;
        if (iters != 1)
            return err.set(ora::kUnimplemented, "unimplemented feature: piecewise binds with more than one iteration");
        for (const auto& bind : stmt.binds)
            if (bind) bind->gathered = GatheredValue{};
        state.end_bind();
        state.bind = first;
        return OCI_NEED_DATA;
    }
    PieceBuffer piece = state.buffer;
    if (!piece.set) return OCI_NEED_DATA;
    state.buffer = {};
    GatheredValue& value = state.bind->gathered;
    const size_t length = piece.length ? *piece.length : 0;
    sb2 indicator = 0;
    if (piece.indicator) std::memcpy(&indicator, piece.indicator, sizeof indicator);
    if (indicator < 0) {
        value.is_null = true;
    } else if (length > 0) {
        if (piece.buffer == nullptr) return OCI_INVALID_HANDLE;
        if (value.bytes.size() + length > kMaxGatheredBytes) {
            state.end_bind();
            return err.set(kTooLong_, "result of string concatenation is too long");
        }
        value.bytes.append(static_cast<const char*>(piece.buffer), length);
    }
    state.bind_started = true;
    if (piece.piece != OCI_LAST_PIECE && piece.piece != OCI_ONE_PIECE) return OCI_NEED_DATA;
    OCIBind* next = next_at_exec_(stmt, state.bind);
    state.end_bind();
    if (next == nullptr) return OCI_SUCCESS;
    state.bind = next;
    return OCI_NEED_DATA;
}

void piece_bind_release(OCIStmt& stmt) {
    for (const auto& bind : stmt.binds) {
        if (!bind) continue;
        std::string().swap(bind->gathered.bytes);   // an assignment would keep the capacity
        bind->gathered = GatheredValue{};
    }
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
