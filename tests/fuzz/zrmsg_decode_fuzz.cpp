// Fuzz target for the wire decoder. An input is a wire message: the 16-byte
// header gives the type (its body-size word is ignored) and every byte after
// it is the body. The body is copied into a block of exactly its size so that
// a sanitizer sees any read past it. Whatever the result, zrmsg_free must
// release what the decode took (LeakSanitizer checks). A body that decodes
// must encode again to exactly its own bytes: the decoder accepts only zero
// fills and the length prefixes the encoder writes, so anything it lets
// through that the encoder would write differently is a fault (trap).
//
// The decoder reports every malformed body on standard error; run libFuzzer
// with -close_fd_mask=2 to keep that out of the way.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/alloc/allocator.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_encoder_form.h"

namespace {

// Encodes the decoded record again and checks that its body is `body`.
void require_same_bytes_again(zrmsg_t* msg, const uint8_t* body, size_t body_size) {
    zrmsg_test::to_encoder_form(msg);
    const int64_t size = zrmsg_get_msg_raw_size(msg);
    if (size != int64_t{ZRMSG_HEADER_SIZE} + static_cast<int64_t>(body_size)) __builtin_trap();
    std::vector<uint8_t> wire(static_cast<size_t>(size));
    if (zrmsg_serialize(nullptr, msg, wire.data(), size) != size) __builtin_trap();
    if (body_size > 0 && std::memcmp(wire.data() + ZRMSG_HEADER_SIZE, body, body_size) != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < ZRMSG_HEADER_SIZE || size - ZRMSG_HEADER_SIZE > UINT32_MAX) return 0;
    alignas(8) uint8_t storage[256];
    static_assert(sizeof storage >= 176, "a record of any type must fit");
    auto* msg = reinterpret_cast<zrmsg_t*>(storage);
    const zrmsg_header_t header = zrmsg_read_header(data);
    const size_t body_size = size - ZRMSG_HEADER_SIZE;
    msg->type = header.type;
    msg->body_size = static_cast<uint32_t>(body_size);
    msg->tsn = header.tsn;
    std::unique_ptr<uint8_t[]> body(new uint8_t[body_size > 0 ? body_size : 1]);
    std::memcpy(body.get(), data + ZRMSG_HEADER_SIZE, body_size);

    if (zrmsg_deserialize_body_ex(&_system_allocator, msg, body.get(), 0, nullptr))
        require_same_bytes_again(msg, body.get(), body_size);
    zrmsg_free(&_system_allocator, msg);
    return 0;
}
