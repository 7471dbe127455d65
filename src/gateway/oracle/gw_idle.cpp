/*
 * An idle session's Oracle side: once the peer has idled for
 * CURSOR_IDLE_TIME with cursors open, a ping tells the database layer that
 * nobody is using them, so a transaction that only open queries hold (with
 * its snapshot and table locks) ends instead of lasting as long as the peer
 * leaves the cursors open.
 */
#include "common/log/client_log.h"
#include "gateway/config/gw_option.h"
#include "gateway/session/gw_backend.h"
#include "gw_oracle/gw_handle.h"

extern "C" int64_t gw_session_idle_ms(gw_dblink_t* dblink) {
    if (!dblink->logged_on || dblink->handle == nullptr || dblink->cpool.ids == 0) return -1;
    return static_cast<int64_t>(gw_option.cursor_idle_time_sec) * 1000;
}

extern "C" void gw_session_idle(gw_dblink_t* dblink) {
    gw_handle* handle = dblink->handle;
    if (!dblink->logged_on || handle == nullptr) return;
    const sword status = OCIPing(handle->svc, handle->err, OCI_DEFAULT);
    // A lost connection shows again at the next request, which answers it.
    if (status != OCI_SUCCESS) gw_ora_call_failed("OCIPing", status);
}
