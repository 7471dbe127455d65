/*
 * The dblink test client's connection: connect, encode and write requests,
 * read replies and the row block behind a FETCH reply, and the little session
 * state that parsing needs (which cursor a FETCH named, the columns of each
 * described cursor, the row offset byte order of the logon).
 *
 * Reading a reply: the 16-byte header; its type word must name a catalogue
 * type with the upper 16 bits clear and its body size must stay within
 * kMaxMessageBytes before anything is allocated; then exactly body-size
 * bytes, decoded by Reply; then, after a FETCH reply, exactly the block
 * length the reply announces. A fault anywhere closes the connection.
 */
#include "dblink/dblink_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "dblink_internal.h"

namespace zr_test {

using dblink_internal::fail;
using dblink_internal::run_guarded;

namespace {

// Bit 0 of the logon request's flags word asks for big-endian row offsets.
constexpr int32_t kLogonBigEndianOffsets = 0x1;

// The cursor id in bytes 0-3 of an 8-byte cursor handle, host byte order.
int32_t cursor_of_handle_(const uint8_t (&handle)[8]) {
    int32_t id;
    std::memcpy(&id, handle, sizeof id);
    return id;
}

std::string text_of_(const zrmsg_str_t& s) {
    return s.ptr != nullptr ? std::string(s.ptr, static_cast<size_t>(s.len)) : std::string();
}

// Keeps f1 of each column in column order, the order in which take_row_block_ later hands the
// types to the row parser. A count of zero gives an empty list.
std::vector<int32_t> column_types_(const zrmsg_struct1_array_t& columns) {
    std::vector<int32_t> types;
    for (int32_t i = 0; i < columns.count; ++i)
        types.push_back(columns.elems[i].f1);
    return types;
}

}  // namespace

// Works in two passes: measure the record, then write it into a buffer of exactly that size. The
// type is checked first, so neither codec call sees a type word outside the catalogue.
std::vector<uint8_t> encode_message(zrmsg_t& msg) {
    if (msg.type >= ZRMSG_TYPE_COUNT)
        fail(DblinkFault::kEncode, "type word 0x%08x names no catalogue type", msg.type);
    std::vector<uint8_t> wire;
    run_guarded(DblinkFault::kEncode, "encoding the request", [&] {
        wire.resize(static_cast<size_t>(zrmsg_get_msg_raw_size(&msg)));
        zrmsg_serialize(nullptr, &msg, wire.data(), static_cast<int64_t>(wire.size()));
    });
    return wire;
}

DblinkClient::DblinkClient(const std::string& host, int32_t port, int32_t timeout_sec,
                           const std::string& local_address)
    : timeout_sec_(timeout_sec) {
    if (!local_address.empty()) {
        fd_ = connect_from_(local_address, host, port);
        return;
    }
    int32_t fd = -1;
    const int32_t rc = zr_network_connect_timeo(host.c_str(), port, 0, &fd, timeout_sec, 0);
    if (rc != 0)
        fail(DblinkFault::kConnect, "connecting to %s:%d gave %d (%s)", host.c_str(), port, rc,
             std::strerror(errno));
    fd_ = fd;
}

// A blocking IPv4 socket bound to `local` and connected to host:port.
int32_t DblinkClient::connect_from_(const std::string& local, const std::string& host, int32_t port) {
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes numeric addresses and returns 1 just on success, so a host name such as
    // "localhost" is refused on this path.
    if (inet_pton(AF_INET, local.c_str(), &from.sin_addr) != 1 || inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1)
        fail(DblinkFault::kConnect, "%s or %s is not an IPv4 address", local.c_str(), host.c_str());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail(DblinkFault::kConnect, "socket: %s", std::strerror(errno));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        // The cause is saved first because closing may overwrite errno. The socket has to be
        // closed here: the constructor is about to throw, so the destructor will not run.
        const int error = errno;
        ::close(fd);
        fail(DblinkFault::kConnect, "connecting from %s to %s:%d: %s", local.c_str(), host.c_str(), port,
             std::strerror(error));
    }
    return fd;
}

DblinkClient::~DblinkClient() {
    close();
}

// Setting fd_ to -1 turns a second call, and the destructor after it, into a no-op. The
// constructor alone opens a socket, so a closed client stays closed and a new session needs a new
// client.
void DblinkClient::close() {
    if (fd_ < 0)
        return;
    (void)zr_network_close(fd_);
    fd_ = -1;
}

void DblinkClient::require_connected_() const {
    if (fd_ < 0)
        fail(DblinkFault::kNotConnected, "the connection is closed");
}

ConnectGreeting DblinkClient::expect_connect_greeting() {
    const Reply reply = receive();
    const auto& c = reply.as<zrmsg_connect_reply_t>(ZRMSG_CONNECT_REPLY);
    return {.protocol_major = c.f0,
            .protocol_minor = c.f1,
            .charset_id = c.f2,
            .word4 = c.f3,
            .word5 = c.f4,
            .gateway_major = c.f5,
            .gateway_minor = c.f6,
            .product_name = text_of_(c.f7),
            .version_text = text_of_(c.f8),
            .process_id = c.f9,
            .word11 = c.f10,
            .word12 = c.f11,
            .flags = c.f12};
}

// Session state changes after the write succeeds, so a failed send leaves it as it was. One FETCH
// cursor is held: a second FETCH sent before the first is answered replaces it. A FETCH written
// through send_raw sets no cursor, so take_row_block_ has none to match its reply with.
void DblinkClient::send(zrmsg_t& request) {
    const std::vector<uint8_t> wire = encode_message(request);
    send_raw(wire);
    if (request.type == ZRMSG_FETCH)
        pending_fetch_cursor_ = reinterpret_cast<const zrmsg_fetch_t&>(request).f0;
    // A flags word of 3 gives 3 & 1 = 1 and turns big-endian offsets on; 2 gives 0 and turns them
    // off. Each logon sent overrides the setting before it.
    if (request.type == ZRMSG_AUTH_REQ_WITH_VER)
        big_endian_offsets_ = (reinterpret_cast<const zrmsg_auth_req_with_ver_t&>(request).f8 &
                               kLogonBigEndianOffsets) != 0;
}

void DblinkClient::send_raw(std::span<const uint8_t> bytes) {
    require_connected_();
    if (bytes.size() > INT32_MAX)
        fail(DblinkFault::kEncode, "%zu bytes are too many for one write", bytes.size());
    if (zr_sock_writen_ex(fd_, bytes.data(), static_cast<int32_t>(bytes.size()), 0, 1) != 0) {
        // Part of the message may already be on the wire, so the connection cannot be used again.
        // errno is saved before close() can change it.
        const int error = errno;
        close();
        fail(DblinkFault::kIo, "writing %zu bytes failed (%s)", bytes.size(), std::strerror(error));
    }
}

Reply DblinkClient::round_trip(zrmsg_t& request) {
    send(request);
    return receive();
}

// The connection is closed here for a DblinkError from the read, the decoding or the row block
// alike, so the helpers below just throw.
Reply DblinkClient::receive() {
    require_connected_();
    try {
        return receive_message_();
    } catch (const DblinkError&) {
        close();
        throw;
    }
}

// Turns the reader's result into a fault. For a 16-byte header, 5 bytes give kCut and 0 bytes give
// kClosed; 0 bytes of a non-empty body are kCut too, because a message had begun. Callers keep
// size within kMaxMessageBytes, so the cast to int32_t keeps the value.
void DblinkClient::read_exact_(void* buffer, uint32_t size, const char* what, bool message_start) {
    const auto want = static_cast<int32_t>(size);
    const int32_t got = zr_sock_readn_nonb_ex(fd_, buffer, want, timeout_sec_, 1);
    // Comparing with want first lets a result of 0 for an empty body pass instead of counting as a
    // closed peer.
    if (got == want)
        return;
    const int error = errno;
    if (got == ERROR_IO_SOCKET_TIMEOUT)
        fail(DblinkFault::kTimeout, "no %s within %d s", what, timeout_sec_);
    if (got < 0)
        fail(DblinkFault::kIo, "reading the %s failed (%s)", what, std::strerror(error));
    if (got == 0 && message_start)
        fail(DblinkFault::kClosed, "the peer closed the connection instead of sending a %s", what);
    fail(DblinkFault::kCut, "%s cut short: the peer closed after %d of %d bytes", what, got, want);
}

// The exchange clears the pending cursor before anything is read, so an ERROR reply uses it up as
// well, and a later FETCH reply without a new FETCH is refused.
Reply DblinkClient::receive_message_() {
    // Whatever comes next answers the FETCH, if one was sent.
    const std::optional<int32_t> fetch_cursor = std::exchange(pending_fetch_cursor_, std::nullopt);
    uint8_t wire_header[ZRMSG_HEADER_SIZE];
    read_exact_(wire_header, sizeof wire_header, "reply header", true);
    const zrmsg_header_t header = zrmsg_read_header(wire_header);
    if (header.type >= ZRMSG_TYPE_COUNT)
        fail(DblinkFault::kBadHeader, "type word 0x%08x names no catalogue type", header.type);
    if (header.body_size > kMaxMessageBytes)
        fail(DblinkFault::kBadHeader, "%s announces a body of %u bytes (limit %u)",
             zrmsg_get_type_name(static_cast<int32_t>(header.type)), header.body_size,
             kMaxMessageBytes);
    std::vector<uint8_t> body(header.body_size);
    read_exact_(body.data(), header.body_size, "reply body", false);
    // Decoding comes before the row block because the block's length is a field of the body. The
    // block must then be read before returning, or the next receive() would take row bytes for a
    // header.
    Reply reply(header, std::move(body));
    if (reply.type() == ZRMSG_FETCH_REPLY)
        take_row_block_(reply, fetch_cursor);
    if (reply.type() == ZRMSG_PREPARE_REPLY || reply.type() == ZRMSG_EXECUTE_RSET_REPLY)
        remember_columns_(reply);
    return reply;
}

void DblinkClient::take_row_block_(Reply& reply, std::optional<int32_t> fetch_cursor) {
    const auto& fetch = reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
    const int32_t row_count = fetch.f0;
    const int32_t end_flag = fetch.f1;
    const int32_t block_size = fetch.f2;
    if (!fetch_cursor)
        fail(DblinkFault::kUnexpected, "a FETCH reply came, but no FETCH was sent");
    if (row_count < 0 || (end_flag != 0 && end_flag != 1) || block_size < 0 ||
        static_cast<uint32_t>(block_size) > kMaxMessageBytes)
        fail(DblinkFault::kBadBody, "FETCH reply of %d rows, end flag %d and a block of %d bytes",
             row_count, end_flag, block_size);
    if (block_size == 0) {
        // Nothing was packed: no block travels.
        if (row_count != 0)
            fail(DblinkFault::kBadRowBlock, "FETCH reply counts %d rows but sends no block",
                 row_count);
        // An engaged but empty row block lets rows() succeed with no rows instead of throwing.
        // Returning here also means that a cursor without described columns is accepted as long as
        // no block comes.
        reply.rows_.emplace();
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(block_size));
    read_exact_(bytes.data(), static_cast<uint32_t>(block_size), "row block", false);
    const auto columns = cursor_columns_.find(*fetch_cursor);
    if (columns == cursor_columns_.end())
        fail(DblinkFault::kUnexpected, "rows came for cursor %d, which no reply described",
             *fetch_cursor);
    reply.rows_ = parse_row_block(std::move(bytes), columns->second, big_endian_offsets_);
    // The parser does not get the message's row count, so the two are compared here: a count of 3
    // with 2 rows in the block is a bad row block.
    if (reply.rows_->rows.size() != static_cast<size_t>(row_count))
        fail(DblinkFault::kBadRowBlock, "FETCH reply counts %d rows, its block holds %zu",
             row_count, reply.rows_->rows.size());
}

// The caller passes these two reply types alone, so the else branch is EXECUTE RSET. Assignment
// replaces the earlier entry when a cursor id comes again, so later blocks parse with the newest
// columns.
void DblinkClient::remember_columns_(const Reply& reply) {
    if (reply.type() == ZRMSG_PREPARE_REPLY) {
        const auto& prepared = reply.as<zrmsg_prepare_reply_t>(ZRMSG_PREPARE_REPLY);
        cursor_columns_[cursor_of_handle_(prepared.ppid)] = column_types_(prepared.f6);
    } else {
        const auto& executed = reply.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
        cursor_columns_[cursor_of_handle_(executed.ppid)] = column_types_(executed.f5);
    }
}

}  // namespace zr_test
