// The LOB and LONG requests as the server sends them: a query opened and
// fetched, LOB_LENGTH, LOB_READ and LONG_READ, and the deferred values of
// an insert sent in PUT_DATA messages.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "oracle_statement.h"

namespace zr_test {

class OracleLobRequests : public OracleStatement {
protected:
    explicit OracleLobRequests(const std::string& cfg = "") : OracleStatement(cfg) {}

    // The bytes of column `col` of the one row a FETCH reply carries.
    static Bytes value_of_(const Reply& fetched, size_t col) {
        const RowBlock& rows = fetched.rows();
        EXPECT_EQ(rows.rows.size(), 1u);
        if (rows.rows.size() != 1) return {};
        const ColumnValue& value = rows.rows[0].at(col);
        return Bytes(value.bytes.begin(), value.bytes.end());
    }
    static Reply lob_length_(DblinkClient& client, const Bytes& ref) {
        zrmsg_test::Record request;
        zrmsg_set_lob_length(request.get(), static_cast<int32_t>(ref.size()),
                             reinterpret_cast<const char*>(ref.data()));
        return client.round_trip(*request.get());
    }
    // The length a LOB_LENGTH reply gives.
    static uint64_t length_of_(const Reply& reply) {
        const auto& length = reply.as<zrmsg_lob_length_reply_t>(ZRMSG_LOB_LENGTH_REPLY);
        return (uint64_t{static_cast<uint32_t>(length.f0)} << 32) | static_cast<uint32_t>(length.f1);
    }
    static Reply lob_read_(DblinkClient& client, const Bytes& ref, uint64_t offset, int32_t count) {
        zrmsg_test::Record request;
        zrmsg_set_lob_read(request.get(), static_cast<int32_t>(offset >> 32), static_cast<int32_t>(offset),
                           count, static_cast<int32_t>(ref.size()), reinterpret_cast<const char*>(ref.data()));
        return client.round_trip(*request.get());
    }
    // The bytes a LOB_READ reply carries.
    static Bytes bytes_of_(const Reply& reply) {
        const auto& read = reply.as<zrmsg_lob_read_reply_t>(ZRMSG_LOB_READ_REPLY);
        const auto* data = reinterpret_cast<const uint8_t*>(read.f0.ptr);
        return Bytes(data, data + read.f0.len);
    }
    static Reply long_read_(DblinkClient& client, int32_t cursor, int32_t piece) {
        const auto bits = static_cast<uint32_t>(cursor);
        const char id[4] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                            static_cast<char>(bits >> 8), static_cast<char>(bits)};
        zrmsg_test::Record request;
        zrmsg_set_long_read(request.get(), piece, sizeof id, id);
        return client.round_trip(*request.get());
    }
    // The piece a LONG_READ reply carries.
    static std::string piece_of_(const Reply& reply) {
        const auto& read = reply.as<zrmsg_long_read_reply_t>(ZRMSG_LONG_READ_REPLY);
        return std::string(read.f2.ptr == nullptr ? "" : read.f2.ptr, static_cast<size_t>(read.f2.len));
    }
    static void put_data_(DblinkClient& client, int32_t param, uint32_t cursor, const Bytes& data) {
        zrmsg_test::Record request;
        zrmsg_set_put_data(request.get(), param, static_cast<int32_t>(cursor), static_cast<int32_t>(data.size()),
                           reinterpret_cast<const char*>(data.data()));
        client.send(*request.get());
    }
    // Expects an EXECUTE_NEED_DATA reply for `param`; its cursor id.
    static uint32_t need_data_(DblinkClient& client, int32_t param) {
        const Reply reply = client.receive();
        const auto& need = reply.as<zrmsg_execute_need_data_reply_t>(ZRMSG_EXECUTE_NEED_DATA_REPLY);
        EXPECT_EQ(need.f0, param);
        return static_cast<uint32_t>(need.f1);
    }
    // Sends PREPARE_EXECUTE without waiting for its reply.
    static void send_prepare_execute_(DblinkClient& client, const std::string& sql, BindValues& values) {
        zrmsg_test::Record request;
        zrmsg_set_prepare_execute(request.get(), sql.c_str(), 0, 0, values.count(), values.data());
        client.send(*request.get());
    }
    // Answers the EXECUTE_NEED_DATA reply for `param` with the value in
    // `pieces` and the empty PUT_DATA that ends it.
    static void send_value_(DblinkClient& client, int32_t param, const std::vector<Bytes>& pieces) {
        const uint32_t cursor = need_data_(client, param);
        for (const Bytes& piece : pieces) put_data_(client, param, cursor, piece);
        put_data_(client, param, cursor, {});
    }
    // PREPARE_EXECUTE of a statement whose one deferred value is parameter
    // `param`, sent in `pieces`; the statement's one answer.
    static Reply execute_deferred_(DblinkClient& client, const std::string& sql, BindValues& values, int32_t param,
                                   const std::vector<Bytes>& pieces) {
        send_prepare_execute_(client, sql, values);
        send_value_(client, param, pieces);
        return client.receive();
    }
};

}  // namespace zr_test
