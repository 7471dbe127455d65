/*
 * The thread pool: the table, thread creation and start, the accept loops of
 * the workers and of the special-connection thread, growth and re-creation.
 *
 * A pool thread runs its loop under zr_fault_run, so a fault in its session
 * ends only that thread (gw_signal.cpp has the death path). The slot's state
 * is DEAD only once the dead thread has released everything of the slot; the
 * listener re-creates a slot only in that state, so an old and a new thread
 * never share a slot.
 *
 * A failing accept (descriptors exhausted, say) is logged and retried after a
 * pause that doubles up to a second, so a persistent failure neither spins nor
 * floods the log; it does not mark the thread busy. A worker pauses while it
 * still holds the accept mutex, so the idle workers queued behind it do not
 * each fail in turn, and it pauses in short steps that watch the stop flag,
 * so a pause never outlasts the stop wait.
 *
 * The special thread's bit in the busy bitmap is set once, at pool start, and
 * stays set for the thread's life: the special thread never takes main-port
 * connections, so "every worker busy" must not wait for it.
 */
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/client_log.h"
#include "common/gw_raise.h"
#include "common/region_alloc.h"
#include "common/zr_assert.h"
#include "gateway/gw_env.h"
#include "gateway/gw_option.h"
#include "gateway/gw_pool.h"
#include "gw_pool_internal.h"
#include "gateway/gw_service.h"
#include "gateway/gw_session.h"
#include "gateway/gw_start.h"
#include "platform/fault.h"
#include "platform/thread.h"

namespace {

constexpr int kCreateTries = 10;
constexpr uint32_t kCreateRetryMs = 100;
constexpr uint32_t kAcceptBackoffFirstMs = 10;
constexpr uint32_t kAcceptBackoffMaxMs = 1000;
constexpr uint32_t kAcceptBackoffStepMs = 10;

uint32_t max_threads_ = 0;             // table slots - 1; written before threads start
std::atomic<uint32_t> count_{0};        // written by the listener only
uint64_t busy_[GW_POOL_BITMAP_WORDS];    // guarded by pool_mutex_
zr_mutex_t* pool_mutex_ = nullptr;
zr_mutex_t* accept_mutex_ = nullptr;

void set_state_(gw_thr_t* slot, uint32_t state) { std::atomic_ref<uint32_t>(slot->state).store(state); }

// Accepts on `sock`, retrying interrupted calls: the descriptor, or -1 with
// the error in *error.
int accept_(int32_t sock, int* error) {
    for (;;) {
        const int fd = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        *error = errno;
        if (*error != EINTR || gw_stop_requested()) return -1;
    }
}

// After a failed accept: false when the loop must end (stop), else a logged
// pause that ends early at stop.
bool accept_failed_(int error, uint32_t* backoff_ms) {
    if (gw_stop_requested()) return false;
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "ACCEPT FAILED [%d]", error);
    for (uint32_t slept = 0; slept < *backoff_ms && !gw_stop_requested(); slept += kAcceptBackoffStepMs)
        zr_sleep_ms(kAcceptBackoffStepMs);
    *backoff_ms = std::min(*backoff_ms * 2, kAcceptBackoffMaxMs);
    return !gw_stop_requested();
}

void close_log_(gw_thr_t* slot) {
    if (slot->log == nullptr) return;
    client_log_hdl_close();
    client_log_hdl_free(slot->allocator);
    slot->log = nullptr;
}

void gw_wthr_main_(gw_thr_t* slot) {
    gw_svc_set_status(4, -1);
    uint32_t backoff_ms = kAcceptBackoffFirstMs;
    while (!gw_stop_requested()) {
        set_state_(slot, GW_THR_STATE_IDLE);
        {
            zr::MutexLock lock(pool_mutex_);
            gw_thr_set_idle(busy_, slot->id);
        }
        int fd;
        bool go_on = true;
        {
            zr::MutexLock lock(accept_mutex_);
            int error = 0;
            fd = accept_(gw_listen_socket(GW_LISTEN_MAIN), &error);
            if (fd < 0) go_on = accept_failed_(error, &backoff_ms);
        }
        if (fd < 0) {
            if (!go_on) break;
            continue;
        }
        backoff_ms = kAcceptBackoffFirstMs;
        {
            zr::MutexLock lock(pool_mutex_);
            gw_thr_set_busy(busy_, slot->id);
            gw_thr_check_all_busy(busy_, count_.load());
        }
        set_state_(slot, GW_THR_STATE_BUSY);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "New connection accepted at descriptor %d", fd);
        gw_svc_set_status(-1, -1);
        if (gw_wthr_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME)) gw_process_request(slot);
    }
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "WTHR [%u] STOPPED", slot->id);
}

void gw_cthr_main_(gw_thr_t* slot) {
    set_state_(slot, GW_THR_STATE_BUSY);
    gw_svc_set_status(4, -1);
    uint32_t backoff_ms = kAcceptBackoffFirstMs;
    while (!gw_stop_requested()) {
        int error = 0;
        const int fd = accept_(gw_listen_socket(GW_LISTEN_SPECIAL), &error);
        if (fd < 0) {
            if (!accept_failed_(error, &backoff_ms)) break;
            continue;
        }
        backoff_ms = kAcceptBackoffFirstMs;
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Special connection accepted at descriptor %d", fd);
        gw_svc_set_status(-1, -1);
        gw_worker_init(slot, fd, GW_ENV_MODE_WORKER, GW_PROGNAME);
        gw_process_request(slot);
    }
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "CTHR [%u] STOPPED", slot->id);
}

void run_role_(void* arg) {
    auto* slot = static_cast<gw_thr_t*>(arg);
    if (slot->role == GW_THR_ROLE_SPECIAL) {
        gw_cthr_main_(slot);
    } else {
        gw_wthr_main_(slot);
    }
    // The loop ended at stop. The slot's memory stays: the process frees it
    // as it ends.
    close_log_(slot);
    gw_thread_ended();
}

void* gw_thr_entry_(void* arg) {
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    gw_thr_t* slot = gw_thr_slot(id);
    gw_thr_set_id(id);
    gw_log_open(slot);
    slot->sem = gw_sem_init(0);
    gw_event_init(id);
    slot->role = id == 1 ? GW_THR_ROLE_SPECIAL : GW_THR_ROLE_WORKER;
    // After a fault the slot may already belong to a re-created thread: the
    // thread touches nothing of it past this call.
    zr_fault_run(run_role_, gw_thr_fault_path, gw_thr_second_fault_path, slot);
    return nullptr;
}

void create_thr_(uint32_t id) {
    gw_thr_t* slot = gw_thr_slot(id);
    set_state_(slot, GW_THR_STATE_NEW);
    // A re-created slot may keep what its dead thread left in these.
    slot->in_signal = 0;
    slot->env = nullptr;
    slot->allocator = real_sys_region_allocator_new_clnt(gw_root_allocator, __FILE__, __LINE__);
    gw_thread_started();
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        const int rc = zr_thread_create(GW_THR_STACK_SIZE, gw_thr_entry_, reinterpret_cast<void*>(uintptr_t{id}));
        if (rc == 0) return;
        std::printf("create_thr (pthread_create): %s\n", std::strerror(rc));
        std::fflush(stdout);
        zr_sleep_ms(kCreateRetryMs);
    }
    ZR_ASSERT(!"CANNOT CREATE THREAD");
}

}  // namespace

void gw_thr_close_log(gw_thr_t* slot) { close_log_(slot); }

extern "C" uint32_t gw_pool_max_threads(int32_t max_pool_size) {
    if (max_pool_size < 1) return max_pool_size < 0 ? GW_POOL_MAX_THREADS : 1;
    return std::min<uint32_t>(static_cast<uint32_t>(max_pool_size), GW_POOL_MAX_THREADS);
}

extern "C" uint32_t gw_pool_initial_count(int32_t min_pool_size, uint32_t max_threads) {
    // Read unsigned: a negative size asks for as many as may be.
    return std::min(static_cast<uint32_t>(min_pool_size), max_threads);
}

extern "C" void gw_thr_pool_init(void) {
    pool_mutex_ = zr_mutex_create();
    accept_mutex_ = zr_mutex_create();
    ZR_ASSERT(pool_mutex_ != nullptr && accept_mutex_ != nullptr);
    zr::MutexLock lock(pool_mutex_);
    max_threads_ = gw_pool_max_threads(gw_option.max_pool_size);
    count_.store(gw_pool_initial_count(gw_option.min_pool_size, max_threads_));
    gw_thr_table_init(gw_root_allocator, max_threads_ + 1);
    gw_thr_bitmap_init(busy_, count_.load());
    gw_thr_set_busy(busy_, 1);  // the special thread's, for its whole life
}

extern "C" void gw_thr_main_init(void) {
    gw_thr_set_id(0);
    gw_thr_t* slot = gw_thr_slot(0);
    slot->role = GW_THR_ROLE_MAIN;
    slot->allocator = real_sys_region_allocator_new_clnt(gw_root_allocator, __FILE__, __LINE__);
    gw_log_open(slot);
    slot->sem = gw_sem_init(0);
    gw_event_init(0);
}

client_log_hdl_t* gw_log_open_as(allocator_t* allocator, const char* name) {
    client_log_hdl_t* log = client_log_hdl_new(allocator, 1);
    (void)client_log_hdl_set_log_attr("GW", gw_option.log_lvl, gw_option.log_dir, name, gw_option.max_log_size,
                                      gw_option.max_log_backup_size, gw_fatal);
    return log;
}

extern "C" void gw_log_open(gw_thr_t* slot) {
    char name[GW_PROGNAME_SIZE + 16];
    if (gw_listener_mode()) {
        std::snprintf(name, sizeof name, "%s_%u", GW_PROGNAME, slot->id);
    } else {
        std::snprintf(name, sizeof name, "%s", GW_PROGNAME);
    }
    slot->log = gw_log_open_as(slot->allocator, name);
}

extern "C" void gw_thr_create_all(void) {
    const uint32_t count = count_.load();
    for (uint32_t id = 1; id <= count; ++id) create_thr_(id);
}

extern "C" void gw_thr_restart_dead(void) {
    const uint32_t count = count_.load();
    for (uint32_t id = 1; id <= count && !gw_stop_requested(); ++id) {
        if (std::atomic_ref<uint32_t>(gw_thr_slot(id)->state).load() == GW_THR_STATE_DEAD) create_thr_(id);
    }
}

extern "C" void gw_thr_grow(void) {
    const uint32_t count = count_.load();
    const uint32_t grown = std::min(max_threads_, count + GW_POOL_GROWTH);
    if (grown <= count || gw_stop_requested()) return;
    {
        zr::MutexLock lock(pool_mutex_);
        for (uint32_t id = count + 1; id <= grown; ++id) gw_thr_set_idle(busy_, id);
    }
    for (uint32_t id = count + 1; id <= grown; ++id) create_thr_(id);
    count_.store(grown);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "POOL GROWN TO %u THREADS", grown);
}
