// Shared by the wire-message tests and the dblink client's tests: a record as
// large as the gateway makes them, encoding through measure + serialize,
// decoding a wire message into a record that owns its body copy and frees its
// arrays at the end, and byte-vector building for hand-made bodies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_allocator.h"
#include "zrmsg/zrmsg.h"

namespace zrmsg_test {

using Bytes = std::vector<uint8_t>;

// Storage for one record of any type, full of garbage so that a member the
// code forgets to set shows.
struct Record {
    static constexpr size_t kSize = 256;
    alignas(8) uint8_t storage[kSize];
    Record() { std::memset(storage, 0xA5, sizeof storage); }
    zrmsg_t* get() { return reinterpret_cast<zrmsg_t*>(storage); }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(storage);
    }
};

// Measures and encodes `msg`; the buffer is exactly the measured size.
inline Bytes encode(zrmsg_t* msg) {
    const int64_t size = zrmsg_get_msg_raw_size(msg);
    Bytes wire(static_cast<size_t>(size));
    EXPECT_EQ(zrmsg_serialize(nullptr, msg, wire.data(), size), size);
    EXPECT_EQ(size, ZRMSG_HEADER_SIZE + int64_t{msg->body_size});
    return wire;
}

// A decoded message: the body lives in a vector of exactly body_size bytes
// (so a sanitizer sees any read past it), the arrays on a counting allocator.
struct Decoded {
    zr_test::TestAllocator allocator;
    Record record;
    Bytes body;
    int32_t returned = -1;  // what the decoder answered: 1 decoded, 0 not
    int32_t failure = -1;   // why not: enum zrmsg_decode_failure

    ~Decoded() {
        zrmsg_free(allocator.get(), get());
        EXPECT_EQ(allocator.live, 0) << "zrmsg_free left arrays behind";
    }
    zrmsg_t* get() { return record.get(); }
    template <class T>
    T* as() {
        return record.as<T>();
    }
};

// Decodes a body given apart from its header.
inline void decode_body(Decoded& d, uint32_t type, const Bytes& body, int32_t alloc_flag = 1) {
    d.body = body;
    d.get()->type = type;
    d.get()->body_size = static_cast<uint32_t>(body.size());
    // data() of an empty vector may be NULL; the decoder wants a buffer.
    static const uint8_t kEmpty[1] = {0};
    const uint8_t* bytes = d.body.empty() ? kEmpty : d.body.data();
    d.returned = zrmsg_deserialize_body_ex(d.allocator.get(), d.get(), bytes, alloc_flag, &d.failure);
    EXPECT_EQ(d.returned, d.failure == ZRMSG_DECODE_FAILURE_NONE ? 1 : 0) << "failure " << d.failure;
}

// Decodes a whole wire message: header, then body.
inline void decode_wire(Decoded& d, const Bytes& wire) {
    ASSERT_GE(wire.size(), size_t{ZRMSG_HEADER_SIZE});
    const zrmsg_header_t header = zrmsg_read_header(wire.data());
    ASSERT_EQ(header.body_size, wire.size() - ZRMSG_HEADER_SIZE);
    d.get()->tsn = header.tsn;
    decode_body(d, header.type, Bytes(wire.begin() + ZRMSG_HEADER_SIZE, wire.end()));
}

// Byte-vector building for hand-made bodies.
inline void put_be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
inline Bytes be32(uint32_t v) {
    Bytes b;
    put_be32(b, v);
    return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes repeat(uint8_t byte, size_t n) { return Bytes(n, byte); }
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace zrmsg_test
