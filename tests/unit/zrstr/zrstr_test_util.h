// Helpers of the zrstr tests: byte strings written as hex or UTF-8 literals,
// and calls of conversion slots that return everything they report.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "zrstr/zrstr_charset.h"

namespace zrstr_test {

using Bytes = std::vector<uint8_t>;

// The code body raises through client_try, 0 when it raises none.
inline int32_t raised_code(const std::function<void()>& body) {
    int32_t raised = 0;
    client_try(body, [&](int32_t code) { raised = code; });
    return raised;
}

// "41 c3 a9" -> {0x41, 0xC3, 0xA9}.
inline Bytes hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

inline Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The code point as UTF-8 / big-endian UTF-16 (well-formed values only).
inline Bytes utf8_of(uint32_t cp) {
    if (cp < 0x80) return {static_cast<uint8_t>(cp)};
    if (cp < 0x800) return {static_cast<uint8_t>(0xC0 | (cp >> 6)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
    if (cp < 0x10000)
        return {static_cast<uint8_t>(0xE0 | (cp >> 12)), static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<uint8_t>(0x80 | (cp & 0x3F))};
    return {static_cast<uint8_t>(0xF0 | (cp >> 18)), static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
}

inline Bytes utf16_of(uint32_t cp) {
    if (cp < 0x10000) return {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
    const uint32_t hi = 0xD800 + ((cp - 0x10000) >> 10);
    const uint32_t lo = 0xDC00 + (cp & 0x3FF);
    return {static_cast<uint8_t>(hi >> 8), static_cast<uint8_t>(hi), static_cast<uint8_t>(lo >> 8),
            static_cast<uint8_t>(lo)};
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Result {
    int32_t flags;
    int32_t read;
    int32_t written;
    Bytes out;
    bool overran;  // the byte behind the out_size bytes was written
};

constexpr uint8_t kGuardByte = 0xEE;

// The output of a call: out_size bytes and a guard byte behind them, all
// kGuardByte, so an overrun shows without a sanitizer.
inline Bytes guarded_output(int32_t out_size) { return Bytes(static_cast<size_t>(out_size) + 1, kGuardByte); }

inline void finish_result(const Bytes& out, int32_t out_size, Result* r) {
    r->out.assign(out.begin(), out.begin() + (r->written > 0 ? r->written : 0));
    r->overran = out[static_cast<size_t>(out_size)] != kGuardByte;
}

// Calls a conversion cell (or any cell-shaped function) into an output of
// out_size bytes.
inline Result cell(zrstr_convert_fn fn, int32_t src, int32_t dst, const Bytes& in, int32_t out_size) {
    Bytes out = guarded_output(out_size);
    Result r{};
    r.read = r.written = -7;
    static const uint8_t kEmpty = 0;
    r.flags = fn(src, in.empty() ? &kEmpty : in.data(), static_cast<int32_t>(in.size()), dst, out.data(),
                 out_size, &r.read, &r.written);
    finish_result(out, out_size, &r);
    return r;
}

inline Result convert(int32_t src, int32_t dst, const Bytes& in, int32_t out_size) {
    return cell(zrstr_charsets[src].convert_to[dst], src, dst, in, out_size);
}

// Calls a to/from slot (to_ucs2, from_ucs4, ...).
inline Result unicode(zrstr_unicode_fn fn, const Bytes& in, int32_t out_size, uint8_t big_endian = 1) {
    Bytes out = guarded_output(out_size);
    Result r{};
    r.read = r.written = -7;
    static const uint8_t kEmpty = 0;
    r.flags = fn(in.empty() ? &kEmpty : in.data(), static_cast<int32_t>(in.size()), out.data(), out_size,
                 &r.read, &r.written, big_endian);
    finish_result(out, out_size, &r);
    return r;
}

// Converts the whole input by calling the cell again from read_len with an
// output of chunk bytes each time, as a caller with a small buffer does;
// stops when a call reads nothing. flags_seen collects ZRSTR_CONV_REPLACED,
// overran whether any call wrote past its chunk.
inline Bytes convert_in_chunks(zrstr_convert_fn fn, int32_t src, int32_t dst, const Bytes& in, int32_t chunk,
                               int32_t* flags_seen, bool* overran) {
    Bytes all;
    size_t done = 0;
    *flags_seen = 0;
    *overran = false;
    while (done < in.size()) {
        const Bytes rest(in.begin() + static_cast<long>(done), in.end());
        const Result r = cell(fn, src, dst, rest, chunk);
        *flags_seen |= r.flags & ZRSTR_CONV_REPLACED;
        *overran |= r.overran;
        all.insert(all.end(), r.out.begin(), r.out.end());
        if (r.read <= 0) break;  // nothing fits or an incomplete character ends the text
        done += static_cast<size_t>(r.read);
    }
    return all;
}

// A conversion at every output size from 0 to the whole output writes a
// prefix of the one-call conversion, and the source bytes it reports as read
// convert to exactly what it wrote; converted in chunks of any size it gives
// the one-call output. So nothing is dropped or written twice at a boundary.
// widest: the most bytes one source character writes (a chunk must hold it).
inline void expect_every_output_size_matches_one_call(zrstr_convert_fn fn, int32_t src, int32_t dst, const Bytes& in,
                                                      const std::string& what, int32_t widest = 4) {
    const int32_t room = static_cast<int32_t>(in.size() * 4 + 16);
    const Result whole = cell(fn, src, dst, in, room);
    ASSERT_EQ(whole.read, static_cast<int32_t>(in.size())) << what;
    ASSERT_EQ(whole.flags & ZRSTR_CONV_PARTIAL, 0) << what;
    for (int32_t size = 0; size <= whole.written; ++size) {
        const Result r = cell(fn, src, dst, in, size);
        ASSERT_FALSE(r.overran) << what << " " << size;
        ASSERT_LE(r.written, size) << what;
        EXPECT_EQ(r.out, Bytes(whole.out.begin(), whole.out.begin() + r.written)) << what << " " << size;
        const Result again = cell(fn, src, dst, Bytes(in.begin(), in.begin() + r.read), room);
        EXPECT_EQ(again.out, r.out) << what << " " << size;
        EXPECT_EQ(r.flags & ZRSTR_CONV_PARTIAL, size < whole.written ? ZRSTR_CONV_PARTIAL : 0) << what << " " << size;
        if (size < widest) continue;  // a chunk must hold the widest character
        int32_t replaced = 0;
        bool overran = false;
        const Bytes all = convert_in_chunks(fn, src, dst, in, size, &replaced, &overran);
        EXPECT_FALSE(overran) << what << " chunk " << size;
        EXPECT_EQ(all, whole.out) << what << " chunk " << size;
        EXPECT_EQ(replaced, whole.flags & ZRSTR_CONV_REPLACED) << what << " chunk " << size;
    }
}

// One case of a row's UCS-2 or UCS-4 slot: input and expected output in hex.
struct SlotCase {
    const char* what;
    zrstr_unicode_fn fn;
    const char* in;
    int32_t out_size;
    const char* out;
    int32_t flags;
    int32_t read;
    uint8_t big_endian = 1;
};

// Runs every case through its slot; checks output, flags, bytes read and
// that nothing was written behind the output.
template <size_t N>
void expect_slot_cases(const SlotCase (&cases)[N]) {
    for (const SlotCase& c : cases) {
        const Result r = unicode(c.fn, hex(c.in), c.out_size, c.big_endian);
        EXPECT_FALSE(r.overran) << c.what;
        EXPECT_EQ(r.out, hex(c.out)) << c.what;
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_EQ(r.read, c.read) << c.what;
    }
}

// One case of a conversion cell of the table: input and expected output in hex.
struct CellCase {
    const char* what;
    int32_t src;
    int32_t dst;
    const char* in;
    int32_t out_size;
    const char* out;
    int32_t flags;
    int32_t read;
};

// Runs every case through the table's cell src -> dst; checks output, flags,
// bytes read and that nothing was written behind the output.
template <size_t N>
void expect_cell_cases(const CellCase (&cases)[N]) {
    for (const CellCase& c : cases) {
        const Result r = convert(c.src, c.dst, hex(c.in), c.out_size);
        EXPECT_FALSE(r.overran) << c.what;
        EXPECT_EQ(r.out, hex(c.out)) << c.what;
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_EQ(r.read, c.read) << c.what;
    }
}

// One case of a row's convert_case operation: fn(mode, in, len) rewrites in
// and answers result.
struct CaseConversionCase {
    int32_t (*fn)(int32_t, uint8_t*, int32_t);
    int32_t mode;
    const char* in;
    int32_t len;      // of in; the buffer holds one more byte, 0x5A
    const char* out;  // the len + 1 bytes after the call
    int32_t result;
};

// Runs every case on a copy of its input followed by the guard byte 0x5A;
// checks the answer and the len + 1 bytes after the call.
template <size_t N>
void expect_case_conversion_cases(const CaseConversionCase (&cases)[N]) {
    for (const CaseConversionCase& c : cases) {
        Bytes buf = hex(c.in);
        buf.push_back(0x5A);
        EXPECT_EQ(c.fn(c.mode, buf.data(), c.len), c.result) << c.in << " mode " << c.mode;
        EXPECT_EQ(buf, hex(c.out)) << c.in << " mode " << c.mode;
    }
}

}  // namespace zrstr_test
