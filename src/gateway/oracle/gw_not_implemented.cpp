/*
 * The requests this backend does not serve yet: LONG and LOB reads each
 * answer ERROR_NOT_IMPLEMENTED, so a server learns at once what it cannot
 * use.
 */
#include "common/gw_raise.h"
#include "common/zr_err_codes.h"
#include "gateway/gw_backend.h"

namespace {

[[noreturn]] void not_implemented_(const char* function) {
    gw_throw_err(__FILE__, __LINE__, function, nullptr, 0, ERROR_NOT_IMPLEMENTED);
    __builtin_unreachable();
}

}  // namespace

extern "C" int32_t gw_long_read(gw_zrconn_t*, gw_csr_t*, gw_handle*) { not_implemented_("gw_long_read"); }

extern "C" int32_t gw_lob_get_length(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t*) {
    not_implemented_("gw_lob_get_length");
}

extern "C" int32_t gw_lob_read(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t*) { not_implemented_("gw_lob_read"); }

