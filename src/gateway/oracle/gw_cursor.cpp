/*
 * The cursor table: ids, the pool of cursors kept between requests, and the
 * cursor of each statement request (gw_csr_get) with its release.
 */
#include <bit>
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_reply.h"
#include "gateway/session/gw_session.h"
#include "gateway/session/gw_session_alloc.h"
#include "gw_oracle/gw_csr.h"

namespace {

// The SQL text of a request that makes a cursor; nullptr for other types.
const zrmsg_str_t* sql_of_(const zrmsg_t* msg) {
    switch (msg->type) {
        case ZRMSG_PREPARE: return &reinterpret_cast<const zrmsg_prepare_t*>(msg)->f0;
        case ZRMSG_EXECDIR: return &reinterpret_cast<const zrmsg_execdir_t*>(msg)->f2;
        case ZRMSG_PREPARE_EXECUTE: return &reinterpret_cast<const zrmsg_prepare_execute_t*>(msg)->f0;
        case ZRMSG_PREPARE_BATCHUPDATE: return &reinterpret_cast<const zrmsg_prepare_batchupdate_t*>(msg)->f0;
        default: return nullptr;
    }
}

bool poolable_kind_(uint32_t stype) {
    return stype == GW_STYPE_SELECT || stype == GW_STYPE_DML || stype == GW_STYPE_PLSQL;
}

// Frees a cursor and all it holds but its id. The result set and the bind
// table hold OCI descriptors (datetimes, intervals, LOB locators) that the
// session's environment keeps until each is freed or the session ends, and
// bytes taken from the gateway's memory budget; deleting the cursor's
// allocator would give back neither: they go first.
void discard_(gw_csr_t* csr, gw_cpool_t* pool) {
    gw_csr_free_binds(csr);
    if (csr->rset != nullptr) gw_rset_free(csr->allocator, csr->rset);
    csr->rset = nullptr;
    gw_csr_free_stmt(csr);
    region_alloc_delete(csr->allocator);
    allocator_free(pool->allocator, csr, __FILE__, __LINE__);
}

}  // namespace

extern "C" void gw_csr_pool_add(gw_csr_t* csr, gw_cpool_t* pool) {
    if (!poolable_kind_(csr->stype) || csr->pooled) return;
    csr->prev = nullptr;
    csr->next = pool->newest;
    if (pool->newest != nullptr) pool->newest->prev = csr;
    pool->newest = csr;
    if (pool->oldest == nullptr) pool->oldest = csr;
    ++pool->count;
    csr->pooled = 1;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%u] added", csr->id);
}

extern "C" void gw_csr_pool_pick(gw_csr_t* csr, gw_cpool_t* pool) {
    if (!csr->pooled) return;
    (csr->prev != nullptr ? csr->prev->next : pool->newest) = csr->next;
    (csr->next != nullptr ? csr->next->prev : pool->oldest) = csr->prev;
    csr->next = csr->prev = nullptr;
    --pool->count;
    csr->pooled = 0;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%u] picked from pool", csr->id);
}

extern "C" void gw_csr_destroy(gw_csr_t* csr, gw_cpool_t* pool) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%u] destroyed", csr->id);
    gw_csr_pool_pick(csr, pool);
    const uint32_t id = csr->id;
    pool->ids &= ~(uint64_t{1} << id);
    pool->by_id[id] = nullptr;
    discard_(csr, pool);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%u] returned to pool", id);
}

extern "C" int32_t gw_csr_alloc_id(gw_cpool_t* pool) {
    if (pool->ids == ~uint64_t{0}) {
        gw_csr_t* oldest = pool->oldest;
        if (oldest == nullptr) return -1;
        const uint32_t id = oldest->id;
        gw_csr_destroy(oldest, pool);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%u] dropped", id);
    }
    const int32_t id = std::countr_one(pool->ids);
    pool->ids |= uint64_t{1} << id;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%d] occupied", id);
    return id;
}

extern "C" gw_csr_t* gw_csr_find(gw_cpool_t* pool, uint32_t id) {
    // Only a pooled cursor is found: one a request holds is not on offer.
    gw_csr_t* csr = id < GW_CSR_MAX ? pool->by_id[id] : nullptr;
    if (csr == nullptr || !csr->pooled) return nullptr;
    gw_csr_pool_pick(csr, pool);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%u] founded", id);
    return csr;
}

extern "C" gw_csr_t* gw_csr_new(gw_cpool_t* pool, gw_handle* handle, gw_msgbuf_t* request) {
    const zrmsg_str_t* text = sql_of_(request->record);
    if (text == nullptr) return nullptr;
    const size_t len = text->len > 0 ? static_cast<size_t>(text->len) : 0;
    // The statement must be the text the server sent, all of it.
    if (len != 0 && std::memchr(text->ptr, '\0', len) != nullptr) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "NUL IN SQL TEXT");
        gw_raise_code("gw_csr_get", ERROR_GW_INVALID_PROTOCOL);
    }
    auto* csr = static_cast<gw_csr_t*>(allocator_calloc(pool->allocator, sizeof(gw_csr_t), __FILE__, __LINE__));
    csr->allocator = gw_session_allocator_new(pool->allocator, __FILE__, __LINE__);
    csr->sql = static_cast<char*>(allocator_alloc(csr->allocator, static_cast<int64_t>(len + 1), __FILE__, __LINE__));
    if (len != 0) std::memcpy(csr->sql, text->ptr, len);
    csr->sql[len] = '\0';
    csr->sql_len = static_cast<uint32_t>(len);
    csr->long_param = -1;
    csr->pool = pool;
    csr->spares = &handle->datetime_spares;
    if (gw_csr_alloc_stmt(csr, handle) != 0) {
        discard_(csr, pool);
        return nullptr;
    }
    const int32_t id = gw_csr_alloc_id(pool);
    if (id < 0) {
        discard_(csr, pool);
        return nullptr;
    }
    csr->id = static_cast<uint32_t>(id);
    pool->by_id[id] = csr;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "SQL [%s]", csr->sql);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Cursor [%u] created", csr->id);
    return csr;
}

extern "C" gw_csr_t* gw_csr_get(gw_dblink_t* dblink, gw_msgbuf_t* request) {
    const uint32_t id = static_cast<uint32_t>(gw_msg_get_csr_id(request));
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Requested cursor [%u]", id);
    if (id == static_cast<uint32_t>(GW_NO_CURSOR_ID)) {
        gw_csr_t* csr = gw_csr_new(&dblink->cpool, dblink->handle, request);
        if (csr == nullptr) gw_raise_code("gw_csr_get", ERROR_GW_CURSOR_OPEN_FAILED);
        return csr;
    }
    gw_csr_t* csr = gw_csr_find(&dblink->cpool, id);
    if (csr == nullptr && request->record->type != ZRMSG_CLOSE_CSR) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "CURSOR NOT FOUND");
        gw_raise_code("gw_csr_get", ERROR_GW_INVALID_PROTOCOL);
    }
    return csr;
}

extern "C" void gw_csr_release(gw_csr_t* csr, gw_dblink_t* dblink) {
    if (csr == nullptr) return;
    // The request's bind values, and the descriptors made for them, go on
    // every path, a raised one included.
    gw_csr_free_binds(csr);
    gw_cpool_t* pool = &dblink->cpool;
    const bool keep = !csr->pooled && csr->state == CSR_STATE_EXECUTED &&
                      (csr->stype == GW_STYPE_SELECT || csr->stype == GW_STYPE_PLSQL ||
                       (csr->stype == GW_STYPE_DML && !csr->direct));
    if (keep) {
        gw_csr_pool_add(csr, pool);
    } else {
        gw_csr_destroy(csr, pool);
    }
}

extern "C" int32_t gw_csr_close(gw_csr_t* csr, gw_dblink_t*, gw_msgbuf_t* reply, zr_err_stack_t*) {
    if (csr != nullptr) {
        csr->state = CSR_STATE_CLOSED;
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "CURSOR [%u] CLOSED", csr->id);
    }
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}
