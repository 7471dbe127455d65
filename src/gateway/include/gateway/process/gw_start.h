/*
 * The process/ folder: the gateway process: start-up, options, the service
 * frame and the descriptor limit. The top of the frame: it may use pool/,
 * session/ and config/.
 *
 * Start-up of the gateway process: the command line, the root allocator, the
 * gateway home, the configuration and the default log directory, then the
 * service frame (gateway/process/gw_service.h).
 *
 * Gateway home: $ZRGW_HOME, else $KQGW_HOME, used as they are; else
 * "<$ZR_HOME or $KQ_HOME>/client/gateway", created with its parents. Under it:
 * "oracle/config/zrgw.cfg" (the default configuration file) and "oracle/log"
 * (the default log directory). Failures before any log exists are fatal
 * (gw_fatal: the fatal error file and standard error, status 1).
 *
 * The globals are written once by the main thread before any other gateway
 * thread starts, and only read afterwards.
 */
#pragma once

#include <stdint.h>

#include "common/alloc/allocator.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_time.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Checks the command line; prints and ends the process where the command
 * line asks for help or the version, or is invalid (status 1). */
void gw_check_options(int argc, char** argv);
/* The usage text on standard output. */
void gw_usage(void);
/* Root allocator, gateway home, configuration (argv[3] names the file when
 * there are three arguments). */
void gw_init_env(int argc, char** argv);
/* LOG_DIR = "<home>/oracle/log" unless configured. */
void gw_set_default_log_dir(void);

/* The time of day in seconds and microseconds since 1970 (zr_gettimeofday);
 * returns 0. */
int32_t gw_gettimeofday(zr_timeval_t* tv);

/* Raises the soft limit of open descriptors to the hard one and logs a
 * warning when it stays below gw_descriptors_needed for MAX_POOL_SIZE. */
void gw_raise_descriptor_limit(void);

/* The whole program; ends the process with status 0 once the service has
 * stopped. */
ZR_NORETURN void gw_main(int argc, char** argv);

#ifdef __cplusplus
}
#endif
