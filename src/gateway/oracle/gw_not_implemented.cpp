/*
 * The requests this backend does not serve yet: binding and executing,
 * fetching, LONG and LOB reads, transactions and cancels each answer
 * ERROR_NOT_IMPLEMENTED, so a server learns at once what it cannot use.
 */
#include "common/gw_raise.h"
#include "common/zr_err_codes.h"
#include "gateway/gw_backend.h"
#include "gw_oracle/gw_conv.h"

namespace {

[[noreturn]] void not_implemented_(const char* function) {
    gw_throw_err(__FILE__, __LINE__, function, nullptr, 0, ERROR_NOT_IMPLEMENTED);
    __builtin_unreachable();
}

}  // namespace

extern "C" int32_t gw_csr_execute_prepared(gw_zrconn_t*, gw_csr_t*, gw_handle*, gw_msgbuf_t*, gw_msgbuf_t*,
                                           zr_err_stack_t*) {
    not_implemented_("gw_csr_execute_prepared");
}

extern "C" int32_t gw_csr_execute_direct(gw_csr_t*, gw_handle*, gw_msgbuf_t*, zr_err_stack_t*) {
    not_implemented_("gw_csr_execute_direct");
}

extern "C" int32_t gw_csr_prepare_execute(gw_zrconn_t*, gw_csr_t*, gw_handle*, gw_msgbuf_t*, gw_msgbuf_t*,
                                          zr_err_stack_t*) {
    not_implemented_("gw_csr_prepare_execute");
}

extern "C" int32_t gw_csr_fetch(gw_zrconn_t*, gw_csr_t*, gw_handle*, gw_msgbuf_t*, zr_err_stack_t*) {
    not_implemented_("gw_csr_fetch");
}

extern "C" int32_t gw_csr_batch_update(gw_zrconn_t*, gw_csr_t*, gw_handle*, gw_msgbuf_t*, gw_msgbuf_t*,
                                       zr_err_stack_t*) {
    not_implemented_("gw_csr_batch_update");
}

extern "C" int32_t gw_long_read(gw_zrconn_t*, gw_csr_t*, gw_handle*) { not_implemented_("gw_long_read"); }

extern "C" int32_t gw_lob_get_length(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t*) {
    not_implemented_("gw_lob_get_length");
}

extern "C" int32_t gw_lob_read(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t*) { not_implemented_("gw_lob_read"); }

extern "C" int32_t gw_trans_commit(gw_dblink_t*, gw_msgbuf_t*, zr_err_stack_t*) {
    not_implemented_("gw_trans_commit");
}

extern "C" int32_t gw_process_gtx(gw_dblink_t*, gw_msgbuf_t*, gw_msgbuf_t*) { not_implemented_("gw_process_gtx"); }

extern "C" void gw_cancel_thread(int32_t) { not_implemented_("gw_cancel_thread"); }

// Binding and executing.

extern "C" int32_t gw_csr_bind_params(gw_csr_t*, gw_handle*, uint32_t, uint32_t, const zrmsg_struct3_t*, uint8_t*) {
    not_implemented_("gw_csr_bind_params");
}

extern "C" int32_t gw_csr_bind_refcsr_params(gw_csr_t*, gw_handle*, uint32_t, uint32_t, const zrmsg_struct3_t*,
                                             uint8_t*) {
    not_implemented_("gw_csr_bind_refcsr_params");
}

extern "C" int32_t gw_csr_bind_by_pos(gw_csr_t*, gw_handle*, uint32_t, uint32_t, const zrmsg_struct3_t*, gw_tab_t*) {
    not_implemented_("gw_csr_bind_by_pos");
}

extern "C" int32_t gw_csr_execute(gw_csr_t*, gw_handle*) { not_implemented_("gw_csr_execute"); }

extern "C" void gw_bind_table_free_descriptors(gw_tab_t*) { not_implemented_("gw_bind_table_free_descriptors"); }

extern "C" void gw_csr_execdir_reply(gw_csr_t*, gw_msgbuf_t*) { not_implemented_("gw_csr_execdir_reply"); }

extern "C" void gw_msg_exec_rset_reply(gw_msgbuf_t*, const gw_csr_t*) { not_implemented_("gw_msg_exec_rset_reply"); }

extern "C" void gw_msg_exec_psm_rset_reply(gw_msgbuf_t*, const gw_csr_t*) {
    not_implemented_("gw_msg_exec_psm_rset_reply");
}

extern "C" void gw_msg_exec_psm_reply(gw_msgbuf_t*, gw_csr_t*) { not_implemented_("gw_msg_exec_psm_reply"); }

// Fetching.

extern "C" int32_t gw_csr_get_rows_fetched(gw_csr_t*, gw_handle*) { not_implemented_("gw_csr_get_rows_fetched"); }
