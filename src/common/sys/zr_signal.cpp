/*
 * The signal table and its dispatcher. Six slots, one per signal of the
 * standard library (SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM); only
 * SIGINT, SIGTERM and SIGABRT can be set. The dispatcher installs itself again
 * before it calls the handler, so a handler keeps working on systems where
 * signal() resets the action to the default.
 */
#include "common/sys/zr_signal.h"

#include <array>
#include <csignal>

namespace {

constexpr std::array<int, 6> kTableSignals = {SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM};

// Written at start-up only; read from signal context.
std::array<zr_signal_handler_t, kTableSignals.size()> signal_table_{};

int table_slot_(int signo) {
    for (size_t i = 0; i < kTableSignals.size(); ++i) {
        if (kTableSignals[i] == signo) return static_cast<int>(i);
    }
    return -1;
}

bool is_settable_(int signo) { return signo == SIGINT || signo == SIGTERM || signo == SIGABRT; }

}  // namespace

extern "C" zr_signal_handler_t zr_signal_set_handler(int signo, zr_signal_handler_t handler) {
    if (signo == ZR_SIGNAL_UNSUPPORTED) return SIG_DFL;
    if (!is_settable_(signo)) return SIG_ERR;

    zr_signal_handler_t& slot = signal_table_[static_cast<size_t>(table_slot_(signo))];
    zr_signal_handler_t former = slot;
    slot = handler;
    bool plain = handler == SIG_DFL || handler == SIG_IGN;
    zr_signal_handler_t replaced = std::signal(signo, plain ? handler : zr_signal_dispatch);
    return replaced == zr_signal_dispatch ? former : replaced;
}

extern "C" void zr_signal_dispatch(int signo) {
    int slot = table_slot_(signo);
    if (slot < 0) return;
    std::signal(signo, zr_signal_dispatch);
    zr_signal_handler_t handler = signal_table_[static_cast<size_t>(slot)];
    if (handler != SIG_DFL && handler != SIG_IGN) handler(signo);
}
