/*
 * Transactions of a session: the plain COMMIT and the global transaction
 * branch the server's coordinator drives (BEGIN_GTX, 2PC_PREPARE,
 * 2PC_COMMIT, 2PC_ROLLBACK), and the branch id (XID) under which the
 * gateway enlists the session.
 *
 * The XID is the header's XID record (long fields, sizeof(XID) bytes):
 * format 1000, the server's global transaction id as gtrid, and an 8-byte
 * qualifier of the gateway's process id and the session's thread number,
 * 4 bytes each, least significant byte first. Process id and thread number
 * tell apart the branches that sessions of one gateway, or of a gateway
 * started again, open under one global transaction.
 *
 * A session logged on in local-transaction mode opens no branch: BEGIN_GTX
 * and 2PC_PREPARE answer OK at once and 2PC_COMMIT commits locally. In the
 * other mode 2PC_COMMIT and 2PC_ROLLBACK end the whole global transaction
 * that BEGIN_GTX named, branches of earlier gateway processes included,
 * and are refused when they end nothing (gw_trans_global.h).
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_dblink.h"
#include "oci/oci.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GW_XID_FORMAT_ID = 1000,
    GW_XID_GTRID_MAX = MAXGTRIDSIZE, /* longest gtrid the branch takes */
    GW_XID_BQUAL_SIZE = 8,           /* process id and thread number */
};

/* Fills `xid` for the branch of global transaction `gtrid` (`gtrid_len`
 * bytes, not terminated) on the session of thread `thread_number` of
 * process `pid`. Returns 0, or ERROR_GW_INVALID_PROTOCOL with `xid`
 * untouched when `gtrid_len` is not 1..GW_XID_GTRID_MAX. Pure. */
int32_t gw_xid(XID* xid, const char* gtrid, int32_t gtrid_len, uint32_t pid, uint32_t thread_number);

/* The handlers; results as every backend handler's (gateway/session/gw_backend.h).
 * `request` is the received BEGIN_GTX; the others read no field of theirs. */
int32_t gw_trans_start_global(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply, zr_err_stack_t* stack);
int32_t gw_trans_prepare(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t* stack);
int32_t gw_trans_commit_2pc(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t* stack);
int32_t gw_trans_rollback(gw_dblink_t* dblink, gw_msgbuf_t* reply, zr_err_stack_t* stack);

/* The end of a session's Oracle side: rolls back what the session left
 * open, unless its branch is prepared (that one waits for its coordinator
 * or for a resolution by hand). Failures are only logged. */
void gw_trans_end_session(gw_handle* handle);

#ifdef __cplusplus
}
#endif
