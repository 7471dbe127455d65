/*
 * What the listener, the pool and the death path share inside the gateway
 * library, and nothing outside needs.
 */
#pragma once

#include <stdint.h>

#include "gateway/gw_thread.h"

enum { GW_LISTEN_MAIN = 0, GW_LISTEN_SPECIAL = 1 };

/* The listening socket of the main or the special port; -1 before it is open. */
int32_t gw_listen_socket(int which);
/* Set once the listener starts: thread logs carry the thread id. */
bool gw_listener_mode();

/* The count of live pool threads: raised before a thread is created,
 * lowered when it has ended or died. */
void gw_thread_started();
void gw_thread_ended();

/* A new log for the calling thread, from `allocator`, with the configured
 * attributes and the file name `name`. */
client_log_hdl_t* gw_log_open_as(allocator_t* allocator, const char* name);

/* Closes and frees the calling thread's log (the slot's). */
void gw_thr_close_log(gw_thr_t* slot);

/* The death path of a pool thread after a fault (on its normal stack), and
 * the minimal one after a fault inside it; see gw_signal.cpp. */
void gw_thr_fault_path(int signo, void* slot);
void gw_thr_second_fault_path(int signo, void* slot);
