/*
 * Server types and type modifiers to Oracle column descriptions.
 *
 * Type modifiers are decoded as the server encodes them: varchar/bpchar
 * length + 4; numeric ((precision << 16) | scale) + 4 with an 11-bit signed
 * scale; timestamps their precision; intervals a field mask in the high 16
 * bits and the precision in the low 16.
 */
#include "oci_typemap.h"

#include <cstring>

#include "oci_rowid_text.h"

namespace oci {

namespace {

// Type OIDs of the server's built-in types, matched against PQftype in typemap_describe. A type
// missing here is still described, as text, by the default case.
enum : Oid {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
    kOid = 26, kTid = 27, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
    kTimestamp = 1114, kTimestamptz = 1184, kInterval = 1186, kNumeric = 1700,
};

// Caps character counts and byte sizes alike, which keeps both within a ub2, so the casts in
// set_text_ cannot wrap.
constexpr int kMaxDataSize_ = 32767;
constexpr int kDefaultChars_ = 4000;
// Bits of the interval field mask after it is shifted down from the high half of the modifier;
// YEAR TO MONTH sets both, giving 6.
constexpr int kIntervalYear_ = 1 << 2, kIntervalMonth_ = 1 << 1;

void set_text_(ColumnDesc& d, ub2 dty, int chars, int server_max_bytes) {
    d.kind = ValueKind::text;
    d.data_type = dty;
    d.char_size = static_cast<ub2>(chars);
    int bytes = chars * server_max_bytes;
    // Only the byte size is capped here: 10000 characters of up to 4 bytes make 40000, reported as
    // 32767, while char_size stays 10000.
    d.data_size = static_cast<ub2>(bytes > kMaxDataSize_ ? kMaxDataSize_ : bytes);
    d.char_used = 1;
}

int char_length_(int typmod) {
    // Covers -1, the modifier of a column declared without a length. A varchar(20) arrives as 24
    // and gives 20.
    if (typmod < 4) return kDefaultChars_;
    int chars = typmod - 4;
    return chars > kMaxDataSize_ ? kMaxDataSize_ : chars;
}

int datetime_precision_(int typmod) { return typmod < 0 || typmod > 6 ? 6 : typmod; }

void set_timestamp_(ColumnDesc& d, ValueKind kind, ub2 dty, ub2 size, int typmod) {
    d.kind = kind;
    d.data_type = dty;
    d.data_size = size;
    d.frac_digits = datetime_precision_(typmod);
    // The scale repeats the fraction digits, so both ways of asking for a datetime's precision
    // agree.
    d.scale = static_cast<sb1>(d.frac_digits);
}

void set_date_(ColumnDesc& d) {
    d.kind = ValueKind::date;
    d.data_type = SQLT_DAT;
    d.data_size = 7;
}

void set_number_(ColumnDesc& d, int precision, int scale) {
    d.kind = ValueKind::number;
    d.data_type = SQLT_NUM;
    d.data_size = 22;
    d.precision = static_cast<sb2>(precision);
    d.scale = static_cast<sb1>(scale);
}

// Types of the compatibility schema; false for any other type name.
bool describe_domain_(ColumnDesc& d, const std::string& name, int typmod, int server_max_bytes) {
    // A matching branch fills the description and ends in true; an unknown name returns false with
    // d untouched, so the caller can go on with the base type.
    if (name == "clob" || name == "nclob") {
        d.kind = ValueKind::text;
        d.data_type = SQLT_CLOB;
        d.data_size = 4000;
        d.charset_form = name == "nclob" ? SQLCS_NCHAR : SQLCS_IMPLICIT;
    } else if (name == "long") {
        d.kind = ValueKind::text;
        d.data_type = SQLT_LNG;
    } else if (name == "blob") {
        d.kind = ValueKind::bytes;
        d.data_type = SQLT_BLOB;
        d.data_size = 4000;
    } else if (name == "long_raw") {
        d.kind = ValueKind::bytes;
        d.data_type = SQLT_LBI;
    } else if (name == "date") {
        set_date_(d);
    } else if (name == "nvarchar2" || name == "ncharacter") {
        set_text_(d, name == "nvarchar2" ? SQLT_CHR : SQLT_AFC, char_length_(typmod), server_max_bytes);
        d.charset_form = SQLCS_NCHAR;
    } else if (name == "timestamp_ltz") {
        set_timestamp_(d, ValueKind::timestamp_ltz, SQLT_TIMESTAMP_LTZ, 11, typmod);
    } else if (name == "rowid") {
        d.kind = ValueKind::table_rowid;
        d.data_type = SQLT_RDD;
        d.data_size = kRowidTextLength;
        // Replaces the value typemap_describe set from the catalog, so this must run after that
        // assignment.
        d.is_null = 0;   // every row has one
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool interval_year_month(int typmod) {
    const int fields = (typmod >> 16) & 0x7FFF;
    // A modifier of -1 would shift to a mask with all fields set, and is refused by its sign as
    // well: a plain interval counts as DAY TO SECOND. datetime_kind relies on this same test, so
    // binds and descriptions classify an interval alike.
    return typmod >= 0 && (fields & ~(kIntervalYear_ | kIntervalMonth_)) == 0;
}

std::string typemap_column_name(const char* server_name) {
    std::string name(server_name);
    // Names that needed quoting keep their spelling: order_id becomes ORDER_ID, but Order, _x, 1a
    // and an empty name stay as they are. The ranges are plain ASCII, so a multibyte character
    // also leaves the name unchanged.
    bool plain = !name.empty() && name[0] >= 'a' && name[0] <= 'z';
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#')) plain = false;
    if (plain)
        for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

ColumnDesc typemap_describe(const PGresult* description, int index, const CatalogColumn& catalog,
                            int server_max_bytes) {
    ColumnDesc d;
    // PQfname returns null for a column out of range, and a std::string cannot be built from null,
    // so index must lie within the description.
    d.name = typemap_column_name(PQfname(description, index));
    // An expression, or a column the catalog lookup did not find, is reported as nullable.
    d.is_null = catalog.found && catalog.not_null ? 0 : 1;
    d.type = PQftype(description, index);
    if (catalog.found) {
        d.table = PQftable(description, index);
        d.table_sql = catalog.table_sql;
        d.column_sql = catalog.column_sql;
    }
    Oid type = PQftype(description, index);
    int typmod = PQfmod(description, index);
    // The row description gives a domain's base type, so only the catalog's type name can tell a
    // DATE domain from a timestamp. This test must come before the switch, which would describe
    // the base type.
    if (catalog.found && catalog.compat_domain && describe_domain_(d, catalog.type_name, typmod, server_max_bytes))
        return d;

    switch (type) {
        case kNumeric:
            if (typmod < 4) {
                // Without a modifier, precision 0 and scale -127 describe a NUMBER declared with
                // neither.
                set_number_(d, 0, -127);
            } else {
                int packed = typmod - 4;
                // For numeric(10,2) packed is 655362: the high half gives 10 and the low 11 bits
                // give 2. The xor and subtraction extend the sign, so a scale of -3, stored as
                // 2045, becomes 1021 - 1024 = -3.
                set_number_(d, (packed >> 16) & 0xFFFF, ((packed & 0x7FF) ^ 1024) - 1024);
            }
            break;
        case kInt2: set_number_(d, 5, 0); break;
        case kInt4:
        // The largest int4 and the largest unsigned oid both have ten digits.
        case kOid: set_number_(d, 10, 0); break;
        case kInt8: set_number_(d, 19, 0); break;
        case kFloat4:
            d.kind = ValueKind::float4;
            d.data_type = SQLT_IBFLOAT;
            d.data_size = 4;
            break;
        case kFloat8:
            d.kind = ValueKind::float8;
            d.data_type = SQLT_IBDOUBLE;
            d.data_size = 8;
            break;
        case kVarchar: set_text_(d, SQLT_CHR, char_length_(typmod), server_max_bytes); break;
        // A bpchar without a length is described as one character; char_length_ alone would give
        // 4000.
        case kBpchar: set_text_(d, SQLT_AFC, typmod < 4 ? 1 : char_length_(typmod), server_max_bytes); break;
        case kChar: set_text_(d, SQLT_AFC, 1, server_max_bytes); break;
        case kTimestamp: set_timestamp_(d, ValueKind::timestamp, SQLT_TIMESTAMP, 11, typmod); break;
        case kTimestamptz: set_timestamp_(d, ValueKind::timestamp_tz, SQLT_TIMESTAMP_TZ, 13, typmod); break;
        case kDate: set_date_(d); break;
        case kInterval: {
            const bool year_month = interval_year_month(typmod);
            // No modifier is treated like 0xFFFF, the mark for no precision given, and both end as
            // 6 digits below; interval(3) keeps 3.
            int precision = typmod < 0 ? 0xFFFF : typmod & 0xFFFF;
            d.kind = year_month ? ValueKind::interval_ym : ValueKind::interval_ds;
            d.data_type = year_month ? SQLT_INTERVAL_YM : SQLT_INTERVAL_DS;
            d.data_size = year_month ? 5 : 11;
            d.precision = 9;
            d.frac_digits = year_month ? 0 : (precision == 0xFFFF || precision > 6 ? 6 : precision);
            d.scale = static_cast<sb1>(d.frac_digits);
            break;
        }
        case kBytea:
            d.kind = ValueKind::bytes;
            d.data_type = SQLT_BIN;
            d.data_size = 2000;
            break;
        case kTid:
            // Unlike the compatibility schema's rowid, a plain ctid names no table, so it gets its
            // own kind and is fetched as its own text.
            d.kind = ValueKind::rowid;
            d.data_type = SQLT_RDD;
            d.data_size = kRowidTextLength;
            break;
        case kText:
        case kName:
        case kBool:
        // The three named types share this case with every unlisted one: 4000 characters, or 16000
        // bytes where a character takes up to 4.
        default: set_text_(d, SQLT_CHR, kDefaultChars_, server_max_bytes); break;
    }
    return d;
}

}  // namespace oci
