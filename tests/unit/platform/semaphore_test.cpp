// Semaphores with a maximum count: a post at the maximum is refused, not an
// error, and waits see every accepted post.
#include "platform/semaphore.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Semaphore, PostAtMaximumIsRefusedAndChangesNothing) {
    zr_sem_t* sem = zr_sem_create(0, 1);
    ASSERT_NE(sem, nullptr);
    EXPECT_TRUE(zr_sem_post(sem));
    EXPECT_FALSE(zr_sem_post(sem));  // e.g. a thread death and an all-busy event meeting
    EXPECT_TRUE(zr_sem_trywait(sem));
    EXPECT_FALSE(zr_sem_trywait(sem));
    zr_sem_destroy(sem);
}

TEST(Semaphore, WaiterWakesOnPostFromAnotherThread) {
    zr_sem_t* sem = zr_sem_create(0, 1);
    std::thread poster([sem] { zr_sem_post(sem); });
    zr_sem_wait(sem);
    poster.join();
    EXPECT_FALSE(zr_sem_trywait(sem));
    zr_sem_destroy(sem);
}

TEST(Semaphore, CreationRefusesInitialAboveMaximumAndZeroMaximum) {
    EXPECT_EQ(zr_sem_create(2, 1), nullptr);
    EXPECT_EQ(zr_sem_create(0, 0), nullptr);
}

}  // namespace
