/*
 * The service frame of the gateway over the platform's service dispatcher:
 * the main thread dispatches (and takes SIGTERM and SIGINT as the STOP
 * control); the service main, on a thread of its own, registers the control
 * handler, reports START_PENDING and becomes the listener thread.
 *
 * Status: every pool thread reports RUNNING with an advanced checkpoint when
 * it starts its accept loop and advances the checkpoint for each connection;
 * STOP reports STOPPED. Once a stop is requested no RUNNING report is made.
 * Reports are serialised by one mutex.
 *
 * SIGHUP, SIGUSR1 and SIGUSR2 are ignored: each one leaves the line
 * "SIGNAL %d (%s) IGNORED" at level 2 in the main thread's log.
 */
#pragma once

#include <stdint.h>

#include "common/sys/zr_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GW_SVC_DISPATCH_NAME "ZorvanGatewayForOracle"
#define GW_SVC_HANDLER_NAME "ZorvanGatewayListener"

/* Runs the dispatcher; returns once the service has stopped. A dispatcher
 * that cannot start ends the process (gw_svc_fatal_error). */
void gw_svc_start(int argc, char** argv, const char* name);
void gw_svc_main(int argc, char** argv);
void gw_svc_ctrl_handler(uint32_t control);
/* "\nError-%d: %s %s" with the last system error on standard error; status 1. */
ZR_NORETURN void gw_svc_fatal_error(const char* text);

#ifdef __cplusplus
}
#endif
