/*
 * The thread table and the calling thread's number, and the raise function's
 * way to a session's error stack through them.
 *
 * The finder installed in the raise function asks, for the calling thread:
 * its number, the slot of that number, the slot's session environment and its
 * dblink record. A thread that is not serving a session (the listener, a
 * worker between sessions, a thread outside the table) has no stack here; the
 * finder then asks the finder it replaced, if any, so that a test's own
 * session stacks keep working in the same process.
 */
#include "gateway/session/gw_thread.h"

#include "common/err/gw_raise.h"
#include "common/sys/zr_assert.h"
#include "gateway/session/gw_dblink.h"
#include "gateway/session/gw_env.h"

namespace {

// Written once by gw_thr_table_init before the threads that read it start.
gw_thr_t* table_ = nullptr;
uint32_t table_size_ = 0;
// Written by the installer before the finder is published; read only through
// gw_find_err_stack_with.
gw_err_stack_finder_t replaced_finder_ = nullptr;

// The thread's slot number; none until it stores one, so a thread the
// gateway did not start is never taken for the listener (slot 0).
constexpr uint32_t kNoThread = UINT32_MAX;
thread_local uint32_t thread_id_ = kNoThread;

zr_err_stack_t* find_session_stack_() {
    gw_thr_t* slot = gw_thr_slot(thread_id_);
    if (slot != nullptr && slot->env != nullptr && slot->env->dblink != nullptr)
        return &slot->env->dblink->err_stack;
    return gw_find_err_stack_with(&replaced_finder_);
}

}  // namespace

extern "C" void gw_thr_table_init(allocator_t* allocator, uint32_t nslots) {
    ZR_ASSERT(table_ == nullptr);
    ZR_ASSERT(nslots > 0);
    auto* table = static_cast<gw_thr_t*>(
        allocator_calloc(allocator, static_cast<int64_t>(sizeof(gw_thr_t)) * nslots, __FILE__, __LINE__));
    for (uint32_t id = 0; id < nslots; ++id) {
        table[id].id = id;
        table[id].cancel_lock = zr_mutex_create();
        ZR_ASSERT(table[id].cancel_lock != nullptr);
    }
    table_ = table;
    table_size_ = nslots;
    gw_install_err_stack_finder(find_session_stack_, &replaced_finder_);
}

extern "C" gw_thr_t* gw_thr_slot(uint32_t id) {
    return (table_ != nullptr && id < table_size_) ? &table_[id] : nullptr;
}

extern "C" void gw_tls_init(void) { thread_id_ = kNoThread; }

extern "C" void gw_thr_set_id(uint32_t id) { thread_id_ = id; }

extern "C" uint32_t gw_thr_id(void) { return thread_id_; }
