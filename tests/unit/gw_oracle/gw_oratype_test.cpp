// Type maps, column widths, the fetch table's layout and the describe
// arithmetic (byte-size resize, rows per fetch).
#include "gw_oracle/gw_type.h"

#include <gtest/gtest.h>

#include "common/region/region_alloc.h"
#include "gw_oracle/gw_describe.h"
#include "gw_oracle/gw_tab.h"
#include "oci/oci.h"
#include "oci/oci_timestamp_bytes.h"

namespace {

struct TypeCase {
    uint16_t oci;
    uint8_t form;
    uint32_t zr;
    int16_t ctype;
};

TEST(TypeMap, OracleTypesToZorvanTypesAndDefineTypes) {
    const TypeCase cases[] = {
        {SQLT_CHR, SQLCS_IMPLICIT, ZR_TYPE_VARCHAR, SQLT_STR}, {SQLT_CHR, SQLCS_NCHAR, ZR_TYPE_NVARCHAR, SQLT_CHR},
        {SQLT_AFC, SQLCS_IMPLICIT, ZR_TYPE_CHAR, SQLT_STR},    {SQLT_AFC, SQLCS_NCHAR, ZR_TYPE_NCHAR, SQLT_CHR},
        {SQLT_CLOB, SQLCS_IMPLICIT, ZR_TYPE_CLOB, SQLT_CLOB},  {SQLT_CLOB, SQLCS_NCHAR, ZR_TYPE_NCLOB, SQLT_STR},
        {SQLT_NUM, 0, ZR_TYPE_NUMBER, SQLT_VNU},               {SQLT_BDOUBLE, 0, ZR_TYPE_NUMBER, SQLT_VNU},
        {SQLT_LNG, 0, ZR_TYPE_LONG, SQLT_LNG},                 {SQLT_DAT, 0, ZR_TYPE_DATE, SQLT_ODT},
        {SQLT_BIN, 0, ZR_TYPE_RAW, SQLT_BIN},                  {SQLT_LBI, 0, ZR_TYPE_LONG_RAW, SQLT_LBI},
        {SQLT_IBFLOAT, 0, ZR_TYPE_BINARY_FLOAT, SQLT_IBFLOAT}, {SQLT_IBDOUBLE, 0, ZR_TYPE_BINARY_DOUBLE, SQLT_IBDOUBLE},
        {SQLT_RDD, 0, ZR_TYPE_CHAR, SQLT_STR},                 {SQLT_BLOB, 0, ZR_TYPE_BLOB, SQLT_BLOB},
        {SQLT_TIMESTAMP_TZ, 0, ZR_TYPE_TIMESTAMP, oci::kDefineTimestampBytes},
        {SQLT_TIMESTAMP_LTZ, 0, ZR_TYPE_TIMESTAMP, oci::kDefineTimestampBytes},
        {SQLT_INTERVAL_YM, 0, ZR_TYPE_ITV_YTM, SQLT_INTERVAL_YM},
        {SQLT_INTERVAL_DS, 0, ZR_TYPE_ITV_DTS, SQLT_INTERVAL_DS},
    };
    for (const TypeCase& c : cases) {
        const uint32_t zr = gw_type_get_zr_type(c.oci, c.form);
        EXPECT_EQ(zr, c.zr) << c.oci << "/" << int(c.form);
        EXPECT_EQ(gw_type_get_oci_ctype(static_cast<int32_t>(zr)), c.ctype) << c.oci;
    }
}

struct WidthCase {
    int32_t type;
    uint64_t size;
    uint64_t width;
};

TEST(TypeMap, ColumnWidthsIn64BitsAndNeverZero) {
    const WidthCase cases[] = {
        {ZR_TYPE_VARCHAR, 7, 16},   {ZR_TYPE_RAW, 7, 7},        {17, 7, 8},          {20, 8, 8},
        {ZR_TYPE_NUMBER, 0, 23},    {ZR_TYPE_TIMESTAMP, 1, 64}, {ZR_TYPE_CLOB, 4001, 8},
        {ZR_TYPE_RAW, 0, 1},        {0, 0, 1},                  {ZR_TYPE_BINARY_DOUBLE, 9, 8},
        {ZR_TYPE_NVARCHAR, 0xFFFFFFFFull, 0x200000000ull},
    };
    for (const WidthCase& c : cases) EXPECT_EQ(gw_type_get_zr_colwidth(c.type, c.size), c.width) << c.type;
    EXPECT_EQ(gw_type_max_size(ZR_TYPE_NUMBER), 22u);
    EXPECT_EQ(gw_type_max_size(ZR_TYPE_CLOB), 0xFFFFFFFFu);
    EXPECT_EQ(gw_type_max_size(ZR_TYPE_TIMESTAMP_TZ), 17u);
    EXPECT_EQ(gw_type_max_size(33), 0u);
}

TEST(FetchTable, ColumnBuffersAreEightByteAligned) {
    allocator_t* allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    gw_tab_t* tab = gw_tab_create(allocator, 2);
    tab->colwid[0] = 3;
    tab->colwid[1] = 5;
    gw_tab_set_nrows(tab, allocator, 3);
    EXPECT_EQ(gw_tab_alloc_data(allocator, tab), 32u);
    EXPECT_EQ(tab->data[1] - tab->data[0], 16);
    EXPECT_EQ(tab->datlen[1] - tab->datlen[0], 3);
    region_alloc_delete(allocator);
}

struct RowsCase {
    uint64_t width;
    int64_t fetch_size;
    int64_t rows_cnt;
    uint32_t rows;
};

TEST(DescribeMath, RowsPerFetch) {
    const RowsCase cases[] = {
        {100, 32768, 0, 327}, {40000, 32768, 0, 1},     {100, 32768, 10, 10},
        {100, 32768, -5, 327}, {0, 32768, 0, 32768},    {1u << 20, 32768, 1000, 64},
        {uint64_t{1} << 33, 65536, 0, 1},
    };
    for (const RowsCase& c : cases)
        EXPECT_EQ(gw_describe_fetch_rows(c.width, c.fetch_size, c.rows_cnt), c.rows) << c.width << " " << c.rows_cnt;
}

TEST(DescribeMath, ByteSizeResize) {
    EXPECT_EQ(gw_describe_resize(30, 10, 3, 2), 20u);
    EXPECT_EQ(gw_describe_resize(10, 10, 3, 2), 10u);
    EXPECT_EQ(gw_describe_resize(10, 10, 2, 3), 15u);
    EXPECT_EQ(gw_describe_resize(30, 10, 1, 4), 30u);
}

}  // namespace
