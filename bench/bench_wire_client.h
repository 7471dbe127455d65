/*
 * A lean client of the gateway for the benchmarks that time single
 * requests: it does a client's work and no more, so the time it measures is
 * the gateway's and the network's.
 *
 * One blocking socket (TCP_NODELAY). A request is encoded by the codec into
 * an output buffer kept across calls and written with one send. A reply is
 * read with as few recv calls as its bytes allow: each takes whatever has
 * arrived into an input buffer kept across calls, so a FETCH reply's header,
 * body and row block usually come in one. The body is decoded by the codec
 * into one record kept across calls (its arrays from malloc, freed before
 * the next reply), the row block parsed by the dblink client's parser with
 * the columns the cursor's EXECUTE RSET reply described.
 *
 * The dblink test client (tests/support/dblink) does more for the tests'
 * sake, and that made it cost several times a lean client's CPU a call: a
 * poll before every read for its time-out and three reads for a FETCH reply
 * (header, body, block), 17 system calls a 1-row SELECT where this client
 * makes 6 (a system call costs microseconds on a virtual machine), and for
 * each reply a zeroed record, a region allocator of its own, an error stack
 * set up for the decode and a copy of every value into a row of vectors.
 *
 * What a reply refers to (record, strings, rows) is valid until the next
 * call. Failures end the program (zr_bench::die): a benchmark has nothing to
 * recover.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_db.h"
#include "bench_gateway.h"
#include "common/err/zr_err_stack.h"
#include "dblink/row_block.h"
#include "zrmsg/zrmsg.h"

namespace zr_bench {

class WireClient {
public:
    // Connected to the gateway on 127.0.0.1:port, greeted and logged on as
    // the role of `conninfo`.
    WireClient(int32_t port, const std::string& conninfo)
        : record_(new uint64_t[(static_cast<size_t>(zrmsg_get_max_msg_size()) + 7) / 8]()) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
            die(std::string("connecting to the gateway: ") + std::strerror(errno));
        in_.resize(kInitialBuffer);
        expect(receive(), ZRMSG_CONNECT_REPLY);
        const std::vector<uint8_t> logon = logon_wire(conninfo);
        send_bytes_(logon.data(), logon.size());
        expect(receive(), ZRMSG_DBLINK_LOGON_REPLY);
    }
    ~WireClient() {
        zrmsg_free(&_system_allocator, record());
        ::close(fd_);
    }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    void send(zrmsg_t& request) {
        const auto size = static_cast<size_t>(zrmsg_get_msg_raw_size(&request));
        if (out_.size() < size) out_.resize(size);
        zrmsg_serialize(nullptr, &request, out_.data(), static_cast<int64_t>(size));
        if (request.type == ZRMSG_FETCH) pending_fetch_ = reinterpret_cast<const zrmsg_fetch_t&>(request).f0;
        send_bytes_(out_.data(), size);
    }

    // The next reply, decoded; a FETCH reply's rows are in rows().
    const zrmsg_t& receive() {
        zrmsg_free(&_system_allocator, record());
        in_start_ += consumed_;
        consumed_ = 0;
        have_(ZRMSG_HEADER_SIZE);
        const zrmsg_header_t header = zrmsg_read_header(in_.data() + in_start_);
        if (header.type >= ZRMSG_TYPE_COUNT || header.body_size > kMaxBody) die("a reply header is not one");
        have_(ZRMSG_HEADER_SIZE + size_t{header.body_size});
        zrmsg_t* msg = record();
        msg->type = header.type;
        msg->body_size = header.body_size;
        msg->tsn = header.tsn;
        static const uint8_t kNoBody[1] = {0};
        const uint8_t* body = header.body_size > 0 ? in_.data() + in_start_ + ZRMSG_HEADER_SIZE : kNoBody;
        if (zrmsg_deserialize_body_ex(&_system_allocator, msg, body, 0, nullptr) != 1)
            die(std::string("a malformed ") + zrmsg_get_type_name(static_cast<int32_t>(header.type)));
        consumed_ = ZRMSG_HEADER_SIZE + size_t{header.body_size};
        if (header.type == ZRMSG_EXECUTE_RSET_REPLY) remember_columns_(as<zrmsg_execute_rset_reply_t>(*msg));
        if (header.type == ZRMSG_FETCH_REPLY) take_rows_(as<zrmsg_fetch_reply_t>(*msg));
        return *msg;
    }

    const zrmsg_t& round_trip(zrmsg_t& request) {
        send(request);
        return receive();
    }

    // The rows of the last FETCH reply.
    const zr_test::RowBlock& rows() const { return rows_; }

    // The record as the generated structure T of its type; any other type
    // ends the program.
    template <class T>
    static const T& as(const zrmsg_t& msg) {
        return *reinterpret_cast<const T*>(&msg);
    }
    static const zrmsg_t& expect(const zrmsg_t& msg, uint32_t type) {
        if (msg.type != type)
            die(std::string("expected ") + zrmsg_get_type_name(static_cast<int32_t>(type)) + ", received " +
                zrmsg_get_type_name(static_cast<int32_t>(msg.type)) + newest_error_(msg));
        return msg;
    }

private:
    static constexpr size_t kInitialBuffer = size_t{1} << 20;
    static constexpr uint32_t kMaxBody = 64u << 20;

    zrmsg_t* record() { return reinterpret_cast<zrmsg_t*>(record_.get()); }

    // ": <code> <message>" of the newest error an ERROR reply carries, else "".
    static std::string newest_error_(const zrmsg_t& msg) {
        if (msg.type != ZRMSG_EREPLY) return {};
        const auto& ereply = as<zrmsg_ereply_t>(msg);
        zr_err_stack_t stack;
        std::string text;
        if (ereply.f1.ptr != nullptr &&
            zr_err_stack_deserialize(ereply.f1.ptr, ereply.f1.len, &_system_allocator, false, &stack) == 0) {
            if (stack.top != nullptr) text = ": " + std::to_string(stack.top->code) + " " + stack.top->msg;
            zr_err_stack_destroy(&stack);
        }
        return text;
    }

    void send_bytes_(const uint8_t* bytes, size_t size) {
        for (size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(fd_, bytes + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) die(std::string("sending to the gateway: ") + std::strerror(errno));
            sent += static_cast<size_t>(n);
        }
    }

    // Reads until `count` bytes from in_start_ are in the input buffer,
    // taking whatever arrives with each recv. The bytes before in_start_
    // (replies already taken) are dropped first when the buffer runs short.
    void have_(size_t count) {
        if (in_end_ - in_start_ >= count) return;
        if (in_.size() - in_start_ < count) {
            std::memmove(in_.data(), in_.data() + in_start_, in_end_ - in_start_);
            in_end_ -= in_start_;
            in_start_ = 0;
            if (in_.size() < count) in_.resize(count);
        }
        while (in_end_ - in_start_ < count) {
            const ssize_t n = ::recv(fd_, in_.data() + in_end_, in_.size() - in_end_, 0);
            if (n <= 0) die(n == 0 ? "the gateway closed the connection" : std::strerror(errno));
            in_end_ += static_cast<size_t>(n);
        }
    }

    void remember_columns_(const zrmsg_execute_rset_reply_t& executed) {
        int32_t cursor;
        std::memcpy(&cursor, executed.ppid, sizeof cursor);
        std::vector<int32_t>& types = columns_[cursor];
        types.clear();
        for (int32_t i = 0; i < executed.f5.count; ++i) types.push_back(executed.f5.elems[i].f1);
    }

    // The row block behind a FETCH reply: f0 rows in f2 bytes. The body's
    // fields are numbers, so the buffer may move under the record.
    void take_rows_(const zrmsg_fetch_reply_t& fetch) {
        const auto block = static_cast<size_t>(fetch.f2);
        have_(consumed_ + block);
        const auto columns = columns_.find(pending_fetch_);
        if (columns == columns_.end()) die("rows came for a cursor no EXECUTE RSET reply described");
        const uint8_t* bytes = in_.data() + in_start_ + consumed_;
        rows_ = block == 0 ? zr_test::RowBlock{}
                           : zr_test::parse_row_block(std::vector<uint8_t>(bytes, bytes + block), columns->second,
                                                      false);
        consumed_ += block;
        if (rows_.rows.size() != static_cast<size_t>(fetch.f0)) die("a FETCH reply's rows are not its count");
    }

    int fd_ = -1;
    std::unique_ptr<uint64_t[]> record_;  // zrmsg_get_max_msg_size bytes
    std::vector<uint8_t> out_;
    std::vector<uint8_t> in_;
    size_t in_start_ = 0;  // where the current reply starts
    size_t in_end_ = 0;    // the end of the bytes received
    size_t consumed_ = 0;  // bytes of the current reply taken
    int32_t pending_fetch_ = -1;
    std::map<int32_t, std::vector<int32_t>> columns_;
    zr_test::RowBlock rows_;
};

}  // namespace zr_bench
