/*
 * The wire codec against a hand-written encoder and decoder of the same two
 * layouts, the messages the gateway handles on every statement:
 *   - an EXECUTE request with 20 bind values (variable bytes of 1 to 40
 *     bytes), which the gateway decodes;
 *   - a PREPARE reply with 20 column descriptions, which it encodes.
 * Encoding measures the message, then writes it into a buffer of that size,
 * as a sender does; the hand-written encoder does the same from plain structs
 * and must write the codec's bytes. Decoding reads the body with every check
 * the codec makes (lengths against what remains, zero fill, length prefixes,
 * no bytes left over). Both decoders take their arrays (binds, columns) from
 * the same thread-owned region allocator, as the gateway's session allocator
 * is, and give them back after each message: a request's counts are known
 * only once it is read, so a decoder in the gateway allocates by the count
 * it reads; arrays owned beforehand would have to be sized for the largest
 * message a peer may send. Both decodes must give the same fields.
 *
 * Each pass runs every operation with the codec and by hand, the order
 * flipping from pass to pass, each timed by this thread's CPU time. Printed:
 * CPU nanoseconds per message of each (median) and the median and range of
 * the per-pass throughput ratios codec/hand-written.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_passes.h"
#include "common/alloc/allocator.h"
#include "common/region/region_alloc.h"
#include "zrmsg/zrmsg.h"

namespace {

constexpr int kItems = 20;
constexpr int kPasses = 15;
constexpr int kMessagesPerPass = 100000;
constexpr uint8_t kPpid[8] = {1, 0, 0, 0, 0, 0, 0, 0};

[[noreturn]] void fail_(const char* what) {
    std::fprintf(stderr, "codec_bench: %s\n", what);
    std::exit(1);
}

// --- The hand-written codec of the two layouts ---

struct HandBind {  // i32, vbytes
    int32_t type;
    const uint8_t* data;
    int32_t len;
};
struct HandColumn {  // str, 5 i32
    std::string_view name;
    int32_t ints[5];
};
struct HandExecute {  // ppid[8], 2 i32, binds[]
    uint8_t ppid[8];
    int32_t ints[2];
    int32_t count;
    HandBind* binds;
};
struct HandPrepareReply {  // ppid[8], 4 i32, str, columns[], and an empty array
    uint8_t ppid[8];
    int32_t ints[4];
    std::string_view text;
    int32_t count;
    HandColumn* columns;
};

int64_t pad_(int64_t used) { return ((used + 4) & ~int64_t{3}) - used; }
int64_t str_size_(size_t len) { return 4 + static_cast<int64_t>(len) + pad_(static_cast<int64_t>(len)); }
int64_t vbytes_size_(int32_t len) {
    const int64_t used = (len <= 250 ? 1 : 3) + int64_t{len};
    return used + pad_(used);
}

uint8_t* put32_(uint8_t* p, int32_t v) {
    const uint32_t be = __builtin_bswap32(static_cast<uint32_t>(v));
    std::memcpy(p, &be, 4);
    return p + 4;
}
uint8_t* put_zero_(uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) p[i] = 0;
    return p + n;
}
uint8_t* put_str_(uint8_t* p, std::string_view s) {
    p = put32_(p, static_cast<int32_t>(s.size()));
    std::memcpy(p, s.data(), s.size());
    return put_zero_(p + s.size(), pad_(static_cast<int64_t>(s.size())));
}
uint8_t* put_vbytes_(uint8_t* p, const uint8_t* data, int32_t len) {
    uint8_t* start = p;
    if (len <= 250) {
        *p++ = static_cast<uint8_t>(len);
    } else {
        *p++ = 254;
        *p++ = static_cast<uint8_t>(len >> 8);
        *p++ = static_cast<uint8_t>(len);
    }
    std::memcpy(p, data, static_cast<size_t>(len));
    p += len;
    return put_zero_(p, pad_(p - start));
}
// The 16-byte header: type, body size, tsn 0.
uint8_t* put_header_(uint8_t* p, int32_t type, int64_t body) {
    p = put32_(p, type);
    p = put32_(p, static_cast<int32_t>(body));
    return put_zero_(p, 8);
}

int64_t hand_size_(const HandExecute& m) {
    int64_t n = ZRMSG_HEADER_SIZE + 8 + 8 + 4;
    for (int32_t i = 0; i < m.count; ++i) n += 4 + vbytes_size_(m.binds[i].len);
    return n;
}
void hand_encode_(const HandExecute& m, uint8_t* out, int64_t size) {
    uint8_t* p = put_header_(out, ZRMSG_EXECUTE, size - ZRMSG_HEADER_SIZE);
    std::memcpy(p, m.ppid, 8);
    p = put32_(put32_(p + 8, m.ints[0]), m.ints[1]);
    p = put32_(p, m.count);
    for (int32_t i = 0; i < m.count; ++i) p = put_vbytes_(put32_(p, m.binds[i].type), m.binds[i].data, m.binds[i].len);
}

int64_t hand_size_(const HandPrepareReply& m) {
    int64_t n = ZRMSG_HEADER_SIZE + 8 + 16 + str_size_(m.text.size()) + 4 + 4;
    for (int32_t i = 0; i < m.count; ++i) n += str_size_(m.columns[i].name.size()) + 20;
    return n;
}
void hand_encode_(const HandPrepareReply& m, uint8_t* out, int64_t size) {
    uint8_t* p = put_header_(out, ZRMSG_PREPARE_REPLY, size - ZRMSG_HEADER_SIZE);
    std::memcpy(p, m.ppid, 8);
    p += 8;
    for (const int32_t v : m.ints) p = put32_(p, v);
    p = put32_(put_str_(p, m.text), m.count);
    for (int32_t i = 0; i < m.count; ++i) {
        p = put_str_(p, m.columns[i].name);
        for (const int32_t v : m.columns[i].ints) p = put32_(p, v);
    }
    put32_(p, 0);
}

// A bounded reader of one body: every get is checked against what remains.
struct HandReader {
    const uint8_t* p;
    const uint8_t* end;

    bool get32(int32_t* v) {
        if (end - p < 4) return false;
        uint32_t be;
        std::memcpy(&be, p, 4);
        *v = static_cast<int32_t>(__builtin_bswap32(be));
        p += 4;
        return true;
    }
    bool get_fixed(uint8_t* out, int n) {
        if (end - p < n) return false;
        std::memcpy(out, p, static_cast<size_t>(n));
        p += n;
        return true;
    }
    bool zero_fill(const uint8_t* from, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            if (from[i] != 0) return false;
        return true;
    }
    bool get_str(std::string_view* s) {
        int32_t len;
        if (!get32(&len) || len < 0) return false;
        const int64_t span = len + pad_(len);
        if (end - p < span || !zero_fill(p + len, span - len)) return false;
        *s = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
        p += span;
        return true;
    }
    bool get_vbytes(const uint8_t** data, int32_t* len) {
        if (end - p < 1) return false;
        int32_t prefix = 1;
        int32_t n = p[0];
        if (n > 250) {
            if (n != 254 || end - p < 3) return false;
            n = (p[1] << 8) | p[2];
            if (n <= 250) return false;
            prefix = 3;
        }
        const int64_t used = int64_t{prefix} + n;
        const int64_t span = used + pad_(used);
        if (end - p < span || !zero_fill(p + used, span - used)) return false;
        *data = p + prefix;
        *len = n;
        p += span;
        return true;
    }
    // An array count that the remaining bytes can hold (`min_elem` each at
    // least: a bind 8, a column 28, an S2 element 12).
    bool get_count(int32_t* count, int64_t min_elem) {
        return get32(count) && *count >= 0 && *count <= (end - p) / min_elem;
    }
};

// `count` elements from `allocator`, as the codec takes an array (none for
// a count of 0); given back with free_array_.
template <class Elem>
Elem* take_array_(allocator_t* allocator, int32_t count) {
    if (count == 0) return nullptr;
    return static_cast<Elem*>(allocator_alloc(allocator, int64_t{count} * int64_t{sizeof(Elem)}, __FILE__, __LINE__));
}

void free_array_(allocator_t* allocator, void* elems) {
    if (elems != nullptr) allocator_free(allocator, elems, __FILE__, __LINE__);
}

// Decodes a body into `m`, its binds taken from `allocator`; the caller frees
// them (free_array_) after either result.
bool hand_decode_(allocator_t* allocator, const uint8_t* body, int64_t size, HandExecute* m) {
    HandReader in{body, body + size};
    m->binds = nullptr;
    if (!in.get_fixed(m->ppid, 8) || !in.get32(&m->ints[0]) || !in.get32(&m->ints[1]) ||
        !in.get_count(&m->count, 8))
        return false;
    m->binds = take_array_<HandBind>(allocator, m->count);
    for (int32_t i = 0; i < m->count; ++i)
        if (!in.get32(&m->binds[i].type) || !in.get_vbytes(&m->binds[i].data, &m->binds[i].len)) return false;
    return in.p == in.end;
}

// Decodes a body into `m`, its columns taken from `allocator`; the caller
// frees them (free_array_) after either result. The trailing array must be
// empty: the layout's S2 elements are not decoded here.
bool hand_decode_(allocator_t* allocator, const uint8_t* body, int64_t size, HandPrepareReply* m) {
    HandReader in{body, body + size};
    m->columns = nullptr;
    if (!in.get_fixed(m->ppid, 8)) return false;
    for (int32_t& v : m->ints)
        if (!in.get32(&v)) return false;
    if (!in.get_str(&m->text) || !in.get_count(&m->count, 28)) return false;
    m->columns = take_array_<HandColumn>(allocator, m->count);
    for (int32_t i = 0; i < m->count; ++i) {
        if (!in.get_str(&m->columns[i].name)) return false;
        for (int32_t& v : m->columns[i].ints)
            if (!in.get32(&v)) return false;
    }
    int32_t none;
    return in.get_count(&none, 12) && none == 0 && in.p == in.end;
}

void* elems_(const HandExecute& m) { return m.binds; }
void* elems_(const HandPrepareReply& m) { return m.columns; }

// --- The two messages, as codec records and as plain structs ---

struct Sample {
    alignas(8) uint8_t record[256];
    std::vector<uint8_t> wire;
    zrmsg_t* msg() { return reinterpret_cast<zrmsg_t*>(record); }
};

void encode_into_(Sample& s) {
    const int64_t size = zrmsg_get_msg_raw_size(s.msg());
    s.wire.resize(static_cast<size_t>(size));
    zrmsg_serialize(nullptr, s.msg(), s.wire.data(), size);
}

uint8_t bind_data_[kItems][40];
HandBind hand_binds_[kItems];
std::string column_names_[kItems];
HandColumn hand_columns_[kItems];

Sample& execute_sample_() {
    static Sample s = [] {
        Sample s;
        static zrmsg_struct3_t binds[kItems];
        for (int i = 0; i < kItems; ++i) {
            std::memset(bind_data_[i], 'a' + i, sizeof bind_data_[i]);
            hand_binds_[i] = {(2 << 8) | 1, bind_data_[i], 1 + (i * 7) % 40};
            zrmsg_set_struct3(&binds[i], hand_binds_[i].type, hand_binds_[i].len, bind_data_[i]);
        }
        zrmsg_set_execute(s.msg(), kPpid, 1, 0, kItems, binds);
        encode_into_(s);
        return s;
    }();
    return s;
}

Sample& prepare_reply_sample_() {
    static Sample s = [] {
        Sample s;
        static zrmsg_struct1_t columns[kItems];
        for (int i = 0; i < kItems; ++i) {
            column_names_[i] = "COLUMN_NAME_" + std::to_string(i);
            hand_columns_[i] = {column_names_[i], {12, 0, 0, 1, 40}};
            zrmsg_set_struct1(&columns[i], column_names_[i].c_str(), 12, 0, 0, 1, 40);
        }
        zrmsg_set_prepare_reply(s.msg(), kPpid, 1, kItems, 0, 0, "", kItems, columns, 0, nullptr);
        encode_into_(s);
        return s;
    }();
    return s;
}

HandExecute hand_execute_() { return {{1, 0, 0, 0, 0, 0, 0, 0}, {1, 0}, kItems, hand_binds_}; }
HandPrepareReply hand_prepare_reply_() { return {{1, 0, 0, 0, 0, 0, 0, 0}, {1, kItems, 0, 0}, "", kItems, hand_columns_}; }

// --- The codec's side ---

void codec_encode_(Sample& s, std::vector<uint8_t>& out) {
    const int64_t size = zrmsg_get_msg_raw_size(s.msg());
    out.resize(static_cast<size_t>(size));
    zrmsg_serialize(nullptr, s.msg(), out.data(), size);
}

// Decodes `s`'s wire bytes into `record` (arrays from `region`); the caller frees.
void codec_decode_(allocator_t* region, const Sample& s, uint8_t* record) {
    auto* msg = reinterpret_cast<zrmsg_t*>(record);
    const zrmsg_header_t header = zrmsg_read_header(s.wire.data());
    msg->type = header.type;
    msg->body_size = header.body_size;
    msg->tsn = header.tsn;
    if (!zrmsg_deserialize_body(region, msg, s.wire.data() + ZRMSG_HEADER_SIZE)) fail_("the codec refused a body");
}

bool same_(const zrmsg_execute_t& c, const HandExecute& h) {
    if (std::memcmp(c.ppid, h.ppid, 8) != 0 || c.f1 != h.ints[0] || c.f2 != h.ints[1] || c.f3.count != h.count)
        return false;
    for (int32_t i = 0; i < h.count; ++i) {
        int32_t len;
        const uint8_t* data = zrmsg_vbytes_data(&c.f3.elems[i].f1, &len);
        if (c.f3.elems[i].f0 != h.binds[i].type || len != h.binds[i].len || std::memcmp(data, h.binds[i].data, static_cast<size_t>(len)) != 0)
            return false;
    }
    return true;
}

bool same_(const zrmsg_prepare_reply_t& c, const HandPrepareReply& h) {
    if (std::memcmp(c.ppid, h.ppid, 8) != 0 || c.f1 != h.ints[0] || c.f2 != h.ints[1] || c.f3 != h.ints[2] ||
        c.f4 != h.ints[3] || std::string_view(c.f5.ptr, static_cast<size_t>(c.f5.len)) != h.text ||
        c.f6.count != h.count || c.f7.count != 0)
        return false;
    for (int32_t i = 0; i < h.count; ++i) {
        const zrmsg_struct1_t& e = c.f6.elems[i];
        const int32_t ints[5] = {e.f1, e.f2, e.f3, e.f4, e.f5};
        if (std::string_view(e.f0.ptr, static_cast<size_t>(e.f0.len)) != h.columns[i].name ||
            std::memcmp(ints, h.columns[i].ints, sizeof ints) != 0)
            return false;
    }
    return true;
}

// One operation done both ways; each run does it kMessagesPerPass times.
struct Operation {
    const char* name;
    std::vector<double> codec_ns, hand_ns;  // CPU nanoseconds per message, one a pass
};

template <class Run>
double ns_per_message_(Run run) {
    const double start = zr_bench::thread_cpu_seconds();
    for (int i = 0; i < kMessagesPerPass; ++i) run();
    return (zr_bench::thread_cpu_seconds() - start) * 1e9 / kMessagesPerPass;
}

// Times encode and decode of `s` both ways into ops[0] (encode) and ops[1]
// (decode), once checking that both give the same bytes and fields.
template <class Hand, class CodecRecord>
void run_message_(Sample& s, const Hand& hand, Operation* ops, int pass) {
    // The gateway's session allocator: a region of one thread (gw_session_allocator_new).
    allocator_t* region = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    region_alloc_set_thread_owned(region);
    std::vector<uint8_t> codec_out, hand_out;
    alignas(8) uint8_t record[256];
    Hand decoded{};
    const uint8_t* body = s.wire.data() + ZRMSG_HEADER_SIZE;
    const int64_t body_size = static_cast<int64_t>(s.wire.size()) - ZRMSG_HEADER_SIZE;

    const auto codec_encode = [&] { codec_encode_(s, codec_out); };
    const auto hand_encode = [&] {
        hand_out.resize(static_cast<size_t>(hand_size_(hand)));
        hand_encode_(hand, hand_out.data(), static_cast<int64_t>(hand_out.size()));
    };
    const auto codec_decode = [&] {
        codec_decode_(region, s, record);
        zrmsg_free(region, reinterpret_cast<zrmsg_t*>(record));
    };
    const auto hand_decode_into = [&](Hand* into) {
        if (!hand_decode_(region, body, body_size, into)) fail_("the hand-written decoder refused a body");
    };
    const auto hand_decode = [&] {
        hand_decode_into(&decoded);
        free_array_(region, elems_(decoded));
    };
    if (pass == 0) {
        codec_encode();
        hand_encode();
        if (codec_out != hand_out || codec_out != s.wire) fail_("the encoders wrote different bytes");
        codec_decode_(region, s, record);
        hand_decode_into(&decoded);
        const bool same = same_(*reinterpret_cast<const CodecRecord*>(record), decoded);
        zrmsg_free(region, reinterpret_cast<zrmsg_t*>(record));
        free_array_(region, elems_(decoded));
        if (!same) fail_("the decoders gave different fields");
    }
    const bool codec_first = pass % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == codec_first) {
            ops[0].codec_ns.push_back(ns_per_message_(codec_encode));
            ops[1].codec_ns.push_back(ns_per_message_(codec_decode));
        } else {
            ops[0].hand_ns.push_back(ns_per_message_(hand_encode));
            ops[1].hand_ns.push_back(ns_per_message_(hand_decode));
        }
    }
    region->ops->destroy(region);
}

}  // namespace

int main() {
    Sample& execute = execute_sample_();
    Sample& prepare_reply = prepare_reply_sample_();
    std::printf("EXECUTE 20 binds: %zu wire bytes; PREPARE reply 20 columns: %zu wire bytes; %d passes of %d messages\n",
                execute.wire.size(), prepare_reply.wire.size(), kPasses, kMessagesPerPass);
    Operation ops[4] = {{"EXECUTE 20 binds/encode", {}, {}},
                        {"EXECUTE 20 binds/decode", {}, {}},
                        {"PREPARE reply 20 columns/encode", {}, {}},
                        {"PREPARE reply 20 columns/decode", {}, {}}};
    const HandExecute hand_execute = hand_execute_();
    const HandPrepareReply hand_prepare_reply = hand_prepare_reply_();
    for (int pass = 0; pass < kPasses; ++pass) {
        run_message_<HandExecute, zrmsg_execute_t>(execute, hand_execute, &ops[0], pass);
        run_message_<HandPrepareReply, zrmsg_prepare_reply_t>(prepare_reply, hand_prepare_reply, &ops[2], pass);
    }
    for (const Operation& op : ops) {
        std::vector<double> ratios;
        for (size_t pass = 0; pass < op.codec_ns.size(); ++pass) ratios.push_back(op.hand_ns[pass] / op.codec_ns[pass]);
        std::printf("%-32s codec %7.1f ns/msg   hand-written %7.1f ns/msg   ratio codec/hand %s\n", op.name,
                    zr_bench::median(op.codec_ns), zr_bench::median(op.hand_ns), zr_bench::median_range(ratios).c_str());
    }
    return 0;
}
