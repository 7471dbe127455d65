// Clock services: the time of day, the local time fields, and the tick
// counter with its rate.
#include "common/sys/zr_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace {

int64_t realtime_usec_() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

TEST(Time, GettimeofdayLiesBetweenTwoReadingsOfTheSystemClockInRealMicroseconds) {
    // Several tries: one of them will not land on a whole millisecond, which a
    // milliseconds-times-1000 clock always would.
    bool saw_sub_millisecond = false;
    for (int i = 0; i < 20; ++i) {
        const int64_t before = realtime_usec_();
        zr_timeval_t tv{};
        EXPECT_EQ(zr_gettimeofday(&tv), 0);
        const int64_t after = realtime_usec_();
        ASSERT_LT(tv.tv_usec, 1000000u);
        const int64_t got = tv.tv_sec * 1000000 + tv.tv_usec;
        EXPECT_LE(before, got);
        EXPECT_LE(got, after);
        saw_sub_millisecond |= tv.tv_usec % 1000 != 0;
        std::this_thread::sleep_for(std::chrono::microseconds(137));
    }
    EXPECT_TRUE(saw_sub_millisecond);
}

TEST(Time, LocalTimeFieldsAreThoseOfLocaltimeForTheSameSecond) {
    // The reference reads the clock the code reads (CLOCK_REALTIME); time()
    // reads the coarse clock, which may still show the previous second.
    const auto realtime_second = [] {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t before = realtime_second();
        uint32_t year, month, day, hour, minute, second, usec;
        zr_get_local_time(&year, &month, &day, &hour, &minute, &second, &usec);
        if (realtime_second() != before) continue;  // the second turned: try again
        struct tm local {};
        localtime_r(&before, &local);
        EXPECT_EQ(year, static_cast<uint32_t>(local.tm_year + 1900));
        EXPECT_EQ(month, static_cast<uint32_t>(local.tm_mon + 1));
        EXPECT_EQ(day, static_cast<uint32_t>(local.tm_mday));
        EXPECT_EQ(hour, static_cast<uint32_t>(local.tm_hour));
        EXPECT_EQ(minute, static_cast<uint32_t>(local.tm_min));
        EXPECT_EQ(second, static_cast<uint32_t>(local.tm_sec));
        EXPECT_LT(usec, 1000000u);
        return;
    }
    FAIL() << "the clock kept turning the second";
}

TEST(Time, CalibratedRateTurnsTickDifferencesIntoElapsedMicroseconds) {
    zr_calibrate_cpu_clock();
    const int32_t rate = zr_cpu_clock_ticks_per_usec();
    ASSERT_GT(rate, 0);

    const uint64_t start = zr_cpu_clock_ticks();
    const auto wall_start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t end = zr_cpu_clock_ticks();
    const auto wall_usec = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - wall_start)
                               .count();

    ASSERT_GE(end, start);
    const auto measured_usec = static_cast<int64_t>((end - start) / static_cast<uint64_t>(rate));
    EXPECT_GE(measured_usec, 20000);
    EXPECT_LE(measured_usec, wall_usec + 1000);
}

}  // namespace
