/*
 * The setters' stores that can refuse a value: a text longer than a string
 * length can say, and variable bytes longer than their prefix can say. Both
 * raise ERROR_TCI_MSG_SERIALIZE_FAILED rather than leave a length that the
 * encoder would have to cut.
 */
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "zrmsg_setter_support.h"

namespace zrmsg_setter {

void set_str(zrmsg_str_t* field, const char* text) {
    const size_t len = text != nullptr ? std::strlen(text) : 0;
    if (len > INT32_MAX)
        gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_TCI_MSG_SERIALIZE_FAILED);
    field->len = static_cast<int32_t>(len);
    field->ptr = text;
}

void set_vbytes(zrmsg_bytes_t* field, int32_t len, const void* data) {
    if (len > ZRMSG_VBYTES_MAX)
        gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_TCI_MSG_SERIALIZE_FAILED);
    field->len = len;
    field->ptr = static_cast<const uint8_t*>(data);
}

}  // namespace zrmsg_setter
