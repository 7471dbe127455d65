/*
 * Fetched values into the Zorvan byte formats, in place.
 *
 * A column arrives in the form it was defined with (gw_type_get_oci_ctype):
 * NUMBER as SQLT_VNU, DATE as an OCIDate, TIMESTAMP as the OCI layer's
 * timestamp bytes (oci/oci_timestamp_bytes.h), which are the Zorvan value's
 * own bytes, the intervals in descriptors (converted apart,
 * gw_fetch_datetime.h), NCHAR and NVARCHAR as UTF-16 in host order;
 * TIMESTAMP and interval OUT values as text. Each row is rewritten in its own slot: every Zorvan form is no
 * longer than the slot it comes from. A row whose indicator says NULL gets
 * length 0 (NUMBER: the one byte 0) whatever length was left in it.
 *
 * A TIMESTAMP OUT value's text may also be the database's own, which is
 * read as the session's; a timestamp of the days the calendar skipped
 * (1582-10-05..14) is refused with ORA-01839 rather than read as 1582-10-15.
 *
 * The timestamp format is compiled once per column, and only when a value
 * falls outside the fixed layout the conversion reads itself; it is given
 * back on every path, a raise included.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "common/alloc/allocator.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/datetime.h"
#include "datatype/datetime_fmt.h"
#include "datatype/datetime_text.h"
#include "datatype/interval.h"
#include "datatype/timestamp.h"
#include "gw_fetch_datetime.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_type.h"
#include "gw_value_refusal.h"
#include "oci/oci.h"
#include "oci/oci_fetchable.h"
#include "oci/oci_timestamp_bytes.h"

namespace {

constexpr char kFunction[] = "gw_type_conv_col_to_zr_type";
// The session's NLS_TIMESTAMP_FORMAT and NLS_TIMESTAMP_TZ_FORMAT.
constexpr char kTimestampFormat[] = "SYYYY/MM/DD HH24:MI:SSXFF";
constexpr int32_t kFormatParse = 1;
constexpr uint32_t kFormatCharset = 2;
constexpr int kYtmLayout = ZR_ITV_YEAR_TO_MONTH;
constexpr int kDtsLayout = ZR_ITV_DAY_TO_SECOND;
constexpr int kItvPrecision = 9;
constexpr uint16_t kLongLength = 64;
// The longest timestamp text the fetch defines (its slot width).
constexpr int32_t kTimestampTextMax = 64;
constexpr uint16_t kLocatorLength = 8;

// The session's timestamp format, compiled on first use and given back when
// the conversion of its column ends, by a raise too; a compilation that
// raises leaves what it took counted in ctx (zeroed until then).
class FormatHolder {
public:
    FormatHolder() = default;
    FormatHolder(const FormatHolder&) = delete;
    FormatHolder& operator=(const FormatHolder&) = delete;
    ~FormatHolder() { dt_fmt_ctx_free(&_system_allocator, &ctx_); }

    const dt_fmt_ctx_t* compiled() {
        if (!compiled_) {
            dt_fmt_ctx_set(&_system_allocator, &ctx_, kTimestampFormat,
                           static_cast<int32_t>(sizeof kTimestampFormat - 1), DT_FMT_TYPE_TIMESTAMP, kFormatParse,
                           kFormatCharset);
            compiled_ = true;
        }
        return &ctx_;
    }

private:
    dt_fmt_ctx_t ctx_{};
    bool compiled_ = false;
};

// Text of a slot: its length, never past the slot or its terminator.
int32_t text_len_(const uint8_t* slot, uint16_t len, uint64_t colwid) {
    const size_t bound = len < colwid ? len : static_cast<size_t>(colwid);
    return static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(slot), bound));
}

uint16_t number_(uint8_t* slot) {
    uint8_t work[NUMBER_ORA_SIZE + 2];
    gw_number_conv_ora_to_zr(work, slot);
    std::memcpy(slot, work, static_cast<size_t>(work[0]) + 1);
    return static_cast<uint16_t>(work[0] + 1);
}

uint16_t date_(uint8_t* slot) {
    OCIDate date;
    std::memcpy(&date, slot, sizeof date);
    zr_date_t value;
    zr_date_from_ymdhms(&value, date.OCIDateYYYY, date.OCIDateMM, date.OCIDateDD, date.OCIDateTime.OCITimeHH,
                        date.OCIDateTime.OCITimeMI, date.OCIDateTime.OCITimeSS);
    std::memcpy(slot, value.bytes, sizeof value.bytes);
    return sizeof value.bytes;
}

// Value of `count` decimal digits at `text`, or -1 when one is not a digit.
int32_t digits_(const char* text, int count) {
    int32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9) return -1;
        value = value * 10 + static_cast<int32_t>(digit);
    }
    return value;
}

int32_t days_in_month_(int32_t year, int32_t month) {
    static constexpr int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The session format's own text of a timestamp, ' YYYY/MM/DD HH24:MI:SS'
// (SYYYY writes a blank before a year after 1) with no radix or a '.' and
// 0-9 fraction digits, read straight into the value's bytes
// (gw_conv_timestamp_from_fields writes their layout). Only Gregorian years after the calendar
// change and valid fields are taken: false leaves every other text to the
// general parser, which reads or refuses it. The bytes go to `out` once
// every field is read, so `out` may be the text's own slot (and no copy
// through a local value is needed).
bool timestamp_fixed_(const char* text, int32_t len, int32_t scale, uint8_t* out) {
    constexpr int32_t kWhole = 19;   // up to the seconds
    if (len < 1 || text[0] != ' ') return false;
    ++text;
    --len;
    if (len < kWhole || len > kWhole + 1 + 9 || scale < 0 || scale > 9) return false;
    if (text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return false;
    const int32_t year = digits_(text, 4), month = digits_(text + 5, 2), day = digits_(text + 8, 2);
    const int32_t hour = digits_(text + 11, 2), minute = digits_(text + 14, 2), second = digits_(text + 17, 2);
    if (year < oci::first_gregorian_year() || month < 1 || month > 12 || day < 1 || day > days_in_month_(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    int32_t nsec = 0;
    if (len > kWhole) {
        if (text[kWhole] != '.') return false;
        const int32_t digits = len - kWhole - 1;
        nsec = digits == 0 ? 0 : digits_(text + kWhole + 1, digits);
        if (nsec < 0) return false;
        for (int32_t i = digits; i < 9; ++i) nsec *= 10;
    }
    // Fields in the plain ranges of a Gregorian year: written directly.
    gw_conv_timestamp_from_fields(year, month, day, hour, minute, second, static_cast<uint32_t>(nsec), out);
    return true;
}

// The database's own text of a timestamp, 'YYYY-MM-DD HH:MI:SS[.f]' with an
// offset when zoned and " BC" before year 1, rewritten at `out` (room for
// len + 1 bytes) in the session's layout: a sign ('-' or the blank), '/'
// between the date's fields, no offset. An OUT parameter holds that text
// when its block assigned a timestamp, for the block's language writes the
// database's text where Oracle writes the session's format; the offset goes
// as a fetch drops it, the fields being the session's local time. False,
// and `out` unused, for any other text.
bool server_text_as_session_(const char* text, int32_t len, char* out, int32_t& out_len) {
    std::string_view t(text, static_cast<size_t>(len));
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' ||
        digits_(t.data(), 4) < 0)
        return false;
    size_t end = 19;   // past the seconds and fraction
    if (end < t.size() && t[end] == '.')
        for (++end; end < t.size() && t[end] >= '0' && t[end] <= '9';) ++end;
    std::string_view rest = t.substr(end);
    if (rest.size() >= 3 && (rest[0] == '+' || rest[0] == '-') && digits_(rest.data() + 1, 2) >= 0) {
        rest.remove_prefix(3);
        for (int part = 0; part < 2 && rest.size() >= 3 && rest[0] == ':' && digits_(rest.data() + 1, 2) >= 0; ++part)
            rest.remove_prefix(3);
    }
    const bool before_one = rest == " BC";
    if (!rest.empty() && !before_one) return false;
    out[0] = before_one ? '-' : ' ';
    std::memcpy(out + 1, t.data(), end);
    out[5] = out[8] = '/';
    out_len = static_cast<int32_t>(end + 1);
    return true;
}

// Session-layout text of one of the days the calendar skipped ("1582/10/5"
// to "1582/10/14", its blank before the year or none): refused, where the
// datatype library would read it as 1582-10-15. `shown` names the value.
void refuse_skipped_day_(const char* text, int32_t len, const char* shown, int32_t shown_len) {
    std::string_view t(text, static_cast<size_t>(len));
    if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
    if (t.substr(0, 8) != "1582/10/") return;
    int32_t day = 0;
    size_t at = 8;
    for (; at < t.size() && at < 10 && t[at] >= '0' && t[at] <= '9'; ++at) day = day * 10 + (t[at] - '0');
    if (at == 8 || (at < t.size() && t[at] >= '0' && t[at] <= '9') || !oci::in_skipped_days(1582, 10, day)) return;
    gw_refuse_unheld_day(std::string(shown, static_cast<size_t>(shown_len)).c_str(),
                         oci::unheld_day_reason(1582, 10, day));
}

// Text that ends at the seconds, without radix and fraction, reads as a
// zero fraction: so a TIMESTAMP(0) is written when no fraction digit is
// shown, and so the server's own text of a whole second comes back in an
// OUT parameter; the format's X wants its radix, which is added here.
uint16_t timestamp_(uint8_t* slot, int32_t len, FormatHolder& format, int32_t scale) {
    const char* text = reinterpret_cast<const char*>(slot);
    char session[kTimestampTextMax + 2];
    int32_t session_len = 0;
    if (len <= kTimestampTextMax && server_text_as_session_(text, len, session, session_len)) {
        refuse_skipped_day_(session, session_len, text, len);
        text = session;
        len = session_len;
    } else {
        refuse_skipped_day_(text, len, text, len);
    }
    if (timestamp_fixed_(text, len, scale, slot)) return ZR_TIMESTAMP_SIZE;
    char with_radix[kTimestampTextMax + 1];
    if (len < kTimestampTextMax && std::memchr(text, '.', static_cast<size_t>(len)) == nullptr) {
        std::memcpy(with_radix, text, static_cast<size_t>(len));
        with_radix[len++] = '.';
        text = with_radix;
    }
    zr_timestamp_t value;
    zr_timestamp_from_str(&value, text, len, format.compiled(), scale);
    std::memcpy(slot, value.bytes, sizeof value.bytes);
    return sizeof value.bytes;
}

uint16_t ytm_(uint8_t* slot, int32_t len) {
    zr_itv_ytm_t value;
    zr_itv_ytm_from_str(&value, reinterpret_cast<const char*>(slot), len, kYtmLayout, kItvPrecision);
    std::memcpy(slot, value.bytes, sizeof value.bytes);
    return sizeof value.bytes;
}

uint16_t dts_(uint8_t* slot, int32_t len) {
    zr_itv_dts_t value;
    zr_itv_dts_from_str(&value, reinterpret_cast<const char*>(slot), len, kDtsLayout, kItvPrecision, kItvPrecision);
    std::memcpy(slot, value.bytes, sizeof value.bytes);
    return sizeof value.bytes;
}

// The new length of one non-NULL row.
uint16_t convert_row_(int32_t zr_type, uint8_t* slot, uint16_t len, uint64_t colwid, FormatHolder& format,
                      int32_t scale) {
    switch (zr_type) {
        case ZR_TYPE_NUMBER: return len == 0 ? 1 : number_(slot);
        case ZR_TYPE_DATE: return len == 0 ? 0 : date_(slot);
        case ZR_TYPE_TIMESTAMP:
            return len == 0 ? 0 : timestamp_(slot, text_len_(slot, len, colwid), format, scale);
        case ZR_TYPE_ITV_YTM: return len == 0 ? 0 : ytm_(slot, text_len_(slot, len, colwid));
        case ZR_TYPE_ITV_DTS: return len == 0 ? 0 : dts_(slot, text_len_(slot, len, colwid));
        case ZR_TYPE_LONG:
        case ZR_TYPE_LONG_RAW: return kLongLength;
        case ZR_TYPE_BLOB:
        case ZR_TYPE_CLOB: return kLocatorLength;
        case ZR_TYPE_NCHAR:
        case ZR_TYPE_NVARCHAR: gw_conv_swap_utf16_units(slot, len); return len;
        default: return len;  // RAW
    }
}

// The types whose columns this conversion takes; others raise.
void check_type_(int32_t zr_type) {
    switch (zr_type) {
        case ZR_TYPE_NUMBER:
        case ZR_TYPE_RAW:
        case ZR_TYPE_DATE:
        case ZR_TYPE_TIMESTAMP:
        case ZR_TYPE_ITV_YTM:
        case ZR_TYPE_ITV_DTS:
        case ZR_TYPE_LONG:
        case ZR_TYPE_LONG_RAW:
        case ZR_TYPE_BLOB:
        case ZR_TYPE_CLOB:
        case ZR_TYPE_NCHAR:
        case ZR_TYPE_NVARCHAR: return;
        case ZR_TYPE_TIMESTAMP_TZ:
        case ZR_TYPE_TIMESTAMP_LTZ: gw_raise_code(kFunction, ERROR_NOT_IMPLEMENTED);
        default:
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "G2T: Not Supported Type [%d]", zr_type);
            gw_raise_code(kFunction, ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
    }
}

bool is_null_(const int16_t* indicators, uint32_t row) { return indicators != nullptr && indicators[row] == -1; }

static_assert(oci::kTimestampBytesSize == ZR_TIMESTAMP_SIZE);

// Columns passed on as fetched: only their NULL rows are given length 0. A
// TIMESTAMP fetched as the layer's timestamp bytes is one: for every value
// the layer gives (a valid Oracle datetime) those bytes are the ones the
// datatype library makes of its fields.
bool is_unconverted_(const gw_rset_t* rset, int32_t col) {
    const int32_t zr_type = rset->desc[col].f1;
    return zr_type == ZR_TYPE_CHAR || zr_type == ZR_TYPE_VARCHAR || zr_type == ZR_TYPE_BINARY_FLOAT ||
           zr_type == ZR_TYPE_BINARY_DOUBLE || rset->define_types[col] == oci::kDefineTimestampBytes;
}

}  // namespace

extern "C" void gw_conv_swap_utf16_units(uint8_t* bytes, uint32_t len) {
    for (uint32_t i = 0; i + 1 < len; i += 2) {
        const uint8_t first = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = first;
    }
}

extern "C" int32_t gw_type_conv_col_to_zr_type(uint8_t* col, uint16_t* datlen, uint64_t colwid, int16_t* indicators,
                                               uint32_t nrows, int32_t zr_type, int32_t precision, int32_t scale) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__,
                     "gw_type_conv_col_to_zr_type: col[%p] len[%p] colwid[%d] ind[%p] nrows[%d] type[%d] prec[%d] "
                     "scale[%d]",
                     static_cast<void*>(col), static_cast<void*>(datlen), static_cast<int>(colwid),
                     static_cast<void*>(indicators), static_cast<int>(nrows), zr_type, precision, scale);
    check_type_(zr_type);
    FormatHolder format;
    for (uint32_t row = 0; row < nrows; ++row) {
        uint8_t* slot = col + colwid * row;
        if (is_null_(indicators, row)) {
            slot[0] = 0;
            datlen[row] = zr_type == ZR_TYPE_NUMBER ? 1 : 0;
            continue;
        }
        datlen[row] = convert_row_(zr_type, slot, datlen[row], colwid, format, scale);
    }
    return 0;
}

extern "C" int32_t gw_type_conv_to_zr_type(gw_rset_t* rset) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "gw_type_conv_to_zr_type:rset[%p] ncols[%d]",
                     static_cast<void*>(rset), rset->ncols);
    const gw_tab_t* tab = rset->tab;
    const uint32_t rows = rset->row_cnt > 0 ? static_cast<uint32_t>(rset->row_cnt) : 0;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        const int32_t zr_type = rset->desc[c].f1;
        if (gw_fetch_datetime_defined(rset, c)) continue;   // converted from its descriptors
        if (is_unconverted_(rset, c)) {
            for (uint32_t row = 0; row < rows; ++row)
                if (is_null_(tab->indicators[c], row)) tab->datlen[c][row] = 0;
            continue;
        }
        const int32_t result = gw_type_conv_col_to_zr_type(tab->data[c], tab->datlen[c], tab->colwid[c],
                                                           tab->indicators[c], rows, zr_type, rset->desc[c].f2,
                                                           rset->desc[c].f3);
        if (result != 0) return result;
    }
    return 0;
}
