/*
 * The decoder and zrmsg_free.
 *
 * The body comes from the network and every word of it is hostile. The walk
 * over the field rows reads through a bounded reader and checks, before it
 * reads or allocates anything:
 *   - the type number against the catalogue, before the meta table is indexed;
 *   - that each integer, length or count lies inside the body;
 *   - that a string length is not negative, that its bytes and its zero fill
 *     lie inside the body, and that every fill byte is zero (a decoded string
 *     is then a NUL-terminated text in place);
 *   - that a variable-byte prefix lies inside the body and is 0 to 250, or 254
 *     followed by a length of 251 or more (the only prefixes an encoder
 *     writes), and that its data and zero fill lie inside the body too;
 *   - that an array count is not negative, that the bytes not yet claimed
 *     could hold that many elements of the structure's least wire size, and
 *     that arrays nest no deeper than ZRMSG_MAX_ARRAY_DEPTH;
 *   - that no byte is left over after the last field.
 * With every fill checked and every prefix the encoder's own, a body that
 * decodes encodes again to exactly its bytes.
 *
 * Claimed bytes: an array's count reserves count * min_wire_size bytes of what
 * remains, and each element gives its share back as its decoding starts. A
 * nested count is checked against the remaining bytes less those still
 * reserved for the unread elements of every enclosing array, so the elements
 * allocated at all depths together never claim more than the body holds:
 * what the decoder allocates stays within the body size times the largest
 * struct_size / min_wire_size of the catalogue (at most 4), however deep the
 * nesting and however the body lies.
 *
 * A kept array (zrmsg_deserialize_body_keeping) is checked element by
 * element through one scratch element and left in the body: a message of
 * many small elements then costs its body and nothing more, and the reader
 * decodes a run of elements at a time (zrmsg_struct_read) into storage of
 * its own. Its elements hold no arrays, so reading them allocates nothing.
 *
 * Offsets are 64-bit, so no hostile length can wrap them. A failed check
 * ends the walk with result 0; the process goes on. It is reported on
 * standard error (assert_report_args, then zrmsg_dump), except by
 * zrmsg_deserialize_body_at, which only hands the offset to its caller: a
 * server reading hostile peers reports in its own log, bounded.
 *
 * Invariant that makes zrmsg_free safe after any result: the decoder clears
 * the record's fields before the walk and takes every array zero-filled, so
 * each array pointer in the record is either NULL or a block of the decoder's
 * allocator whose unfilled elements hold zero counts and NULL pointers.
 */
#include <cstring>

#include "zrmsg/zrmsg.h"
#include "zrmsg/zrmsg_parts.h"
#include "zrmsg_meta.h"
#include "zrmsg_wire.h"

namespace {

using zrmsg_wire::align4;

enum class step_ { ok, no_memory, malformed };

struct decode_ {
    allocator_t* allocator;
    zrmsg_t* msg;
    zrmsg_wire::reader in;
    int32_t alloc_flag;
    // Bytes of what remains that the elements not yet started of the arrays
    // being decoded need at the least (their min_wire_size each).
    int64_t reserved;
    // Where a failed check stopped the walk is stored here; when set, nothing
    // is printed.
    int64_t* failed_at;
    // The message-level field whose elements are checked and left in the
    // body (-1: none), and where the offset of its first element goes.
    int32_t kept_field = -1;
    int64_t* kept_at = nullptr;
};

// The largest element a kept array may have: it is checked through a
// scratch element of this size.
constexpr int32_t kMaxKeptStructSize = 64;

// Whether elements of the structure hold no array, so they decode without
// allocating.
bool is_flat_(const zrmsg_struct_meta_t& meta) {
    for (int32_t i = 0; i < meta.field_cnt; ++i)
        if (meta.fields[i].type == ZRMSG_FIELD_ARRAY) return false;
    return true;
}

// True when the n bytes at p are all zero.
bool all_zero_(const uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Reports a failed check in the form of an assertion report, with the field
// index, the message or structure type, the offset and the body size, then
// dumps the record. `owner` is the message type at depth 0, else the
// structure type.
step_ malformed_(const decode_& d, int depth, const char* condition, int32_t field, int32_t owner,
                 const char* extra_name = nullptr, int64_t extra = 0) {
    if (d.failed_at != nullptr) {
        *d.failed_at = d.in.offset;
        return step_::malformed;
    }
    const char* function = depth == 0 ? "zrmsg_deserialize_body_ex" : "zrmsg_struct_deserialize";
    const char* owner_name = depth == 0 ? "msg->type" : "struct_type";
    const int64_t body_size = d.in.size;
    const int nargs = extra_name != nullptr ? 5 : 4;
    assert_report_args(condition, nargs, zr_path_basename(__FILE__), __LINE__, function, "i", 4,
                       field, owner_name, 4, owner, "offset", 8, d.in.offset, "body_size", 8,
                       body_size, extra_name, 8, extra);
    zrmsg_dump(d.msg);
    return step_::malformed;
}

step_ decode_fields_(decode_& d, const zrmsg_field_meta_t* fields, int32_t field_cnt,
                     uint8_t* base, int depth, int32_t owner) {
    zrmsg_wire::reader& in = d.in;
    for (int32_t i = 0; i < field_cnt; ++i) {
        const zrmsg_field_meta_t& field = fields[i];
        uint8_t* member = base + field.offset;
        switch (field.type) {
        case ZRMSG_FIELD_INT:
            if (!zrmsg_wire::zrmsg_get_int(in, reinterpret_cast<int32_t*>(member)))
                return malformed_(d, depth, "(offset + sizeof(int)) <= body_size", i, owner);
            break;
        case ZRMSG_FIELD_STR: {
            int32_t len;
            if (!zrmsg_wire::zrmsg_get_int(in, &len))
                return malformed_(d, depth, "(offset + sizeof(int)) <= body_size", i, owner);
            if (len < 0) return malformed_(d, depth, "len >= 0", i, owner, "len", len);
            const int64_t span = align4(int64_t{len} + 1);
            if (span > in.remaining())
                return malformed_(d, depth, "offset <= body_size", i, owner, "len", len);
            const uint8_t* text = in.buf + in.offset;
            if (!all_zero_(text + len, span - len))
                return malformed_(d, depth, "zero fill after the text", i, owner, "len", len);
            auto* str = reinterpret_cast<zrmsg_str_t*>(member);
            str->len = len;
            str->ptr = reinterpret_cast<const char*>(text);
            in.offset += span;
            break;
        }
        case ZRMSG_FIELD_VBYTES: {
            const uint8_t* prefix = in.buf + in.offset;
            int32_t prefix_len, data_len;
            if (!zrmsg_wire::zrmsg_get_len_prefix(prefix, in.remaining(), &prefix_len, &data_len))
                return malformed_(d, depth, "valid length prefix within body_size", i, owner);
            const int64_t used = int64_t{prefix_len} + data_len;
            const int64_t span = align4(used + 1);
            if (span > in.remaining())
                return malformed_(d, depth, "*offset <= body_size", i, owner, "len", data_len);
            if (!all_zero_(prefix + used, span - used))
                return malformed_(d, depth, "zero fill after the data", i, owner, "len", data_len);
            auto* bytes = reinterpret_cast<zrmsg_bytes_t*>(member);
            bytes->len = prefix_len + data_len;
            bytes->ptr = prefix;
            in.offset += span;
            break;
        }
        case ZRMSG_FIELD_FIXED:
            if (!zrmsg_wire::zrmsg_get_bytes(in, member, field.type_or_len))
                return malformed_(d, depth, "(offset + meta->fields[i].type_or_len) <= body_size",
                                  i, owner, "type_or_len", field.type_or_len);
            break;
        case ZRMSG_FIELD_ARRAY: {
            int32_t count;
            if (!zrmsg_wire::zrmsg_get_int(in, &count))
                return malformed_(d, depth, "(offset + sizeof(int)) <= body_size", i, owner);
            if (count < 0) return malformed_(d, depth, "count >= 0", i, owner, "count", count);
            if (count == 0) break;  // the field was cleared: count 0, no elements
            if (depth + 1 > ZRMSG_MAX_ARRAY_DEPTH)
                return malformed_(d, depth, "depth < ZRMSG_MAX_ARRAY_DEPTH", i, owner, "depth",
                                  depth);
            const int32_t struct_type = field.type_or_len;
            const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[struct_type];
            if (count > (in.remaining() - d.reserved) / meta.min_wire_size)
                return malformed_(d, depth,
                                  "count * min_wire_size <= body_size - offset - reserved", i,
                                  owner, "count", count);
            d.reserved += int64_t{count} * meta.min_wire_size;
            zrmsg_array_t array = {count, nullptr};
            std::memcpy(member, &array, sizeof array);
            if (depth == 0 && i == d.kept_field) {
                *d.kept_at = in.offset;
                alignas(8) uint8_t scratch[kMaxKeptStructSize];
                for (int32_t j = 0; j < count; ++j) {
                    d.reserved -= meta.min_wire_size;
                    const step_ result = decode_fields_(d, meta.fields, meta.field_cnt, scratch, depth + 1, struct_type);
                    if (result != step_::ok) return result;
                }
                break;
            }
            const int64_t bytes = int64_t{count} * meta.struct_size;
            array.elems = d.alloc_flag != 0
                              ? allocator_alloc(d.allocator, bytes, __FILE__, __LINE__)
                              : allocator_alloc_nothrow(d.allocator, bytes, __FILE__, __LINE__);
            if (array.elems == nullptr) return step_::no_memory;
            std::memset(array.elems, 0, static_cast<size_t>(bytes));
            std::memcpy(member, &array, sizeof array);
            auto* elem = static_cast<uint8_t*>(array.elems);
            for (int32_t j = 0; j < count; ++j, elem += meta.struct_size) {
                d.reserved -= meta.min_wire_size;  // this element's bytes are read now
                const step_ result =
                    decode_fields_(d, meta.fields, meta.field_cnt, elem, depth + 1, struct_type);
                if (result != step_::ok) return result;
            }
            break;
        }
        default:
            ZR_ASSERT(0);
        }
    }
    return step_::ok;
}

// The whole body of the record d.msg, whose type and body_size are set.
step_ decode_body_(decode_& d) {
    zrmsg_t* msg = d.msg;
    if (msg->type >= ZRMSG_TYPE_COUNT)
        return malformed_(d, 0, "msg->type < ZRMSG_TYPE_COUNT", -1, static_cast<int32_t>(msg->type));
    const zrmsg_meta_t& meta = zrmsg_meta_table[msg->type];
    auto* base = reinterpret_cast<uint8_t*>(msg);
    std::memset(base + sizeof(zrmsg_t), 0, static_cast<size_t>(meta.msg_size) - sizeof(zrmsg_t));
    const auto type = static_cast<int32_t>(msg->type);
    const step_ result = decode_fields_(d, meta.fields, meta.field_cnt, base, 0, type);
    if (result == step_::ok && d.in.remaining() != 0)
        return malformed_(d, 0, "offset == body_size", meta.field_cnt, type);
    return result;
}

// Frees what the fields hold and leaves each freed member empty (0, NULL).
void free_fields_(allocator_t* allocator, const zrmsg_field_meta_t* fields, int32_t field_cnt,
                  uint8_t* base, bool free_strings) {
    for (int32_t i = 0; i < field_cnt; ++i) {
        const zrmsg_field_meta_t& field = fields[i];
        uint8_t* member = base + field.offset;
        if (field.type == ZRMSG_FIELD_STR) {
            auto* str = reinterpret_cast<zrmsg_str_t*>(member);
            if (free_strings && str->len != 0 && str->ptr != nullptr) {
                allocator_free(allocator, const_cast<char*>(str->ptr), __FILE__, __LINE__);
                *str = zrmsg_str_t{0, nullptr};
            }
        } else if (field.type == ZRMSG_FIELD_ARRAY) {
            zrmsg_array_t array;
            std::memcpy(&array, member, sizeof array);
            if (array.elems == nullptr || array.count < 0) continue;
            const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[field.type_or_len];
            auto* elem = static_cast<uint8_t*>(array.elems);
            for (int32_t j = 0; j < array.count; ++j, elem += meta.struct_size)
                free_fields_(allocator, meta.fields, meta.field_cnt, elem, false);
            allocator_free(allocator, array.elems, __FILE__, __LINE__);
            const zrmsg_array_t empty = {0, nullptr};
            std::memcpy(member, &empty, sizeof empty);
        }
    }
}

}  // namespace

namespace {

// The decode of every entry point; `failed_at`, `kept_field` and `kept_at`
// as in decode_.
step_ deserialize_(allocator_t* allocator, zrmsg_t* msg, const uint8_t* body, int32_t alloc_flag,
                   int64_t* failed_at, int32_t kept_field = -1, int64_t* kept_at = nullptr) {
    ZR_ASSERT(msg != NULL);
    ZR_ASSERT(body != NULL);
    msg->raw = body;
    msg->raw_form = ZRMSG_RAW_BODY;
    msg->str_auto_free = 0;
    msg->type &= 0xFFFF;
    decode_ d = {allocator, msg, {body, msg->body_size, 0}, alloc_flag, 0, failed_at, kept_field, kept_at};
    return decode_body_(d);
}

}  // namespace

extern "C" int32_t zrmsg_deserialize_body_ex(allocator_t* allocator, zrmsg_t* msg,
                                             const uint8_t* body, int32_t alloc_flag,
                                             int32_t* failure) {
    const step_ result = deserialize_(allocator, msg, body, alloc_flag, nullptr);
    if (failure != nullptr) {
        *failure = result == step_::ok          ? ZRMSG_DECODE_FAILURE_NONE
                   : result == step_::no_memory ? ZRMSG_DECODE_FAILURE_NO_MEMORY
                                                : ZRMSG_DECODE_FAILURE_MALFORMED;
    }
    return result == step_::ok ? 1 : 0;
}

extern "C" int32_t zrmsg_deserialize_body(allocator_t* allocator, zrmsg_t* msg,
                                          const uint8_t* body) {
    return zrmsg_deserialize_body_ex(allocator, msg, body, 1, nullptr);
}

extern "C" int32_t zrmsg_deserialize_body_at(allocator_t* allocator, zrmsg_t* msg,
                                             const uint8_t* body, int64_t* failed_at) {
    ZR_ASSERT(failed_at != NULL);
    *failed_at = -1;
    return deserialize_(allocator, msg, body, 1, failed_at) == step_::ok ? 1 : 0;
}

extern "C" int32_t zrmsg_deserialize_body_keeping(allocator_t* allocator, zrmsg_t* msg, const uint8_t* body,
                                                  int32_t field, int64_t* elems_at, int64_t* failed_at) {
    ZR_ASSERT(failed_at != NULL && elems_at != NULL);
    const uint32_t type = msg->type & 0xFFFF;
    ZR_ASSERT(type < ZRMSG_TYPE_COUNT);
    const zrmsg_meta_t& meta = zrmsg_meta_table[type];
    ZR_ASSERT(field >= 0 && field < meta.field_cnt && meta.fields[field].type == ZRMSG_FIELD_ARRAY);
    const zrmsg_struct_meta_t& elem = zrmsg_struct_meta_table[meta.fields[field].type_or_len];
    ZR_ASSERT(is_flat_(elem) && elem.struct_size <= kMaxKeptStructSize);
    *failed_at = -1;
    *elems_at = -1;
    return deserialize_(allocator, msg, body, 1, failed_at, field, elems_at) == step_::ok ? 1 : 0;
}

extern "C" bool zrmsg_struct_read(const uint8_t* body, int64_t size, int64_t* offset, int32_t struct_type,
                                  void* elems, int32_t count) {
    ZR_ASSERT(body != NULL && offset != NULL && (elems != NULL || count == 0));
    ZR_ASSERT(struct_type >= 0 && struct_type < ZRMSG_STRUCT_COUNT && count >= 0);
    // The reader checks what remains from the offset on, not that the offset
    // lies in the body (an empty kept array has none: -1).
    ZR_ASSERT(count == 0 || (*offset >= 0 && *offset <= size));
    const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[struct_type];
    ZR_ASSERT(is_flat_(meta));
    int64_t failed = -1;
    decode_ d = {nullptr, nullptr, {body, size, *offset}, 1, 0, &failed};
    auto* elem = static_cast<uint8_t*>(elems);
    for (int32_t j = 0; j < count; ++j, elem += meta.struct_size) {
        std::memset(elem, 0, static_cast<size_t>(meta.struct_size));
        if (decode_fields_(d, meta.fields, meta.field_cnt, elem, 1, struct_type) != step_::ok) return false;
    }
    *offset = d.in.offset;
    return true;
}

extern "C" const uint8_t* zrmsg_vbytes_data(const zrmsg_bytes_t* decoded, int32_t* data_len) {
    ZR_ASSERT(decoded != NULL && data_len != NULL);
    int32_t prefix_len;
    const bool parsed =
        zrmsg_wire::zrmsg_get_len_prefix(decoded->ptr, decoded->len, &prefix_len, data_len);
    ZR_ASSERT(parsed && prefix_len + *data_len == decoded->len);
    return decoded->ptr + prefix_len;
}

extern "C" void zrmsg_struct_free(allocator_t* allocator, int32_t struct_type, void* elem) {
    ZR_ASSERT(struct_type >= 0 && struct_type < ZRMSG_STRUCT_COUNT);
    ZR_ASSERT(elem != NULL);
    const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[struct_type];
    free_fields_(allocator, meta.fields, meta.field_cnt, static_cast<uint8_t*>(elem), false);
}

extern "C" void zrmsg_free(allocator_t* allocator, zrmsg_t* msg) {
    ZR_ASSERT(msg != NULL);
    msg->type &= 0xFFFF;
    if (msg->type >= ZRMSG_TYPE_COUNT) return;
    const zrmsg_meta_t& meta = zrmsg_meta_table[msg->type];
    free_fields_(allocator, meta.fields, meta.field_cnt, reinterpret_cast<uint8_t*>(msg),
                 msg->str_auto_free != 0);
}
