/*
 * The transaction state of a link, without any I/O: what the link knows of
 * the server's transaction block, so it can tell which commands a statement
 * needs (BEGIN, a guard savepoint) and what a failure may lose.
 *
 * States: no block; an implicit block (opened by a query for its server
 * cursors only, holding no work of the caller); an explicit block (opened
 * by a write, or an implicit block the caller's work joined). A global
 * branch names the block while it is open and, once prepared, the prepared
 * transaction that outlives it. Every end of a block starts a new
 * generation: cursors and queued rows of an older generation are gone.
 *
 * The client identifier is a server setting that a rollback can undo: the
 * state remembers whether it was set inside the open block, and marks it
 * undone when the block ends or is rolled back to a savepoint.
 */
#pragma once

#include <string>

#include "oci/oci.h"

namespace oci {

class TxnState {
public:
    bool in_block() const { return in_block_; }
    bool implicit() const { return implicit_; }
    ub8 generation() const { return generation_; }

    // A BEGIN succeeded; `implicit` when only queries opened it.
    void began(bool implicit);
    // The caller's work is in the block: it ends only by COMMIT or ROLLBACK.
    void joined() { implicit_ = false; }
    // The block ended on the server (commit, rollback, prepare, lost
    // connection); a commit keeps an identifier set inside it.
    void ended(bool committed = false);

    void cursor_opened() { ++live_cursors_; }
    // A cursor of generation `gen` is done. True when it was the last one of
    // an implicit block without a global branch: the block may then end.
    bool cursor_closed(ub8 gen);
    // The open block's cursors; a FETCH of the only one of an implicit block
    // can lose nothing but that cursor, so it runs without a guard.
    bool lone_read() const { return implicit_ && live_cursors_ <= 1 && branch_id.empty(); }
    // Whether losing the block would lose work of the caller.
    bool holds_work() const { return in_block_ && (!implicit_ || !branch_id.empty()); }

    // The client identifier was set on the server (inside the block or not).
    void identifier_applied() {
        identifier_undone_ = false;
        identifier_in_block_ = in_block_;
    }
    // A rollback to a savepoint of the caller's may have undone it.
    void savepoint_rolled_back() {
        if (identifier_in_block_) identifier_undone_ = true;
    }
    // The identifier must be set again before the next command.
    bool identifier_undone() const { return identifier_undone_; }
    void identifier_changed() { identifier_undone_ = true; }

    // The global branch of the block ("" none) and whether it is prepared.
    std::string branch_id;
    bool branch_prepared = false;
    // The server's transaction id (xid8, in digits) of the prepared branch:
    // its outcome can be read back once another session has ended it.
    std::string branch_xact;

private:
    bool in_block_ = false;
    bool implicit_ = false;
    int live_cursors_ = 0;
    ub8 generation_ = 1;
    bool identifier_in_block_ = false;
    bool identifier_undone_ = false;
};

}  // namespace oci
