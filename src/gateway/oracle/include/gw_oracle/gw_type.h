/*
 * Type mapping between Oracle columns and Zorvan type codes: the Zorvan
 * type of a described column, the Oracle external type it is fetched as,
 * the width of one value in the fetch and bind tables, and the largest
 * value of a Zorvan type. Pure functions but for the raises of types the
 * gateway does not carry (ERROR_GW_NOT_SUPPORTTED_DATA_TYPE).
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZR_TYPE_NUMBER = 1,
    ZR_TYPE_CHAR = 2,
    ZR_TYPE_VARCHAR = 3,
    ZR_TYPE_RAW = 4,
    ZR_TYPE_DATE = 5,
    ZR_TYPE_TIME = 6,
    ZR_TYPE_TIMESTAMP = 7,
    ZR_TYPE_ITV_YTM = 8,
    ZR_TYPE_ITV_DTS = 9,
    ZR_TYPE_LONG = 10,
    ZR_TYPE_LONG_RAW = 11,
    ZR_TYPE_BLOB = 12,
    ZR_TYPE_CLOB = 13,
    ZR_TYPE_NCHAR = 18,
    ZR_TYPE_NVARCHAR = 19,
    ZR_TYPE_NCLOB = 20,
    ZR_TYPE_TIMESTAMP_TZ = 21,
    ZR_TYPE_TIMESTAMP_LTZ = 22,
    ZR_TYPE_BINARY_FLOAT = 23,
    ZR_TYPE_BINARY_DOUBLE = 24,
    ZR_TYPE_MAX = 34,
};

/* The Zorvan type of an Oracle column type in its charset form (2 national);
 * raises for a type outside the map. */
uint32_t gw_type_get_zr_type(uint16_t oci_type, uint8_t charset_form);

/* The Oracle external type a column of Zorvan type `zr_type` is defined as. */
int16_t gw_type_get_oci_ctype(int32_t zr_type);

/* The bytes one value of a column of `zr_type` and declared size `size`
 * takes in a fetch or bind table, in 64 bits (a text width is twice the size
 * rounded up to even); never 0 (a zero width becomes 1, so no table slot is
 * empty). Raises for types 14 to 16. */
uint64_t gw_type_get_zr_colwidth(int32_t zr_type, uint64_t size);

/* The largest value of `zr_type` in bytes (0 for types without one); a code
 * of ZR_TYPE_MAX or more is an assertion. */
uint32_t gw_type_max_size(int32_t zr_type);

/* Raises ERROR_GW_NOT_SUPPORTTED_DATA_TYPE for the Zorvan types the gateway
 * cannot fetch (14 to 17 and 20). */
void gw_check_zr_type(int32_t zr_type);

#ifdef __cplusplus
}
#endif
