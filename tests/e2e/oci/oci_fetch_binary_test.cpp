// Binary rows fetch exactly as text rows: every column type the fetch reads
// in binary, with its edge values, into every define type that takes it (and
// some that refuse it), is fetched once by a cursor reading binary rows and
// once by the same query with a column that keeps the cursor on text; each
// call's status, error, rows and every slot's bytes, length, indicator and
// return code must agree. Also: defines changed between calls meet batches
// read ahead in the other format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oci/oci_convert.h"
#include "oci/oci_handles.h"
#include "oci/oci_timestamp_bytes.h"
#include "oci_session.h"

namespace {

using zr_test::OciSession;

constexpr const char* kNull = nullptr;   // a NULL among a case's values

// The size is the bytes of one row's slot. SQLT_TIMESTAMP is listed with 0 because fetch_all uses
// the size of a descriptor pointer for it.
struct DefineCase {
    ub2 dty;
    sb4 size;
};

// Type and values are pasted into the SQL, the values between single quotes without escaping, so a
// value must not contain a quote. The defines may stay empty where a test chooses its own.
struct ColumnCase {
    std::string type;
    std::vector<const char*> values;   // text the value is cast from, or kNull
    std::vector<DefineCase> defines;
};

// Everything one call of the fetch left behind.
struct Call {
    sword status = OCI_SUCCESS;
    ub4 rows = 0;
    std::string error;
    // The order is fixed: values, indicators, lengths, codes. The timestamp bytes test finds the
    // indicators by their offset, so a change of order here has to be made there too.
    std::string slots;   // the value buffer, indicators, lengths and return codes, as bytes
    bool operator==(const Call&) const = default;
};

constexpr ub4 kArray = 3;   // rows a call asks for: values fall at every place of a call
// A bound against a fetch that never reports its end. The longest list has 18 values, which is 6
// full calls of 3 rows and one more to learn that there are no others.
constexpr int kMaxCalls = 20;

// Builds one row per value in list order, which the ordinality column keeps. For int4 with null
// and '100' it gives select v::int4 from unnest(array[null,'100']::text[]) and so on. The
// text-keeping variant only adds a second column, so column 1 and its define are the same in both.
std::string query(const ColumnCase& c, bool keep_text) {
    std::string array = "array[";
    for (size_t i = 0; i < c.values.size(); ++i) {
        array += i ? "," : "";
        array += c.values[i] ? "'" + std::string(c.values[i]) + "'" : "null";
    }
    // point has no binary reader: the cursor stays on text.
    return "select v::" + c.type + (keep_text ? ", null::point" : "") + " from unnest(" + array +
           "]::text[]) with ordinality u(v, n) order by n";
}

template <class T>
void append_bytes(std::string& out, const T* data, size_t count) {
    // The count is in elements, not bytes. The native representation is copied as it is, which is
    // enough because both sides of a comparison are made in the same process.
    out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

// `charset` 0 leaves the define in the environment's set.
std::vector<Call> fetch_all(OciSession& s, const std::string& sql, DefineCase d, ub2 charset, bool& read_binary) {
    std::vector<Call> calls;
    OCIStmt* stmt = s.prepare(sql);
    // Zero iterations describe the query without fetching, so the define below is in place before
    // any row is converted.
    EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    const bool descriptors = d.dty == SQLT_TIMESTAMP;
    // A timestamp slot holds a pointer to a descriptor, and the size given in the case is ignored
    // for it.
    const sb4 size = descriptors ? static_cast<sb4>(sizeof(void*)) : d.size;
    std::vector<char> buffer(static_cast<size_t>(size) * kArray);
    std::vector<OCIDateTime*> stamps(kArray, nullptr);
    std::vector<sb2> indicators(kArray);
    std::vector<ub2> lengths(kArray), codes(kArray);
    OCIDefine* define = nullptr;
    EXPECT_EQ(OCIDefineByPos(stmt, &define, s.err, 1, buffer.data(), size, d.dty, indicators.data(), lengths.data(),
                             codes.data(), OCI_DEFAULT),
              OCI_SUCCESS);
    // The character set belongs to the define handle, so it can be set only after the define
    // exists, and it must be set before the first fetch converts a value.
    if (charset != 0) OCIAttrSet(define, OCI_HTYPE_DEFINE, &charset, 0, OCI_ATTR_CHARSET_ID, s.err);
    // Asked after the define, because the answer depends on the defines as well as on the columns:
    // a locator define on the same statement turns it to false.
    read_binary = oci::fetch_reads_binary(*stmt);
    for (int n = 0; n < kMaxCalls; ++n) {
        // Filled again before each call, so bytes the fetch leaves alone are equal in both runs,
        // and a write past the end of a short value shows up as a difference.
        std::memset(buffer.data(), 0x5a, buffer.size());
        if (descriptors)
            for (ub4 r = 0; r < kArray; ++r) {
                // Each call gets new descriptors, so a row it did not fill doesn't show the value
                // of the call before. On the first call there is nothing to free yet.
                if (stamps[r]) OCIDescriptorFree(stamps[r], OCI_DTYPE_TIMESTAMP);
                OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&stamps[r]), OCI_DTYPE_TIMESTAMP, 0, nullptr);
                // This has to follow the memset, which has just overwritten the pointers of the
                // last call. The buffer is plain chars, so the pointer is copied in bytewise.
                std::memcpy(&buffer[r * sizeof(void*)], &stamps[r], sizeof(void*));
            }
        // 0x7777 is 30583, a marker that stays in the entries of rows the call did not write. Both
        // runs must leave the same entries untouched.
        indicators.assign(kArray, 0x7777);
        lengths.assign(kArray, 0x7777);
        codes.assign(kArray, 0x7777);
        Call call;
        call.status = OCIStmtFetch2(stmt, s.err, kArray, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &call.rows, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
        // The text is kept only when the call reports an error or a warning. For success and for
        // the end of the data it stays empty.
        if (call.status != OCI_SUCCESS && call.status != OCI_NO_DATA) call.error = s.error_text();
        if (descriptors) {
            for (OCIDateTime* stamp : stamps) {
                const oci::DateTime& v = stamp->value;
                // The fields are copied because the pointers in the buffer differ from run to run.
                // Their order matters: the timestamp bytes test reads the year from index 1 and
                // the nanoseconds from index 7.
                const int fields[] = {stamp->constructed, v.year, v.month, v.day, v.hour, v.minute, v.second,
                                      static_cast<int>(v.nanos), v.has_tz, v.tz_minutes};
                append_bytes(call.slots, fields, std::size(fields));
            }
        } else {
            append_bytes(call.slots, buffer.data(), buffer.size());
        }
        append_bytes(call.slots, indicators.data(), kArray);
        append_bytes(call.slots, lengths.data(), kArray);
        append_bytes(call.slots, codes.data(), kArray);
        calls.push_back(call);
        // ORA-01002 means that the cursor has nothing more to fetch. After any other error the
        // loop goes on, so the rows behind a refused value are compared too.
        if (call.status == OCI_NO_DATA || (call.status == OCI_ERROR && s.error_code() == 1002)) break;
    }
    for (OCIDateTime* stamp : stamps)
        if (stamp) OCIDescriptorFree(stamp, OCI_DTYPE_TIMESTAMP);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return calls;
}

// Besides the usual sizes there are slots too short for some values: 8 bytes of SQLT_STR hold 7
// characters and a terminator, fewer than -0.000000001234 needs.
const std::vector<DefineCase> kNumberDefines = {
    {SQLT_VNU, 22}, {SQLT_NUM, 21}, {SQLT_STR, 64},  {SQLT_STR, 8},    {SQLT_AFC, 48}, {SQLT_VCS, 64},
    {SQLT_CHR, 64}, {SQLT_INT, 8},  {SQLT_INT, 4},   {SQLT_UIN, 4},    {SQLT_FLT, 8},  {SQLT_BFLOAT, 4},
    {SQLT_BDOUBLE, 8}, {SQLT_BIN, 64}, {SQLT_ODT, 8}, {SQLT_VNU, 5},
};
// In 4 bytes of SQLT_STR, "abc" just fits with its terminator and "12.5" does not. As UTF-16 the
// same slot has room for only one character and a terminator.
const std::vector<DefineCase> kTextDefines = {
    {SQLT_STR, 64}, {SQLT_STR, 4}, {SQLT_AFC, 16}, {SQLT_VCS, 64}, {SQLT_CHR, 64}, {SQLT_VNU, 22}, {SQLT_BIN, 64},
};
// SQLT_DAT takes 7 bytes, so the size of 4 tests a slot that is too short. Ten bytes can't hold a
// date in the session's format, which is 20 characters long.
const std::vector<DefineCase> kDatetimeDefines = {
    {SQLT_STR, 64},  {SQLT_STR, 10}, {SQLT_AFC, 40}, {SQLT_DAT, 7}, {SQLT_DAT, 4},
    {SQLT_ODT, static_cast<sb4>(sizeof(OCIDate))}, {SQLT_TIMESTAMP, 0}, {SQLT_VNU, 22}, {SQLT_BIN, 64},
    {oci::kDefineTimestampBytes, oci::kTimestampBytesSize}, {oci::kDefineTimestampBytes, 8},
};
const std::vector<DefineCase> kIntervalDefines = {
    {SQLT_STR, 64}, {SQLT_STR, 6}, {SQLT_AFC, 40}, {SQLT_VNU, 22}, {SQLT_BIN, 64},
};

// The values sit on the edges of the calendars: years BC, the jump from 4 to 15 October 1582, the
// last year Oracle can hold and the first beyond it. Under timestamp(3), 9999-12-31
// 23:59:59.999999 rounds up to the year 10000, so one text tests different edges in the two
// columns.
const std::vector<const char*> kStamps = {
    kNull, "2024-01-01 12:34:56", "2024-01-01 12:34:56.5", "1999-12-31 23:59:59.999999", "0044-03-15 10:00:00 BC",
    "4712-01-01 00:00:00 BC", "9999-12-31 23:59:59.123456", "9999-12-31 23:59:59.999999", "10000-01-01 00:00:00", "1582-10-04 23:59:59.999999",
    "1582-10-15 00:00:00", "1582-12-31 23:59:59.999999", "1583-01-01 00:00:00", "infinity", "-infinity"};
// PostgreSQL keeps months, days and time apart, so their signs can differ within one value and
// "100 hours" is not turned into days. With three decimals, -00:00:00.000001 rounds to zero.
const std::vector<const char*> kIntervals = {
    kNull, "0", "1 year 2 months", "-1 year -2 months", "3 days 04:05:06.789", "-3 days -04:05:06",
    "1 year -3 days +4 hours", "-00:00:00.000001", "100 hours"};

// Each type is paired with the values at its limits. The numerics go past what an Oracle NUMBER
// holds: 1e125 is within its range, 1e126 is not. char(6) pads by characters and not by bytes, so
// the two-byte letter gets five blanks and takes 7 bytes. The name column has no NULL among its
// values.
const std::vector<ColumnCase> kCases = {
    {"numeric",
     {kNull, "0", "-1", "12.5", "-0.001", "99999999999999999999999999999999999999",
      "-99999999999999999999999999999999999999", "-0.000000001234", "123456789012345678901234567890.123456789012345",
      "12345678901234567890123456789012345678901234567890.5", "1e-130", "1e125", "1e126", "NaN", "Infinity",
      "-Infinity", "255.5", "-128.5"},
     kNumberDefines},
    {"numeric(12,4)", {kNull, "0", "-5", "0.0001", "12345678.5"}, kNumberDefines},
    {"int2", {kNull, "0", "-32768", "32767"}, kNumberDefines},
    {"int4", {kNull, "-2147483648", "2147483647", "100"}, kNumberDefines},
    {"int8", {kNull, "-9223372036854775808", "9223372036854775807", "-1"}, kNumberDefines},
    {"text", {kNull, "", "abc", "\xc3\xbc\xe2\x82\xac text", "forty characters of text to cut somewhere"}, kTextDefines},
    {"varchar(40)", {kNull, "", "12.5", "x y z"}, kTextDefines},
    {"char(6)", {kNull, "ab", "", "\xc3\xbc"}, kTextDefines},
    {"name", {"pg_class", ""}, kTextDefines},
    {"bool", {kNull, "true", "false"}, kTextDefines},
    {"bytea",
     {kNull, "\\x", "\\x00ff00", "\\x000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d"},
     {{SQLT_BIN, 64}, {SQLT_BIN, 4}, {SQLT_LBI, 64}, {SQLT_STR, 128}, {SQLT_STR, 5}, {SQLT_AFC, 70}, {SQLT_VNU, 22}}},
    {"pg_catalog.date",
     {kNull, "2024-02-29", "0001-01-01 BC", "4712-01-01 BC", "4713-01-01 BC", "5874897-12-31", "infinity"},
     kDatetimeDefines},
    {"timestamp", kStamps, kDatetimeDefines},
    {"timestamp(3)", kStamps, kDatetimeDefines},
    {"date", {kNull, "2024-02-29 13:14:15", "0001-01-01 00:00:00 BC"}, kDatetimeDefines},   // the DATE domain
    {"interval", kIntervals, kIntervalDefines},
    {"interval year to month", {kNull, "0", "1 year 2 months", "-1 year -2 months", "-7 months"}, kIntervalDefines},
    {"interval day to second(3)", kIntervals, kIntervalDefines},
};

// Writes two lowercase digits a byte, high half first, so 0x5a becomes "5a". The locator test
// compares this with the server's md5(), which is lowercase as well.
std::string hex(const unsigned char* bytes, size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

class OciFetchBinary : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

TEST_F(OciFetchBinary, EveryTypeAndDefineFetchesAlikeFromBinaryAndTextRows) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // The leading S writes a sign for years BC, without which 44 BC and 44 AD would give the same
    // text. XFF in the timestamp format brings the fraction into the comparison.
    s.exec("ALTER SESSION SET NLS_DATE_FORMAT = 'SYYYY-MM-DD HH24:MI:SS'");
    s.exec("ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'SYYYY-MM-DD HH24:MI:SSXFF'");
    // UTF-8 text as it is, and text converted to UTF-16 (as national columns go).
    for (ub2 charset : {ub2{0}, ub2{OCI_UTF16ID}}) {
        for (const ColumnCase& c : kCases)
            for (const DefineCase& d : c.defines) {
                // Names the combination in any failure below, which the nested loops would
                // otherwise leave unknown.
                SCOPED_TRACE(c.type + " into type " + std::to_string(d.dty) + " of " + std::to_string(d.size) +
                             " bytes, character set " + std::to_string(charset));
                // Each flag starts as the opposite of what is asserted, so the asserts pass only
                // if fetch_all has really set it.
                bool binary = false, text_binary = true;
                const std::vector<Call> from_binary = fetch_all(s, query(c, false), d, charset, binary);
                const std::vector<Call> from_text = fetch_all(s, query(c, true), d, charset, text_binary);
                // These two asserts give the comparison its meaning: if both cursors read the same
                // format, everything below would agree and prove nothing.
                ASSERT_TRUE(binary);
                ASSERT_FALSE(text_binary);
                // The loop indexes both lists by the same n, so a difference in length has to stop
                // the test first.
                ASSERT_EQ(from_binary.size(), from_text.size());
                for (size_t n = 0; n < from_text.size(); ++n) {
                    EXPECT_EQ(from_binary[n].status, from_text[n].status) << "call " << n;
                    EXPECT_EQ(from_binary[n].rows, from_text[n].rows) << "call " << n;
                    EXPECT_EQ(from_binary[n].error, from_text[n].error) << "call " << n;
                    EXPECT_TRUE(from_binary[n].slots == from_text[n].slots) << "call " << n;
                }
            }
    }
}

// The layer's timestamp bytes hold the fields a TIMESTAMP descriptor gets
// of the same value, from binary and from text rows (a zoned timestamp as
// its local time), and a value the descriptor refuses is refused alike.
TEST_F(OciFetchBinary, TimestampBytesHoldTheDescriptorsFields) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // The define lists are empty because this test fetches each query twice with defines of its
    // own, once into descriptors and once into the layer's bytes.
    const std::vector<ColumnCase> cases = {
        {"timestamp", kStamps, {}},
        {"pg_catalog.date", {kNull, "2024-02-29", "1582-10-04", "1582-10-10", "0001-01-01 BC"}, {}},
        {"timestamptz", {kNull, "2024-06-01 12:00:00.25+00", "1999-12-31 23:59:59+05"}, {}},
    };
    for (const ColumnCase& c : cases)
        for (bool keep_text : {false, true}) {
            SCOPED_TRACE(c.type + (keep_text ? " from text rows" : " from binary rows"));
            bool binary = false;
            const std::vector<Call> stamps = fetch_all(s, query(c, keep_text), {SQLT_TIMESTAMP, 0}, 0, binary);
            const std::vector<Call> bytes =
                fetch_all(s, query(c, keep_text), {oci::kDefineTimestampBytes, oci::kTimestampBytesSize}, 0, binary);
            ASSERT_EQ(stamps.size(), bytes.size());
            for (size_t n = 0; n < stamps.size(); ++n) {
                EXPECT_EQ(bytes[n].status, stamps[n].status) << "call " << n;
                EXPECT_EQ(bytes[n].rows, stamps[n].rows) << "call " << n;
                EXPECT_EQ(bytes[n].error, stamps[n].error) << "call " << n;
                // Descriptor slots: ten ints a row, then indicators, lengths and codes.
                constexpr size_t kFields = 10;
                const char* fields = stamps[n].slots.data();
                // The values take 3 rows of ten ints, 120 bytes with 4-byte ints, and the
                // indicators follow. In the other string they follow 3 slots of
                // kTimestampBytesSize.
                const char* stamp_tail = fields + kArray * kFields * sizeof(int);
                const char* byte_tail = bytes[n].slots.data() + kArray * oci::kTimestampBytesSize;
                sb2 indicators[kArray], byte_indicators[kArray];
                std::memcpy(indicators, stamp_tail, sizeof indicators);
                std::memcpy(byte_indicators, byte_tail, sizeof byte_indicators);
                // Only the rows the call reports are read, since the slots after them still hold
                // the fill pattern.
                for (ub4 r = 0; r < bytes[n].rows; ++r) {
                    EXPECT_EQ(byte_indicators[r], indicators[r]) << "call " << n << " row " << r;
                    // A NULL has no fields to compare, so equal indicators are enough for such a
                    // row.
                    if (indicators[r] != 0) continue;
                    int f[kFields];
                    std::memcpy(f, fields + r * kFields * sizeof(int), sizeof f);
                    ub1 expected[oci::kTimestampBytesSize];
                    // f[0] is the constructed flag, so the year starts at f[1]. The zone fields
                    // f[8] and f[9] are left out, because the bytes carry the local time alone.
                    oci::timestamp_bytes_put(f[1], f[2], f[3], f[4], f[5], f[6], static_cast<ub4>(f[7]), expected);
                    EXPECT_EQ(hex(reinterpret_cast<const unsigned char*>(bytes[n].slots.data()) +
                                      r * oci::kTimestampBytesSize,
                                  oci::kTimestampBytesSize),
                              hex(expected, sizeof expected))
                        << "call " << n << " row " << r;
                }
            }
        }
}

TEST_F(OciFetchBinary, LocatorDefinedAfterBinaryBatchesReadTheirValues) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id numeric, b oracompat.blob)");
    // Each blob is the 16 bytes of the md5 of its id, so a value shows which row it belongs to and
    // the expected one can be computed without reading the table, whose rows are not committed.
    s.exec("insert into " + table + " select g, decode(md5(g::text), 'hex') from generate_series(1, 40) g");
    zr_test::PgCheck check(cluster_);
    OCIStmt* stmt = s.prepare("select id, b from " + table + " order by id");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t id = 0;
    char raw[16];
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    OCIDefineByPos(stmt, &d1, s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    OCIDefineByPos(stmt, &d2, s.err, 2, raw, sizeof raw, SQLT_BIN, nullptr, nullptr, nullptr, OCI_DEFAULT);
    // If the first fetch did not read binary, the rows read ahead would be text already and the
    // switch below would test nothing.
    ASSERT_TRUE(oci::fetch_reads_binary(*stmt));
    ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(id, 1);
    EXPECT_EQ(hex(reinterpret_cast<const unsigned char*>(raw), sizeof raw), check.value("select md5('1')"));

    // The rows already read ahead came in binary; from here on the locator
    // reads its value as text.
    OCILobLocator* locator = nullptr;
    OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB, 0, nullptr);
    // Position 2 is defined anew with the same handle, while the define of column 1 stays as it
    // was. The locator variable must outlive the fetches, since its address is what the define is
    // given.
    OCIDefineByPos(stmt, &d2, s.err, 2, &locator, sizeof locator, SQLT_BLOB, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_FALSE(oci::fetch_reads_binary(*stmt));
    for (int expected = 2; expected <= 40; ++expected) {
        ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
        // The id shows that the switch neither loses nor repeats a row, so a wrong blob further
        // down can't come from a row out of step.
        ASSERT_EQ(id, expected);
        unsigned char bytes[32] = {};
        // The amount goes in as the bytes wanted and comes back as the bytes read. The buffer is
        // twice the 16 expected, so a value that came out too long would show. LOB offsets start
        // at 1.
        oraub8 amount = sizeof bytes, chars = 0;
        ASSERT_EQ(OCILobRead2(s.svc, s.err, locator, &amount, &chars, 1, bytes, sizeof bytes, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, SQLCS_IMPLICIT),
                  OCI_SUCCESS)
            << s.error_text();
        EXPECT_EQ(hex(bytes, amount), check.value("select md5('" + std::to_string(expected) + "')")) << "row " << expected;
    }
    // One row was fetched before the switch and 39 after it, so all 40 are used up and the next
    // call must find the end.
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
    OCIDescriptorFree(locator, OCI_DTYPE_LOB);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

}  // namespace
