/*
 * The connection record and the receive, send and reset of its messages.
 *
 * Receive waits for the first byte of a request within the connection's idle
 * limit, then reads the 16-byte header (with whatever follows it, up to
 * GW_READ_AHEAD bytes, so a small request costs one read; bytes past the
 * request stay for the next), admits the type (its row of the
 * request table), the logon it needs and its body size, takes the body's
 * bytes from the process budget, reads the body into the receive array and
 * decodes it, all within the message limit. The array field its row names
 * (a batch's values) is checked and left in the body for its handler to
 * read a window at a time. Only a whole message is ever
 * decoded: a header or body cut short by the peer is a closed connection. A
 * refusal after the header (type, logon, size, budget, malformed body) sets
 * out_of_step, since the bytes that follow can no longer be trusted to start
 * a message; the session loop answers and ends the session.
 *
 * Idle limits (gw_limits.h): a connection of the second port must start each
 * request within the special idle limit; one of the main port within the
 * logon idle limit until its session has logged on, and then without limit.
 * Until its logon, a main-port connection is also held to the logon deadline
 * (LOGON_TIMEOUT after the socket was attached): no request, however timely,
 * moves it, so a peer that never logs on cannot keep its worker.
 *
 * Memory follows the bytes, not the size word: the body is read in steps,
 * and the receive array grows by at most max(GW_BODY_STEP_MIN, capacity) per
 * step, so a header that claims a large body and then stalls pins little.
 * After each request the reset gives back a message array grown past
 * GW_ARRAY_KEEP_CAPACITY, so one large message is not kept for the session's
 * life, and the body's bytes to the budget.
 *
 * Send encodes the ready reply into the send array and writes it, with the
 * row block behind it in one gathered write when the extra flag is set,
 * within the reply limit, and then empties the send buffer: a reply goes out
 * at most once.
 *
 * Close ends the write direction first and reads off, for a short bounded
 * time, what the peer still sends: closing with unread bytes would answer
 * with a reset, and the peer could lose the last reply (the ERROR reply
 * after a refused request) before reading it.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/log/client_log.h"
#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/config/gw_option.h"
#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_dblink.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_session_alloc.h"
#include "gw_body_budget.h"
#include "gw_internal.h"
#include "gw_request.h"

namespace {

// The bytes of the cursor id at the start of a LONG_READ's text.
constexpr int32_t kLongReadCursorIdBytes = 4;

// The bounds of the drain before a close: what a peer still has in flight
// after the last reply, not a stream it keeps sending.
constexpr auto kDrainTimeLimit = std::chrono::milliseconds(500);
constexpr size_t kDrainByteLimit = size_t{1} << 20;

// The most body bytes a malformed body shows of itself in the log.
constexpr uint32_t kMalformedBytesShown = 256;

void vlog_protocol_error_(gw_zrconn_t* conn, int32_t level, const char* format, va_list args) {
    const bool first = conn->protocol_errors == 0;
    if (conn->protocol_errors < UINT32_MAX) ++conn->protocol_errors;
    if (first) client_log_vprint(level, __FILE__, __LINE__, format, args);
}

// A protocol violation after the header: logged as the peer's protocol
// error, the stream left out of step, ERROR_GW_INVALID_PROTOCOL raised.
[[noreturn]] __attribute__((format(printf, 2, 3))) void refuse_(gw_zrconn_t* conn, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog_protocol_error_(conn, CLIENT_LOG_FATAL, format, args);
    va_end(args);
    conn->out_of_step = 1;
    gw_raise_code("gw_zrconn_recv", ERROR_GW_INVALID_PROTOCOL);
}

// A body the decoder refused: where the check failed and its first bytes in
// hex, never more than kMalformedBytesShown of them.
[[noreturn]] void refuse_malformed_(gw_zrconn_t* conn, int64_t failed_at) {
    const zrmsg_t* msg = conn->recv.record;
    const uint32_t shown = std::min(msg->body_size, kMalformedBytesShown);
    char hex[2 * kMalformedBytesShown + 1];
    for (uint32_t i = 0; i < shown; ++i) std::snprintf(hex + 2 * i, 3, "%02X", conn->recv.msg.data[i]);
    hex[2 * shown] = '\0';
    refuse_(conn, "PROTOCOL VIOLATION: malformed body of type %u at offset %lld of %u bytes [%s%s]", msg->type,
            static_cast<long long>(failed_at), msg->body_size, hex, shown < msg->body_size ? "..." : "");
}

bool logged_on_(const gw_zrconn_t* conn) { return conn->dblink != nullptr && conn->dblink->logged_on; }

// Whether the logon deadline holds the connection: one that has not logged
// on, of the main port or handed on from the second port for its logon
// (counted among its host's pending logons), which PINGs must not keep on
// a worker either.
bool logon_pending_(const gw_zrconn_t* conn) {
    return !logged_on_(conn) && (!conn->special_port || conn->logon_counted);
}

// The time the peer may take to start its next request, -1 for no limit.
int64_t idle_limit_ms_(const gw_zrconn_t* conn) {
    const gw_time_limits_t* limits = gw_time_limits();
    if (conn->special_port) return limits->special_idle_ms;
    return logged_on_(conn) ? -1 : limits->logon_idle_ms;
}

[[noreturn]] void logon_too_late_() {
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "NO LOGON WITHIN %lld MS",
                     static_cast<long long>(gw_limit_scaled_ms(int64_t{gw_option.logon_timeout_sec} * 1000)));
    gw_raise_code("gw_zrconn_recv", ERROR_IO_SOCKET_TIMEOUT);
}

// Waits until the peer starts a request, within `limit_ms` (-1: no limit)
// and, before the logon, the logon deadline. A failed wait is left to the
// read that follows, which reports it.
void wait_for_request_(gw_zrconn_t* conn, int64_t limit_ms) {
    int64_t deadline = limit_ms < 0 ? -1 : zr_sock_clock_ms() + limit_ms;
    const bool logon_first =
        logon_pending_(conn) && conn->logon_deadline_ms != INT64_MAX && (deadline < 0 || conn->logon_deadline_ms < deadline);
    if (logon_first) deadline = conn->logon_deadline_ms;
    if (zr_sock_wait_readable_until(conn->fd, deadline) != 0) return;
    if (logon_first) logon_too_late_();
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "NO REQUEST WITHIN %lld MS",
                     static_cast<long long>(limit_ms));
    gw_raise_code("gw_zrconn_recv", ERROR_IO_SOCKET_TIMEOUT);
}

// Admits a header by its row of the request table, or refuses it: the row.
const gw::request_kind& admit_(gw_zrconn_t* conn, const zrmsg_header_t& header) {
    const gw::request_kind* kind = gw::find_request(header.type);
    if (kind == nullptr) refuse_(conn, "PROTOCOL VIOLATION: not a request type [%u]", header.type);
    if (kind->needs_logon && !logged_on_(conn))
        refuse_(conn, "PROTOCOL VIOLATION: request before logon [%u]", header.type);
    if (header.body_size > gw::max_body_size(*kind))
        refuse_(conn, "PROTOCOL VIOLATION: body of %u bytes too large for type %u", header.body_size, header.type);
    return *kind;
}

void give_budget_back_(gw_zrconn_t* conn) {
    gw::body_budget().give(conn->budget_taken);
    conn->budget_taken = 0;
}

// Takes the body's bytes from the process budget, waiting for them no longer
// than the message may take.
void take_budget_(gw_zrconn_t* conn, uint32_t body_size) {
    give_budget_back_(conn);
    if (!gw::body_budget().take(body_size, zr_sock_get_deadline())) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "BODY BUDGET EXHAUSTED, BODY OF %u BYTES REFUSED",
                         body_size);
        conn->out_of_step = 1;
        gw_raise_code("gw_zrconn_recv", ERROR_OUT_OF_PHYSICAL_MEM);
    }
    conn->budget_taken = body_size;
}

// Switches the socket to what a session needs; an option the socket refuses
// costs speed or an early notice of a vanished peer, not the session.
void set_socket_options_(int32_t fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    (void)zr_network_set_nodelay(fd, 1);
    const int on = 1, idle = GW_KEEPALIVE_IDLE_SEC, interval = GW_KEEPALIVE_INTERVAL_SEC, count = GW_KEEPALIVE_COUNT;
    (void)setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// Reads `body_size` bytes into the receive array, growing it only as bytes
// arrive (see the file note). The array is grown at least once, so even an
// empty body has a data block to decode from.
void read_body_(gw_zrconn_t* conn, uint32_t body_size) {
    gw_array_t* body = &conn->recv.msg;
    // The body's first bytes may have come with the header.
    const uint32_t early = std::min(body_size, conn->ahead_end - conn->ahead_start);
    gw_array_reserve(body, early);
    std::memcpy(body->data, conn->ahead + conn->ahead_start, early);
    conn->ahead_start += early;
    uint64_t have = early;
    while (have < body_size) {
        // Fill what the array holds before growing it by one step.
        const uint64_t step = std::max<uint64_t>(GW_BODY_STEP_MIN, body->capacity);
        const uint64_t grow_to = have < body->capacity ? body->capacity : have + step;
        gw_array_reserve(body, std::min<uint64_t>(body_size, grow_to));
        const auto want = static_cast<int32_t>(std::min<uint64_t>(body_size, body->capacity) - have);
        // The raising form: a failed or timed-out read raises itself.
        const int32_t got = zr_sock_readn_ex(conn->fd, body->data + have, want, 0);
        have += static_cast<uint64_t>(got);
        if (got < want) {
            client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__,
                             "CONNECTION CLOSED INSIDE A BODY [%llu of %u bytes]",
                             static_cast<unsigned long long>(have), body_size);
            gw_raise_code("gw_zrconn_recv", ERROR_GW_CONN_CLOSED);
        }
    }
    body->used = body_size;
}

// Reads until the read-ahead buffer holds `n` bytes (at most GW_READ_AHEAD),
// taking whatever more has arrived: false when the peer closed first.
bool fill_ahead_(gw_zrconn_t* conn, uint32_t n) {
    uint32_t held = conn->ahead_end - conn->ahead_start;
    if (held >= n) return true;
    std::memmove(conn->ahead, conn->ahead + conn->ahead_start, held);
    conn->ahead_start = 0;
    while (held < n) {
        const int32_t got =
            zr_sock_read_once_ex(conn->fd, conn->ahead + held, static_cast<int32_t>(GW_READ_AHEAD - held), 0);
        if (got == 0) break;
        held += static_cast<uint32_t>(got);
    }
    conn->ahead_end = held;
    return held >= n;
}

// Gives back a message array that one large message grew past the kept
// capacity; the next reserve takes a block of the size then needed.
void release_oversized_(gw_array_t* array) {
    if (array->capacity > GW_ARRAY_KEEP_CAPACITY) gw_array_free_data(array);
}

// Reads and drops what the peer still sends, until it closes, the socket
// fails, or a bound is reached (see the file note); within `limit` of time,
// 0 to take only what has arrived.
void drain_(int32_t fd, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    char sink[4096];
    size_t drained = 0;
    while (drained < kDrainByteLimit) {
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                                   std::chrono::milliseconds(0));
        pollfd wait = {fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        const ssize_t got = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) return;
        drained += static_cast<size_t>(got);
    }
}

// The IPv4 address the peer connected from (network order); 0 when the
// socket cannot say.
uint32_t peer_host_(int32_t fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) return 0;
    return peer.sin_addr.s_addr;
}

zrmsg_t* new_record_(allocator_t* allocator) {
    return static_cast<zrmsg_t*>(
        allocator_calloc(allocator, zrmsg_get_max_msg_size(), __FILE__, __LINE__));
}

// A decoded record that holds what the type promises beyond the codec's own
// checks.
bool holds_what_is_read_(const zrmsg_t* msg) {
    if (msg->type == ZRMSG_LONG_READ)
        return reinterpret_cast<const zrmsg_long_read_t*>(msg)->f1.len >= kLongReadCursorIdBytes;
    return true;
}

}  // namespace

extern "C" gw_zrconn_t* gw_zrconn_new(allocator_t* allocator) {
    auto* conn = static_cast<gw_zrconn_t*>(allocator_calloc(allocator, sizeof(gw_zrconn_t), __FILE__, __LINE__));
    conn->allocator = gw_session_allocator_new(allocator, __FILE__, __LINE__);
    conn->fd = -1;
    gw_array_init(conn->allocator, &conn->send.msg);
    gw_array_init(conn->allocator, &conn->send.extra);
    gw_array_init(conn->allocator, &conn->recv.msg);
    conn->send.record = new_record_(conn->allocator);
    conn->recv.record = new_record_(conn->allocator);
    return conn;
}

extern "C" void gw_zrconn_free(allocator_t* allocator, gw_zrconn_t* conn) {
    ZR_ASSERT((allocator != NULL) && (conn != NULL));
    give_budget_back_(conn);
    region_alloc_delete(conn->allocator);
    allocator_free(allocator, conn, __FILE__, __LINE__);
}

extern "C" void gw_zrconn_set_socket(gw_zrconn_t* conn, int32_t fd) {
    ZR_ASSERT(fd >= 0);
    conn->fd = fd;
    conn->request_readable = 0;
    set_socket_options_(fd);
    conn->peer_host = peer_host_(fd);
    // Settings never loaded (a gateway embedded in a test) hold 0: no deadline.
    conn->logon_deadline_ms = gw_option.logon_timeout_sec > 0
                                  ? zr_sock_clock_ms() + gw_limit_scaled_ms(int64_t{gw_option.logon_timeout_sec} * 1000)
                                  : INT64_MAX;
}

extern "C" int32_t gw_zrconn_close(gw_zrconn_t* conn) {
    if (conn->fd < 0) return 0;
    // A descriptor that is no socket, or one already broken, refuses both
    // steps at once; the close still follows.
    (void)shutdown(conn->fd, SHUT_WR);
    // The second port's one thread serves every cancel: it waits on no peer.
    drain_(conn->fd, conn->special_port ? std::chrono::milliseconds(0) : kDrainTimeLimit);
    const int32_t rc = zr_network_close(conn->fd);
    conn->fd = -1;
    conn->connected = 0;
    return rc;
}

extern "C" void gw_zrconn_drop(gw_zrconn_t* conn) {
    if (conn->fd < 0) return;
    (void)zr_network_close(conn->fd);
    conn->fd = -1;
    conn->connected = 0;
}

extern "C" bool gw_is_request_type(uint32_t type) { return gw::find_request(type) != nullptr; }

extern "C" bool gw_zrconn_request_held(const gw_zrconn_t* conn) {
    const uint32_t held = conn->ahead_end - conn->ahead_start;
    if (held < ZRMSG_HEADER_SIZE) return false;
    const zrmsg_header_t header = zrmsg_read_header(conn->ahead + conn->ahead_start);
    return held >= uint64_t{ZRMSG_HEADER_SIZE} + header.body_size;
}

extern "C" int32_t gw_zrconn_take_arrived(gw_zrconn_t* conn) {
    uint32_t held = conn->ahead_end - conn->ahead_start;
    std::memmove(conn->ahead, conn->ahead + conn->ahead_start, held);
    conn->ahead_start = 0;
    conn->ahead_end = held;
    if (held < GW_READ_AHEAD) {
        const ssize_t got = recv(conn->fd, conn->ahead + held, GW_READ_AHEAD - held, MSG_DONTWAIT);
        // Closed or failed: the receive reports it at once.
        if (got == 0) return GW_ARRIVED_REQUEST;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? GW_ARRIVED_PART
                                                                                      : GW_ARRIVED_REQUEST;
        conn->ahead_end = held += static_cast<uint32_t>(got);
    }
    if (gw_zrconn_request_held(conn)) return GW_ARRIVED_REQUEST;
    return held == GW_READ_AHEAD ? GW_ARRIVED_TOO_LARGE : GW_ARRIVED_PART;
}

extern "C" void gw_zrconn_recv(gw_zrconn_t* conn) { gw_zrconn_recv_within(conn, idle_limit_ms_(conn)); }

extern "C" void gw_zrconn_recv_within(gw_zrconn_t* conn, int64_t start_ms) {
    gw_msgbuf_t* in = &conn->recv;
    // Bytes already read ahead mean the next request has started.
    if (conn->ahead_end == conn->ahead_start && !conn->request_readable) wait_for_request_(conn, start_ms);
    conn->request_readable = 0;
    // Before the logon a message, too, must be whole by the logon deadline.
    int64_t message_ms = gw_time_limits()->message_ms;
    if (logon_pending_(conn)) {
        const int64_t left = conn->logon_deadline_ms - zr_sock_clock_ms();
        if (left <= 0) logon_too_late_();
        message_ms = std::min(message_ms, left);
    }
    const gw_io_deadline message_deadline(message_ms);
    if (!fill_ahead_(conn, ZRMSG_HEADER_SIZE)) {
        if (conn->ahead_end > 0)
            client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "CONNECTION CLOSED INSIDE A HEADER [%u bytes]",
                             conn->ahead_end);
        gw_raise_code("gw_zrconn_recv", ERROR_GW_CONN_CLOSED);
    }
    const zrmsg_header_t header = zrmsg_read_header(conn->ahead + conn->ahead_start);
    conn->ahead_start += ZRMSG_HEADER_SIZE;
    const gw::request_kind& kind = admit_(conn, header);
    take_budget_(conn, header.body_size);
    read_body_(conn, header.body_size);

    zrmsg_t* msg = in->record;
    msg->type = header.type;
    msg->body_size = header.body_size;
    msg->tsn = header.tsn;
    int64_t failed_at = -1;
    if (!gw_msgbuf_deserialize(in, kind.kept_array, &failed_at)) refuse_malformed_(conn, failed_at);
    if (!holds_what_is_read_(msg)) refuse_(conn, "PROTOCOL VIOLATION: LONG_READ text without a cursor id [%u]", header.type);
}

extern "C" uint32_t gw_zrconn_recv_type(gw_zrconn_t* conn) {
    gw_zrconn_recv(conn);
    return conn->recv.record->type;
}

extern "C" void gw_zrconn_send_reply(gw_zrconn_t* conn) {
    ZR_ASSERT(conn != NULL);
    gw_msgbuf_t* out = &conn->send;
    ZR_ASSERT(out->record != NULL);
    ZR_ASSERT(out->msg.allocator != NULL);
    if (!out->ready) return;

    const gw_io_deadline reply_deadline(gw_time_limits()->reply_ms);
    gw_msgbuf_serialize(out);
    if (out->extra_flag) {
        zr_sock_buf_t bufs[2] = {{out->msg.used, reinterpret_cast<char*>(out->msg.data)},
                                 {out->extra.used, reinterpret_cast<char*>(out->extra.data)}};
        zr_sock_writev(conn->fd, bufs, 2);
    } else {
        zr_sock_writen_ex(conn->fd, out->msg.data, static_cast<int32_t>(out->msg.used), 0, 0);
    }
    gw_msgbuf_reset(out);
}

extern "C" void gw_msgbuf_serialize(gw_msgbuf_t* buffer) {
    const int64_t size = zrmsg_get_msg_raw_size(buffer->record);
    gw_array_reserve(&buffer->msg, static_cast<uint64_t>(size));
    buffer->msg.used = static_cast<uint32_t>(
        zrmsg_serialize(nullptr, buffer->record, buffer->msg.data, buffer->msg.capacity));
}

extern "C" bool gw_msgbuf_deserialize(gw_msgbuf_t* buffer, int32_t kept_field, int64_t* failed_at) {
    ZR_ASSERT(buffer->msg.used == buffer->record->body_size);
    buffer->ready = 1;
    buffer->kept_at = -1;
    int64_t failed = -1;
    const bool decoded =
        kept_field < 0
            ? zrmsg_deserialize_body_at(buffer->msg.allocator, buffer->record, buffer->msg.data, &failed) != 0
            : zrmsg_deserialize_body_keeping(buffer->msg.allocator, buffer->record, buffer->msg.data, kept_field,
                                             &buffer->kept_at, &failed) != 0;
    if (failed_at != nullptr) *failed_at = failed;
    return decoded;
}

extern "C" void gw_msgbuf_reset(gw_msgbuf_t* buffer) {
    gw_array_clear(&buffer->msg);
    if (buffer->ready) {
        zrmsg_free(buffer->msg.allocator, buffer->record);
        buffer->record->type = 0;
        buffer->record->body_size = 0;
        buffer->record->tsn = 0;
        buffer->ready = 0;
    }
    gw_array_clear(&buffer->extra);
    buffer->extra_flag = 0;
}

extern "C" void gw_zrconn_reset(gw_zrconn_t* conn) {
    gw_msgbuf_reset(&conn->send);
    gw_msgbuf_reset(&conn->recv);
    release_oversized_(&conn->send.msg);
    release_oversized_(&conn->recv.msg);
    give_budget_back_(conn);
}

void gw_log_protocol_error(gw_zrconn_t* conn, int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog_protocol_error_(conn, level, format, args);
    va_end(args);
}
