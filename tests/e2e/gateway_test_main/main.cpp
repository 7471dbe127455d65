// The gateway program over the scripted test backend, for process-level
// end-to-end tests and scripts/run until the Oracle backend exists.
//
// The backend's script lives in the gateway's own process, so a test that
// needs a statement to fault names it in ZRGW_TEST_FAULT_SQL: that exact
// statement text then faults (SIGSEGV) on the thread that serves it.
#include <cstdlib>

#include "gateway/gw_start.h"
#include "gw_test_backend/script.h"

int main(int argc, char** argv) {
    if (const char* sql = std::getenv("ZRGW_TEST_FAULT_SQL"); sql != nullptr && sql[0] != '\0')
        zr_test::gw_backend::script(sql, zr_test::gw_backend::fault());
    gw_main(argc, argv);
}
