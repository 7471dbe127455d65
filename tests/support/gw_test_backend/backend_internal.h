// Shared inside the scripted test backend: the cursor record, the script
// lookup, cancels and the Oracle error a failing handler leaves for
// gw_make_zr_err_stack.
#pragma once

#include <cstdint>
#include <string>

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

// Blocks until thread `thread_number` is cancelled (or a generous time-out
// passes, so a broken test does not hang) and consumes the cancel.
void wait_for_cancel(int32_t thread_number);
void cancel(int32_t thread_number);

// The Oracle error of the calling thread's last failing handler.
void set_oracle_error(int32_t code, const std::string& text);
bool take_oracle_error(int32_t* code, std::string* text);

}  // namespace zr_test::gw_backend::internal
