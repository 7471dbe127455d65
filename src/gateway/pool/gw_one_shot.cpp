/*
 * One connection served on the calling thread, without the listener or a
 * pool; see gw_one_shot in gateway/pool/gw_pool.h.
 *
 * The thread takes slot 0, the listener's, since no listener runs: the
 * raise function finds the session's error stack through it as it would
 * through a pool thread's slot. The slot keeps nothing between calls but
 * its id and role: the session is freed by the session loop and the log is
 * closed before returning, so the next call starts as the first did.
 */
#include "common/sys/zr_assert.h"
#include "gateway/session/gw_env.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_session.h"
#include "gw_pool_internal.h"

extern "C" int32_t gw_one_shot(int32_t fd, int32_t mode, const char* progname) {
    ZR_ASSERT(gw_root_allocator != NULL);
    gw_set_listener_mode(false);
    if (gw_thr_slot(0) == nullptr) gw_thr_table_init(gw_root_allocator, 1);
    gw_thr_t* slot = gw_thr_slot(0);
    slot->allocator = gw_root_allocator;
    slot->role = GW_THR_ROLE_MAIN;
    gw_thr_set_id(0);
    gw_log_open(slot);
    if (gw_wthr_init(slot, fd, mode, progname)) gw_process_request(slot);
    gw_thr_close_log(slot, true);
    return 0;
}
