/*
 * The dblink test client: plays the Zorvan server against the gateway over a
 * TCP connection, so that end-to-end tests drive the gateway exactly as the
 * server's database links do.
 *
 * A session: construct the client (it connects, within the time-out), take
 * the CONNECT greeting with expect_connect_greeting(), then send requests
 * built with the zrmsg setters and receive one Reply each (round_trip does
 * both). receive() also reads what travels outside a message: the row block
 * behind a FETCH reply, parsed with the column types that the cursor's
 * PREPARE or EXECUTE RSET reply described, and with the row offset byte order
 * that the client's own logon request asked for (bit 0 of its flags).
 *
 * Every wait is bounded by the time-out (seconds, before each read), so a
 * gateway that hangs fails the test instead of stalling it. Any fault while
 * receiving or writing closes the connection, since the byte stream can no
 * longer be trusted to be in step; later calls then fail as "not connected".
 * The client is used by one thread at a time. It raises nothing through the
 * system's raise function: raises of the code it calls (encoding, allocation)
 * come back as DblinkError, and a thread without a session error stack gets
 * one for the length of the call.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dblink/dblink_error.h"
#include "dblink/dblink_reply.h"
#include "zrmsg/zrmsg.h"

namespace zr_test {

// The CONNECT reply that opens every session: its 13 fields in order; the
// words without a known meaning are named by their position (1-based).
struct ConnectGreeting {
    int32_t protocol_major = 0;
    int32_t protocol_minor = 0;
    int32_t charset_id = 0;  // row of the character-set table
    int32_t word4 = 0;
    int32_t word5 = 0;
    int32_t gateway_major = 0;
    int32_t gateway_minor = 0;
    std::string product_name;
    std::string version_text;
    int32_t process_id = 0;
    int32_t word11 = 0;
    int32_t word12 = 0;
    int32_t flags = 0;
};

// Measures and encodes `msg` (a record filled by a setter) into header and
// body. Throws DblinkError (encode) for a type outside the catalogue or a
// record the wire cannot carry.
std::vector<uint8_t> encode_message(zrmsg_t& msg);

class DblinkClient {
  public:
    static constexpr int32_t kDefaultTimeoutSec = 10;
    // The largest body or row block the client takes in; a larger size word
    // is a corrupt header, not a reason to allocate.
    static constexpr uint32_t kMaxMessageBytes = 64u << 20;

    // Connects to host:port, from the IPv4 address `local_address` when it is
    // not empty (127.0.0.2 plays another host on loopback); throws
    // DblinkError (connect) on failure.
    DblinkClient(const std::string& host, int32_t port, int32_t timeout_sec = kDefaultTimeoutSec,
                 const std::string& local_address = "");
    ~DblinkClient();
    DblinkClient(const DblinkClient&) = delete;
    DblinkClient& operator=(const DblinkClient&) = delete;

    // Receives the first message and requires it to be the CONNECT reply.
    ConnectGreeting expect_connect_greeting();

    // Encodes and writes one request. Sending a FETCH makes the next reply's
    // row block parse with that cursor's columns; sending a logon request
    // (AUTH_REQ_WITH_VER) sets the row offset byte order from its flags.
    void send(zrmsg_t& request);
    // Writes bytes as they are: for requests that are malformed on purpose.
    void send_raw(std::span<const uint8_t> bytes);
    // Reads one reply and whatever follows it on the wire.
    Reply receive();
    Reply round_trip(zrmsg_t& request);

    // Closes the connection; harmless when closed already.
    void close();
    bool connected() const { return fd_ >= 0; }

  private:
    static int32_t connect_from_(const std::string& local, const std::string& host, int32_t port);
    void require_connected_() const;
    Reply receive_message_();
    void read_exact_(void* buffer, uint32_t size, const char* what, bool message_start);
    void take_row_block_(Reply& reply, std::optional<int32_t> fetch_cursor);
    void remember_columns_(const Reply& reply);

    int32_t fd_ = -1;
    int32_t timeout_sec_;
    bool big_endian_offsets_ = false;
    // The cursor of a FETCH sent and not yet answered.
    std::optional<int32_t> pending_fetch_cursor_;
    // Column type codes per cursor id, from the replies that describe them.
    std::map<int32_t, std::vector<int32_t>> cursor_columns_;
};

}  // namespace zr_test
