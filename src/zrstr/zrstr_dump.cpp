/*
 * Hex dump of a byte string to standard output, ten bytes a line, for
 * debugging conversions by hand.
 */
#include <cstdio>

#include "zrstr/zrstr_search.h"

extern "C" void zrstr_dump_hex(const uint8_t* bytes, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        if (i % 10 == 0) std::fputc('\n', stdout);
        std::printf("0x%02X ", bytes[i]);
    }
}
