/*
 * What the generated setters share: starting a record and storing the field
 * forms that need more than an assignment. A value that the wire cannot carry
 * is refused when it is set, not cut when it is encoded.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "zrmsg/zrmsg.h"

namespace zrmsg_setter {

// Resets the header words of `zrmsg` for a record of `type` and returns it as
// that type's record.
template <class Record>
Record* begin(zrmsg_t* zrmsg, uint32_t type, int32_t owned) {
    ZR_ASSERT(zrmsg != NULL);
    zrmsg->raw = nullptr;
    zrmsg->raw_form = ZRMSG_RAW_NONE;
    zrmsg->type = type;
    zrmsg->body_size = 0;
    zrmsg->tsn = 0;
    zrmsg->str_auto_free = owned;
    return reinterpret_cast<Record*>(zrmsg);
}

// A NULL text is stored as length 0 and a NULL pointer.
void set_str(zrmsg_str_t* field, const char* text);

inline void set_cstr(zrmsg_str_t* field, int32_t len, const char* ptr) {
    field->len = len;
    field->ptr = ptr;
}

// Raises ERROR_TCI_MSG_SERIALIZE_FAILED for more than ZRMSG_VBYTES_MAX bytes.
void set_vbytes(zrmsg_bytes_t* field, int32_t len, const void* data);

}  // namespace zrmsg_setter
