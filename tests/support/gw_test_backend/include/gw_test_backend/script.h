// The scripted test backend: stands behind the gateway's backend handler
// functions (gateway/session/gw_backend.h) in tests, with no Oracle behind it.
//
// A test scripts what a statement does by its SQL text; every session of the
// process then serves that text so. A statement that is not scripted answers
// an EXECUTE COUNT reply of 1 row. Cursors are real to the session loop: a
// statement request gets a new cursor (lowest free id of the session), a
// result set keeps its cursor pooled between FETCHes, and live_cursors()
// counts every cursor not yet destroyed, so a test sees leaks.
//
// Logon succeeds unless its password is "wrong" (refused as a wrong password
// is, ERROR_PSM_LOGIN_DENIED): it marks the session logged on, takes the row
// offset byte order from bit 0 of the flags and answers DBLINK_LOGON with
// the session's process id, program name, thread number and SID. COMMIT, LOB,
// LONG and global-transaction requests answer an OK reply.
//
// The script is shared by all threads under a mutex; set it before the
// sessions that read it send their requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zr_test::gw_backend {

enum class Outcome {
    kCount,          // EXECUTE COUNT reply with `value` rows
    kRows,           // EXECUTE RSET reply of one VARCHAR column; FETCH sends `rows`, then the end
    kRowsThenFail,   // as kRows, but FETCH fails after packing its rows
    kOracleError,    // the handler fails with OCI_ERROR; the Oracle error maps to `code`, `text`
    kReplyThenFail,  // builds its EXECUTE COUNT reply, then fails as kOracleError
    kGatewayCode,    // the handler returns `code`, a negative gateway code
    kRaise,          // raises `code` with `text` as its message argument
    kRaiseTwice,     // raises `code`, catches it, raises `value` (both recorded)
    kWaitForCancel,  // waits until its thread is cancelled, then raises ERROR_STMT_CANCEL
    kFault,          // a deliberate fault: SIGSEGV at address 0x10 on the session's thread
    kFaultUnderLock, // the same fault while the backend's cursor lock is held, so
                     // the death path's disconnect waits on it for ever
    kLoggedOnSessions, // EXECUTE COUNT reply with the number of the process's
                       // sessions logged on and not yet disconnected
};

struct Step {
    Outcome outcome = Outcome::kCount;
    int32_t code = 0;
    int64_t value = 1;
    std::string text;
    std::vector<std::string> rows;
};

// The steps, one maker per outcome.
inline Step count(int64_t rows) { return {Outcome::kCount, 0, rows, {}, {}}; }
inline Step rows(std::vector<std::string> values) { return {Outcome::kRows, 0, 0, {}, std::move(values)}; }
inline Step rows_then_fail(std::vector<std::string> values, int32_t code) {
    return {Outcome::kRowsThenFail, code, 0, "fetch failed", std::move(values)};
}
inline Step oracle_error(int32_t code) { return {Outcome::kOracleError, code, 0, "scripted Oracle error", {}}; }
inline Step reply_then_fail(int32_t code) { return {Outcome::kReplyThenFail, code, 1, "failed after its reply", {}}; }
inline Step gateway_code(int32_t code) { return {Outcome::kGatewayCode, code, 0, {}, {}}; }
inline Step raise(int32_t code, std::string text = {}) { return {Outcome::kRaise, code, 0, std::move(text), {}}; }
inline Step raise_twice(int32_t first, int32_t second) { return {Outcome::kRaiseTwice, first, second, {}, {}}; }
inline Step wait_for_cancel() { return {Outcome::kWaitForCancel, 0, 0, {}, {}}; }
inline Step fault() { return {Outcome::kFault, 0, 0, {}, {}}; }
inline Step fault_under_lock() { return {Outcome::kFaultUnderLock, 0, 0, {}, {}}; }
inline Step logged_on_sessions() { return {Outcome::kLoggedOnSessions, 0, 0, {}, {}}; }

// Scripts `sql` (exact text) to behave as `step`.
void script(const std::string& sql, const Step& step);
// Makes every later cancel raise `code` (0: cancels succeed again).
void fail_cancels(int32_t code);
// Makes every later session key request fault (SIGSEGV at address 0x10) on
// the thread that serves it.
void fault_session_keys();
// Forgets every scripted statement, pending cancel and cancel failure.
void clear_script();
// Cursors made and not yet destroyed, over all sessions.
size_t live_cursors();

}  // namespace zr_test::gw_backend
