/*
 * The end of a session's Oracle side: every cursor the record still has
 * (pooled or held by a request that never released it) is destroyed, then
 * the session and its server connection end. The caller has marked the
 * record logged off under the slot's cancel lock, so no cancel reads the
 * handle set while it goes. Runs outside any try block,
 * also on a faulted thread's death path: nothing here raises.
 */
#include "common/sys/zr_assert.h"
#include "gateway/session/gw_backend.h"
#include "gw_oracle/gw_csr.h"

extern "C" int32_t gw_oraconn_disconnect(gw_dblink_t* dblink) {
    ZR_ASSERT(dblink != NULL);
    gw_cpool_t* pool = &dblink->cpool;
    for (gw_csr_t* csr : pool->by_id)
        if (csr != nullptr) gw_csr_destroy(csr, pool);
    if (dblink->handle != nullptr) gw_handle_free(dblink->allocator, dblink->handle);
    return 0;
}
