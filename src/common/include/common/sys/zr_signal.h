/*
 * A small signal layer: handlers for the interrupt, termination and abort
 * signals are kept in one process-wide table and reached through one
 * dispatcher. The table is written at start-up, before threads run.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*zr_signal_handler_t)(int signo);

/* Stands for a signal this platform does not have: setting it does nothing. */
enum { ZR_SIGNAL_UNSUPPORTED = 12345678 };

/* Installs `handler` (SIG_DFL and SIG_IGN as they are, any other through
 * zr_signal_dispatch) for SIGINT, SIGTERM or SIGABRT and returns the previous
 * handler. ZR_SIGNAL_UNSUPPORTED gives SIG_DFL (0) and installs nothing; any
 * other number gives SIG_ERR and changes nothing. */
zr_signal_handler_t zr_signal_set_handler(int signo, zr_signal_handler_t handler);

/* The installed handler: calls the table's handler of `signo`. */
void zr_signal_dispatch(int signo);

#ifdef __cplusplus
}
#endif
