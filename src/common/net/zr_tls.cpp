/*
 * The per-thread values are thread_local variables: each thread gets its own
 * zero-initialised copy on first use, nothing is allocated and nothing can
 * fail. The interrupt flag is set by another thread through the pointer its
 * owner handed out, so both sides access it atomically (std::atomic_ref).
 *
 * The slot set-up of a system without thread_local (allocate a slot index once
 * per process, then one value per thread) keeps its operations: the compiler
 * allocates the slot, so initialising a slot and creating a thread's value
 * both come down to giving the calling thread a fresh zero value.
 */
#include "common/net/zr_tls.h"

#include <atomic>

namespace {

thread_local int32_t interrupt_flag_ = 0;
thread_local uint64_t word_ = 0;

}  // namespace

extern "C" int32_t* zr_tls_interrupt_flag(void) { return &interrupt_flag_; }

extern "C" uint64_t* zr_tls_word(void) { return &word_; }

extern "C" int32_t* zr_tls_interrupt_flag_set(void) {
    std::atomic_ref<int32_t>(interrupt_flag_).store(0);
    return &interrupt_flag_;
}

extern "C" void zr_tls_interrupt_flag_init(void) { zr_tls_interrupt_flag_set(); }

extern "C" uint64_t* zr_tls_word_set(void) {
    word_ = 0;
    return &word_;
}

extern "C" void zr_tls_word_init(void) { zr_tls_word_set(); }
