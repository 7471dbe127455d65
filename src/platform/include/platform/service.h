/*
 * The service dispatcher, standing in for the Windows service control
 * manager: the program runs as a foreground process, and SIGTERM or SIGINT
 * is the STOP control.
 *
 * zr_svc_run_dispatcher, on the main thread, starts the service main on a
 * thread of its own and waits. The service main registers its control
 * handler and reports its status as a Windows service does. A SIGTERM or
 * SIGINT makes the dispatcher call the handler with ZR_SVC_CONTROL_STOP on
 * the main thread (once, even if more signals follow); the dispatcher returns
 * as soon as the service reports ZR_SVC_STOPPED. SIGHUP, SIGUSR1 and SIGUSR2
 * are ignored: the dispatcher takes each and only tells the observer, if one
 * is set. These five signals are blocked in every thread the service starts,
 * so only the dispatcher sees them.
 *
 * One service per process; the registration and the status are process-wide.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Service states and controls, numbered as Windows numbers them. */
enum {
    ZR_SVC_STOPPED = 1,
    ZR_SVC_START_PENDING = 2,
    ZR_SVC_RUNNING = 4,
    ZR_SVC_CONTROL_STOP = 1,
    ZR_SVC_CONTROL_INTERROGATE = 4,
    ZR_SVC_WIN32_OWN_PROCESS = 16,
    ZR_SVC_ACCEPT_STOP = 1,
};

typedef struct zr_svc_status {
    uint32_t service_type;
    uint32_t current_state;
    uint32_t controls_accepted;
    uint32_t exit_code;
    uint32_t specific_exit_code;
    uint32_t checkpoint;
    uint32_t wait_hint;
} zr_svc_status_t;

typedef void (*zr_svc_main_t)(int argc, char** argv);
typedef void (*zr_svc_ctrl_handler_t)(uint32_t control);
typedef void (*zr_svc_signal_observer_t)(int signo);

/* Runs service_main(argc, argv) on a new thread and serves the STOP control
 * as above. 0 once the service has reported ZR_SVC_STOPPED; -1 with errno set
 * when the service thread cannot be started. `name` names the service in
 * messages only. */
int zr_svc_run_dispatcher(const char* name, zr_svc_main_t service_main, int argc, char** argv);

/* Called on the dispatcher's thread with each ignored signal it takes; NULL
 * (the default) ignores them silently. Set before the dispatcher runs. */
void zr_svc_set_ignored_signal_observer(zr_svc_signal_observer_t observer);

/* Registers the service's control handler: true; false when the dispatcher
 * is not running or a handler is registered already. */
bool zr_svc_register_ctrl_handler(const char* name, zr_svc_ctrl_handler_t handler);

/* Records the service's status: true; false before a handler is registered. */
bool zr_svc_set_status(const zr_svc_status_t* status);

#ifdef __cplusplus
}
#endif
