/*
 * Clock services over clock_gettime: CLOCK_REALTIME for the time of day and
 * the local time (split by localtime_r, which is thread-safe), CLOCK_MONOTONIC
 * as the tick counter.
 *
 * The counter counts nanoseconds, so its rate is exactly 1,000 ticks per
 * microsecond; calibration only publishes that number. The rate is an atomic
 * because the socket I/O of every thread reads what start-up wrote.
 */
#include "common/sys/zr_time.h"

#include <time.h>

#include <atomic>

namespace {

constexpr int32_t kTicksPerUsec = 1000;  // the counter counts nanoseconds
constexpr int64_t kNsecPerUsec = 1000;

std::atomic<int32_t> ticks_per_usec_{0};

timespec now_(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts;
}

}  // namespace

extern "C" {

void zr_get_local_time(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* hour,
                       uint32_t* minute, uint32_t* second, uint32_t* usec) {
    const timespec ts = now_(CLOCK_REALTIME);
    struct tm local {};
    localtime_r(&ts.tv_sec, &local);
    *year = static_cast<uint32_t>(local.tm_year + 1900);
    *month = static_cast<uint32_t>(local.tm_mon + 1);
    *day = static_cast<uint32_t>(local.tm_mday);
    *hour = static_cast<uint32_t>(local.tm_hour);
    *minute = static_cast<uint32_t>(local.tm_min);
    *second = static_cast<uint32_t>(local.tm_sec);
    *usec = static_cast<uint32_t>(ts.tv_nsec / kNsecPerUsec);
}

int zr_gettimeofday(zr_timeval_t* tv) {
    const timespec ts = now_(CLOCK_REALTIME);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = static_cast<uint32_t>(ts.tv_nsec / kNsecPerUsec);
    return 0;
}

void zr_calibrate_cpu_clock(void) { ticks_per_usec_.store(kTicksPerUsec, std::memory_order_relaxed); }

int32_t zr_cpu_clock_ticks_per_usec(void) { return ticks_per_usec_.load(std::memory_order_relaxed); }

uint64_t zr_cpu_clock_ticks(void) {
    const timespec ts = now_(CLOCK_MONOTONIC);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // extern "C"
