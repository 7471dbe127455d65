/*
 * Transitions of the transaction state (see oci_txn_state.h).
 */
#include "oci_txn_state.h"

namespace oci {

void TxnState::began(bool implicit) {
    in_block_ = true;
    implicit_ = implicit;
}

void TxnState::ended(bool committed) {
    in_block_ = false;
    implicit_ = false;
    live_cursors_ = 0;
    ++generation_;
    if (identifier_in_block_ && !committed) identifier_undone_ = true;
    identifier_in_block_ = false;
}

bool TxnState::cursor_closed(ub8 gen) {
    if (gen != generation_ || !in_block_) return false;
    if (live_cursors_ > 0) --live_cursors_;
    return implicit_ && live_cursors_ == 0 && branch_id.empty();
}

}  // namespace oci
