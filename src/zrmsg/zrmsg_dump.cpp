/*
 * zrmsg_dump: the record's header words and its bytes on standard error.
 *
 * The header is printed from the record's own words (type, body size, tsn),
 * not read from memory before `raw`: a decoded body need not follow its
 * header in memory, and an encoded message starts at `raw`. The body is read
 * only where raw_form says it is, and only body_size bytes of it.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/sys/zr_time.h"
#include "zrmsg/zrmsg.h"

namespace {

// "%02X" per byte; a blank after every fourth, a newline instead after every
// 36th, and a newline at the end.
void print_bytes_(const uint8_t* bytes, int64_t count) {
    for (int64_t i = 1; i <= count; ++i) {
        std::fprintf(stderr, "%02X", bytes[i - 1]);
        if (i % 36 == 0)
            std::fputc('\n', stderr);
        else if (i % 4 == 0)
            std::fputc(' ', stderr);
    }
    std::fputc('\n', stderr);
}

const uint8_t* body_of_(const zrmsg_t* msg) {
    if (msg->raw == nullptr) return nullptr;
    switch (msg->raw_form) {
    case ZRMSG_RAW_MESSAGE: return msg->raw + ZRMSG_HEADER_SIZE;
    case ZRMSG_RAW_BODY: return msg->raw;
    default: return nullptr;
    }
}

}  // namespace

extern "C" void zrmsg_dump(const zrmsg_t* msg) {
    ZR_ASSERT(msg != NULL);
    uint32_t year, month, day, hour, minute, second, usec;
    zr_get_local_time(&year, &month, &day, &hour, &minute, &second, &usec);
    std::fputs("[MSG Dump]\n", stderr);
    std::fprintf(stderr, "created at %4u/%02u/%02u %02u:%02u:%02u.%06u\n", year, month, day, hour,
                 minute, second, usec / 1000 * 1000);
    std::fprintf(stderr, "type: %d\n", static_cast<int32_t>(msg->type));
    std::fprintf(stderr, "bodysize: %u\n", msg->body_size);
    std::fprintf(stderr, "tsn: %" PRIu64 "\n", msg->tsn);
    std::fprintf(stderr, "str_auto_free: %d\n", msg->str_auto_free);

    const uint32_t words[2] = {__builtin_bswap32(msg->type), __builtin_bswap32(msg->body_size)};
    const uint64_t tsn = __builtin_bswap64(msg->tsn);
    uint8_t header[ZRMSG_HEADER_SIZE];
    std::memcpy(header, words, sizeof words);
    std::memcpy(header + 8, &tsn, sizeof tsn);
    std::fputs("[raw msg header]\n", stderr);
    print_bytes_(header, ZRMSG_HEADER_SIZE);

    std::fputs("[raw msg body]\n", stderr);
    const uint8_t* body = body_of_(msg);
    print_bytes_(body, body != nullptr ? msg->body_size : 0);
}
