/*
 * zr_sem_t over a mutex, a condition variable and a count. POSIX semaphores
 * have no maximum, so the count is kept here, where the maximum can be
 * enforced under the same lock.
 */
#include "platform/semaphore.h"

#include <condition_variable>
#include <mutex>
#include <new>

struct zr_sem {
    std::mutex mutex;
    std::condition_variable posted;
    uint32_t count;   // guarded by mutex
    uint32_t maximum; // fixed at creation
};

extern "C" zr_sem_t* zr_sem_create(uint32_t initial, uint32_t maximum) {
    if (maximum == 0 || initial > maximum) return nullptr;
    auto* sem = new (std::nothrow) zr_sem;
    if (sem == nullptr) return nullptr;
    sem->count = initial;
    sem->maximum = maximum;
    return sem;
}

extern "C" void zr_sem_destroy(zr_sem_t* sem) { delete sem; }

extern "C" bool zr_sem_post(zr_sem_t* sem) {
    {
        std::lock_guard<std::mutex> lock(sem->mutex);
        if (sem->count >= sem->maximum) return false;
        ++sem->count;
    }
    sem->posted.notify_one();
    return true;
}

extern "C" void zr_sem_wait(zr_sem_t* sem) {
    std::unique_lock<std::mutex> lock(sem->mutex);
    sem->posted.wait(lock, [sem] { return sem->count > 0; });
    --sem->count;
}

extern "C" bool zr_sem_trywait(zr_sem_t* sem) {
    std::lock_guard<std::mutex> lock(sem->mutex);
    if (sem->count == 0) return false;
    --sem->count;
    return true;
}
