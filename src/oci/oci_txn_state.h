/*
 * The transaction state of a link, without any I/O: the one place that
 * answers whether the server's transaction block holds the caller's work,
 * which commands a pipeline needs around its steps (BEGIN, a guard
 * savepoint, a write probe) and which undo a failure takes. The pipeline
 * reports what happened through the named transitions below; nothing else
 * changes the state.
 *
 * Blocks: none; a block of reads (opened by queries for their server
 * cursors, holding none of the caller's work); a block of work (the
 * caller's statements, or a block of reads that the caller's work joined).
 * A global branch names the block while it is open and, once prepared, the
 * prepared transaction that outlives it; a block with a branch is always
 * the caller's. Every end of a block starts a new generation: cursors and
 * queued rows of an older generation are gone.
 *
 * A block of reads may outlive the caller's COMMIT or ROLLBACK for its
 * cursors' sake, but only for their FETCHes: every other statement after
 * such an end must run in a transaction begun after it (caller_done).
 *
 * The client identifier is a server setting that a rollback can undo: the
 * state remembers whether it was set inside the open block, and marks it
 * undone when the block ends or is rolled back to a savepoint.
 */
#pragma once

#include <string>

#include "oci/oci.h"

namespace oci {

// How a pipeline relates to the transaction block.
enum class TxnUse {
    none,           // needs no block (DDL, describe, the layer's own reads); guarded if one is open
    need,           // the caller's work: opens a block when none is open
    read_only,      // a query: opens a block of reads when none is open
    fetch,          // FETCH of an open cursor: as read_only, but without a guard
                    // when the block holds only reads and no other cursor (a
                    // failure can lose nothing but that cursor)
    first_rows,     // a query's DECLARE with its first FETCH, opening a block
                    // of reads (none may be open)
    set_savepoint,  // the caller's SAVEPOINT: no guard, which its RELEASE would end
    to_savepoint,   // the caller's ROLLBACK TO and RELEASE SAVEPOINT: guarded, and
                    // their success ends the guard (it was set after their savepoint)
    rest,           // the layer's read of a kept cursor's rest as its block ends:
                    // as none, but it never ends that block first (Link::settle)
};

// The commands the layer puts around a pipeline's steps.
struct TxnPlan {
    bool begin = false;           // BEGIN first: no block is open
    bool guard = false;           // SAVEPOINT zr_guard before the steps
    bool release_guard = false;   // RELEASE SAVEPOINT zr_guard after them
    bool probe = false;           // the write probe last: an unguarded read may write
};

// Which layer command of a pipeline failed, as far as the undo cares.
enum class TxnFailure {
    own_command,   // BEGIN or the guard SAVEPOINT: nothing of the pipeline ran
    step,          // a step (or a command between steps) failed
    row,           // a step inside its own savepoint, or that savepoint's RELEASE
};

// How the block is brought back to where a failure undoes only its own work.
enum class TxnUndo {
    nothing,       // no block is open, or the failure changed nothing in it
    guard,         // roll back to the guard
    row,           // roll back to the failing row's savepoint: the rows before it stay
    block,         // the block cannot be kept: roll it back whole
};

class TxnState {
public:
    bool in_block() const { return block_ != Block_::none; }
    // Whether losing the block would lose work of the caller.
    bool holds_work() const { return block_ == Block_::work || (in_block() && !branch_id.empty()); }
    // A block that holds nothing but reads: queries' cursors, no work.
    bool reads_only() const { return block_ == Block_::reads && branch_id.empty(); }
    // A block of reads whose caller committed or rolled back since it
    // began: it serves its cursors' FETCHes only.
    bool caller_done() const { return reads_only() && caller_done_; }
    ub8 generation() const { return generation_; }

    // The commands a pipeline of `use` needs now.
    TxnPlan plan(TxnUse use) const;
    // The undo a failure of `failed` in a pipeline sent with `plan` takes.
    TxnUndo undo_for(const TxnPlan& plan, TxnFailure failed) const;

    // The pipeline ran whole: its BEGIN (if any) opened a block, holding
    // the caller's work unless `use` only reads and the probe found no write.
    void pipeline_done(const TxnPlan& plan, TxnUse use, bool wrote);
    // A failed pipeline was brought back by `undo`: a row undo keeps the
    // rows before the failing one, which are the caller's work.
    void pipeline_undone(const TxnPlan& plan, TxnUndo undo);
    // The caller's work is in the block: it ends only by COMMIT or ROLLBACK
    // (a query's function wrote; a global branch opened).
    void work_joined() {
        if (!in_block()) return;
        block_ = Block_::work;
        caller_done_ = false;
    }
    // The caller's COMMIT or ROLLBACK left the block of reads open for its
    // cursors.
    void caller_ended() {
        if (reads_only()) caller_done_ = true;
    }
    // The block ended on the server (commit, rollback, prepare, lost
    // connection); a commit keeps an identifier set inside it.
    void ended(bool committed = false);
    // The server began a block for the caller (COMMIT AND CHAIN): it holds
    // the caller's transaction, empty so far.
    void chained() { begin_(Block_::work); }

    // A command went to the server: what the last write probe found of the
    // block may no longer hold.
    void command_sent() { known_clean_ = false; }
    // A write probe found whether the block wrote (it has a transaction id).
    void write_probed(bool wrote) { known_clean_ = !wrote; }
    // Whether the block is known to hold no write without asking the server:
    // nothing was sent since a probe found none.
    bool known_clean() const { return known_clean_; }

    void cursor_opened() { ++live_cursors_; }
    // A cursor of generation `gen` is done (closed, or dropped by the
    // server). True when it was the last one of a block of reads: the block
    // may then end.
    bool cursor_closed(ub8 gen);

    // The client identifier was set on the server (inside the block or not).
    void identifier_applied() {
        identifier_undone_ = false;
        identifier_in_block_ = in_block();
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
    enum class Block_ { none, reads, work };
    // A block opened, holding the caller's work or only reads.
    void begin_(Block_ block) {
        block_ = block;
        caller_done_ = false;
    }
    // A FETCH of the only cursor of a block of reads can lose nothing but
    // that cursor: it needs no guard.
    bool lone_read_() const { return reads_only() && live_cursors_ <= 1; }

    Block_ block_ = Block_::none;
    bool caller_done_ = false;
    int live_cursors_ = 0;
    bool known_clean_ = false;
    ub8 generation_ = 1;
    bool identifier_in_block_ = false;
    bool identifier_undone_ = false;
};

}  // namespace oci
