/*
 * Slot events and their semaphores.
 *
 * A slot event is a set of bits under the slot's event mutex plus a semaphore
 * of maximum count 1 that wakes the slot's thread. A post sets its bits and
 * posts the semaphore only when some bit was new; the waiter takes every bit
 * of its mask at once, so one wake-up may carry several pieces of news and a
 * post refused at the semaphore's maximum loses nothing.
 */
#include "gateway/pool/gw_pool.h"

#include <cerrno>

#include "common/log/client_log.h"
#include "common/err/gw_raise.h"
#include "common/sys/zr_assert.h"

namespace {

gw_thr_t* slot_(uint32_t id) {
    gw_thr_t* slot = gw_thr_slot(id);
    ZR_ASSERT(slot != nullptr);
    return slot;
}

}  // namespace

extern "C" zr_sem_t* gw_sem_init(uint32_t initial) {
    zr_sem_t* sem = zr_sem_create(initial, 1);
    if (sem == nullptr) {
        gw_fatal(__FILE__, __LINE__, "Init Semaphore failed [%d]", errno);
    }
    return sem;
}

extern "C" void gw_sem_post(zr_sem_t* sem) { (void)zr_sem_post(sem); }

extern "C" void gw_sem_wait(zr_sem_t* sem) { zr_sem_wait(sem); }

extern "C" bool gw_sem_trywait(zr_sem_t* sem) { return zr_sem_trywait(sem); }

extern "C" void gw_event_init(uint32_t id) {
    gw_thr_t* slot = slot_(id);
    slot->event_mutex = zr_mutex_create();
    if (slot->event_mutex == nullptr) {
        gw_fatal(__FILE__, __LINE__, "Init Event failed [%d]", errno);
    }
    slot->event_bits = 0;
}

extern "C" void gw_event_destroy(uint32_t id) {
    gw_thr_t* slot = slot_(id);
    zr_mutex_destroy(slot->event_mutex);
    slot->event_mutex = nullptr;
}

extern "C" void gw_event_post(uint32_t id, uint64_t bits) {
    gw_thr_t* slot = slot_(id);
    bool wake = false;
    {
        zr::MutexLock lock(slot->event_mutex);
        if ((slot->event_bits & bits) != bits) {
            slot->event_bits |= bits;
            wake = true;
        }
    }
    if (wake) gw_sem_post(slot->sem);
}

extern "C" uint64_t gw_event_poll(uint32_t id, uint64_t mask) {
    gw_thr_t* slot = slot_(id);
    zr::MutexLock lock(slot->event_mutex);
    const uint64_t got = slot->event_bits & mask;
    slot->event_bits &= ~got;
    return got;
}

extern "C" uint64_t gw_event_wait(uint32_t id, uint64_t mask) {
    gw_thr_t* slot = slot_(id);
    for (;;) {
        const uint64_t got = gw_event_poll(id, mask);
        if (got != 0) return got;
        gw_sem_wait(slot->sem);
    }
}
