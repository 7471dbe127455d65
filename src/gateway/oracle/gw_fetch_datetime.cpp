/*
 * INTERVAL columns of a result set fetched into descriptors (a TIMESTAMP
 * column comes as the OCI layer's timestamp bytes, gw_oraconv_fetch.cpp).
 *
 * Such a column is defined as SQLT_INTERVAL_YM or SQLT_INTERVAL_DS on an
 * array of descriptors of its kind, one per fetch slot, got when the
 * column is defined and given up with the result set (gw_rset_free). The
 * session keeps the descriptors its result sets gave up (gw_handle.h), up
 * to GW_DATETIME_SPARES_MAX of a kind, and its next result sets take them
 * before they make any, so a short query no longer makes and frees one for
 * every slot of its table. The spares' bytes count in the session's budget
 * and the gateway's as a table's do.
 *
 * After each batch the fields of every descriptor (OCIIntervalGetYearMonth,
 * OCIIntervalGetDaySecond) are written as the Zorvan value into the
 * column's slot of the fetch table: the value never goes through text,
 * which cost more to write in the OCI layer and to read back here than the
 * rest of the row. The descriptors stay apart from the slots, so a
 * converted slot never overwrites the pointer the next fetch fills.
 *
 * An interval's leading field past nine digits is refused here, as the
 * text it replaces was.
 *
 * gw_conv_timestamp_from_fields, which a TIMESTAMP OUT value's text is read
 * with, is here beside the interval writers.
 */
#include "gw_fetch_datetime.h"

#include <algorithm>

#include "common/alloc/allocator.h"
#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/interval.h"
#include "datatype/timestamp.h"
#include "gw_gateway_budget.h"
#include "gw_oracle/gw_conv.h"
#include "oci/oci_fetchable.h"
#include "oci/oci_timestamp_bytes.h"

namespace {

// What a descriptor holds in the OCI layer (the value, the handle's header
// and its registration with the environment), rounded up, and its pointer.
constexpr uint64_t kDescriptorBytes = 160 + sizeof(void*);
// Oracle's INTERVAL(9) types, whose text the fetch read before.
constexpr int kItvLeadingPrecision = 9;

uint32_t descriptor_type_(uint16_t define_type) {
    return define_type == SQLT_INTERVAL_YM ? OCI_DTYPE_INTERVAL_YM : OCI_DTYPE_INTERVAL_DS;
}

uint16_t zorvan_size_(uint32_t descriptor_type) {
    return descriptor_type == OCI_DTYPE_INTERVAL_YM ? ZR_ITV_YTM_SIZE : ZR_ITV_DTS_SIZE;
}

// The descriptor type of each row of the session's spares.
constexpr uint32_t kSpareTypes[GW_DATETIME_KINDS] = {OCI_DTYPE_INTERVAL_YM, OCI_DTYPE_INTERVAL_DS};

// The spares' row of a column's descriptor type (descriptor_type_).
uint32_t kind_(uint32_t descriptor_type) {
    return static_cast<uint32_t>(std::find(kSpareTypes, kSpareTypes + GW_DATETIME_KINDS, descriptor_type) -
                                 kSpareTypes);
}

bool is_null_(const int16_t* indicators, uint32_t row) { return indicators != nullptr && indicators[row] == -1; }

// The fields of one interval into a zr_itv_ytm_t or zr_itv_dts_t at `out`.
// 0 or the status of the call that failed.
sword read_interval_(gw_handle* handle, uint32_t type, OCIInterval* descriptor, uint8_t* out) {
    if (type == OCI_DTYPE_INTERVAL_YM) {
        sb4 years = 0, months = 0;
        const sword status = OCIIntervalGetYearMonth(handle->env, handle->err, &years, &months, descriptor);
        if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIIntervalGetYearMonth", status);
        gw_conv_itv_ytm_from_fields(years, months, out);
        return 0;
    }
    sb4 days = 0, hours = 0, minutes = 0, seconds = 0, nsec = 0;
    const sword status =
        OCIIntervalGetDaySecond(handle->env, handle->err, &days, &hours, &minutes, &seconds, &nsec, descriptor);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIIntervalGetDaySecond", status);
    gw_conv_itv_dts_from_fields(days, hours, minutes, seconds, nsec, out);
    return 0;
}

void free_descriptors_(void* const* descriptors, uint32_t count, uint32_t type) {
    for (uint32_t i = 0; i < count; ++i) {
        const sword status = OCIDescriptorFree(descriptors[i], type);
        if (status != OCI_SUCCESS) gw_ora_call_failed("OCIDescriptorFree", status);
    }
}

// Refuses a leading field of more than nine digits with the code the
// parser of its text gave (it reads nine digits, then meets a tenth).
void check_leading_(int64_t leading) {
    if (leading > oci::kMaxIntervalLeading || leading < -oci::kMaxIntervalLeading)
        gw_raise_code("gw_conv_itv_from_fields", ERROR_ITV_INVALID_INPUT_STR);
}

}  // namespace

extern "C" void gw_conv_timestamp_from_fields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                              int32_t second, uint32_t nsec, uint8_t* out) {
    // The common case written directly (the layout of datatype/datetime.h);
    // years around and before the calendar's change, and anything out of
    // the plain ranges, are the datatype library's to place or refuse.
    if (year < oci::first_gregorian_year() || year > oci::last_year() || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || nsec > 999999999) {
        zr_timestamp_t value;
        zr_timestamp_from_fields(&value, year, month, day, hour, minute, second, static_cast<int32_t>(nsec));
        std::copy(value.bytes, value.bytes + ZR_TIMESTAMP_SIZE, out);
        return;
    }
    oci::timestamp_bytes_put(year, month, day, hour, minute, second, nsec, out);
}

extern "C" void gw_conv_itv_ytm_from_fields(int32_t years, int32_t months, uint8_t* out) {
    check_leading_(years);
    zr_itv_ytm_t value;
    zr_itv_ytm_init(&value);
    zr_itv_ytm_add_year(&value, years);
    zr_itv_ytm_add_month(&value, months);
    zr_itv_ytm_check_leading_prec(&value, kItvLeadingPrecision);
    std::copy(value.bytes, value.bytes + ZR_ITV_YTM_SIZE, out);
}

extern "C" void gw_conv_itv_dts_from_fields(int32_t days, int32_t hours, int32_t minutes, int32_t seconds,
                                            int32_t nsec, uint8_t* out) {
    check_leading_(days);
    zr_itv_dts_t value{};
    zr_itv_dts_set_field(&value, ZR_ITV_FIELD_DAY, 0);
    zr_itv_dts_set_field(&value, ZR_ITV_FIELD_SECOND, 0);
    zr_itv_dts_set_field(&value, ZR_ITV_FIELD_NSEC, 0);
    zr_itv_dts_add_day(&value, days);
    zr_itv_dts_add_sec(&value, int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds);
    zr_itv_dts_add_nsec(&value, nsec);
    zr_itv_dts_check_leading_prec(&value, kItvLeadingPrecision);
    std::copy(value.bytes, value.bytes + ZR_ITV_DTS_SIZE, out);
}

sword gw_fetch_datetime_define(OCIStmt* stmt, gw_rset_t* rset, int32_t col, gw_handle* handle, OCIDefine** define) {
    gw_tab_t* tab = rset->tab;
    gw_datetime_spares_t& spares = handle->datetime_spares;
    rset->spares = &spares;
    if (rset->datetimes == nullptr)
        rset->datetimes = static_cast<gw_datetime_col_t*>(allocator_calloc(
            rset->allocator, static_cast<int64_t>(sizeof(gw_datetime_col_t)) * rset->ncols, __FILE__, __LINE__));
    const uint16_t define_type = rset->define_types[col];
    gw_datetime_col_t& column = rset->datetimes[col];
    column.type = descriptor_type_(define_type);
    column.descriptors = static_cast<void**>(allocator_calloc(
        rset->allocator, static_cast<int64_t>(sizeof(void*)) * tab->nrows, __FILE__, __LINE__));
    // The session's spares first; the table's budget counts them from here on.
    const uint32_t kind = kind_(column.type);
    const uint32_t taken = std::min(spares.count[kind], tab->nrows);
    spares.count[kind] -= taken;
    std::copy_n(&spares.descriptors[kind][spares.count[kind]], taken, column.descriptors);
    column.count = taken;
    gw_gateway_budget_give_part(taken * kDescriptorBytes, &spares.budgeted);
    // The rest counted as each is made, so the result set's free gives back
    // exactly those made before a failure.
    for (; column.count < tab->nrows; ++column.count) {
        const sword status =
            OCIDescriptorAlloc(handle->env, &column.descriptors[column.count], column.type, 0, nullptr);
        if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIDescriptorAlloc", status);
    }
    const sword status = OCIDefineByPos(stmt, define, handle->err, static_cast<ub4>(col + 1), column.descriptors,
                                        static_cast<sb4>(sizeof(void*)), define_type, tab->indicators[col],
                                        tab->datlen[col], nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIDefineByPos", status);
    return OCI_SUCCESS;
}

int32_t gw_fetch_datetime_convert(gw_rset_t* rset, gw_handle* handle) {
    if (rset->datetimes == nullptr) return 0;
    const gw_tab_t* tab = rset->tab;
    const uint32_t rows = rset->row_cnt > 0 ? static_cast<uint32_t>(rset->row_cnt) : 0;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        const gw_datetime_col_t& column = rset->datetimes[c];
        if (column.descriptors == nullptr) continue;
        for (uint32_t row = 0; row < rows && row < column.count; ++row) {
            uint8_t* slot = tab->data[c] + tab->colwid[c] * row;
            if (is_null_(tab->indicators[c], row)) {
                slot[0] = 0;
                tab->datlen[c][row] = 0;
                continue;
            }
            const sword status =
                read_interval_(handle, column.type, static_cast<OCIInterval*>(column.descriptors[row]), slot);
            if (status != 0) return status;
            tab->datlen[c][row] = zorvan_size_(column.type);
        }
    }
    return 0;
}

bool gw_fetch_datetime_type(uint16_t define_type) {
    return define_type == SQLT_INTERVAL_YM || define_type == SQLT_INTERVAL_DS;
}

uint64_t gw_fetch_datetime_bytes(const gw_rset_t* rset, uint32_t nrows) {
    uint64_t descriptors = 0;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        if (rset->datetimes != nullptr && rset->datetimes[c].descriptors != nullptr)
            descriptors += rset->datetimes[c].count;
        else if (gw_fetch_datetime_type(rset->define_types[c]))
            descriptors += nrows;
    }
    return descriptors * kDescriptorBytes;
}

bool gw_fetch_datetime_defined(const gw_rset_t* rset, int32_t col) {
    return rset->datetimes != nullptr && rset->datetimes[col].descriptors != nullptr;
}

void gw_fetch_datetime_free(gw_rset_t* rset) {
    if (rset->datetimes == nullptr) return;
    gw_datetime_spares_t& spares = *rset->spares;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        gw_datetime_col_t& column = rset->datetimes[c];
        if (column.count == 0) continue;
        // Kept while the spares have room and the gateway's budget takes them.
        const uint32_t kind = kind_(column.type);
        uint32_t kept = std::min(column.count, GW_DATETIME_SPARES_MAX - spares.count[kind]);
        if (kept != 0 && !gw_gateway_budget_take(kept * kDescriptorBytes, &spares.budgeted)) kept = 0;
        std::copy_n(column.descriptors, kept, &spares.descriptors[kind][spares.count[kind]]);
        spares.count[kind] += kept;
        free_descriptors_(column.descriptors + kept, column.count - kept, column.type);
        column.count = 0;
    }
}

uint64_t gw_fetch_datetime_spare_bytes(const gw_datetime_spares_t* spares) {
    uint64_t count = 0;
    for (uint32_t kind = 0; kind < GW_DATETIME_KINDS; ++kind) count += spares->count[kind];
    return count * kDescriptorBytes;
}

void gw_fetch_datetime_spares_free(gw_datetime_spares_t* spares) {
    for (uint32_t kind = 0; kind < GW_DATETIME_KINDS; ++kind) {
        free_descriptors_(spares->descriptors[kind], spares->count[kind], kSpareTypes[kind]);
        spares->count[kind] = 0;
    }
    gw_gateway_budget_give(&spares->budgeted);
}
