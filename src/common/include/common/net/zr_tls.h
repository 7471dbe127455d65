/*
 * Per-thread values of the runtime.
 *
 * The interrupt flag asks the calling thread's blocking socket operations to
 * stop: whoever wants a thread's blocking operation stopped sets that
 * thread's flag to 1; the socket I/O only reads it and resets it to 0. The
 * word is a free 64-bit value per thread.
 *
 * Both start at 0 in every thread, and the returned pointers are never NULL
 * and stay valid until the thread ends.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t* zr_tls_interrupt_flag(void);
uint64_t* zr_tls_word(void);

/* Give the calling thread a fresh value, 0, and return it: for a thread
 * about to start its work (a pending interrupt is dropped). */
int32_t* zr_tls_interrupt_flag_set(void);
uint64_t* zr_tls_word_set(void);

/* Set a slot up for the process and the calling thread: the calling thread
 * gets a fresh value, as from the _set operations. Any thread may call them,
 * any number of times. */
void zr_tls_interrupt_flag_init(void);
void zr_tls_word_init(void);

#ifdef __cplusplus
}
#endif
