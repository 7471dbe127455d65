/*
 * The descriptor limit at start-up. Every session holds a socket and its
 * thread a log file, so running out of descriptors refuses work (accepts
 * fail and back off, log lines go to standard error) but never ends the
 * process; the soft limit is raised to the hard one so that it comes as late
 * as the system allows, and a limit still too small for MAX_POOL_SIZE is
 * named in the log (the pool then grows only as far as the limit carries).
 */
#include <sys/resource.h>

#include <cerrno>

#include "common/log/client_log.h"
#include "gateway/config/gw_option.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/process/gw_start.h"

extern "C" void gw_raise_descriptor_limit(void) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t soft = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "CANNOT RAISE DESCRIPTOR LIMIT [%d]", errno);
            limit.rlim_cur = soft;
        }
    }
    const uint32_t max_threads = gw_pool_max_threads(gw_option.max_pool_size);
    const uint64_t needed = gw_descriptors_needed(max_threads);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return;
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "DESCRIPTOR LIMIT %llu IS BELOW THE %llu THAT %u THREADS NEED",
                     static_cast<unsigned long long>(limit.rlim_cur), static_cast<unsigned long long>(needed),
                     max_threads);
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "POOL LIMITED TO %u THREADS BY %llu DESCRIPTORS",
                     gw_pool_threads_carried(limit.rlim_cur), static_cast<unsigned long long>(limit.rlim_cur));
}
