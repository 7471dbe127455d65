/*
 * Small helpers shared by the gateway's own files: the log line that names
 * a request (reporting the caller's source file and line,
 * std::source_location, as if the caller had written the call out), the log
 * of a peer's protocol errors and the deadline of a session's socket I/O.
 *
 * Internal to src/gateway; not part of the library's C interface.
 */
#pragma once

#include <cstdint>
#include <source_location>

#include "common/log/client_log.h"
#include "common/err/gw_raise.h"
#include "common/net/zr_sock.h"
#include "gateway/session/gw_conn.h"

/* Logs the line that names the request being served ("PING REQUESTED"). */
inline void gw_log_request(const char* line, std::source_location at = std::source_location::current()) {
    client_log_print(CLIENT_LOG_INFO, at.file_name(), static_cast<int>(at.line()), "%s", line);
}

/* Counts a protocol error of the connection's peer and logs it when it is
 * the session's first: a peer sending garbage costs one line per session,
 * and the count is logged when the session ends. */
void gw_log_protocol_error(gw_zrconn_t* conn, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/* Bounds every wait of the calling thread's socket I/O by a deadline
 * `limit_ms` from now while it lives; the deadline before it comes back
 * after, on a raise too. */
class gw_io_deadline {
  public:
    explicit gw_io_deadline(int64_t limit_ms) : saved_(zr_sock_get_deadline()) {
        zr_sock_set_deadline(zr_sock_clock_ms() + limit_ms);
    }
    ~gw_io_deadline() { zr_sock_set_deadline(saved_); }
    gw_io_deadline(const gw_io_deadline&) = delete;
    gw_io_deadline& operator=(const gw_io_deadline&) = delete;

  private:
    int64_t saved_;
};
