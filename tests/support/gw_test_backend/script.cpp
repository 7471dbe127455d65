// The script of the test backend, pending cancels and the Oracle error a
// failing handler leaves for gw_make_zr_err_stack.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "backend_internal.h"
#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_err.h"

namespace zr_test::gw_backend {

namespace {

// Keeps what scripted calls answer and the cancels sent to them. Script entries, pending cancels
// and the cancel failure code are shared between threads under mutex_. gw_cancel_thread records a
// thread number and wakes wait_for_cancel, which gives up after this limit, so a cancel that never
// comes cannot hang a test. An Oracle error is kept per thread instead: gw_make_zr_err_stack finds
// it only on the thread that called set_oracle_error.
constexpr auto kCancelWaitLimit = std::chrono::seconds(10);

std::mutex mutex_;
std::condition_variable cancelled_cv_;
std::map<std::string, Step> script_;
std::set<int32_t> cancelled_;
int32_t cancel_failure_ = 0;
std::atomic<bool> session_keys_fault_{false};

struct OracleError {
    bool set = false;
    int32_t code = 0;
    std::string text;
};
thread_local OracleError oracle_error_;

}  // namespace

void script(const std::string& sql, const Step& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_[sql] = step;
}

void fail_cancels(int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_failure_ = code;
}

void fault_session_keys() { session_keys_fault_.store(true); }

void clear_script() {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.clear();
    cancelled_.clear();
    cancel_failure_ = 0;
}

namespace internal {

bool session_keys_fault() { return session_keys_fault_.load(); }

// Matches the exact SQL text; text without an entry gets a default Step. The copy stays valid when
// the script changes afterwards.
Step lookup(const std::string& sql) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = script_.find(sql);
    return found != script_.end() ? found->second : Step{};
}

void wait_for_cancel(int32_t thread_number) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before sleeping, so a cancel recorded before this call ends the
    // wait at once.
    cancelled_cv_.wait_for(lock, kCancelWaitLimit, [&] { return cancelled_.count(thread_number) != 0; });
    // Uses the cancel up: the next wait on this number needs a new one.
    cancelled_.erase(thread_number);
}

void cancel(int32_t thread_number) {
    int32_t failure = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failure = cancel_failure_;
        if (failure == 0) cancelled_.insert(thread_number);
    }
    // Raised after the block above has released mutex_; a failing cancel is not recorded.
    if (failure != 0) gw_throw_err(__FILE__, __LINE__, "gw_test_backend", nullptr, 0, failure, "");
    // Waiters for different thread numbers share one condition variable, so all wake and each
    // checks its own number.
    cancelled_cv_.notify_all();
}

void set_oracle_error(int32_t code, const std::string& text) { oracle_error_ = {true, code, text}; }

bool take_oracle_error(int32_t* code, std::string* text) {
    if (!oracle_error_.set) return false;
    *code = oracle_error_.code;
    *text = oracle_error_.text;
    // Each error is taken once; a second take returns false and leaves the outputs alone.
    oracle_error_ = {};
    return true;
}

}  // namespace internal

}  // namespace zr_test::gw_backend

using namespace zr_test::gw_backend;

extern "C" void gw_cancel_thread(int32_t thread_number) { internal::cancel(thread_number); }

// A scripted call never waits on a database: nothing runs that a stop must end.
extern "C" void gw_cancel_for_stop(int32_t) {}

// A scripted session holds nothing on a database while it idles.
extern "C" int64_t gw_session_idle_ms(gw_dblink_t*) { return -1; }
extern "C" void gw_session_idle(gw_dblink_t*) {}

extern "C" int32_t gw_make_zr_err_stack(gw_handle*, zr_err_stack_t* stack) {
    int32_t code = 0;
    std::string text;
    if (!internal::take_oracle_error(&code, &text)) {
        code = ERROR_GW_SUCESS;
        text = "no Oracle error";
    }
    return gw_err_push(stack, __FILE__, __LINE__, "OCIStmtExecute", code, text.c_str());
}
