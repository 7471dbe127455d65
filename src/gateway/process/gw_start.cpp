/*
 * Start-up: the command line, the gateway home, the configuration, the main
 * thread's log, and the hand-over to the service frame; see
 * gateway/process/gw_start.h.
 *
 * Exit statuses: 0 after help, the version banner and a stopped service; 1
 * for an invalid command line and for every fatal start-up error.
 */
#include "gateway/process/gw_start.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_env.h"
#include "common/sys/zr_product.h"
#include "common/sys/zr_util_file.h"
#include "gateway/config/gw_option.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/process/gw_service.h"
#include "gateway/session/gw_env.h"

// The leak checker's entry, present only in sanitizer builds; it ends the
// process with a report when memory leaked.
extern "C" void __lsan_do_leak_check(void) __attribute__((weak));

namespace {

constexpr int32_t kProductKind = 3;

char home_[ZR_PATH_LENGTH_SIZE] = "";

constexpr const char* kUsage[] = {
    "Usage: " GW_PROGNAME " [options]",
    "",
    "options",
    "-------",
    "  -h,--help          Displays this information",
    "  -v,--version       Displays version information",
    "",
    "The following options can be specified in the gateway configuration file.",
    "",
    "  CHARACTER_SET=<charset>",
    "      Character set of the gateway. If not specified, ZR_NLS_LANG environment",
    "      variable will be referenced. (default: MSWIN949)",
    "",
    "  FETCH_SIZE=<n>",
    "      Size of each fetch. (default: 32KB, maximum: 64KB)",
    "",
    "  IGNORE_WARNING=<Y|N>",
    "      Option to ignore warning messages from a database. (default: N)",
    "",
    "  LOG_DIR=<directory>",
    "      Directory for saving the log file. (default: $ZRGW_HOME/oracle/log)",
    "",
    "  LOG_LVL=<n>",
    "      Level at which a log is recorded. Higher log levels equate to a more",
    "      detailed log file. Each log level encompasses any lower log levels.",
    "",
    "        0: critical errors",
    "        1: general errors",
    "        2: warning messages (default)",
    "        3: informational messages",
    "        4: debugging messages",
    "        5: messages more detailed than level 4",
    "",
    "  MAX_LOG_BACKUP_SIZE=<n>",
    "      Maximum size of all backed up log files. If the value is 0, there is no",
    "      size limit. If a value is specified, once the maximum size is reached,",
    "      log files are deleted in chronological order until the total size falls",
    "      below the maximum size. (default: 0)",
    "",
    "  MAX_LOG_SIZE=<n>",
    "      Maximum size (in bytes) of the log file. If the value is 0, there is no",
    "      size limit. If a value is specified, the log is automatically backed up",
    "      once the maximum size is reached. (default: 0)",
    "",
    "  SKIP_CHAR_CONV=<Y|N>",
    "      Option to convert the character set of the character data. (default: N)",
    "",
    "The following options are only available in the listener mode.",
    "",
    "  LISTENER_PORT=<n>",
    "      Port to listen. (default: 9999)",
    "",
    "  MIN_POOL_SIZE=<n>",
    "      Minimum number of threads to be generated. (default: 10)",
    "",
    "  MAX_POOL_SIZE=<n>",
    "      Maximum number of threads to be generated. (default: 100, maximum: 1024)",
    "",
};

void print_version_() {
    std::printf("\n%s %d %s Gateway for %s (Build %s)\n\n%s version (%s)\n", zr_get_product_name(kProductKind),
                zr_get_product_version(kProductKind), zr_get_product_suffix(kProductKind), "Oracle",
                zr_get_build_revision(), zr_get_build_system(), zr_get_build_endian());
    std::printf("Compiled at %s %s\n\n", zr_get_build_date(), zr_get_build_time());
}

[[noreturn]] void invalid_option_(const char* option) {
    std::printf("ERROR: Invalid option '%s'.\n", option);
    std::exit(1);
}

// Formats a path into `out` (ZR_PATH_LENGTH_SIZE bytes); a path that does not
// fit is fatal rather than cut.
template <typename... Args>
void path_(char* out, const char* format, Args... args) {
    const int len = std::snprintf(out, ZR_PATH_LENGTH_SIZE, format, args...);
    if (len < 0 || len >= ZR_PATH_LENGTH_SIZE) gw_fatal(__FILE__, __LINE__, "Path too long under '%s'", home_);
}

// "<home>/oracle<tail>" into `out` (ZR_PATH_LENGTH_SIZE bytes).
void oracle_path_(char* out, const char* tail) { path_(out, "%s/oracle%s", home_, tail); }

void set_home_() {
    const char* home = zr_getenv_alt("ZRGW_HOME", "KQGW_HOME", nullptr);
    if (home != nullptr) {
        path_(home_, "%s", home);
        return;
    }
    const char* product_home = zr_getenv_alt("ZR_HOME", "KQ_HOME", nullptr);
    if (product_home == nullptr) gw_fatal(__FILE__, __LINE__, "$ZRGW_HOME/$KQGW_HOME or $ZR_HOME/$KQ_HOME is not set");
    path_(home_, "%s/client/gateway", product_home);
    (void)zr_mkdir_recursive(home_);
}


}  // namespace

extern "C" void gw_usage(void) {
    for (const char* line : kUsage) std::printf("%s\n", line);
}

extern "C" void gw_check_options(int argc, char** argv) {
    if (argc <= 1) return;
    if (argc == 2) {
        const char* option = argv[1];
        if (strcasecmp(option, "-v") == 0 || strcasecmp(option, "--version") == 0) {
            print_version_();
            std::exit(0);
        }
        if (strcasecmp(option, "-h") == 0 || strcasecmp(option, "--help") == 0) {
            gw_usage();
            std::exit(0);
        }
        invalid_option_(option);
    }
    if (argc <= 4) {
        if (std::atol(argv[1]) > 0 && std::atol(argv[2]) == 1) return;
        invalid_option_(argv[2]);
    }
    std::printf("ERROR: Invalid option\n");
    std::exit(1);
}

extern "C" void gw_init_env(int argc, char** argv) {
    gw_root_allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    gw_tls_init();
    set_home_();
    char path[ZR_PATH_LENGTH_SIZE];
    oracle_path_(path, "");
    (void)zr_mkdir_recursive(path);
    char default_file[ZR_PATH_LENGTH_SIZE];
    oracle_path_(default_file, "/config/zrgw.cfg");
    gw_option_load(gw_root_allocator, argc == 4 ? argv[3] : nullptr, default_file);
    gw_session_conf.character_set = gw_option.character_set;
    gw_session_conf.skip_char_conv = gw_option.skip_char_conv;
}

extern "C" void gw_set_default_log_dir(void) {
    if (gw_option.log_dir != nullptr) return;
    char path[ZR_PATH_LENGTH_SIZE];
    oracle_path_(path, "/log");
    gw_option.log_dir = gw_alloc_strdup(gw_root_allocator, path, __FILE__, __LINE__);
}

extern "C" int32_t gw_gettimeofday(zr_timeval_t* tv) { return zr_gettimeofday(tv); }

extern "C" void gw_main(int argc, char** argv) {
    gw_check_options(argc, argv);
    gw_init_env(argc, argv);
    gw_set_default_log_dir();
    // The main thread serves the control handler; its lines go to this log.
    (void)gw_log_open_at_start(gw_root_allocator, GW_PROGNAME);
    gw_raise_descriptor_limit();
    gw_svc_start(argc, argv, GW_SVC_DISPATCH_NAME);
    client_log_hdl_close();
    // The listener and sessions may still run and log: end without running
    // the process's destructors and exit handlers under them. That also skips
    // the leak checker's exit-time run, so a sanitizer build runs it here.
    if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
    std::fflush(nullptr);
    std::_Exit(0);
}
