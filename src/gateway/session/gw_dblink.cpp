/*
 * The dblink record's creation and release. The record's own allocator and
 * its cursor pool's are siblings of the session's other allocators (made
 * under the same parent) and, like them, owned by the session's thread
 * (gateway/session/gw_session_alloc.h).
 */
#include "gateway/session/gw_dblink.h"

#include <unistd.h>

#include <cstdio>

#include "common/region/region_alloc.h"
#include "gateway/session/gw_session_alloc.h"
#include "gateway/session/gw_thread.h"

extern "C" gw_dblink_t* gw_dblink_new(allocator_t* allocator) {
    auto* dblink = static_cast<gw_dblink_t*>(allocator_calloc(allocator, sizeof(gw_dblink_t), __FILE__, __LINE__));
    dblink->allocator = gw_session_allocator_new(allocator, __FILE__, __LINE__);
    std::snprintf(dblink->client_id, sizeof dblink->client_id, "%d,%d", static_cast<int>(getpid()),
                  static_cast<int>(gw_thr_id()));
    zr_err_stack_init(&dblink->err_stack, dblink->allocator);
    gw_csr_pool_init(allocator, &dblink->cpool);
    return dblink;
}

extern "C" void gw_csr_pool_init(allocator_t* parent, gw_cpool_t* pool) {
    *pool = gw_cpool_t{};
    pool->allocator = gw_session_allocator_new(parent, __FILE__, __LINE__);
}

extern "C" void gw_dblink_free(allocator_t* allocator, gw_dblink_t* dblink) {
    region_alloc_delete(dblink->cpool.allocator);
    region_alloc_delete(dblink->allocator);
    allocator_free(allocator, dblink, __FILE__, __LINE__);
}
