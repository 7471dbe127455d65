/*
 * The greetings that open a session: the CONNECT reply every worker session
 * sends first, and the "BOOT SUCCESS" text that a connection attached in boot
 * mode sends before it.
 *
 * Each greeting runs in a try block of its own and reports a failure by its
 * code, so that the set-up can give the connection up without a reply. Both
 * are replies the peer must take within the reply limit.
 */
#include <unistd.h>

#include <cerrno>

#include "common/log/client_log.h"
#include "common/err/client_try.h"
#include "common/net/zr_sock.h"
#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_limits.h"
#include "gw_internal.h"

namespace {

constexpr int32_t kProtocolMajor = 2;
constexpr int32_t kProtocolMinor = 15;
constexpr int32_t kGatewayMajor = 6;
constexpr int32_t kGatewayMinor = 0;
constexpr const char* kGatewayName = "ORACLE GATEWAY";
// "%d.%d" of the gateway version words.
constexpr const char* kGatewayVersionText = "6.0";
constexpr int32_t kConnectWord12 = 4;
constexpr int32_t kSkipCharConvFlag = 0x10000;

constexpr char kBootText[] = "BOOT SUCCESS";

}  // namespace

extern "C" void gw_connect_reply(gw_zrconn_t* conn, int32_t charset_id) {
    zrmsg_t* record = conn->send.record;
    record->tsn = 0;
    zrmsg_set_connect_reply(record, kProtocolMajor, kProtocolMinor, charset_id, 0, 0, kGatewayMajor,
                            kGatewayMinor, kGatewayName, kGatewayVersionText,
                            static_cast<int32_t>(getpid()), 0, kConnectWord12,
                            gw_session_conf.skip_char_conv ? kSkipCharConvFlag : 0);
    conn->send.ready = 1;
}

extern "C" int32_t gw_boot(gw_zrconn_t* conn) {
    int32_t result = 0;
    client_try(
        [&] {
            const gw_io_deadline reply_deadline(gw_time_limits()->reply_ms);
            zr_sock_writen_ex(conn->fd, kBootText, sizeof kBootText, 0, 0);
            client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "BOOTING SUCCEEDED");
        },
        [&](int32_t code) {
            const int error = errno;
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "BOOTING FAILED [%d,%d,%d]", code,
                             error, error);
            result = code;
        });
    return result;
}

extern "C" int32_t gw_connect(gw_env_t* env) {
    gw_zrconn_t* conn = env->conn;
    int32_t result = 0;
    client_try(
        [&] {
            gw_connect_reply(conn, env->charset_id);
            gw_zrconn_send_reply(conn);
            conn->connected = 1;
            client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "CONNECTION SUCCEEDED");
        },
        [&](int32_t code) {
            const int error = errno;
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "CONNECTION FAILED [%d,%d,%d]", code,
                             error, error);
            result = code;
        });
    gw_zrconn_reset(conn);
    return result;
}
