/*
 * The prepared branches of this process's live sessions.
 *
 * A session's prepared branch is that session's to end: the coordinator
 * sends its decision to each session. Once the session is gone (its
 * connection closed, or its gateway process ended) the branch is ended by
 * any session that gets the decision on its global transaction
 * (gw_trans_global.h). The qualifier's process id cannot tell a live
 * session's branch from one that an ended session of this process left,
 * or an earlier process of the same id (a restarted container); this set
 * can.
 *
 * A session enters its branch, with its client identifier (by which
 * Oracle's v$session shows whether its Oracle session is still there),
 * before preparing it, so that no decision taken on another session sees
 * the branch prepared and not entered, and takes it out once the branch is
 * not prepared, ended, or left at the end of the session: at most one
 * entry per session. Thread-safe.
 *
 * Internal to the Oracle backend.
 */
#pragma once

#include <string>

#include "oci/oci.h"

void gw_trans_live_enter(const XID& xid, const char* client_id);
void gw_trans_live_leave(const XID& xid);
// The client identifier of the live session of this process that holds
// the branch `xid`; "" when none does.
std::string gw_trans_live_holder(const XID& xid);
