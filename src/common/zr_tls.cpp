/*
 * The per-thread values are thread_local variables: each thread gets its own
 * zero-initialised copy on first use, nothing is allocated and nothing can
 * fail. The interrupt flag is set by another thread through the pointer its
 * owner handed out, so both sides access it atomically (std::atomic_ref).
 */
#include "common/zr_tls.h"

namespace {

thread_local int32_t interrupt_flag_ = 0;
thread_local uint64_t word_ = 0;

}  // namespace

extern "C" int32_t* zr_tls_interrupt_flag(void) { return &interrupt_flag_; }

extern "C" uint64_t* zr_tls_word(void) { return &word_; }
