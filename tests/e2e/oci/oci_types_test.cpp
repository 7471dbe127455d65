// Every external type the backend binds or defines, checked against values
// written and read independently with libpq: libpq writes a column value and
// the layer fetches it into the external type; the layer binds a value and
// libpq reads the column back as text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;
using zr_test::PgCheck;

// Checks conversion between server column types and OCI external types in both directions. For
// fetches, fetch_one runs a query on the session and returns the raw slot bytes, indicator and
// status, which tests compare with images built by bytes, raw and ocidate. For binds, a test
// executes an insert and reads the column back through check_, a separate connection, so the
// session has to commit before the check. Most tests walk a table of cases and name the current
// one with SCOPED_TRACE.
struct Fetched {
    std::string bytes;   // the slot's bytes as returned (rlen of them)
    sb2 indicator = 0;
    sword status = OCI_ERROR;
};

// Executes with zero iterations, so that the define can be made before the first row is fetched.
// The fetch status is returned rather than asserted, because callers also test overflow and
// truncation; the error details stay on s.err for them to read.
Fetched fetch_one(OciSession& s, const std::string& sql, ub2 dty, sb4 size) {
    Fetched out;
    OCIStmt* stmt = s.prepare(sql);
    // The non-zero filler keeps bytes the fetch did not write from passing for zeros. The extra
    // byte is not part of the size given to the define.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\x7f');
    ub2 length = 0;
    OCIDefine* define = nullptr;
    EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(OCIDefineByPos(stmt, &define, s.err, 1, buffer.data(), size, dty, &out.indicator, &length, nullptr,
                             OCI_DEFAULT),
              OCI_SUCCESS);
    out.status = OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    // Takes as many bytes as the returned length says, so embedded zeros survive. For SQLT_STR the
    // terminator is not counted: "abc" in an 11-byte slot comes back as 3 bytes.
    out.bytes.assign(buffer.data(), length);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return out;
}

// Taking int lets values above 0x7f, such as 0xC1, stand in a braced list without a cast; zeros
// are kept as ordinary bytes.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

template <class T>
std::string raw(T value) {
    // Copies the object's bytes in host byte order. Given a pointer, it copies the pointer itself
    // and not what it points to, which the descriptor bind case relies on.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The fields take plain calendar and clock values, without the offsets that the seven SQLT_DAT
// bytes carry.
OCIDate ocidate(sb2 y, ub1 mo, ub1 d, ub1 h, ub1 mi, ub1 s) {
    OCIDate date;
    std::memset(&date, 0, sizeof date);   // compared byte by byte, padding included
    date.OCIDateYYYY = y;
    date.OCIDateMM = mo;
    date.OCIDateDD = d;
    date.OCIDateTime = {h, mi, s};
    return date;
}

class OciTypes : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
    // Initialised from cluster_, so the order of these two members matters.
    PgCheck check_{cluster_};
};

struct FetchCase {
    const char* column_type;
    const char* literal;   // as libpq writes it
    ub2 dty;
    // The slot size also shapes some results: "abc" fetched as SQLT_AFC into 6 bytes is
    // blank-padded to fill them.
    sb4 size;
    // Compared together with its length, so it holds exactly the bytes that the returned length
    // covers.
    std::string expected;
};

TEST_F(OciTypes, FetchIntoEachExternalTypeMatchesTheValueLibpqWrote) {
    // A NUMBER holds base-100 digits after an exponent byte. For 1.5 that is 0xC1, then 1+1 = 0x02
    // and 50+1 = 0x33, and SQLT_VNU puts the length 3 in front, which SQLT_NUM leaves out.
    // Negative digits are stored as 101 minus the digit and end in 0x66, so -1 has 0x64. SQLT_DAT
    // adds 100 to century and year and 1 to hour, minute and second: 2024 is 120, 124 and 13:14:15
    // is 14, 15, 16. The bigint is 2^53+1, which a double cannot hold, so a detour through one
    // would show.
    const std::vector<FetchCase> cases = {
        {"numeric(10,2)", "1.5", SQLT_VNU, 22, bytes({3, 0xC1, 0x02, 0x33})},
        {"numeric", "-1", SQLT_VNU, 22, bytes({3, 0x3E, 0x64, 0x66})},
        {"numeric", "0", SQLT_VNU, 22, bytes({1, 0x80})},
        {"numeric", "100", SQLT_NUM, 21, bytes({0xC2, 0x02})},
        {"numeric(12,4)", "-12.25", SQLT_STR, 40, "-12.25"},
        {"numeric(5,3)", "0.5", SQLT_STR, 40, ".5"},
        {"integer", "-42", SQLT_INT, 4, raw<int32_t>(-42)},
        {"bigint", "9007199254740993", SQLT_INT, 8, raw<int64_t>(9007199254740993LL)},
        {"numeric(6,1)", "2.5", SQLT_INT, 2, raw<int16_t>(3)},
        {"double precision", "1.5", SQLT_IBDOUBLE, 8, raw<double>(1.5)},
        {"double precision", "-2.75", SQLT_BDOUBLE, 8, raw<double>(-2.75)},
        {"real", "0.25", SQLT_IBFLOAT, 4, raw<float>(0.25f)},
        {"real", "0.5", SQLT_FLT, 4, raw<float>(0.5f)},
        {"varchar(10)", "abc", SQLT_STR, 11, "abc"},
        {"varchar(10)", "abc", SQLT_CHR, 10, "abc"},
        {"varchar(10)", "abc", SQLT_AFC, 6, "abc   "},
        {"char(4)", "ab", SQLT_STR, 5, "ab  "},
        {"timestamp(6)", "2024-02-29 13:14:15.123456", SQLT_DAT, 7, bytes({120, 124, 2, 29, 14, 15, 16})},
        {"timestamp(0)", "0044-03-15 12:00:00 BC", SQLT_DAT, 7, bytes({100, 56, 3, 15, 13, 1, 1})},
        {"date", "2024-02-29 13:14:15", SQLT_ODT, sizeof(OCIDate), raw(ocidate(2024, 2, 29, 13, 14, 15))},
        {"date", "2024-02-29 13:14:15", SQLT_STR, 40, "29-FEB-24"},
        {"timestamp(3)", "2024-02-29 13:14:15.5", SQLT_STR, 40, "29-FEB-24 01.14.15.500 PM"},
        {"bytea", "\\x00ff10", SQLT_BIN, 8, bytes({0x00, 0xFF, 0x10})},
        {"bytea", "\\x00ff10", SQLT_STR, 8, "00FF10"},
        {"interval year to month", "1-2", SQLT_STR, 20, "+01-02"},
        {"interval day to second(3)", "3 04:05:06.5", SQLT_STR, 30, "+03 04:05:06.500"},
        {"long", "long text", SQLT_LNG, 20, "long text"},
    };
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    for (size_t i = 0; i < cases.size(); ++i) {
        const FetchCase& c = cases[i];
        SCOPED_TRACE(std::string(c.column_type) + " " + c.literal + " as " + std::to_string(c.dty));
        // One table per case, since the column type differs. test_table returns at most 56
        // characters, so the index still fits in the server's 63-byte identifier limit.
        std::string name = table + "_" + std::to_string(i);
        check_.exec("CREATE TABLE " + name + " (v " + c.column_type + ")");
        // The literal is sent quoted, so the column's own type parses it, whatever that type is.
        check_.exec("INSERT INTO " + name + " VALUES ('" + c.literal + "')");
        Fetched got = fetch_one(s, "select v from " + name, c.dty, c.size);
        EXPECT_EQ(got.status, OCI_SUCCESS) << s.error_text();
        EXPECT_EQ(got.indicator, 0);
        EXPECT_EQ(got.bytes, c.expected);
    }
}

// Floats at and past the edges of each integer width: 2^63 once became
// INT64_MIN and passed the range check.
TEST_F(OciTypes, FloatBeyondTheIntegerWidthIsOverflowNotAWrappedValue) {
    struct Case {
        const char* value;
        ub2 dty;
        sb4 size;
        sb4 code;   // 0: fetched as `expected`
        std::string expected;
    };
    // The limits are tested from both sides. 2^63 is one more than INT64_MAX, and INT64_MAX itself
    // rounds up to 2^63 as a double, so a plain comparison against it would let the value through.
    // 1e19 is too large for a signed 8-byte integer but fits an unsigned one, and -2147483648 is
    // the lowest value that 4 bytes hold. NaN is expected as an invalid number (1722), not as an
    // overflow (1455).
    const Case cases[] = {
        {"1e20", SQLT_INT, 8, 1455, ""},
        {"9223372036854775808", SQLT_INT, 8, 1455, ""},
        {"-9.3e18", SQLT_INT, 8, 1455, ""},
        {"1e19", SQLT_UIN, 8, 0, raw<uint64_t>(10000000000000000000ULL)},
        {"18446744073709551616", SQLT_UIN, 8, 1455, ""},
        {"2147483648", SQLT_INT, 4, 1455, ""},
        {"-2147483648", SQLT_INT, 4, 0, raw<int32_t>(INT32_MIN)},
        {"32768", SQLT_INT, 2, 1455, ""},
        {"128", SQLT_INT, 1, 1455, ""},
        {"-1", SQLT_UIN, 4, 1455, ""},
        {"1e300", SQLT_INT, 8, 1455, ""},
        {"'NaN'", SQLT_INT, 8, 1722, ""},
    };
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " into " + std::to_string(c.size) + " bytes");
        // The value is pasted in as SQL text, which is why the NaN case carries its own quotes.
        Fetched got = fetch_one(s, std::string("select cast(") + c.value + " as double precision) from dual", c.dty,
                                c.size);
        if (c.code == 0) {
            EXPECT_EQ(got.status, OCI_SUCCESS) << s.error_text();
            EXPECT_EQ(got.bytes, c.expected);
        } else {
            EXPECT_EQ(got.status, OCI_ERROR);
            // fetch_one has already freed its statement, but the error record is on the session's
            // error handle and can still be read.
            EXPECT_EQ(s.error_code(), c.code) << s.error_text();
        }
    }
}

TEST_F(OciTypes, FetchOfNullSetsTheIndicatorAndTruncationWarns) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // A null succeeds here because fetch_one supplies an indicator; in OCI, fetching a null
    // without one reports an error.
    Fetched null_value = fetch_one(s, "select cast(null as numeric) from dual", SQLT_VNU, 22);
    EXPECT_EQ(null_value.status, OCI_SUCCESS);
    EXPECT_EQ(null_value.indicator, -1);

    // Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc". The
    // indicator then gives the full length, 6, and 1406 comes as a warning rather than a failure.
    Fetched cut = fetch_one(s, "select 'abcdef' from dual", SQLT_STR, 4);
    EXPECT_EQ(cut.status, OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(cut.bytes, "abc");
    EXPECT_EQ(cut.indicator, 6);
    EXPECT_EQ(s.error_code(), 1406);
}

struct BindCase {
    const char* column_type;
    ub2 dty;
    // The exact contents of the bind buffer, its size being the bound length. The SQLT_STR case
    // therefore includes its terminating zero: 4 bytes for "abc".
    std::string value;
    std::string expected;   // libpq's text of the stored value
};

TEST_F(OciTypes, BindOfEachExternalTypeStoresTheValueLibpqReads) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIDateTime* stamp = nullptr;
    ASSERT_EQ(OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&stamp), OCI_DTYPE_TIMESTAMP, 0, nullptr), OCI_SUCCESS);
    // The fraction is in nanoseconds, so 123456000 is .123456 seconds. The descriptor has to be
    // built before the case table, which stores a copy of its pointer.
    ASSERT_EQ(OCIDateTimeConstruct(s.env, s.err, stamp, 2024, 2, 29, 13, 14, 15, 123456000, nullptr, 0), OCI_SUCCESS);

    // The timestamp case holds the bytes of the descriptor pointer, because SQLT_TIMESTAMP binds
    // the address of such a pointer. The number and date bytes follow the same encoding as in the
    // fetch test. Where a column has a scale, the expected text shows it: 1.5 in numeric(6,2)
    // reads back as 1.50.
    const std::vector<BindCase> cases = {
        {"numeric", SQLT_VNU, bytes({2, 0xC1, 0x02}), "1"},
        {"numeric", SQLT_VNU, bytes({3, 0x3E, 0x64, 0x66}), "-1"},
        {"numeric(6,2)", SQLT_VNU, bytes({3, 0xC1, 0x02, 0x33}), "1.50"},
        {"numeric", SQLT_NUM, bytes({0xC2, 0x02}), "100"},
        {"integer", SQLT_INT, raw<int32_t>(-42), "-42"},
        {"bigint", SQLT_INT, raw<int64_t>(9007199254740993LL), "9007199254740993"},
        {"double precision", SQLT_IBDOUBLE, raw<double>(1.5), "1.5"},
        {"double precision", SQLT_BDOUBLE, raw<double>(-2.75), "-2.75"},
        {"real", SQLT_IBFLOAT, raw<float>(0.25f), "0.25"},
        {"real", SQLT_BFLOAT, raw<float>(0.5f), "0.5"},
        {"varchar(10)", SQLT_STR, std::string("abc\0", 4), "abc"},
        {"varchar(10)", SQLT_CHR, "abc", "abc"},
        {"char(4)", SQLT_AFC, "ab  ", "ab  "},
        {"timestamp(0)", SQLT_DAT, bytes({120, 124, 2, 29, 14, 15, 16}), "2024-02-29 13:14:15"},
        {"timestamp(0)", SQLT_ODT, raw(ocidate(2024, 2, 29, 13, 14, 15)), "2024-02-29 13:14:15"},
        {"timestamp(6)", SQLT_TIMESTAMP, raw(stamp), "2024-02-29 13:14:15.123456"},
        {"bytea", SQLT_BIN, bytes({0x00, 0xFF, 0x10}), "\\x00ff10"},
        {"long", SQLT_LNG, "long text", "long text"},
    };
    const std::string table = zr_test::test_table();
    for (size_t i = 0; i < cases.size(); ++i) {
        const BindCase& c = cases[i];
        SCOPED_TRACE(std::string(c.column_type) + " from " + std::to_string(c.dty));
        std::string name = table + "_" + std::to_string(i);
        check_.exec("CREATE TABLE " + name + " (v " + c.column_type + ")");
        OCIStmt* stmt = s.prepare("insert into " + name + " values (:v)");
        OCIBind* bind = nullptr;
        // A writable copy, as the bind takes a non-const pointer. It and length have to stay alive
        // until the execute, which is when OCI reads bound buffers.
        std::string value = c.value;
        ub2 length = static_cast<ub2>(value.size());
        ASSERT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, value.data(), static_cast<sb4>(value.size()), c.dty, nullptr,
                               &length, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
        // Without the commit the other connection would not see the row.
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
        EXPECT_EQ(check_.value("SELECT v FROM " + name), c.expected);
    }
}

// The server's own date type (a column made by psql, described as DATE)
// holds no time of day. A DATE bound with one where a statement that
// writes reads it as that type is refused, nothing stored, never cut to
// midnight; midnight itself is stored, and a query compares the whole value.
TEST_F(OciTypes, DateWithATimeBoundAsTheServersDateTypeIsRefusedNotCut) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    // The schema has to be spelled out: a plain "date" column on this server keeps the time of
    // day, as the fetch cases above show.
    check_.exec("CREATE TABLE " + table + " (k int, d pg_catalog.date)");
    // Row 0 is the target of the refused update, and its date must come through unchanged.
    check_.exec("INSERT INTO " + table + " VALUES (0, '2024-02-29')");
    const std::string afternoon = bytes({120, 124, 2, 29, 14, 46, 11});   // 2024-02-29 13:45:10
    const std::string midnight = bytes({120, 124, 3, 1, 1, 1, 1});        // 2024-03-01 00:00:00
    struct DateCase {
        std::string sql;
        std::string value;
        bool refused;
    };
    // Three forms of write put the afternoon value into d: a VALUES list, a SELECT list and an
    // UPDATE. The last case passes the same value to a comparison, which has to be accepted
    // because nothing is stored.
    const DateCase cases[] = {
        {"insert into " + table + " values (1, :1)", afternoon, true},
        {"insert into " + table + " select 2, :1", afternoon, true},
        {"update " + table + " set d = :1 where k = 0", afternoon, true},
        {"insert into " + table + " values (3, :1)", midnight, false},
        {"select count(*) from " + table + " where d < :1", afternoon, false},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.sql);
        OCIStmt* stmt = s.prepare(c.sql);
        OCIBind* bind = nullptr;
        std::string value = c.value;
        // No length array is passed, so the 7 bytes given as the value size are the length of the
        // DATE.
        ASSERT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, value.data(), static_cast<sb4>(value.size()), SQLT_DAT, nullptr,
                               nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        // A query executes with zero iterations and a write with one. Matching at position 0 tests
        // the start of the text, so "insert ... select" still counts as a write.
        const ub4 iters = c.sql.rfind("select", 0) == 0 ? 0 : 1;
        const sword status = OCIStmtExecute(s.svc, stmt, s.err, iters, 0, nullptr, nullptr, OCI_DEFAULT);
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
        if (c.refused) {
            EXPECT_EQ(status, OCI_ERROR);
            EXPECT_EQ(s.error_code(), 1830) << s.error_text();
            // The message has to name the time of day that would have been lost.
            EXPECT_NE(s.error_text().find("13:45:10"), std::string::npos) << s.error_text();
        } else {
            EXPECT_EQ(status, OCI_SUCCESS) << s.error_text();
        }
        // Also runs after a refused statement, so the session must still be able to commit, and a
        // row stored by mistake would show in the final check.
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    }
    // Row 0 keeps its old date, keys 1 and 2 are absent, and key 3 has the midnight value.
    EXPECT_EQ(check_.value("SELECT string_agg(k || '=' || d, ',' ORDER BY k) FROM " + table),
              "0=2024-02-29,3=2024-03-01");
}

TEST_F(OciTypes, NullIndicatorAndEmptyStringBindAsNull) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    check_.exec("CREATE TABLE " + table + " (a varchar(5), b numeric)");
    OCIStmt* stmt = s.prepare("insert into " + table + " values (:1, :2)");
    // Column a tests the empty string: a zero length with no indicator, which Oracle treats as
    // null.
    char empty[1] = {0};
    ub2 empty_length = 0;
    // A valid number, 1, so that a null in column b can come from nothing but the indicator of -1.
    ub1 number[22] = {2, 0xC1, 0x02};
    sb2 null_indicator = -1;
    OCIBind* a = nullptr;
    OCIBind* b = nullptr;
    OCIBindByPos(stmt, &a, s.err, 1, empty, 1, SQLT_STR, nullptr, &empty_length, nullptr, 0, nullptr, OCI_DEFAULT);
    OCIBindByPos(stmt, &b, s.err, 2, number, 22, SQLT_VNU, &null_indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    // Both columns have to be null in the same row for the count to be 1.
    EXPECT_EQ(check_.value("SELECT count(*) FROM " + table + " WHERE a IS NULL AND b IS NULL"), "1");
}

TEST_F(OciTypes, ThirtyEightDigitNumbersSurviveFetchAndBindExactly) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    check_.exec("CREATE TABLE " + table + " (id int, v numeric)");
    // 38 digits is the largest precision a NUMBER can be declared with. They are tried before the
    // decimal point, after it and on both sides of it, and the last two values lie at the far ends
    // of the exponent range.
    const std::vector<std::string> values = {
        "12345678901234567890123456789012345678", "-99999999999999999999999999999999999999",
        "0.12345678901234567890123456789012345678", "-1234567890123456789.0123456789012345678",
        "1E+125", "1E-130",
    };
    for (size_t i = 0; i < values.size(); ++i)
        check_.exec("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", " + values[i] + ")");

    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        Fetched number = fetch_one(s, "select v from " + table + " where id = " + std::to_string(i), SQLT_VNU, 22);
        ASSERT_EQ(number.status, OCI_SUCCESS) << s.error_text();
        OCIStmt* stmt = s.prepare("insert into " + table + " values (:1, :2)");
        // Copies get ids from 100 up, clear of the source rows that start at 0, so value i is
        // compared with row 100+i.
        int32_t id = static_cast<int32_t>(100 + i);
        OCIBind* b1 = nullptr;
        OCIBind* b2 = nullptr;
        OCIBindByPos(stmt, &b1, s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        OCIBindByPos(stmt, &b2, s.err, 2, number.bytes.data(), 22, SQLT_VNU, nullptr, nullptr, nullptr, 0, nullptr,
                     OCI_DEFAULT);
        ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
        // The server compares the two numerics itself, so no conversion to text can hide a lost
        // digit; "t" is how libpq returns a true boolean.
        EXPECT_EQ(check_.value("SELECT a.v = b.v FROM " + table + " a, " + table + " b WHERE a.id = " +
                               std::to_string(i) + " AND b.id = " + std::to_string(100 + i)),
                  "t");
    }
    // The same value through the text conversion: all 38 digits have to appear, with no exponent.
    Fetched text = fetch_one(s, "select v from " + table + " where id = 0", SQLT_STR, 50);
    EXPECT_EQ(text.bytes, values[0]);
}

struct DescriptorCase {
    const char* column_type;
    const char* literal;   // as libpq writes it
    // Used for the define and the bind. It has to match descriptor_type, which the descriptor is
    // allocated and freed with.
    ub2 dty;
    ub4 descriptor_type;
};

TEST_F(OciTypes, TimestampsFetchedIntoDescriptorsBindBackToTheSameValue) {
    // Covers a plain timestamp, one with an explicit offset, one in local time zone form, and a
    // year before the common era from a date column.
    const std::vector<DescriptorCase> cases = {
        {"timestamp(6)", "2024-02-29 13:14:15.123456", SQLT_TIMESTAMP, OCI_DTYPE_TIMESTAMP},
        {"timestamptz", "2024-02-29 13:14:15.5+05:30", SQLT_TIMESTAMP_TZ, OCI_DTYPE_TIMESTAMP_TZ},
        {"timestamp_ltz", "1999-12-31 23:59:59-08", SQLT_TIMESTAMP_LTZ, OCI_DTYPE_TIMESTAMP_LTZ},
        {"date", "0044-03-15 12:00:00 BC", SQLT_TIMESTAMP, OCI_DTYPE_TIMESTAMP},
    };
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    for (size_t i = 0; i < cases.size(); ++i) {
        const DescriptorCase& c = cases[i];
        SCOPED_TRACE(std::string(c.column_type) + " " + c.literal);
        std::string name = table + "_" + std::to_string(i);
        check_.exec("CREATE TABLE " + name + " (id int, v " + c.column_type + ")");
        check_.exec("INSERT INTO " + name + " VALUES (1, '" + c.literal + "')");
        OCIDateTime* stamp = nullptr;
        // The descriptor comes from the session's environment and has to exist before the define,
        // because the fetch fills it in place.
        ASSERT_EQ(OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&stamp), c.descriptor_type, 0, nullptr),
                  OCI_SUCCESS);

        OCIStmt* select = s.prepare("select v from " + name);
        ASSERT_EQ(OCIStmtExecute(s.svc, select, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << s.error_text();
        // Starts as the null marker, so the later check for 0 shows that the fetch really set it.
        sb2 indicator = -1;
        OCIDefine* define = nullptr;
        // The define gets the address of the descriptor pointer, with the pointer's size, not the
        // descriptor itself.
        OCIDefineByPos(select, &define, s.err, 1, &stamp, sizeof stamp, c.dty, &indicator, nullptr, nullptr,
                       OCI_DEFAULT);
        ASSERT_EQ(OCIStmtFetch2(select, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
        EXPECT_EQ(indicator, 0);
        OCIHandleFree(select, OCI_HTYPE_STMT);

        OCIStmt* insert = s.prepare("insert into " + name + " values (2, :v)");
        OCIBind* bind = nullptr;
        // Binds the descriptor just filled by the fetch, so row 2 is written from what the layer
        // read out of row 1.
        OCIBindByPos(insert, &bind, s.err, 1, &stamp, sizeof stamp, c.dty, nullptr, nullptr, nullptr, 0, nullptr,
                     OCI_DEFAULT);
        ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << s.error_text();
        OCIHandleFree(insert, OCI_HTYPE_STMT);
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
        // Returns the original's text and the result of the comparison as one string. Joined to
        // text, the boolean reads "true", not the "t" it gives as a column of its own.
        EXPECT_EQ(check_.value("SELECT a.v::text || ' ' || (a.v = b.v) FROM " + name + " a, " + name +
                               " b WHERE a.id = 1 AND b.id = 2"),
                  check_.value("SELECT v::text FROM " + name + " WHERE id = 1") + " true");
        // Freed with the type it was allocated with, once the insert that reads it has run.
        OCIDescriptorFree(stamp, c.descriptor_type);
    }
}

}  // namespace
