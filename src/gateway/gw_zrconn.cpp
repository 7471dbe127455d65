/*
 * The connection record and the receive, send and reset of its messages.
 *
 * Receive reads the 16-byte header, admits the type and the body size, reads
 * the body into the receive array and decodes it. Only a whole message is
 * ever decoded: a header or body cut short by the peer is a closed
 * connection. A refusal after the header (type, size, malformed body) sets
 * out_of_step, since the bytes that follow can no longer be trusted to start
 * a message; the session loop answers and ends the session.
 *
 * Memory follows the bytes, not the size word: the body is read in steps,
 * and the receive array grows by at most max(GW_BODY_STEP_MIN, capacity) per
 * step, so a header that claims a large body and then stalls pins little.
 * After each request the reset gives back a message array grown past
 * GW_ARRAY_KEEP_CAPACITY, so one large message is not kept for the session's
 * life.
 *
 * Send encodes the ready reply into the send array and writes it, with the
 * row block behind it in one gathered write when the extra flag is set, and
 * then empties the send buffer: a reply goes out at most once.
 *
 * Close ends the write direction first and reads off, for a short bounded
 * time, what the peer still sends: closing with unread bytes would answer
 * with a reset, and the peer could lose the last reply (the ERROR reply
 * after a refused request) before reading it.
 */
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/client_log.h"
#include "common/region_alloc.h"
#include "common/zr_assert.h"
#include "common/zr_err_codes.h"
#include "common/zr_network.h"
#include "common/zr_sock.h"
#include "gateway/gw_conn.h"
#include "gw_internal.h"

namespace {

// The bytes of the cursor id at the start of a LONG_READ's text.
constexpr int32_t kLongReadCursorIdBytes = 4;

// The bounds of the drain before a close: what a peer still has in flight
// after the last reply, not a stream it keeps sending.
constexpr auto kDrainTimeLimit = std::chrono::milliseconds(500);
constexpr size_t kDrainByteLimit = size_t{1} << 20;

[[noreturn]] void refuse_out_of_step_(gw_zrconn_t* conn, const char* why, uint32_t value) {
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "PROTOCOL VIOLATION: %s [%u]", why, value);
    conn->out_of_step = 1;
    gw_raise_code("gw_zrconn_recv", ERROR_GW_INVALID_PROTOCOL);
}

// Reads `body_size` bytes into the receive array, growing it only as bytes
// arrive (see the file note). The array is grown at least once, so even an
// empty body has a data block to decode from.
void read_body_(gw_zrconn_t* conn, uint32_t body_size) {
    gw_array_t* body = &conn->recv.msg;
    uint64_t have = 0;
    do {
        const uint64_t step = std::max<uint64_t>(GW_BODY_STEP_MIN, body->capacity);
        gw_array_reserve(body, std::min<uint64_t>(body_size, have + step));
        const auto want = static_cast<int32_t>(std::min<uint64_t>(body_size, body->capacity) - have);
        const int32_t got = zr_sock_readn_ex(conn->fd, body->data + have, want, 0);
        if (got < 0) gw_raise_code("gw_zrconn_recv", ERROR_IO);
        have += static_cast<uint64_t>(got);
        if (got < want) {
            client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__,
                             "CONNECTION CLOSED INSIDE A BODY [%llu of %u bytes]",
                             static_cast<unsigned long long>(have), body_size);
            gw_raise_code("gw_zrconn_recv", ERROR_GW_CONN_CLOSED);
        }
    } while (have < body_size);
    body->used = body_size;
}

// Gives back a message array that one large message grew past the kept
// capacity; the next reserve takes a block of the size then needed.
void release_oversized_(gw_array_t* array) {
    if (array->capacity > GW_ARRAY_KEEP_CAPACITY) gw_array_free_data(array);
}

// Reads and drops what the peer still sends, until it closes, the socket
// fails, or a bound is reached (see the file note).
void drain_(int32_t fd) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kDrainTimeLimit;
    char sink[4096];
    size_t drained = 0;
    while (drained < kDrainByteLimit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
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
    conn->allocator = real_sys_region_allocator_new_clnt(allocator, __FILE__, __LINE__);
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
    region_alloc_delete(conn->allocator);
    allocator_free(allocator, conn, __FILE__, __LINE__);
}

extern "C" void gw_zrconn_set_socket(gw_zrconn_t* conn, int32_t fd) {
    ZR_ASSERT(fd >= 0);
    conn->fd = fd;
    // A socket that refuses the option still carries the session, a little
    // slower; nothing to stop for.
    (void)zr_network_set_nodelay(fd, 1);
}

extern "C" int32_t gw_zrconn_close(gw_zrconn_t* conn) {
    if (conn->fd < 0) return 0;
    // A descriptor that is no socket, or one already broken, refuses both
    // steps at once; the close still follows.
    (void)shutdown(conn->fd, SHUT_WR);
    drain_(conn->fd);
    const int32_t rc = zr_network_close(conn->fd);
    conn->fd = -1;
    conn->connected = 0;
    return rc;
}

extern "C" bool gw_is_request_type(uint32_t type) {
    switch (type) {
        case ZRMSG_PREPARE: case ZRMSG_EXECUTE: case ZRMSG_EXECDIR: case ZRMSG_PREPARE_EXECUTE:
        case ZRMSG_FETCH: case ZRMSG_CLOSE_CSR: case ZRMSG_COMMIT: case ZRMSG_PREPARE_BATCHUPDATE:
        case ZRMSG_LOB_LENGTH: case ZRMSG_LOB_READ: case ZRMSG_LONG_READ: case ZRMSG_PUT_DATA:
        case ZRMSG_SESSKILL: case ZRMSG_STMTCANCEL: case ZRMSG_BEGIN_GTX: case ZRMSG_2PC_PREPARE:
        case ZRMSG_2PC_COMMIT: case ZRMSG_2PC_ROLLBACK: case ZRMSG_ZR_PING:
        case ZRMSG_AUTH_REQ_WITH_VER: case ZRMSG_REQUEST_SESSKEY: case ZRMSG_PREPARE_BATCHUPDATE2:
            return true;
        default:
            return false;
    }
}

extern "C" void gw_zrconn_recv(gw_zrconn_t* conn) {
    gw_msgbuf_t* in = &conn->recv;
    uint8_t wire[ZRMSG_HEADER_SIZE];
    const int32_t got = zr_sock_readn_ex(conn->fd, wire, ZRMSG_HEADER_SIZE, 0);
    if (got < ZRMSG_HEADER_SIZE) {
        if (got > 0)
            client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__,
                             "CONNECTION CLOSED INSIDE A HEADER [%d bytes]", got);
        gw_raise_code(__func__, ERROR_GW_CONN_CLOSED);
    }
    const zrmsg_header_t header = zrmsg_read_header(wire);
    if (!gw_is_request_type(header.type)) refuse_out_of_step_(conn, "not a request type", header.type);
    if (header.body_size > GW_MAX_BODY_SIZE) refuse_out_of_step_(conn, "body too large", header.body_size);
    read_body_(conn, header.body_size);

    zrmsg_t* msg = in->record;
    msg->type = header.type;
    msg->body_size = header.body_size;
    msg->tsn = header.tsn;
    // Ready before decoding, so the reset releases what a refused decode took.
    in->ready = 1;
    if (!zrmsg_deserialize_body(in->msg.allocator, msg, in->msg.data) || !holds_what_is_read_(msg))
        refuse_out_of_step_(conn, "malformed body of type", header.type);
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

    const int64_t size = zrmsg_get_msg_raw_size(out->record);
    gw_array_reserve(&out->msg, static_cast<uint64_t>(size));
    out->msg.used = static_cast<uint32_t>(
        zrmsg_serialize(nullptr, out->record, out->msg.data, out->msg.capacity));
    if (out->extra_flag) {
        zr_sock_buf_t bufs[2] = {{out->msg.used, reinterpret_cast<char*>(out->msg.data)},
                                 {out->extra.used, reinterpret_cast<char*>(out->extra.data)}};
        zr_sock_writev(conn->fd, bufs, 2);
    } else {
        zr_sock_writen_ex(conn->fd, out->msg.data, static_cast<int32_t>(out->msg.used), 0, 0);
    }
    gw_msgbuf_reset(out);
}

extern "C" void gw_msgbuf_reset(gw_msgbuf_t* buffer) {
    buffer->msg.used = 0;
    if (buffer->ready) {
        zrmsg_free(buffer->msg.allocator, buffer->record);
        buffer->record->type = 0;
        buffer->record->body_size = 0;
        buffer->record->tsn = 0;
        buffer->ready = 0;
    }
    buffer->extra.used = 0;
    buffer->extra_flag = 0;
}

extern "C" void gw_zrconn_reset(gw_zrconn_t* conn) {
    gw_msgbuf_reset(&conn->send);
    gw_msgbuf_reset(&conn->recv);
    release_oversized_(&conn->send.msg);
    release_oversized_(&conn->recv.msg);
}
