/*
 * The cancel slot: the one part of a session another thread, or a signal
 * handler, may touch (OCIBreak). Lock-free atomics and PQcancel only, so
 * both calls are async-signal-safe; the owner arms the slot only while it
 * waits for a caller's statement (see Threads in oci_link.h).
 */
#include <thread>

#include "oci_link.h"

namespace oci {

namespace {

void send_cancel_(PGcancel* key) noexcept {
    char message[256];
    PQcancel(key, message, sizeof message);
}

}  // namespace

void CancelSlot::interrupt() noexcept {
    readers.fetch_add(1);
    PGcancel* key = cancel.load();
    if (key != nullptr && in_call.load()) {
        // Kept first, then sent by whichever of this break and the owner's
        // arming takes it: exactly one cancel, whatever the order.
        pending.store(true);
        if (armed.load() && pending.exchange(false)) send_cancel_(key);
    }
    readers.fetch_sub(1);
}

void CancelSlot::arm(bool on) noexcept {
    if (on) {
        armed.store(true);
        if (pending.exchange(false))
            if (PGcancel* key = cancel.load()) send_cancel_(key);
        return;
    }
    if (!armed.exchange(false)) return;
    // A break that saw the slot armed has its cancel delivered before the
    // owner sends anything more.
    while (readers.load() != 0) std::this_thread::yield();
}

}  // namespace oci
