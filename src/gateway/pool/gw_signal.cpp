/*
 * The fault paths of the gateway's threads; see gateway/pool/gw_signal.h and
 * platform/fault.h.
 *
 * A pool thread's fault jumps back to the top of the thread (zr_fault_run)
 * and gw_thr_fault_path runs there on the normal stack: it logs the signal
 * and runs the death. That path calls free, the backend's disconnect and the
 * log after a fault that may have hit inside malloc or under a lock the path
 * needs, so it is kept short (the log file is closed, not rotated) and
 * watched from its first step: a death that does not end in time ends the
 * process (gw_death_watch.cpp). The jump left the thread's try-block chain
 * pointing into frames it jumped over, so both paths first forget that
 * chain, and the session's close runs in a try block of its own: a raise
 * there is logged and the death goes on. A second fault while the signal is
 * being logged (the in-signal flag is still set) has freed nothing yet, so
 * the second path runs the whole death without that log line; a second fault
 * during the clean-up itself frees nothing more and only hands the slot back,
 * so a fault never recurses. The slot is marked DEAD as the last step before
 * the listener is told: from then on the thread touches nothing of the slot.
 *
 * A fault outside the pool and an abort end the process from their handlers,
 * in signal context: one line built on the stack and written with write()
 * (platform/last_words.h), no stdio, no heap; a fault then ends through its
 * default action, so a core dump is possible, and an abort with _exit(1).
 * The handlers offered for the file-size and CPU-time limit signals write
 * their fixed line with write() alone as well.
 */
#include "gateway/pool/gw_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_signal.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_env.h"
#include "gw_pool_internal.h"
#include "platform/fault.h"
#include "platform/last_words.h"

namespace {

void log_signal_(int signo, void* address, uint32_t id) {
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Signal %d (%s) caught (TID = %u, PID = %d): si_addr = %p",
                     signo, zr_fault_name(signo), id, static_cast<int>(getpid()), address);
}

// The slot is free for re-creation; the listener is told.
void hand_back_(gw_thr_t* slot) {
    gw_thread_ended();
    gw_death_watch_end(slot->id);
    std::atomic_ref<uint32_t>(slot->state).store(GW_THR_STATE_DEAD);
    gw_event_post(0, GW_EVENT_THREAD_DIED);
}

// The calling thread's slot number for a log line; 0 for a thread without
// a slot.
uint32_t logged_id_() {
    const uint32_t id = gw_thr_id();
    return gw_thr_slot(id) != nullptr ? id : 0;
}

// The lines of the handlers for signals the signal layer does not carry.
constexpr char kXfszLine[] = "SIGXFSZ: RLIMIT_FSIZE not supported in WIN32\n";
constexpr char kXcpuLine[] = "SIGXCPU: RLIMIT_CPU not supported in WIN32\n";

// write() alone: this runs in signal context.
template <size_t N>
void write_stderr_(const char (&line)[N]) {
    const ssize_t written = write(STDERR_FILENO, line, N - 1);
    (void)written;
}

// The session's close may raise; the death goes on after logging it.
void close_session_(gw_thr_t* slot) {
    client_try([slot] { gw_close(slot); },
               [slot](int32_t code) {
                   client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "THREAD %u: CLOSE RAISED %d", slot->id,
                                    code);
               });
}

}  // namespace

extern "C" void gw_signal_init(void) {
    zr_last_words_set_file(gw_fatal_err_file());
    gw_death_watch_start();
    zr_fault_install(gw_signal_fault_handler);
    // The requests in the order a system with all of these signals makes
    // them. The signal layer carries none of the others (the placeholder
    // number installs nothing), so here only SIGABRT is set.
    const struct {
        int signo;
        zr_signal_handler_t handler;
    } requests[] = {
        {ZR_SIGNAL_UNSUPPORTED, SIG_IGN}, {ZR_SIGNAL_UNSUPPORTED, gw_signal_xfsz_handler},
        {SIGABRT, gw_signal_abort_handler}, {ZR_SIGNAL_UNSUPPORTED, gw_signal_xcpu_handler},
        {ZR_SIGNAL_UNSUPPORTED, SIG_IGN}, {ZR_SIGNAL_UNSUPPORTED, SIG_IGN},
        {ZR_SIGNAL_UNSUPPORTED, SIG_IGN}, {ZR_SIGNAL_UNSUPPORTED, SIG_IGN},
        {ZR_SIGNAL_UNSUPPORTED, SIG_IGN}, {ZR_SIGNAL_UNSUPPORTED, SIG_IGN},
        {ZR_SIGNAL_UNSUPPORTED, SIG_IGN},
    };
    for (const auto& request : requests) (void)zr_signal_set_handler(request.signo, request.handler);
}

extern "C" zr_signal_handler_t gw_signal_set(int signo, zr_signal_handler_t handler) {
    return std::signal(signo, handler);
}

extern "C" void gw_signal_fault_handler(int signo, void* address) {
    zr_line_t line{};
    zr_line_add(&line, "MAIN THREAD DEAD: Signal ");
    zr_line_add_int(&line, signo);
    zr_line_add(&line, " (");
    zr_line_add(&line, zr_fault_name(signo));
    zr_line_add(&line, ") caught (TID = ");
    zr_line_add_int(&line, logged_id_());
    zr_line_add(&line, ", PID = ");
    zr_line_add_int(&line, getpid());
    zr_line_add(&line, "): si_addr = ");
    zr_line_add_ptr(&line, address);
    zr_last_words(&line);
}

extern "C" void gw_signal_abort_handler(int) {
    zr_line_t line{};
    zr_line_add(&line, "Thread #");
    zr_line_add_int(&line, logged_id_());
    zr_line_add(&line, ": SIGABRT caught");
    zr_last_words(&line);
    _exit(1);
}

extern "C" void gw_signal_xfsz_handler(int) { write_stderr_(kXfszLine); }

extern "C" void gw_signal_xcpu_handler(int) { write_stderr_(kXcpuLine); }

void gw_thr_fault_path(int signo, void* address, void* arg) {
    auto* slot = static_cast<gw_thr_t*>(arg);
    gw_death_watch_begin(slot->id);
    client_try_reset();
    slot->in_signal = 1;
    log_signal_(signo, address, slot->id);
    slot->in_signal = 0;
    gw_thr_die(signo, slot->id);
}

void gw_thr_second_fault_path(int signo, void*, void* arg) {
    client_try_reset();
    auto* slot = static_cast<gw_thr_t*>(arg);
    if (slot->in_signal != 0) {
        // The fault came while logging the first: nothing is freed yet.
        slot->in_signal = 0;
        gw_thr_die(signo, slot->id);
        return;
    }
    hand_back_(slot);
}

extern "C" void gw_thr_die(int, uint32_t id) {
    gw_thr_t* slot = gw_thr_slot(id);
    if (id == 0 || slot == nullptr || slot->role == GW_THR_ROLE_MAIN) gw_fatal(__FILE__, __LINE__, "MAIN THREAD DEAD");
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "THREAD %u DEAD", id);
    close_session_(slot);
    // The special thread's other connections wait in its loop's table, which
    // the fault's jump left: nobody else would serve or close them.
    while (slot->role == GW_THR_ROLE_SPECIAL && gw_cthr_next_waiting(slot)) close_session_(slot);
    gw_event_destroy(id);
    zr_sem_destroy(slot->sem);
    slot->sem = nullptr;
    gw_thr_close_log(slot, false);
    region_alloc_delete(slot->allocator);
    slot->allocator = nullptr;
    hand_back_(slot);
}
