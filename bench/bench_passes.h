/*
 * What the interleaved benchmarks share: CPU clocks (of this thread and of
 * another process) and the median and range of per-pass ratios.
 *
 * A benchmark runs its variants one after another in each pass, against a
 * baseline doing the same work, and times each by CPU time, so the time a
 * variant is not running on a shared machine does not count against it.
 * Header only: each benchmark is one program.
 */
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zr_bench {

// Seconds of a CPU-time clock (CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID).
inline double cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds this thread has run.
inline double thread_cpu_seconds() {
    return cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
}

// CPU seconds (user and system, every thread) process `pid` has run, from
// /proc/<pid>/stat; -1 when it cannot be read.
inline double process_cpu_seconds(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return -1;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return -1;
    // The command name in parentheses may hold spaces: fields count from
    // its closing parenthesis; utime and stime are fields 14 and 15.
    const char* p = std::strrchr(line, ')');
    unsigned long utime = 0, stime = 0;
    if (p == nullptr || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Seconds process `pid`'s live threads have run, from each thread's
// /proc/<pid>/task/<tid>/schedstat (nanoseconds, where /proc/<pid>/stat
// counts clock ticks of 10 ms): fine enough for the CPU time of single
// requests. A thread that has ended no longer counts; -1 when the process's
// threads cannot be read.
inline double process_run_seconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    unsigned long long sum = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
        if (f == nullptr) continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1) sum += ns;
        std::fclose(f);
    }
    closedir(dir);
    return static_cast<double>(sum) * 1e-9;
}

// The middle value; of an even count (alloc_bench's 16 runs a pass, a
// latency's calls) the mean of the two middle ones.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 == 1 ? v[half] : (v[half - 1] + v[half]) / 2;
}

// "median (min-max)" of per-pass values, e.g. ratios.
inline std::string median_range(const std::vector<double>& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f (%.3f-%.3f)", median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

}  // namespace zr_bench
