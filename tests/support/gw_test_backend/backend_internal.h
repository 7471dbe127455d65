// Shared inside the scripted test backend: the cursor record, the script
// lookup, cancels and the Oracle error a failing handler leaves for
// gw_make_zr_err_stack.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/session/gw_dblink.h"
#include "gw_test_backend/script.h"

// The backend's cursor: what the session loop holds between gw_csr_get and
// gw_csr_release.
struct gw_csr {
    int32_t id = 0;
    std::string sql;
    zr_test::gw_backend::Step step;
    bool keep = false;  // pooled at release (a result set with rows to fetch)
};

namespace zr_test::gw_backend::internal {

Step lookup(const std::string& sql);
// Whether session key requests fault (fault_session_keys).
bool session_keys_fault();

// Blocks until thread `thread_number` is cancelled (or a generous time-out
// passes, so a broken test does not hang) and consumes the cancel.
void wait_for_cancel(int32_t thread_number);
void cancel(int32_t thread_number);

// A real memory fault: a write to kFaultAddress (SIGSEGV with that si_addr).
inline constexpr uintptr_t kFaultAddress = 0x10;
[[noreturn]] inline void fault_at_scripted_address() {
    // Read through a volatile, so the compiler sees no constant bad pointer.
    static volatile uintptr_t address = kFaultAddress;
    *reinterpret_cast<volatile int*>(address) = 1;
    __builtin_unreachable();
}
// The same fault while this backend's cursor lock is held, so that the
// session's disconnect on the death path blocks on it for ever.
[[noreturn]] void fault_holding_cursor_lock();

// A session logged on (gw_dblink_login) and not yet disconnected
// (gw_oraconn_disconnect): how many there are now.
void logged_on(const gw_dblink_t* dblink);
size_t logged_on_sessions();

// The Oracle error of the calling thread's last failing handler.
void set_oracle_error(int32_t code, const std::string& text);
bool take_oracle_error(int32_t* code, std::string* text);

}  // namespace zr_test::gw_backend::internal
