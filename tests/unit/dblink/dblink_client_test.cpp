// The dblink test client against a scripted fake gateway on a loopback port:
// the greeting, a plain round trip, FETCH replies with their row blocks, ERROR
// replies with their error stacks, and malformed or missing replies, each of
// which must surface as a DblinkError naming the fault, never as a crash.
#include "dblink/dblink_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "common/err/zr_err_stack.h"
#include "common/sys/zr_err_codes.h"
#include "fake_gateway.h"
#include "row_block_builder.h"

namespace {

using dblink_test::Bytes;
using dblink_test::FakeGateway;
using dblink_test::RowBlockBuilder;
using zr_test::DblinkClient;
using zr_test::DblinkError;
using zr_test::DblinkFault;
using zr_test::encode_message;
using zr_test::Reply;
using zrmsg_test::Record;

// Drives DblinkClient against canned bytes and checks what it decodes or which fault it throws.
// The helpers build replies with encode_message, and FakeGateway plays them back in order, one per
// request, without looking at what was asked. A script must therefore list its replies in the
// order the client sends its requests, and the client must take the greeting before its first
// round trip. fault_of turns a thrown DblinkError into text, so that the tests can match both the
// kind of fault and its wording.
constexpr int32_t kVarchar = 3;
constexpr int32_t kNumber = zr_test::kZorvanTypeNumber;
// Links the scripted PREPARE reply, whose handle carries this number, to the FETCH request that
// names it.
constexpr int32_t kCursor = 7;

// GreetingIsDecodedFieldByField repeats these values, so change both together. The other tests
// need only a greeting that the client accepts.
Bytes greeting() {
    Record r;
    zrmsg_set_connect_reply(r.get(), 2, 15, 2, 0, 0, 6, 0, "ORACLE GATEWAY", "6.0", 4321, 0, 4,
                            0x10000);
    return encode_message(*r.get());
}

Bytes ok_reply(const char* text) {
    Record r;
    zrmsg_set_ok_reply(r.get(), text);
    return encode_message(*r.get());
}

// The bytes RoundTripWritesTheEncodedRequestAndDecodesTheReply expects the gateway to have read.
// They must be built from the same arguments as the message in ping_round_trip.
Bytes ping() {
    Record r;
    zrmsg_set_zr_ping(r.get(), 0);
    return encode_message(*r.get());
}

// Sends a PING through the client.
Reply ping_round_trip(DblinkClient& client) {
    Record r;
    zrmsg_set_zr_ping(r.get(), 0);
    return client.round_trip(*r.get());
}

// An ERROR reply carrying `stack` serialised whole, with `extra` bytes behind.
Bytes error_reply(const zr_err_stack_t& stack, size_t extra = 0) {
    char* wire = nullptr;
    int32_t len = 0;
    zr_err_stack_serialize(&stack, false, &_system_allocator, &wire, &len);
    // The length is passed explicitly because the serialised stack is binary and may contain zero
    // bytes. After this copy the buffer goes back to the allocator that supplied it.
    std::string serialised(wire, static_cast<size_t>(len));
    allocator_free(&_system_allocator, wire, __FILE__, __LINE__);
    // The padding is added before the size is taken, so the message framing stays consistent and
    // only the stack decoder can notice the surplus. With extra = 4, a stack of 1888 bytes is sent
    // as 1892.
    serialised.append(extra, '\0');
    Record r;
    zrmsg_set_ereply(r.get(), 0, static_cast<int32_t>(serialised.size()), serialised.data());
    return encode_message(*r.get());
}

// A stack as the session loop leaves it after a refused request and a
// failed cursor open on top of it.
struct TwoErrorStack {
    // The order matters: gw_csr_get is set last, so it is the newest error and must come out first
    // in Reply::errors().
    TwoErrorStack() {
        zr_err_stack_init(&stack, &_system_allocator);
        zr_err_set(&stack, __FILE__, __LINE__, "gw_process_request", ERROR_GW_INVALID_PROTOCOL);
        zr_err_set(&stack, __FILE__, __LINE__, "gw_csr_get", ERROR_GW_CURSOR_OPEN_FAILED);
    }
    ~TwoErrorStack() { zr_err_stack_destroy(&stack); }
    zr_err_stack_t stack;
};

// Gives "<fault name> | <message>", or "no fault" when the action completes. Tests match the name
// as a prefix with rfind(..., 0) and the message as a substring. Exceptions of other types pass
// through and fail the test.
std::string fault_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const DblinkError& e) {
        return std::string(zr_test::dblink_fault_name(e.fault())) + " | " + e.what();
    }
    return "no fault";
}

TEST(DblinkClient, GreetingIsDecodedFieldByField) {
    FakeGateway gateway(greeting(), {});
    DblinkClient client("127.0.0.1", gateway.port());
    const zr_test::ConnectGreeting g = client.expect_connect_greeting();
    EXPECT_EQ(g.protocol_major, 2);
    EXPECT_EQ(g.protocol_minor, 15);
    EXPECT_EQ(g.charset_id, 2);
    EXPECT_EQ(g.gateway_major, 6);
    EXPECT_EQ(g.gateway_minor, 0);
    EXPECT_EQ(g.product_name, "ORACLE GATEWAY");
    EXPECT_EQ(g.version_text, "6.0");
    EXPECT_EQ(g.process_id, 4321);
    EXPECT_EQ(g.word12, 4);
    EXPECT_EQ(g.flags, 0x10000);
}

TEST(DblinkClient, RoundTripWritesTheEncodedRequestAndDecodesTheReply) {
    FakeGateway gateway(greeting(), {ok_reply("done")});
    {
        DblinkClient client("127.0.0.1", gateway.port());
        client.expect_connect_greeting();
        const Reply reply = ping_round_trip(client);
        const auto& ok = reply.as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        // Built from pointer and length, so the check covers the decoded length and does not rely
        // on a terminator.
        EXPECT_EQ(std::string(ok.f0.ptr, ok.f0.len), "done");
        EXPECT_FALSE(reply.is_error());

        // Asking for another type names both.
        const std::string wrong =
            fault_of([&] { reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY); });
        EXPECT_NE(wrong.find("unexpected"), std::string::npos) << wrong;
        EXPECT_NE(wrong.find("expected ZRMSG_FETCH_REPLY (19), received ZRMSG_OK_REPLY (75)"),
                  std::string::npos)
            << wrong;
    }
    // requests() joins the gateway thread first, so the vector is no longer being written when it
    // is read here.
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_EQ(gateway.requests()[0], ping());
}

TEST(DblinkClient, ErrorReplyGivesTheWholeStackNewestFirst) {
    TwoErrorStack errors;
    FakeGateway gateway(greeting(), {error_reply(errors.stack)});
    DblinkClient client("127.0.0.1", gateway.port());
    client.expect_connect_greeting();
    const Reply reply = ping_round_trip(client);

    ASSERT_TRUE(reply.is_error());
    ASSERT_EQ(reply.errors().size(), 2u);
    EXPECT_EQ(reply.errors()[0].code, ERROR_GW_CURSOR_OPEN_FAILED);
    // The blanks around the text belong to the message, and errors() must hand them over
    // unchanged.
    EXPECT_EQ(reply.errors()[0].message, " Failed to open cursor.   ");
    EXPECT_EQ(reply.errors()[0].function, "gw_csr_get");
    EXPECT_EQ(reply.errors()[1].code, ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(reply.errors()[1].sqlstate, "ERRGW");
    EXPECT_EQ(reply.errors()[1].function, "gw_process_request");

    // A test that expected success sees the gateway's error in the failure.
    const std::string wrong = fault_of([&] { reply.as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY); });
    EXPECT_NE(
        wrong.find("received ZRMSG_EREPLY (76) with error -130006 [ERRGW] Failed to open cursor."),
        std::string::npos)
        << wrong;
}

// The replies of a session that logs on, prepares a query of (VARCHAR,
// NUMBER) as cursor 7 and fetches three rows with `block`.
std::vector<Bytes> fetch_script(const Bytes& block, int32_t rows_in_reply) {
    // The three replies answer the three requests of logon_prepare_fetch, in that order.
    // rows_in_reply is separate from the block so that a test can make the two disagree.
    Record logon;
    zrmsg_set_dblink_logon_reply(logon.get(), 4321, "vandrel", 1, "17");
    zrmsg_struct1_t columns[2];
    // These column types must match the ones given to RowBlockBuilder, or the block would not fit
    // the description the client received.
    zrmsg_set_struct1(&columns[0], "NAME", kVarchar, 0, 0, 1, 300);
    zrmsg_set_struct1(&columns[1], "N", kNumber, 38, 0, 1, 22);
    uint8_t handle[8] = {};
    // The cursor number fills the first four bytes of the handle in host byte order; the other
    // four stay zero.
    std::memcpy(handle, &kCursor, sizeof kCursor);
    Record prepared;
    zrmsg_set_prepare_reply(prepared.get(), handle, 0, 0, 0, 0, "", 2, columns, 0, nullptr);
    Record fetched;
    zrmsg_set_fetch_reply(fetched.get(), rows_in_reply, 1, static_cast<int32_t>(block.size()));
    // The row block follows the FETCH reply as raw bytes with no header of its own. Both sit in
    // one script entry because the gateway waits for another request before it writes the next
    // entry.
    return {encode_message(*logon.get()), encode_message(*prepared.get()),
            zrmsg_test::cat({encode_message(*fetched.get()), block})};
}

// Logs on with `logon_flags`, prepares and fetches; returns the FETCH reply.
Reply logon_prepare_fetch(DblinkClient& client, int32_t logon_flags) {
    // The greeting is already on its way when the client connects, so it has to be consumed before
    // the logon reply can be read.
    client.expect_connect_greeting();
    Record logon;
    zrmsg_set_auth_req_with_ver(logon.get(), 2, 15, 0, "scott", "db", "tiger", 0, nullptr, 0,
                                nullptr, logon_flags);
    // as() throws when the reply has another type, so a wrong script stops at the step that went
    // wrong instead of at the FETCH.
    client.round_trip(*logon.get()).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    Record prepare;
    zrmsg_set_prepare(prepare.get(), "select name, n from t");
    client.round_trip(*prepare.get()).as<zrmsg_prepare_reply_t>(ZRMSG_PREPARE_REPLY);
    Record fetch;
    zrmsg_set_fetch(fetch.get(), kCursor, 100);
    return client.round_trip(*fetch.get());
}

TEST(DblinkClient, FetchReplyBringsItsRowsInTheByteOrderTheLogonAskedFor) {
    // The same flag selects the builder's byte order and goes into the logon request. If the two
    // differed, the client would read the block's lengths the wrong way round.
    for (const int32_t flags : {0, 1}) {
        SCOPED_TRACE(flags);
        // In the NUMBER values the first byte counts those after it: 02 is followed by C1 02, 01
        // by 80, and 00 stands alone as a null. The 300-character text has a length that does not
        // fit in one byte, so a wrong byte order shows up.
        const Bytes block = RowBlockBuilder({kVarchar, kNumber}, flags == 1)
                                .row({zrmsg_test::text("abc"), {0x02, 0xC1, 0x02}})
                                .row({{}, {0x00}})
                                .row({zrmsg_test::repeat('x', 300), {0x01, 0x80}})
                                .build();
        FakeGateway gateway(greeting(), fetch_script(block, 3));
        DblinkClient client("127.0.0.1", gateway.port());
        const Reply reply = logon_prepare_fetch(client, flags);

        EXPECT_EQ(reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1, 1);
        const zr_test::RowBlock& rows = reply.rows();
        ASSERT_EQ(rows.rows.size(), 3u);
        EXPECT_EQ(rows.rows[0][0].text(), "abc");
        // The cell keeps its leading length byte, hence 3 bytes for a two-byte number, and 0x80 at
        // index 1 in the last row.
        EXPECT_EQ(rows.rows[0][1].bytes.size(), 3u);
        EXPECT_TRUE(rows.rows[1][0].is_null);
        EXPECT_TRUE(rows.rows[1][1].is_null);
        EXPECT_EQ(rows.rows[2][0].text(), std::string(300, 'x'));
        EXPECT_EQ(rows.rows[2][1].bytes[1], 0x80);
        EXPECT_EQ(rows.bytes, block);
    }
}

// One row of the malformed reply table. The test requires fault as the kind of error and message
// as part of its text, so a reply rejected for the wrong reason still fails.
struct BrokenReply {
    const char* name;
    std::vector<Bytes> script;  // the fake gateway's replies
    bool fetch;                 // whether the client logs on, prepares and fetches
    DblinkFault fault;
    const char* message;
};

// Overwrites four bytes, most significant first, in a copy of the message. Offset 0 is the type, 4
// the body size and 16 the first word of the body. For example, 346 is 0x15A and is written as 00
// 00 01 5A. The caller must keep at + 4 within the message, as nothing checks it here.
Bytes with_header_word(Bytes wire, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        wire[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return wire;
}

std::vector<BrokenReply> broken_replies() {
    const Bytes ok = ok_reply("");  // 16-byte header and an 8-byte body
    TwoErrorStack two;
    zr_err_stack_t empty;
    zr_err_stack_init(&empty, &_system_allocator);
    // Encoded while the stack still exists; the resulting bytes are independent of it, so it can
    // be destroyed straight away.
    const Bytes empty_stack = error_reply(empty);
    zr_err_stack_destroy(&empty);
    Record garbage_error;
    // The reply announces these 100 bytes truthfully, so header and body pass and the failure has
    // to come from decoding the stack.
    const std::string garbage(100, '\x7f');
    zrmsg_set_ereply(garbage_error.get(), 0, 100, garbage.data());
    const Bytes block =
        RowBlockBuilder({kVarchar, kNumber}).row({zrmsg_test::text("a"), {0x00}}).build();
    std::vector<Bytes> cut_block = fetch_script(block, 1);
    // Cutting after encoding leaves the announced size at 65536 while only 64536 bytes are sent.
    cut_block.back().resize(cut_block.back().size() - 1000);

    // The first script holds one empty reply, not none, so the gateway reads the PING before it
    // closes. 0x1004B carries the valid type 75 (0x4B) in its low half, so a client that dropped
    // the upper bits would accept it. 0xFFFFFFF0 is 4294967280, which would turn negative in a
    // signed 32-bit size. The string case claims 1000 characters inside a body of 8 bytes.
    return {
        {"peer closes instead of replying",
         {{}},
         false,
         DblinkFault::kClosed,
         "closed the connection instead of sending a reply header"},
        {"header cut",
         {Bytes(ok.begin(), ok.begin() + 8)},
         false,
         DblinkFault::kCut,
         "reply header cut short: the peer closed after 8 of 16 bytes"},
        {"body shorter than announced",
         {with_header_word(ok, 4, 100)},
         false,
         DblinkFault::kCut,
         "reply body cut short: the peer closed after 8 of 100 bytes"},
        {"type outside the catalogue",
         {with_header_word(ok, 0, 346)},
         false,
         DblinkFault::kBadHeader,
         "type word 0x0000015a names no catalogue type"},
        {"type word with upper bits",
         {with_header_word(ok, 0, 0x1004B)},
         false,
         DblinkFault::kBadHeader,
         "type word 0x0001004b"},
        {"body size over the limit",
         {with_header_word(ok, 4, 0xFFFFFFF0)},
         false,
         DblinkFault::kBadHeader,
         "announces a body of 4294967280 bytes"},
        {"string longer than the body",
         {with_header_word(ok, 16, 1000)},
         false,
         DblinkFault::kBadBody,
         "ZRMSG_OK_REPLY body of 8 bytes does not hold its fields"},
        {"error stack of garbage",
         {encode_message(*garbage_error.get())},
         false,
         DblinkFault::kBadErrorStack,
         "error stack of 100 bytes is malformed"},
        {"error stack without errors",
         {empty_stack},
         false,
         DblinkFault::kBadErrorStack,
         "carries no error"},
        {"error stack with bytes left over",
         {error_reply(two.stack, 4)},
         false,
         DblinkFault::kBadErrorStack,
         "takes 1888 bytes, not 1892"},
        {"FETCH reply to a PING",
         {fetch_script(block, 1).back()},
         false,
         DblinkFault::kUnexpected,
         "no FETCH was sent"},
        {"row block cut", cut_block, true, DblinkFault::kCut,
         "row block cut short: the peer closed after 64536 of 65536 bytes"},
        {"FETCH reply counting other rows than its block", fetch_script(block, 2), true,
         DblinkFault::kBadRowBlock, "counts 2 rows, its block holds 1"},
    };
}

TEST(DblinkClient, MalformedRepliesFailNamingTheFaultAndCloseTheConnection) {
    for (const BrokenReply& c : broken_replies()) {
        SCOPED_TRACE(c.name);
        FakeGateway gateway(greeting(), c.script);
        DblinkClient client("127.0.0.1", gateway.port());
        // Greeting and logon run inside fault_of too, so an unexpected failure there appears as
        // the wrong fault text instead of an uncaught exception.
        const std::string fault = fault_of([&] {
            if (c.fetch) {
                logon_prepare_fetch(client, 0);
            } else {
                client.expect_connect_greeting();
                ping_round_trip(client);
            }
        });
        EXPECT_EQ(fault.rfind(zr_test::dblink_fault_name(c.fault), 0), 0u) << fault;
        EXPECT_NE(fault.find(c.message), std::string::npos) << fault;
        EXPECT_FALSE(client.connected());
        // After a broken reply the stream position is unknown, so the client must refuse further
        // reads; leftover bytes could otherwise be taken for the next reply.
        EXPECT_EQ(fault_of([&] { client.receive(); }).rfind("not connected", 0), 0u);
    }
}

TEST(DblinkClient, SilentGatewayTimesOutInsteadOfHanging) {
    // With hold the gateway keeps the connection open and answers nothing. Without it the empty
    // script would end at once, and the client would see a closed connection instead of a timeout.
    FakeGateway gateway(greeting(), {}, /*hold=*/true);
    // Declared after the gateway so that it is destroyed first. The gateway's destructor joins a
    // thread that may still be waiting for this connection to close.
    DblinkClient client("127.0.0.1", gateway.port(), /*timeout_sec=*/1);
    client.expect_connect_greeting();
    const auto start = std::chrono::steady_clock::now();
    const std::string fault = fault_of([&] { ping_round_trip(client); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(fault.rfind("timeout | ", 0), 0u) << fault;
    EXPECT_NE(fault.find("no reply header within 1 s"), std::string::npos) << fault;
    // Three seconds leaves room above the client's 1 s limit but stays below the gateway's own 5 s
    // wait, so a client released only by the gateway giving up would fail here.
    EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST(DblinkClient, ConnectToAPortNobodyListensOnFails) {
    // A port the system just gave out and took back.
    int32_t sock = -1;
    int32_t error = 0;
    // Port 0 lets the system choose a free port. Its number has to be read before the socket is
    // closed, after which nothing listens there.
    ASSERT_EQ(zr_listen_port("127.0.0.1", 0, 4, &sock, &error, 1), 0);
    const int32_t port = zr_network_get_port_from_fd(sock);
    zr_network_close(sock);
    const std::string fault = fault_of([&] { DblinkClient("127.0.0.1", port); });
    EXPECT_EQ(fault.rfind("connect | ", 0), 0u) << fault;
}

TEST(DblinkClient, RequestTheWireCannotCarryIsRefusedBeforeAnythingIsWritten) {
    Record outside;
    zrmsg_set_zr_ping(outside.get(), 0);
    // The message is built validly first and only its type is changed, so the type alone can be
    // the reason for the refusal.
    outside.get()->type = ZRMSG_TYPE_COUNT;
    EXPECT_EQ(fault_of([&] { encode_message(*outside.get()); }).rfind("encode | ", 0), 0u);

    // Variable bytes beyond what a length prefix can say: the encoder raises.
    static const uint8_t data[ZRMSG_VBYTES_MAX + 1] = {};
    zrmsg_struct3_t bind{};
    bind.f0 = 3 << 8;
    bind.f1.len = ZRMSG_VBYTES_MAX + 1;
    bind.f1.ptr = data;
    Record execute;
    const uint8_t handle[8] = {};
    zrmsg_set_execute(execute.get(), handle, 0, 0, 1, &bind);
    // The raised error must arrive as a DblinkError, because fault_of catches nothing else. No
    // gateway is needed, since encoding fails before a connection is involved.
    const std::string fault = fault_of([&] { encode_message(*execute.get()); });
    EXPECT_NE(fault.find("encoding the request raised -32007"), std::string::npos) << fault;
}

}  // namespace
