/*
 * The statement requests of the session loop: the second-level dispatch to
 * the backend's cursor handlers, and the cursor id a request names.
 *
 * PREPARE_EXECUTE sends its reply as soon as its handler succeeded (the
 * server may act on it before anything else); a failed one sends nothing
 * here, so its only answer is the loop's ERROR reply: one reply per request.
 */
#include <cstring>

#include "gateway/gw_backend.h"
#include "gateway/gw_session.h"
#include "gw_internal.h"

extern "C" int32_t gw_process_sql(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t* request,
                                  gw_msgbuf_t* reply) {
    gw_handle* handle = dblink->handle;
    zr_err_stack_t* stack = &dblink->err_stack;
    switch (request->record->type) {
        case ZRMSG_PREPARE:
            gw_log_request("PREPARE REQUESTED");
            return gw_csr_prepare_describe(csr, handle, reply, stack);
        case ZRMSG_EXECUTE:
            gw_log_request("EXECUTE REQUESTED");
            return gw_csr_execute_prepared(conn, csr, handle, request, reply, stack);
        case ZRMSG_EXECDIR:
            gw_log_request("EXECUTE DIRECT REQUESTED");
            return gw_csr_execute_direct(csr, handle, reply, stack);
        case ZRMSG_PREPARE_EXECUTE: {
            gw_log_request("PREPARE EXECUTE REQUESTED");
            const int32_t result = gw_csr_prepare_execute(conn, csr, handle, request, reply, stack);
            if (result == 0) gw_zrconn_send_reply(conn);
            return result;
        }
        case ZRMSG_FETCH:
            gw_log_request("FETCH REQUESTED");
            return gw_csr_fetch(conn, csr, handle, reply, stack);
        case ZRMSG_CLOSE_CSR:
            gw_log_request("CURSOR CLOSE REQUESTED");
            return gw_csr_close(csr, dblink, reply, stack);
        case ZRMSG_PREPARE_BATCHUPDATE:
            gw_log_request("PREPARE BATCH UPDATE REQUESTED");
            return gw_csr_batch_update(conn, csr, handle, request, reply, stack);
        default:
            return 0;
    }
}

extern "C" int32_t gw_msg_get_csr_id(const gw_msgbuf_t* request) {
    const zrmsg_t* msg = request->record;
    switch (msg->type) {
        case ZRMSG_EXECUTE: {
            int32_t id;
            std::memcpy(&id, reinterpret_cast<const zrmsg_execute_t*>(msg)->ppid, sizeof id);
            return id;
        }
        case ZRMSG_FETCH:
            return reinterpret_cast<const zrmsg_fetch_t*>(msg)->f0;
        case ZRMSG_CLOSE_CSR:
            return reinterpret_cast<const zrmsg_close_csr_t*>(msg)->f0;
        case ZRMSG_LONG_READ: {
            // The receive guarantees the four bytes.
            const auto* text = reinterpret_cast<const uint8_t*>(reinterpret_cast<const zrmsg_long_read_t*>(msg)->f1.ptr);
            return static_cast<int32_t>((uint32_t{text[0]} << 24) | (uint32_t{text[1]} << 16) |
                                        (uint32_t{text[2]} << 8) | uint32_t{text[3]});
        }
        default:
            return GW_NO_CURSOR_ID;
    }
}
