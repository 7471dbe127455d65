/*
 * The type maps of gw_type.h, as tables and switches over the published
 * SQLT codes and the Zorvan type codes.
 */
#include "gw_oracle/gw_type.h"

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "oci/oci.h"
#include "oci/oci_timestamp_bytes.h"

namespace {

// Slot widths in bytes for types whose width does not depend on the described size. The row packer
// cuts each value to its slot's width, so a width set too small here would shorten values without
// an error.
constexpr uint64_t kDatetimeWidth = 64;
constexpr uint64_t kLocatorWidth = 8;
constexpr uint64_t kNumberWidth = 23;

// Rounds up to an even count by adding the lowest bit: 5 gives 6, 6 stays 6, 0 stays 0.
uint64_t even_(uint64_t size) { return size + (size & 1); }

// Returns 0 when no case matches, and the caller turns that into an error, so no supported type
// may map to 0. `national` matters just for character and CLOB columns; the other cases ignore it.
uint32_t zr_type_of_(uint16_t oci_type, bool national) {
    switch (oci_type) {
        case SQLT_CHR:
        case SQLT_VCS: return national ? ZR_TYPE_NVARCHAR : ZR_TYPE_VARCHAR;
        case SQLT_AFC: return national ? ZR_TYPE_NCHAR : ZR_TYPE_CHAR;
        case SQLT_CLOB: return national ? ZR_TYPE_NCLOB : ZR_TYPE_CLOB;
        case SQLT_NUM:
        case SQLT_INT:
        case SQLT_FLT:
        case SQLT_PDN:
        case SQLT_BFLOAT:
        case SQLT_BDOUBLE:
        case SQLT_VNU: return ZR_TYPE_NUMBER;
        case SQLT_LNG: return ZR_TYPE_LONG;
        case SQLT_DAT: return ZR_TYPE_DATE;
        case SQLT_BIN:
        case SQLT_LVB: return ZR_TYPE_RAW;
        case SQLT_LBI: return ZR_TYPE_LONG_RAW;
        case SQLT_IBFLOAT: return ZR_TYPE_BINARY_FLOAT;
        case SQLT_IBDOUBLE: return ZR_TYPE_BINARY_DOUBLE;
        case SQLT_RDD: return ZR_TYPE_CHAR;
        case SQLT_BLOB: return ZR_TYPE_BLOB;
        // The zoned variants collapse into plain TIMESTAMP here, so later code cannot tell from
        // the result that a column had a time zone.
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ: return ZR_TYPE_TIMESTAMP;
        case SQLT_INTERVAL_YM: return ZR_TYPE_ITV_YTM;
        case SQLT_INTERVAL_DS: return ZR_TYPE_ITV_DTS;
        default: return 0;
    }
}

}  // namespace

// A column counts as national when its character set form is SQLCS_NCHAR. An unmapped type is
// logged with its code before the raise, since the error itself carries no type number.
extern "C" uint32_t gw_type_get_zr_type(uint16_t oci_type, uint8_t charset_form) {
    const uint32_t zr_type = zr_type_of_(oci_type, charset_form == SQLCS_NCHAR);
    if (zr_type == 0) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Not Supported Oracle Type [%u]", oci_type);
        gw_raise_code("gw_type_get_zr_type", ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
    }
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Type Matching: OCI_TYPE[%d] CHARFORM[%d] ==> ZR_TYPE[%d]",
                     oci_type, charset_form, static_cast<int>(zr_type));
    return zr_type;
}

extern "C" int16_t gw_type_get_oci_ctype(int32_t zr_type) {
    switch (zr_type) {
        // VARNUM holds its own length in its first byte, which fits the row packer writing NUMBER
        // values without a length prefix.
        case ZR_TYPE_NUMBER: return SQLT_VNU;
        case ZR_TYPE_RAW: return SQLT_BIN;
        case ZR_TYPE_DATE: return SQLT_ODT;
        case ZR_TYPE_TIMESTAMP: return oci::kDefineTimestampBytes;
        case ZR_TYPE_ITV_YTM: return SQLT_INTERVAL_YM;
        case ZR_TYPE_ITV_DTS: return SQLT_INTERVAL_DS;
        case ZR_TYPE_LONG: return SQLT_LNG;
        case ZR_TYPE_LONG_RAW: return SQLT_LBI;
        case ZR_TYPE_BLOB: return SQLT_BLOB;
        case ZR_TYPE_CLOB: return SQLT_CLOB;
        case ZR_TYPE_NCHAR:
        // SQLT_CHR data has no terminating zero, unlike the SQLT_STR default that CHAR and VARCHAR
        // take, so the length must come from elsewhere.
        case ZR_TYPE_NVARCHAR: return SQLT_CHR;
        case ZR_TYPE_BINARY_FLOAT: return SQLT_IBFLOAT;
        case ZR_TYPE_BINARY_DOUBLE: return SQLT_IBDOUBLE;
        default: return SQLT_STR;
    }
}

// Gives the bytes one value takes in a fetch table column; the packer multiplies this width by the
// row number to find a value.
extern "C" uint64_t gw_type_get_zr_colwidth(int32_t zr_type, uint64_t size) {
    uint64_t width = 0;
    switch (zr_type) {
        case ZR_TYPE_NUMBER: width = kNumberWidth; break;
        case ZR_TYPE_CHAR:
        case ZR_TYPE_VARCHAR:
        case ZR_TYPE_NCHAR:
        // Rounded first, then doubled: size 5 gives 6, then 12. Size 32767 gives 65536, which no
        // longer fits 16 bits, so keep the result in a wide type.
        case ZR_TYPE_NVARCHAR: width = 2 * even_(size); break;
        case ZR_TYPE_RAW: width = size; break;
        case ZR_TYPE_DATE:
        case ZR_TYPE_TIME:
        case ZR_TYPE_TIMESTAMP:
        case ZR_TYPE_ITV_YTM:
        case ZR_TYPE_ITV_DTS:
        case ZR_TYPE_LONG:
        case ZR_TYPE_LONG_RAW:
        case ZR_TYPE_TIMESTAMP_TZ:
        case ZR_TYPE_TIMESTAMP_LTZ: width = kDatetimeWidth; break;
        case ZR_TYPE_BLOB:
        case ZR_TYPE_CLOB: width = kLocatorWidth; break;
        case ZR_TYPE_BINARY_FLOAT: width = 4; break;
        case ZR_TYPE_BINARY_DOUBLE: width = 8; break;
        case 14:
        case 15:
        case 16:
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Not Supported Zorvan Type [%u]",
                             static_cast<unsigned>(zr_type));
            // There is no break, so this relies on the raise not returning; otherwise control
            // would run on into the default width.
            gw_raise_code("gw_type_get_zr_colwidth", ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
        default: width = even_(size); break;
    }
    // An empty slot would leave the table's column without a buffer.
    return width == 0 ? 1 : width;
}

// Upper size limit by type code, separate from the slot widths above: NUMBER is 22 here but has a
// 23-byte slot. A code without a case yields 0.
extern "C" uint32_t gw_type_max_size(int32_t zr_type) {
    ZR_ASSERT(zr_type < ZR_TYPE_MAX);
    switch (zr_type) {
        case ZR_TYPE_NUMBER: return 22;
        case ZR_TYPE_CHAR:
        case ZR_TYPE_VARCHAR:
        case ZR_TYPE_RAW:
        case ZR_TYPE_NCHAR:
        case ZR_TYPE_NVARCHAR: return 32767;
        case ZR_TYPE_DATE:
        case ZR_TYPE_TIME: return 8;
        case ZR_TYPE_TIMESTAMP:
        case ZR_TYPE_ITV_DTS:
        case 15:
        case ZR_TYPE_TIMESTAMP_LTZ: return 12;
        case ZR_TYPE_ITV_YTM: return 5;
        case ZR_TYPE_LONG:
        case ZR_TYPE_LONG_RAW: return 32760;
        case ZR_TYPE_BLOB:
        case ZR_TYPE_CLOB: return 0xFFFFFFFFu;
        case 16:
        case ZR_TYPE_BINARY_FLOAT:
        case 26:
        case 27: return 4;
        case ZR_TYPE_TIMESTAMP_TZ: return 17;
        case ZR_TYPE_BINARY_DOUBLE: return 8;
        case 25: return 1;
        default: return 0;
    }
}

// Returns normally for every code outside 14 to 17 other than NCLOB, unknown ones included, so
// passing this check does not prove that the other maps have a case for the type.
extern "C" void gw_check_zr_type(int32_t zr_type) {
    if ((zr_type >= 14 && zr_type <= 17) || zr_type == ZR_TYPE_NCLOB)
        gw_raise_code("gw_check_zr_type", ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
}
