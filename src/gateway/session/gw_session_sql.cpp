/*
 * The statement requests of the session loop: the second-level dispatch to
 * the statement handler of the request's row (gw_request.h), and the cursor
 * id a request names.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_session.h"
#include "gw_internal.h"
#include "gw_request.h"

// Returns the handler's result unraised: the session loop passes it to check_handler_result and
// still holds the cursor, so it can release it even when this raises.
extern "C" int32_t gw_process_sql(gw_zrconn_t* conn, gw_dblink_t* dblink, gw_csr_t* csr, gw_msgbuf_t* request,
                                  gw_msgbuf_t* reply) {
    const uint32_t type = request->record->type;
    const gw::request_kind* kind = gw::find_request(type);
    if (kind == nullptr || kind->statement == nullptr) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "NO STATEMENT HANDLER FOR REQUEST %u", type);
        gw_raise_code(__func__, ERROR_GW_INVALID_PROTOCOL);
    }
    // Every row with a statement handler also has a log line, so the pointer is not tested here.
    gw_log_request(kind->log_line);
    return kind->statement(conn, dblink, csr, request, reply);
}

extern "C" int32_t gw_msg_get_csr_id(const gw_msgbuf_t* request) {
    const zrmsg_t* msg = request->record;
    switch (msg->type) {
        case ZRMSG_EXECUTE: {
            int32_t id;
            // Copies the id in host byte order, whatever its alignment; the LONG_READ id below is
            // big-endian instead.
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
            // Most significant byte first: 00 00 01 02 gives 258. Widening to unsigned before the
            // shift keeps a first byte of 0x80 or more from overflowing a signed int.
            return static_cast<int32_t>((uint32_t{text[0]} << 24) | (uint32_t{text[1]} << 16) |
                                        (uint32_t{text[2]} << 8) | uint32_t{text[3]});
        }
        default:
            return GW_NO_CURSOR_ID;
    }
}
