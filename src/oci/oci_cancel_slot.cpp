/*
 * The cancel slot: the one part of a session another thread, or a signal
 * handler, may touch (OCIBreak). Lock-free atomics and PQcancel only, so
 * both calls are async-signal-safe; the owner arms the slot only while it
 * waits for a caller's statement (see Threads in oci_link.h).
 */
#include <thread>

#include "oci_link.h"

namespace oci {

void CancelSlot::interrupt() noexcept {
    readers.fetch_add(1);
    PGcancel* key = cancel.load();
    if (key != nullptr && armed.load()) {
        char message[256];
        PQcancel(key, message, sizeof message);
    }
    readers.fetch_sub(1);
}

void CancelSlot::arm(bool on) noexcept {
    if (on) {
        armed.store(true);
        return;
    }
    if (!armed.exchange(false)) return;
    // A break that saw the slot armed has its cancel delivered before the
    // owner sends anything more.
    while (readers.load() != 0) std::this_thread::yield();
}

}  // namespace oci
