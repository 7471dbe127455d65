/*
 * The PUT_DATA exchange of one deferred value; see gw_deferred.h.
 *
 * Between the EXECUTE_NEED_DATA reply and the empty PUT_DATA the request
 * holds the session: each next message must start within the message time
 * limit (the limit a started message has to be complete), so a peer that
 * stops in the middle of a value frees the session within that time.
 */
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_limits.h"
#include "gw_deferred.h"

namespace {

constexpr char kFunction[] = "gw_put_data_read_value";

[[noreturn]] void out_of_step_(gw_zrconn_t* conn, const char* format, uint32_t a, int32_t b, int32_t c) {
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, format, a, b, c);
    conn->out_of_step = 1;
    gw_throw_err(__FILE__, __LINE__, kFunction, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    __builtin_unreachable();
}

void need_data_(gw_zrconn_t* conn, const gw_csr_t* csr, int32_t param) {
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "Starting Deferred Insert:param [%d]", param);
    gw_msgbuf_t* reply = &conn->send;
    reply->record->tsn = 0;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "EXECUTE NEED DATA REPLY");
    zrmsg_set_execute_need_data_reply(reply->record, param, static_cast<int32_t>(csr->id));
    reply->ready = 1;
    gw_zrconn_send_reply(conn);
}

const zrmsg_put_data_t* next_piece_(gw_zrconn_t* conn, const gw_csr_t* csr, int32_t param) {
    gw_msgbuf_reset(&conn->recv);
    gw_zrconn_recv_within(conn, gw_time_limits()->message_ms);
    const zrmsg_t* msg = conn->recv.record;
    if (msg->type != ZRMSG_PUT_DATA)
        out_of_step_(conn, "PROTOCOL VIOLATION: type %u inside deferred value [%d] of cursor [%d]", msg->type, param,
                     static_cast<int32_t>(csr->id));
    const auto* piece = reinterpret_cast<const zrmsg_put_data_t*>(msg);
    if (piece->f0 != param || piece->f1 != static_cast<int32_t>(csr->id))
        out_of_step_(conn, "PROTOCOL VIOLATION: PUT_DATA %u for parameter [%d] of cursor [%d]", ZRMSG_PUT_DATA,
                     piece->f0, piece->f1);
    return piece;
}

}  // namespace

int32_t gw_put_data_read_value(gw_zrconn_t* conn, const gw_csr_t* csr, int32_t param,
                               const std::function<int32_t(const void* data, ub4 len)>& write) {
    need_data_(conn, csr, param);
    int32_t failure = 0;
    for (;;) {
        const zrmsg_put_data_t* piece = next_piece_(conn, csr, param);
        const int32_t len = piece->f2.len > 0 ? piece->f2.len : 0;
        client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "data_len = [%d]", len);
        if (failure == 0) failure = write(piece->f2.ptr, static_cast<ub4>(len));
        if (len == 0) return failure;
    }
}
