/*
 * zrmsg_compare and zrmsg_struct_compare, for tests that check a record or
 * one structure element against the one they expect: the first difference is
 * printed to standard error and ends the comparison.
 *
 * A message's integers, strings and fixed bytes are compared by value and its
 * arrays element by element; inside an element, nested arrays are compared by
 * count only. Byte fields are printed with their length ("%.*s"), never read
 * up to a NUL that may not be there. Variable bytes are compared in the form
 * they have (decoded records hold prefix and data). An array that counts
 * elements but has none attached (what a decode that ran out of memory leaves)
 * is a difference, never read through.
 */
#include <cstdio>
#include <cstring>

#include "zrmsg/zrmsg.h"
#include "zrmsg/zrmsg_parts.h"
#include "zrmsg_meta.h"

namespace {

constexpr const char* kArraySizeLine =
    "expected array size = %d,                                  actual array size = %d\n";
constexpr const char* kMissingElementsLine =
    "array of %d elements: expected elements %s, actual elements %s\n";

// Prints the line that names the message field, at message level only.
void field_line_(bool message_level, uint32_t type, int32_t field) {
    if (message_level) std::fprintf(stderr, "msg type = %d , field number = %d\n", static_cast<int32_t>(type), field);
}

void bytes_lines_(bool message_level, const void* expected, int32_t expected_len,
                  const void* actual, int32_t actual_len) {
    std::fprintf(stderr,
                 message_level ? "expected value = %.*s,\n actual value = %.*s\n"
                               : "expected value = %.*s, actual value = %.*s\n",
                 expected_len, static_cast<const char*>(expected), actual_len,
                 static_cast<const char*>(actual));
}

const char* attached_(const zrmsg_array_t& array) {
    return array.elems != nullptr ? "attached" : "NULL";
}

bool same_bytes_(const void* a, const void* b, int32_t len) {
    return len <= 0 || std::memcmp(a, b, static_cast<size_t>(len)) == 0;
}

// Compares the fields of one record or element; `type` names the message in
// the report lines.
bool compare_fields_(const zrmsg_field_meta_t* fields, int32_t field_cnt, const uint8_t* expected,
                     const uint8_t* actual, bool message_level, uint32_t type) {
    for (int32_t i = 0; i < field_cnt; ++i) {
        const zrmsg_field_meta_t& field = fields[i];
        const uint8_t* e = expected + field.offset;
        const uint8_t* a = actual + field.offset;
        switch (field.type) {
        case ZRMSG_FIELD_INT: {
            const int32_t ev = *reinterpret_cast<const int32_t*>(e);
            const int32_t av = *reinterpret_cast<const int32_t*>(a);
            if (ev != av) {
                field_line_(message_level, type, i);
                std::fprintf(stderr, "expected value = %d, actual value = %d\n", ev, av);
                return false;
            }
            break;
        }
        case ZRMSG_FIELD_STR:
        case ZRMSG_FIELD_VBYTES: {
            // zrmsg_str_t and zrmsg_bytes_t are both a length and a pointer.
            int32_t elen, alen;
            const void *eptr, *aptr;
            if (field.type == ZRMSG_FIELD_STR) {
                const auto* es = reinterpret_cast<const zrmsg_str_t*>(e);
                const auto* as = reinterpret_cast<const zrmsg_str_t*>(a);
                elen = es->len, eptr = es->ptr, alen = as->len, aptr = as->ptr;
            } else {
                const auto* eb = reinterpret_cast<const zrmsg_bytes_t*>(e);
                const auto* ab = reinterpret_cast<const zrmsg_bytes_t*>(a);
                elen = eb->len, eptr = eb->ptr, alen = ab->len, aptr = ab->ptr;
            }
            if (elen != alen) {
                field_line_(message_level, type, i);
                std::fprintf(stderr, "expected value = %d, actual value = %d\n", elen, alen);
                return false;
            }
            if (!same_bytes_(eptr, aptr, elen)) {
                field_line_(message_level, type, i);
                bytes_lines_(message_level, eptr, elen, aptr, alen);
                return false;
            }
            break;
        }
        case ZRMSG_FIELD_FIXED:
            if (!same_bytes_(e, a, field.type_or_len)) {
                field_line_(message_level, type, i);
                bytes_lines_(message_level, e, field.type_or_len, a, field.type_or_len);
                return false;
            }
            break;
        case ZRMSG_FIELD_ARRAY: {
            zrmsg_array_t ea, aa;
            std::memcpy(&ea, e, sizeof ea);
            std::memcpy(&aa, a, sizeof aa);
            if (ea.count != aa.count) {
                field_line_(message_level, type, i);
                std::fprintf(stderr, kArraySizeLine, ea.count, aa.count);
                return false;
            }
            if (ea.count > 0 && (ea.elems == nullptr || aa.elems == nullptr)) {
                field_line_(message_level, type, i);
                std::fprintf(stderr, kMissingElementsLine, ea.count, attached_(ea), attached_(aa));
                return false;
            }
            if (!message_level) break;
            const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[field.type_or_len];
            const auto* ee = static_cast<const uint8_t*>(ea.elems);
            const auto* ae = static_cast<const uint8_t*>(aa.elems);
            for (int32_t j = 0; j < ea.count; ++j, ee += meta.struct_size, ae += meta.struct_size)
                if (!compare_fields_(meta.fields, meta.field_cnt, ee, ae, false, type)) return false;
            break;
        }
        default:
            ZR_ASSERT(0);
        }
    }
    return true;
}

}  // namespace

extern "C" bool zrmsg_compare(const zrmsg_t* expected, const zrmsg_t* actual) {
    ZR_ASSERT(expected != NULL && actual != NULL);
    const uint32_t type = expected->type & 0xFFFF;
    const uint32_t actual_type = actual->type & 0xFFFF;
    if (type != actual_type) {
        std::fprintf(stderr, "mock server msg type = %d, client lib msg type = %d\n", type,
                     actual_type);
        return false;
    }
    if (expected->body_size != actual->body_size) {
        std::fprintf(stderr, "mock server msg type = %d, client lib msg type = %d\n",
                     expected->body_size, actual->body_size);
        return false;
    }
    ZR_ASSERT(type < ZRMSG_TYPE_COUNT);
    const zrmsg_meta_t& meta = zrmsg_meta_table[type];
    return compare_fields_(meta.fields, meta.field_cnt, reinterpret_cast<const uint8_t*>(expected),
                           reinterpret_cast<const uint8_t*>(actual), true, type);
}

extern "C" bool zrmsg_struct_compare(int32_t expected_type, const void* expected, int32_t actual_type,
                                     const void* actual) {
    ZR_ASSERT(expected != NULL && actual != NULL);
    ZR_ASSERT(expected_type >= 0 && expected_type < ZRMSG_STRUCT_COUNT);
    ZR_ASSERT(actual_type >= 0 && actual_type < ZRMSG_STRUCT_COUNT);
    if (expected_type != actual_type) {
        std::fprintf(stderr, "expected struct type = %d, actual struct type = %d\n", expected_type, actual_type);
        return false;
    }
    const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[expected_type];
    return compare_fields_(meta.fields, meta.field_cnt, static_cast<const uint8_t*>(expected),
                           static_cast<const uint8_t*>(actual), false, 0);
}
