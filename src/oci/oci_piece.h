/*
 * Piecewise binds (OCI_DATA_AT_EXEC) and dynamic fetches (OCI_DYNAMIC_FETCH).
 *
 * Bind: an execute with such a bind answers OCI_NEED_DATA; the caller asks
 * OCIStmtGetPieceInfo which bind and piece come next, hands a piece over
 * with OCIStmtSetPieceInfo and executes again, which takes the piece.
 * Pieces gather in the bind until its OCI_LAST_PIECE (or OCI_ONE_PIECE);
 * when every such bind is complete the same execute runs the statement.
 * A value of a DML statement in a type whose server form is made piece by
 * piece (LONG, LONG RAW, CHAR, RAW) gathers only its first kStreamBytes:
 * from there each piece goes on as it comes, converted, into a large object
 * of the transaction that the statement then reads (oci_piece_stage.cpp),
 * so the layer holds a piece or two of a value, never the value. A value
 * that fails or is left before its statement ran takes its object with it.
 *
 * Fetch: a fetch that reaches a row with a dynamic define fills the other
 * columns and answers OCI_NEED_DATA; the define's own buffer is never
 * written. Each OCIStmtGetPieceInfo / OCIStmtSetPieceInfo / OCIStmtFetch2
 * round writes up to the buffer's length of the rest of the value; the round
 * that gives its last bytes answers OCI_SUCCESS, after which
 * OCIStmtGetPieceInfo answers OCI_LAST_PIECE. A fetch without a piece
 * buffer set drops the rest of the value and goes on with the next row.
 */
#pragma once

#include <postgres_ext.h>

#include <string>

#include "oci/oci.h"
#include "oci/oci_stream.h"

namespace oci {

// The bytes of a bind's value gathered from its pieces.
struct GatheredValue {
    std::string bytes;   // not yet sent on: the whole value, or a cut character's bytes
    bool is_null = false;
    size_t given = 0;    // bytes handed over, at most kMaxGatheredBytes
    // Set once the value goes to the server ahead of its statement: the
    // large object holding it (oci_piece_stage.cpp), made in the
    // transaction of `generation`, and the bytes written to it.
    Oid staged = InvalidOid;
    ub8 generation = 0;
    size_t staged_bytes = 0;
};

// The piece a caller handed over with OCIStmtSetPieceInfo.
struct PieceBuffer {
    bool set = false;
    const void* buffer = nullptr;
    ub4* length = nullptr;
    ub1 piece = OCI_ONE_PIECE;
    const void* indicator = nullptr;
    ub2* code = nullptr;
};

// The most bytes one piecewise value may gather: the server's own limit of
// a field.
inline constexpr size_t kMaxGatheredBytes = size_t{1} << 30;

struct PieceState {
    // Piecewise bind: an execute waits for the pieces of `bind`.
    OCIBind* bind = nullptr;
    bool bind_started = false;   // its first piece was taken
    // Dynamic fetch of the row just reached.
    OCIDefine* define = nullptr;
    std::string value;
    size_t offset = 0;
    bool value_null = false;
    bool fetch_started = false;
    bool fetch_finished = false;
    PieceBuffer buffer;

    bool binding() const { return bind != nullptr; }
    bool fetching() const { return define != nullptr; }
    // Each end leaves the other operation's state alone.
    void end_bind() {
        if (!binding()) return;
        bind = nullptr;
        bind_started = false;
        buffer = {};
    }
    void end_fetch() {
        if (!fetching()) return;
        define = nullptr;
        value.clear();
        offset = 0;
        value_null = fetch_started = fetch_finished = false;
        buffer = {};
    }
};

}  // namespace oci
