/*
 * Transitions of the transaction state (see oci_txn_state.h).
 */
#include "oci_txn_state.h"

namespace oci {

namespace {

bool only_reads_(TxnUse use) {
    return use == TxnUse::read_only || use == TxnUse::fetch || use == TxnUse::first_rows || use == TxnUse::rest;
}

}  // namespace

TxnPlan TxnState::plan(TxnUse use) const {
    TxnPlan plan;
    const bool lone_read = use == TxnUse::fetch && lone_read_();
    plan.begin = use != TxnUse::none && use != TxnUse::rest && !in_block();
    plan.guard = in_block() && use != TxnUse::set_savepoint && !lone_read;
    plan.release_guard = plan.guard && use != TxnUse::to_savepoint;
    // A query's first rows, and an unguarded read, run the query's
    // functions: should one write, the block is the caller's from then on.
    plan.probe = lone_read || use == TxnUse::first_rows;
    return plan;
}

TxnUndo TxnState::undo_for(const TxnPlan& plan, TxnFailure failed) const {
    switch (failed) {
        case TxnFailure::row: return TxnUndo::row;
        case TxnFailure::step:
            if (plan.guard) return TxnUndo::guard;
            break;
        case TxnFailure::own_command: break;
    }
    // Nothing to roll back to: a block that began here held nothing else,
    // and any other block is aborted on the server.
    return plan.begin || in_block() ? TxnUndo::block : TxnUndo::nothing;
}

void TxnState::pipeline_done(const TxnPlan& plan, TxnUse use, bool wrote) {
    const bool work = !only_reads_(use) || wrote;
    if (plan.begin) {
        begin_(work ? Block_::work : Block_::reads);
    } else if (work && use != TxnUse::none) {
        work_joined();
    }
}

void TxnState::pipeline_undone(const TxnPlan& plan, TxnUndo undo) {
    if (undo != TxnUndo::row) return;
    if (plan.begin) {
        begin_(Block_::work);
    } else {
        work_joined();
    }
}

void TxnState::ended(bool committed) {
    block_ = Block_::none;
    caller_done_ = false;
    live_cursors_ = 0;
    ++generation_;
    if (identifier_in_block_ && !committed) identifier_undone_ = true;
    identifier_in_block_ = false;
}

bool TxnState::cursor_closed(ub8 gen) {
    if (gen != generation_ || !in_block()) return false;
    if (live_cursors_ > 0) --live_cursors_;
    return reads_only() && live_cursors_ == 0;
}

}  // namespace oci
