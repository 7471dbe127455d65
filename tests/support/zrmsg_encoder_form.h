// Turns a decoded record back into what the encoder takes, so that a test can
// encode it again or compare it with the record it was encoded from: a
// decoded variable-byte field holds its length prefix and data, the encoder
// wants the data alone. Strings, integers, fixed bytes and arrays are the same
// in both forms. Free of GoogleTest, so the fuzz targets use it too.
#pragma once

#include <cstdint>
#include <cstring>

#include "zrmsg/zrmsg.h"
#include "zrmsg/zrmsg_meta.h"

namespace zrmsg_test {

inline void to_encoder_form(uint8_t* base, const zrmsg_field_meta_t* fields, int32_t field_cnt) {
    for (int32_t i = 0; i < field_cnt; ++i) {
        uint8_t* member = base + fields[i].offset;
        if (fields[i].type == ZRMSG_FIELD_VBYTES) {
            auto* bytes = reinterpret_cast<zrmsg_bytes_t*>(member);
            int32_t data_len;
            bytes->ptr = zrmsg_vbytes_data(bytes, &data_len);
            bytes->len = data_len;
        } else if (fields[i].type == ZRMSG_FIELD_ARRAY) {
            zrmsg_array_t array;
            std::memcpy(&array, member, sizeof array);
            const zrmsg_struct_meta_t& meta = zrmsg_struct_meta_table[fields[i].type_or_len];
            auto* elem = static_cast<uint8_t*>(array.elems);
            for (int32_t j = 0; j < array.count; ++j, elem += meta.struct_size)
                to_encoder_form(elem, meta.fields, meta.field_cnt);
        }
    }
}

// The whole record, which a decode of its type filled.
inline void to_encoder_form(zrmsg_t* msg) {
    const zrmsg_meta_t& meta = zrmsg_meta_table[msg->type];
    to_encoder_form(reinterpret_cast<uint8_t*>(msg), meta.fields, meta.field_cnt);
}

}  // namespace zrmsg_test
