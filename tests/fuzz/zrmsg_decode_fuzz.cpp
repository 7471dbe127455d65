// Fuzz target for the wire decoder. An input is a wire message: the 16-byte
// header gives the type (its body-size word is ignored) and every byte after
// it is the body. The body is copied into a block of exactly its size so that
// a sanitizer sees any read past it. Whatever the result, zrmsg_free must
// release what the decode took (LeakSanitizer checks); a body that decodes is
// compared with itself, which reads every string and byte field it points at.
//
// The decoder reports every malformed body on standard error; run libFuzzer
// with -close_fd_mask=2 to keep that out of the way.
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/allocator.h"
#include "zrmsg/zrmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < ZRMSG_HEADER_SIZE || size - ZRMSG_HEADER_SIZE > UINT32_MAX) return 0;
    alignas(8) uint8_t storage[256];
    static_assert(sizeof storage >= 176, "a record of any type must fit");
    auto* msg = reinterpret_cast<zrmsg_t*>(storage);
    zrmsg_read_header(msg, data);
    const size_t body_size = size - ZRMSG_HEADER_SIZE;
    msg->body_size = static_cast<uint32_t>(body_size);
    std::unique_ptr<uint8_t[]> body(new uint8_t[body_size > 0 ? body_size : 1]);
    std::memcpy(body.get(), data + ZRMSG_HEADER_SIZE, body_size);

    const int32_t result = zrmsg_deserialize_body_ex(&_system_allocator, msg, body.get(), 0);
    if (result == ZRMSG_DECODE_OK && !zrmsg_compare(msg, msg)) __builtin_trap();
    zrmsg_free(&_system_allocator, msg);
    return 0;
}
