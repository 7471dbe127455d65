/*
 * Hex dumps of memory blocks and the compact hex string.
 *
 * A dump line covers 16 bytes: the offset from the block's base ("%04X: "),
 * 16 hex columns ("%02X " or three blanks past the end), 16 character columns
 * (printable ASCII as itself, "." otherwise, a blank past the end), "\n".
 * Each line is built whole in a local buffer and then handed to its sink, a
 * stdio stream or a dump context, so both sinks show the same text and a
 * context sees one formatted write per line.
 *
 * A block over 1024 bytes is shown as its first 512 bytes, an empty line and
 * its last 496 to 511 bytes, starting at the next 16-byte boundary past what
 * the head covers plus one line; the offsets of the tail are the real ones.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/text/zr_dump.h"

namespace {

constexpr int64_t kBytesPerLine = 16;
constexpr int64_t kWholeDumpLimit = 1024;
constexpr int64_t kHeadBytes = 512;
// Offset, 16 hex and 16 character columns, newline, terminator, with room
// for offsets of any width.
constexpr size_t kLineSize = 128;

bool printable_(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

// Formats the line of bytes [offset, offset + count) of base, count <= 16.
void format_line_(char (&line)[kLineSize], const unsigned char* base, int64_t offset,
                  int64_t count) {
    int pos = std::snprintf(line, kLineSize, "%04" PRIX64 ": ", static_cast<uint64_t>(offset));
    for (int64_t c = 0; c < kBytesPerLine; ++c) {
        if (c < count) {
            pos += std::snprintf(line + pos, kLineSize - static_cast<size_t>(pos), "%02X ",
                                 base[offset + c]);
        } else {
            std::memcpy(line + pos, "   ", 3);
            pos += 3;
        }
    }
    for (int64_t c = 0; c < kBytesPerLine; ++c) {
        line[pos++] =
            c < count ? (printable_(base[offset + c]) ? static_cast<char>(base[offset + c]) : '.')
                      : ' ';
    }
    line[pos++] = '\n';
    line[pos] = '\0';
}

// Calls sink(line) for every line of the range [offset, offset + length) of base.
template <typename Sink>
void dump_range_(const void* base, int64_t offset, int64_t length, Sink sink) {
    const auto* bytes = static_cast<const unsigned char*>(base);
    char line[kLineSize];
    for (int64_t done = 0; done < length; done += kBytesPerLine) {
        const int64_t count = length - done < kBytesPerLine ? length - done : kBytesPerLine;
        format_line_(line, bytes, offset + done, count);
        sink(line);
    }
}

// The over-1024-bytes rule; sink receives every line, the empty one included.
template <typename Sink>
void dump_block_(const void* addr, int64_t length, Sink sink) {
    if (length <= kWholeDumpLimit) {
        dump_range_(addr, 0, length, sink);
        return;
    }
    dump_range_(addr, 0, kHeadBytes, sink);
    sink("\n");
    const int64_t tail = kBytesPerLine * ((length - kHeadBytes) / kBytesPerLine + 1);
    dump_range_(addr, tail, length - tail, sink);
}

auto stream_sink_(FILE* stream) {
    return [stream](const char* line) { std::fputs(line, stream); };
}

auto context_sink_(zr_dump_t* dump) {
    return [dump](const char* line) { zr_dump_printf(dump, "%s", line); };
}

}  // namespace

extern "C" {

void zr_hexdump_file_range(FILE* stream, const void* base, int64_t offset, int64_t len) {
    dump_range_(base, offset, len, stream_sink_(stream));
}

void zr_hexdump_file(FILE* stream, const void* addr, int64_t len) {
    dump_block_(addr, len, stream_sink_(stream));
}

void zr_dump_hex_range(zr_dump_t* dump, const void* base, int64_t offset, int64_t len) {
    dump_range_(base, offset, len, context_sink_(dump));
}

void zr_dump_hex(zr_dump_t* dump, const void* addr, int64_t len) {
    dump_block_(addr, len, context_sink_(dump));
}

int zr_dump_hexdump(zr_dump_t* dump, const void* addr, int64_t len) {
    if (len <= 0)
        return 0;
    char saved[sizeof dump->separator];
    std::memcpy(saved, dump->separator, sizeof saved);
    zr_dump_set_separator(dump, nullptr);
    if (dump->column != dump->indent)
        zr_dump_flush(dump);
    zr_dump_hex_range(dump, addr, 0, len);
    zr_dump_set_separator(dump, saved);
    return 0;
}

void zr_hexdump_stderr(const void* addr, int64_t len) {
    const auto* bytes = static_cast<const unsigned char*>(addr);
    std::fprintf(stderr, "Hex Dump: %p\n", addr);
    // "%18p " + 16 x " %02X" + "  " + 16 characters + "\n"
    char line[kLineSize];
    char chars[kBytesPerLine + 1];
    int pos = 0;
    for (int64_t i = 0; i < len; ++i) {
        const int64_t column = i % kBytesPerLine;
        if (column == 0)
            pos = std::snprintf(line, sizeof line, "%18p ", static_cast<const void*>(bytes + i));
        pos += std::snprintf(line + pos, sizeof line - static_cast<size_t>(pos), " %02X", bytes[i]);
        chars[column] = printable_(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
        if (column == kBytesPerLine - 1) {
            chars[kBytesPerLine] = '\0';
            std::fprintf(stderr, "%s  %s\n", line, chars);
        }
    }
    const int64_t partial = len > 0 ? len % kBytesPerLine : 0;
    if (partial != 0) {
        chars[partial] = '\0';
        std::fprintf(stderr, "%s%*s  %s\n", line, static_cast<int>(3 * (kBytesPerLine - partial)),
                     "", chars);
    }
}

int zr_hex_str(char* out, int64_t out_size, const void* bytes, int64_t count) {
    if (out == nullptr || out_size <= 0)
        return 0;
    const auto* data = static_cast<const unsigned char*>(bytes);
    // Whole groups that fit before the terminator, and a count the result can hold.
    int64_t n = std::min<int64_t>((out_size - 1) / 3, INT32_MAX / 3);
    n = std::clamp<int64_t>(count, 0, n);
    char group[4];
    for (int64_t i = 0; i < n; ++i) {
        std::snprintf(group, sizeof group, " %02X", data[i]);
        std::memcpy(out + 3 * i, group, 3);
    }
    out[3 * n] = '\0';
    return static_cast<int>(3 * n);
}

}  // extern "C"
