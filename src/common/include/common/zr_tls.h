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

#ifdef __cplusplus
}
#endif
