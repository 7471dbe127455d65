// Recursive and robust behaviour of the platform mutex.
#include "platform/mutex.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(Mutex, OwnerMayLockAgainAndMustUnlockAsOften) {
    zr_mutex_t* m = zr_mutex_create();
    ASSERT_NE(m, nullptr);
    zr_mutex_lock(m);
    zr_mutex_lock(m);
    zr_mutex_unlock(m);
    // Still held once: another thread must not get it yet.
    bool other_got_it = false;
    std::thread t([&] {
        other_got_it = pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(m)) == 0;
        if (other_got_it) pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(m));
    });
    t.join();
    EXPECT_FALSE(other_got_it);
    zr_mutex_unlock(m);
    zr_mutex_destroy(m);
}

TEST(Mutex, OwnerThatDiesLeavesTheMutexUsable) {
    zr_mutex_t* m = zr_mutex_create();
    std::thread([&] { zr_mutex_lock(m); }).join();  // exits holding it
    // A mutex the dead owner kept would block for ever: the locks run on a
    // thread of their own, given a deadline.
    auto relocked = std::async(std::launch::async, [m] {
        zr_mutex_lock(m);
        zr_mutex_unlock(m);
        zr_mutex_lock(m);
        zr_mutex_unlock(m);
    });
    if (relocked.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The locking thread stays blocked; leaving the process is the only way out.
        ADD_FAILURE() << "the mutex its dead owner held could not be locked within 10 s";
        std::fflush(stdout);
        std::quick_exit(1);
    }
    zr_mutex_destroy(m);
}

TEST(Mutex, CountsStayExactUnderContention) {
    zr_mutex_t* m = zr_mutex_create();
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                zr::MutexLock lock(m);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    zr_mutex_destroy(m);
}

}  // namespace
