/*
 * Clock services of the runtime: the local time split into fields, the time
 * of day since 1970, and a cheap monotonic tick counter with its rate.
 *
 * The tick counter is the monotonic clock in nanoseconds, whether or not the
 * rate is set; the socket I/O takes its wait deadlines from it as such. The
 * rate (ticks per microsecond) is 0 until zr_calibrate_cpu_clock runs at
 * start-up, and is set at once from the counter's unit: nothing sleeps or
 * measures.
 *
 * Every function may be called from any thread.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zr_timeval {
    int64_t tv_sec;   /* seconds since 1970-01-01 00:00:00 UTC */
    uint32_t tv_usec; /* 0 to 999,999 */
} zr_timeval_t;

/* The current local time: month 1-12, day 1-31, microseconds 0-999,999. */
void zr_get_local_time(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* hour,
                       uint32_t* minute, uint32_t* second, uint32_t* usec);

/* The current time of day; returns 0. */
int zr_gettimeofday(zr_timeval_t* tv);

/* Sets the tick rate; meant to run once at start-up. */
void zr_calibrate_cpu_clock(void);

/* Ticks per microsecond; 0 until zr_calibrate_cpu_clock has run. */
int32_t zr_cpu_clock_ticks_per_usec(void);

/* The tick counter: never goes backwards. */
uint64_t zr_cpu_clock_ticks(void);

#ifdef __cplusplus
}
#endif
