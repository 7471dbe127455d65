/*
 * The WE8ISO8859P1 row: ISO/IEC 8859-1, whose every byte is the code point
 * of the same value. Its mapping is arithmetic (no table, no byte without a
 * character); its case rule is the Latin one of the generator.
 */
#include "zrstr/zrstr_charset.h"
#include "zrstr_single_byte_case.h"
#include "zrstr_single_byte_loops.h"

namespace zrstr_internal {

struct iso8859p1_codec {
    static constexpr uint8_t kReplacementByte = '?';
    static constexpr bool kAsciiKept = true;
    static uint32_t decode(uint8_t byte) { return byte; }
    static int32_t encode(uint32_t unit) {
        return unit < 0x100 ? static_cast<int32_t>(unit) : kNoByte;
    }
};

template struct single_byte_slots<iso8859p1_codec>;
template int32_t single_byte_convert_case<kIso8859p1Case>(int32_t, uint8_t*, int32_t);

}  // namespace zrstr_internal
