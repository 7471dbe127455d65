/*
 * zr_mutex_t over a pthread mutex that is both recursive and robust. A lock
 * that returns EOWNERDEAD marks the mutex consistent again: the state it
 * protects is the new owner's to check, as with an abandoned Windows mutex.
 * Failures of the pthread calls on a valid handle are programming errors and
 * end the process.
 */
#include "platform/mutex.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

struct zr_mutex {
    pthread_mutex_t impl;
};

namespace {

[[noreturn]] void mutex_failure_(const char* what, int rc) {
    std::fprintf(stderr, "zr_mutex: %s failed (%d)\n", what, rc);
    std::abort();
}

}  // namespace

extern "C" zr_mutex_t* zr_mutex_create(void) {
    auto* mutex = new (std::nothrow) zr_mutex;
    if (mutex == nullptr) return nullptr;

    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    int rc = pthread_mutex_init(&mutex->impl, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        delete mutex;
        return nullptr;
    }
    return mutex;
}

extern "C" void zr_mutex_destroy(zr_mutex_t* mutex) {
    if (mutex == nullptr) return;
    pthread_mutex_destroy(&mutex->impl);
    delete mutex;
}

extern "C" void zr_mutex_lock(zr_mutex_t* mutex) {
    int rc = pthread_mutex_lock(&mutex->impl);
    if (rc == EOWNERDEAD) {
        rc = pthread_mutex_consistent(&mutex->impl);
    }
    if (rc != 0) mutex_failure_("lock", rc);
}

extern "C" void zr_mutex_unlock(zr_mutex_t* mutex) {
    int rc = pthread_mutex_unlock(&mutex->impl);
    if (rc != 0) mutex_failure_("unlock", rc);
}
