/*
 * The coordinator's decision on a global transaction: 2PC_COMMIT and
 * 2PC_ROLLBACK of a session that is not in local-transaction mode.
 *
 * A decision covers the whole global transaction, not only the session's
 * own branch. The branch qualifier carries the gateway's process id, so a
 * branch that a gateway process prepared before it ended (killed, or
 * stopped and started again) is under a qualifier no later session has;
 * the coordinator drives the global transaction again on a new session
 * whose BEGIN_GTX names the same gtrid. The decision therefore ends
 *   1. the session's own branch, open or prepared;
 *   2. every other prepared branch of the gtrid that Oracle lists
 *      (DBA_PENDING_TRANSACTIONS), of whichever process, except those that
 *      live sessions of this process hold (gw_trans_live.h) and can still
 *      end (their Oracle session is there, in v$session): those are their
 *      sessions' to end, as the coordinator sends its decision to each
 *      session.
 *
 * The answer is OK only when the request ended something: a prepared
 * branch, an open branch that wrote (committed in one phase), any open
 * branch at rollback. A listed branch that is gone by the time it is ended
 * was ended by another session on the same decision: not this request's
 * failure, nor its work. When nothing ended (no BEGIN_GTX in the session,
 * a branch that changed nothing, nothing prepared, or all of it ended
 * elsewhere) the request is refused with Oracle's ORA-24756 through the
 * error map, as the coordinator's "no such transaction here".
 *
 * Internal to the Oracle backend.
 */
#pragma once

#include <cstdint>

#include "common/err/zr_err_stack.h"
#include "gateway/session/gw_dblink.h"

/* Ends the global transaction of `dblink`'s session as decided: committed
 * when `commit`, else rolled back. Returns 0 when something ended (the
 * caller answers OK), an OCI status whose error is in the handle set, or
 * the mapped code of ORA-24756, pushed on `stack`. Only an OCI failure
 * leaves the session's global transaction to a later decision. */
int32_t gw_trans_end_global(gw_dblink_t* dblink, bool commit, zr_err_stack_t* stack);
