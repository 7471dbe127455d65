/*
 * The service frame; see gateway/process/gw_service.h.
 *
 * The control handler runs on the main thread, which has a log of its own
 * (named after the program, opened before the dispatcher starts), so its
 * lines and those of the stop sequence are written there.
 */
#include "gateway/process/gw_service.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_assert.h"
#include "gateway/pool/gw_pool.h"
#include "platform/service.h"

namespace {

const char* ignored_signal_name_(int signo) {
    switch (signo) {
        case SIGHUP: return "SIGHUP";
        case SIGUSR1: return "SIGUSR1";
        case SIGUSR2: return "SIGUSR2";
        default: return "unknown";
    }
}

// On the main thread, whose log it writes to.
void log_ignored_signal_(int signo) {
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "SIGNAL %d (%s) IGNORED", signo,
                     ignored_signal_name_(signo));
}

}  // namespace

extern "C" void gw_svc_fatal_error(const char* text) {
    const int error = errno;
    std::fprintf(stderr, "\nError-%d: %s %s", error, text, std::strerror(error));
    std::exit(1);
}

extern "C" void gw_svc_start(int argc, char** argv, const char* name) {
    zr_svc_set_ignored_signal_observer(log_ignored_signal_);
    if (zr_svc_run_dispatcher(name, gw_svc_main, argc, argv) != 0)
        gw_svc_fatal_error("StartServiceCtrlDispatcher failed.");
}

extern "C" void gw_svc_main(int, char**) {
    gw_svc_status_reset();
    if (!zr_svc_register_ctrl_handler(GW_SVC_HANDLER_NAME, gw_svc_ctrl_handler)) {
        gw_fatal(__FILE__, __LINE__, "RegisterServiceCtrlHandler failed");
    }
    if (!gw_svc_status_report()) gw_fatal(__FILE__, __LINE__, "RegisterServiceCtrlHandler failed");
    gw_listener_start();
}

extern "C" void gw_svc_ctrl_handler(uint32_t control) {
    switch (control) {
        case ZR_SVC_CONTROL_STOP:
            client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "Service Control Message: SERVICE_CONTROL_STOP");
            gw_request_stop();
            gw_server_finalize();
            gw_svc_set_status(ZR_SVC_STOPPED, GW_SVC_NEXT_CHECKPOINT);
            break;
        case ZR_SVC_CONTROL_INTERROGATE:
            client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__,
                             "Service Control Message: SERVICE_CONTROL_INTERROGATE");
            break;
        default:
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Unrecognized Opcode %ld",
                             static_cast<long>(control));
            ZR_ASSERT(!"Unrecognized Opcode");
    }
}
