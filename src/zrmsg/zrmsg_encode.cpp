/*
 * The encoder and the measure: one walk over the type's field rows (and,
 * recursively, over the rows of each array element's structure) that either
 * writes the wire form or only counts its bytes. Both run the same template,
 * so zrmsg_get_msg_raw_size always equals what zrmsg_serialize writes.
 *
 * Field forms on the wire: an integer as 4 bytes; a string as its length, its
 * bytes and 1 to 4 zero bytes up to a multiple of 4; variable bytes as a 1- or
 * 3-byte length prefix, the data and zero bytes up to a multiple of 4 (at least
 * one); fixed bytes as they stand; an array as its count and its elements.
 *
 * A record the wire cannot carry is refused with ERROR_TCI_MSG_SERIALIZE_FAILED
 * before a cut length is written: a negative string length or array count,
 * variable bytes over ZRMSG_VBYTES_MAX, a body over 4 GiB. A type outside the
 * catalogue, a length without data, or a buffer too small for the message are
 * the caller's errors and fail assertions.
 *
 * zrmsg_read_header, the reverse of the 16 header bytes written here, lives
 * here too, and so do the body and element parts of the encoder that
 * zrmsg_parts.h makes public.
 */
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg/zrmsg_parts.h"
#include "zrmsg_meta.h"
#include "zrmsg_wire.h"

namespace {

using zrmsg_wire::pad_after;

[[noreturn]] void refuse_unencodable_(const char* function) {
    gw_throw_err(__FILE__, __LINE__, function, nullptr, 0, ERROR_TCI_MSG_SERIALIZE_FAILED);
    __builtin_unreachable();
}

struct measure_sink_ {
    int64_t offset = 0;
    void put_int(int32_t) { offset += 4; }
    void put_bytes(const void*, int64_t n) { offset += n; }
    void put_pad(int64_t used) { offset += pad_after(used); }
};

struct write_sink_ {
    zrmsg_wire::writer w;
    void put_int(int32_t value) { zrmsg_wire::zrmsg_put_int(w, value); }
    void put_bytes(const void* bytes, int64_t n) { zrmsg_wire::zrmsg_put_bytes(w, bytes, n); }
    void put_pad(int64_t used) { zrmsg_wire::zrmsg_put_pad(w, used); }
};

template <class Sink>
void encode_fields_(Sink& sink, const zrmsg_field_meta_t* fields, int32_t field_cnt,
                    const uint8_t* base) {
    for (int32_t i = 0; i < field_cnt; ++i) {
        const zrmsg_field_meta_t& field = fields[i];
        const uint8_t* member = base + field.offset;
        switch (field.type) {
        case ZRMSG_FIELD_INT:
            sink.put_int(*reinterpret_cast<const int32_t*>(member));
            break;
        case ZRMSG_FIELD_STR: {
            const auto& str = *reinterpret_cast<const zrmsg_str_t*>(member);
            if (str.len < 0) refuse_unencodable_(__func__);
            ZR_ASSERT(str.len == 0 || str.ptr != NULL);
            sink.put_int(str.len);
            sink.put_bytes(str.ptr, str.len);
            sink.put_pad(str.len);
            break;
        }
        case ZRMSG_FIELD_VBYTES: {
            const auto& bytes = *reinterpret_cast<const zrmsg_bytes_t*>(member);
            const int32_t len = bytes.len < 1 ? 0 : bytes.len;
            if (len > ZRMSG_VBYTES_MAX) refuse_unencodable_(__func__);
            ZR_ASSERT(len == 0 || bytes.ptr != NULL);
            uint8_t prefix[3];
            const int prefix_len = zrmsg_wire::zrmsg_put_len_prefix(prefix, len);
            sink.put_bytes(prefix, prefix_len);
            sink.put_bytes(bytes.ptr, len);
            sink.put_pad(prefix_len + len);
            break;
        }
        case ZRMSG_FIELD_FIXED:
            sink.put_bytes(member, field.type_or_len);
            break;
        case ZRMSG_FIELD_ARRAY: {
            zrmsg_array_t array;
            std::memcpy(&array, member, sizeof array);
            if (array.count < 0) refuse_unencodable_(__func__);
            ZR_ASSERT(array.count == 0 || array.elems != NULL);
            sink.put_int(array.count);
            const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[field.type_or_len];
            const auto* elem = static_cast<const uint8_t*>(array.elems);
            for (int32_t j = 0; j < array.count; ++j, elem += meta.struct_size)
                encode_fields_(sink, meta.fields, meta.field_cnt, elem);
            break;
        }
        default:
            ZR_ASSERT(0);
        }
    }
}

// The meta row of a record about to be encoded or measured.
const zrmsg_meta_t& meta_for_encoding_(const zrmsg_t* msg, const char* function) {
    ZR_ASSERT(msg != NULL);
    if (((msg->type >> 16) & 0xFFFF) != 0) {
        assert_report_args("(((msg->type >> 16)&0xFFFF) == 0)", 1, zr_path_basename(__FILE__),
                           __LINE__, function, "msg->type", 4, msg->type);
        assert_abort();
    }
    ZR_ASSERT(msg->type < ZRMSG_TYPE_COUNT);
    return zrmsg_meta_table[msg->type];
}

const zrmsg_struct_meta_t& struct_meta_(int32_t struct_type) {
    ZR_ASSERT(struct_type >= 0 && struct_type < ZRMSG_STRUCT_COUNT);
    return zrmsg_struct_meta_table[struct_type];
}

// The body size as the header carries it.
uint32_t checked_body_size_(int64_t body_size, const char* function) {
    if (body_size > INT64_C(0xFFFFFFFF)) refuse_unencodable_(function);
    return static_cast<uint32_t>(body_size);
}

// Writes the record's body fields into `buffer` from `offset`, sets body_size
// and returns the offset after them.
int64_t encode_body_(zrmsg_t* msg, const zrmsg_meta_t& meta, uint8_t* buffer, int64_t capacity,
                     int64_t offset, const char* function) {
    ZR_ASSERT(offset >= 0);
    write_sink_ sink{{buffer, capacity, offset}};
    encode_fields_(sink, meta.fields, meta.field_cnt, reinterpret_cast<const uint8_t*>(msg));
    msg->body_size = checked_body_size_(sink.w.offset - offset, function);
    return sink.w.offset;
}

}  // namespace

extern "C" int64_t zrmsg_serialize(allocator_t* /*allocator: the encoder takes nothing*/,
                                   zrmsg_t* msg, uint8_t* buffer, int64_t capacity) {
    const zrmsg_meta_t& meta = meta_for_encoding_(msg, __func__);
    ZR_ASSERT(buffer != NULL);
    zrmsg_wire::writer header{buffer, capacity, 0};
    zrmsg_wire::zrmsg_put_int(header, static_cast<int32_t>(msg->type));
    zrmsg_wire::zrmsg_put_int(header, 0);  // body size, written below
    zrmsg_wire::zrmsg_put_int64(header, msg->tsn);
    const int64_t end = encode_body_(msg, meta, buffer, capacity, header.offset, __func__);
    zrmsg_wire::writer size_slot{buffer, capacity, 4};
    zrmsg_wire::zrmsg_put_int(size_slot, static_cast<int32_t>(msg->body_size));
    msg->raw = buffer;
    msg->raw_form = ZRMSG_RAW_MESSAGE;
    return end;
}

extern "C" int64_t zrmsg_serialize_body(zrmsg_t* msg, int64_t capacity, int64_t offset) {
    const zrmsg_meta_t& meta = meta_for_encoding_(msg, __func__);
    ZR_ASSERT(msg->raw != NULL);
    return encode_body_(msg, meta, const_cast<uint8_t*>(msg->raw), capacity, offset, __func__);
}

extern "C" int64_t zrmsg_struct_serialize(zrmsg_t* msg, int64_t capacity, int32_t struct_type,
                                          const void* elem, int64_t offset) {
    const zrmsg_struct_meta_t& meta = struct_meta_(struct_type);
    ZR_ASSERT(msg != NULL && msg->raw != NULL && elem != NULL);
    ZR_ASSERT(offset >= 0);
    write_sink_ sink{{const_cast<uint8_t*>(msg->raw), capacity, offset}};
    encode_fields_(sink, meta.fields, meta.field_cnt, static_cast<const uint8_t*>(elem));
    msg->body_size = checked_body_size_(msg->body_size + (sink.w.offset - offset), __func__);
    return sink.w.offset;
}

extern "C" int64_t zrmsg_get_struct_raw_size(const void* elem, int32_t struct_type) {
    const zrmsg_struct_meta_t& meta = struct_meta_(struct_type);
    ZR_ASSERT(elem != NULL);
    measure_sink_ sink;
    encode_fields_(sink, meta.fields, meta.field_cnt, static_cast<const uint8_t*>(elem));
    return sink.offset;
}

extern "C" int64_t zrmsg_get_msg_raw_size(const zrmsg_t* msg) {
    const zrmsg_meta_t& meta = meta_for_encoding_(msg, __func__);
    measure_sink_ sink;
    encode_fields_(sink, meta.fields, meta.field_cnt, reinterpret_cast<const uint8_t*>(msg));
    return ZRMSG_HEADER_SIZE + checked_body_size_(sink.offset, __func__);
}

static_assert(sizeof(zrmsg_header_t) == ZRMSG_HEADER_SIZE, "the header words fill 16 bytes");

extern "C" zrmsg_header_t zrmsg_read_header(const uint8_t* bytes) {
    ZR_ASSERT(bytes != NULL);
    uint32_t words[2];
    uint64_t tsn;
    std::memcpy(words, bytes, sizeof words);
    std::memcpy(&tsn, bytes + 8, sizeof tsn);
    return {__builtin_bswap32(words[0]), __builtin_bswap32(words[1]), __builtin_bswap64(tsn)};
}

extern "C" void zrmsg_set_tsn(zrmsg_t* msg, uint64_t tsn) {
    ZR_ASSERT(msg != NULL);
    msg->tsn = tsn;
}
