/*
 * Lookups in the catalogue by type number. A number is checked against
 * ZRMSG_TYPE_COUNT before it indexes a table; it is taken as unsigned, so a
 * negative number is outside the catalogue too.
 */
#include "zrmsg/zrmsg.h"
#include "zrmsg_meta.h"

extern "C" const char* zrmsg_get_type_name(int32_t type) {
    const auto number = static_cast<uint32_t>(type);
    return number < ZRMSG_TYPE_COUNT ? zrmsg_type_names[number] : "INVALID";
}

extern "C" int32_t zrmsg_get_msg_size(int32_t type) {
    const auto number = static_cast<uint32_t>(type);
    ZR_ASSERT(number < ZRMSG_TYPE_COUNT);
    return zrmsg_meta_table[number].msg_size;
}

extern "C" int32_t zrmsg_get_max_msg_size(void) { return zrmsg_max_msg_size; }

extern "C" int32_t zrmsg_get_fixed_body_size(uint32_t type) {
    if (type >= ZRMSG_TYPE_COUNT) return -1;
    const zrmsg_meta_t& meta = zrmsg_meta_table[type];
    int32_t size = 0;
    for (int32_t i = 0; i < meta.field_cnt; ++i) {
        const zrmsg_field_meta_t& field = meta.fields[i];
        if (field.type == ZRMSG_FIELD_INT) {
            size += 4;
        } else if (field.type == ZRMSG_FIELD_FIXED) {
            size += field.type_or_len;
        } else {
            return -1;  // a string, variable bytes or an array: no fixed size
        }
    }
    return size;
}
