// The gateway program over the scripted test backend, for process-level
// end-to-end tests and scripts/run until the Oracle backend exists.
//
// The backend's script lives in the gateway's own process, so the tests set
// what they need through the environment:
//   ZRGW_TEST_FAULT_SQL         that exact statement text faults (SIGSEGV at
//                               address 0x10) on the thread that serves it;
//   ZRGW_TEST_FAULT_LOCKED_SQL  the same, while the backend holds the lock
//                               that the death path's disconnect needs;
//   ZRGW_TEST_SESSIONS_SQL      that exact statement text answers the count
//                               of sessions logged on and not disconnected;
//   ZRGW_TEST_WAIT_CANCEL_SQL   that exact statement text waits until its
//                               thread is cancelled, then fails;
//   ZRGW_TEST_FAULT_SESSKEY     set: a session key request faults on the
//                               thread that serves it;
//   ZRGW_TEST_DEATH_LIMIT_MS    how long a death path may take;
//   ZRGW_TEST_THREADS           how many threads the process may create;
//                               later creations fail with EAGAIN.
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "gateway/pool/gw_signal.h"
#include "gateway/process/gw_start.h"
#include "gw_test_backend/script.h"
#include "platform/thread.h"

namespace {

std::atomic<unsigned long> threads_left_{0};

int limited_create_(pthread_t* thread, const pthread_attr_t* attr, zr_thread_fn_t fn, void* arg) {
    unsigned long left = threads_left_.load();
    do {
        if (left == 0) return EAGAIN;
    } while (!threads_left_.compare_exchange_weak(left, left - 1));
    return pthread_create(thread, attr, fn, arg);
}

const char* setting_(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    namespace backend = zr_test::gw_backend;
    if (const char* sql = setting_("ZRGW_TEST_FAULT_SQL")) backend::script(sql, backend::fault());
    if (const char* sql = setting_("ZRGW_TEST_FAULT_LOCKED_SQL")) backend::script(sql, backend::fault_under_lock());
    if (const char* sql = setting_("ZRGW_TEST_SESSIONS_SQL")) backend::script(sql, backend::logged_on_sessions());
    if (const char* sql = setting_("ZRGW_TEST_WAIT_CANCEL_SQL")) backend::script(sql, backend::wait_for_cancel());
    if (setting_("ZRGW_TEST_FAULT_SESSKEY") != nullptr) backend::fault_session_keys();
    if (const char* ms = setting_("ZRGW_TEST_DEATH_LIMIT_MS"))
        gw_death_watch_set_limit_ms(static_cast<uint32_t>(std::strtoul(ms, nullptr, 10)));
    if (const char* count = setting_("ZRGW_TEST_THREADS")) {
        threads_left_.store(std::strtoul(count, nullptr, 10));
        zr_thread_set_creator(limited_create_);
    }
    gw_main(argc, argv);
}
