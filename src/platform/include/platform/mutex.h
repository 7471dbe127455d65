/*
 * Process-local mutexes with the semantics the rest of zrgw was designed
 * around: recursive (the owner may lock again and must unlock as often), and
 * robust (when an owner thread dies while holding the mutex, the next locker
 * gets it and the mutex stays usable).
 *
 * A mutex is an opaque handle taken from the process heap by zr_mutex_create
 * and given back by zr_mutex_destroy; the handle may be shared by any threads.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zr_mutex zr_mutex_t;

/* A new unlocked mutex, or NULL when the heap or the system has none left. */
zr_mutex_t* zr_mutex_create(void);
/* Destroys an unlocked mutex; NULL is accepted and ignored. */
void zr_mutex_destroy(zr_mutex_t* mutex);
/* Waits without limit. Taking over a mutex whose owner died is not an error. */
void zr_mutex_lock(zr_mutex_t* mutex);
void zr_mutex_unlock(zr_mutex_t* mutex);

#ifdef __cplusplus
}

namespace zr {
/* Scoped lock over a zr_mutex_t; a null mutex means "no locking needed". */
class MutexLock {
public:
    explicit MutexLock(zr_mutex_t* mutex) : mutex_(mutex) {
        if (mutex_ != nullptr) zr_mutex_lock(mutex_);
    }
    ~MutexLock() {
        if (mutex_ != nullptr) zr_mutex_unlock(mutex_);
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    zr_mutex_t* mutex_;
};
}  // namespace zr
#endif
