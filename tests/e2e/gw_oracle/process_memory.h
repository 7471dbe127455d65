// A process's resident memory, read from /proc, for the tests that check
// what the gateway gives back.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace zr_test {

// The address sanitizer's quarantine holds freed memory: there resident
// memory says nothing of what was given back, and the tests check the
// accesses only.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kFreedMemoryReturns = false;
#else
constexpr bool kFreedMemoryReturns = true;
#endif

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
inline long status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Resident memory now, in KiB.
inline long resident_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }

// Resident memory at its peak since the last reset_peak_resident, in KiB.
inline long peak_resident_kib(pid_t pid) { return status_kib(pid, "VmHWM"); }

// Starts a new peak at the present resident memory; false when the kernel
// refuses.
inline bool reset_peak_resident(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

}  // namespace zr_test
