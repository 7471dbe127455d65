/*
 * Detached pthreads with a chosen stack size. The attribute object lives only
 * for the creation; a failure of the attribute calls is reported as the
 * creation's failure, so the caller has one error path. A test may put its
 * own call in place of pthread_create (zr_thread_set_creator).
 */
#include "platform/thread.h"

#include <limits.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<zr_thread_creator_t> creator_{nullptr};

}  // namespace

extern "C" void zr_thread_set_creator(zr_thread_creator_t creator) { creator_.store(creator); }

extern "C" int zr_thread_create(size_t stack_size, zr_thread_fn_t fn, void* arg) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return rc;
    if (stack_size < static_cast<size_t>(PTHREAD_STACK_MIN)) stack_size = static_cast<size_t>(PTHREAD_STACK_MIN);
    rc = pthread_attr_setstacksize(&attr, stack_size);
    if (rc == 0) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (rc == 0) {
        const zr_thread_creator_t creator = creator_.load();
        rc = creator != nullptr ? creator(&thread, &attr, fn, arg) : pthread_create(&thread, &attr, fn, arg);
    }
    pthread_attr_destroy(&attr);
    return rc;
}

extern "C" void zr_sleep_ms(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
