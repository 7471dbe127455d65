// Text in the environment's character set: CP949 and UTF-8 environments
// write and read the same Korean text, checked through libpq in UTF-8; NCHAR
// text in UTF-16 (host order) with two-byte terminators both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

// "한글 텍스트" in UTF-8 and in CP949.
const std::string kUtf8 = "\xED\x95\x9C\xEA\xB8\x80 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8";
const std::string kCp949 = "\xC7\xD1\xB1\xDB \xC5\xD8\xBD\xBA\xC6\xAE";

struct Charset {
    ub2 id;
    std::string text;
};

// Test names and failure messages show the set's id, not the text's bytes.
void PrintTo(const Charset& charset, std::ostream* out) { *out << "character set " << charset.id; }

class OciCharset : public ::testing::TestWithParam<Charset> {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

TEST_P(OciCharset, TextRoundTripsInTheEnvironmentsCharacterSet) {
    const Charset& charset = GetParam();
    OciSession s(cluster_, charset.id);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table(std::to_string(charset.id));
    s.exec("create table " + table + " (id integer, v varchar(20))");

    OCIStmt* insert = s.prepare("insert into " + table + " values (1, :v)");
    std::string value = charset.text;
    OCIBind* bind = nullptr;
    ASSERT_EQ(OCIBindByPos(insert, &bind, s.err, 1, value.data(), static_cast<sb4>(value.size()), SQLT_CHR, nullptr,
                           nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);

    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT v FROM " + table), kUtf8);
    check.exec("INSERT INTO " + table + " VALUES (2, '" + kUtf8 + "x')");

    // The statement text itself is in the environment's set too.
    OCIStmt* select = s.prepare("select v from " + table + " where v = '" + charset.text + "x'");
    ASSERT_EQ(OCIStmtExecute(s.svc, select, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    char fetched[64] = {};
    ub2 length = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(select, &define, s.err, 1, fetched, sizeof fetched, SQLT_STR, nullptr, &length, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIStmtFetch2(select, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(std::string(fetched, length), charset.text + "x");

    sb4 max_bytes = 0;
    OCINlsNumericInfoGet(s.env, s.err, &max_bytes, OCI_NLS_CHARSET_MAXBYTESZ);
    EXPECT_EQ(max_bytes, charset.id == 846 ? 2 : 4);
    OCINlsNumericInfoGet(s.session, s.err, &max_bytes, OCI_NLS_CHARSET_MAXBYTESZ);
    EXPECT_EQ(max_bytes, 4);
}

INSTANTIATE_TEST_SUITE_P(Environments, OciCharset,
                         ::testing::Values(Charset{846, kCp949}, Charset{873, kUtf8}),
                         [](const auto& info) { return info.param.id == 846 ? std::string("CP949") : std::string("UTF8"); });

TEST(OciCharsetNchar, NcharDefineDeliversUtf16InHostOrder) {
    zr_test::PgCluster cluster = zr_test::pg_cluster_load();
    OciSession s(cluster, 846);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select cast('" + kCp949.substr(0, 4) + "' as nvarchar2) from dual");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    char fetched[16] = {};
    ub2 length = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, fetched, sizeof fetched, SQLT_CHR, nullptr, &length, nullptr, OCI_DEFAULT);
    ub1 form = SQLCS_NCHAR;
    ub2 id = OCI_UTF16ID;
    ASSERT_EQ(OCIAttrSet(define, OCI_HTYPE_DEFINE, &form, 0, OCI_ATTR_CHARSET_FORM, s.err), OCI_SUCCESS);
    ASSERT_EQ(OCIAttrSet(define, OCI_HTYPE_DEFINE, &id, 0, OCI_ATTR_CHARSET_ID, s.err), OCI_SUCCESS);
    ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(std::string(fetched, length), std::string("\x5C\xD5\x00\xAE", 4));   // U+D55C U+AE00, little-endian
}

// "한글" in UTF-16, little-endian as on this host, and in UTF-8.
const std::string kUtf16Le = std::string("\x5C\xD5\x00\xAE", 4);
const std::string kUtf8Two = "\xED\x95\x9C\xEA\xB8\x80";

void set_nchar_utf16(OciSession& s, void* handle, ub4 type) {
    ub1 form = SQLCS_NCHAR;
    ub2 id = OCI_UTF16ID;
    ASSERT_EQ(OCIAttrSet(handle, type, &form, 0, OCI_ATTR_CHARSET_FORM, s.err), OCI_SUCCESS);
    ASSERT_EQ(OCIAttrSet(handle, type, &id, 0, OCI_ATTR_CHARSET_ID, s.err), OCI_SUCCESS);
}

TEST(OciCharsetNchar, Utf16StrTextEndsWithATwoByteTerminatorBothWays) {
    zr_test::PgCluster cluster = zr_test::pg_cluster_load();
    OciSession s(cluster, 846);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (v nvarchar2)");

    // Bind: the value ends at the first zero code unit, not at the zero byte inside U+AE00.
    OCIStmt* insert = s.prepare("insert into " + table + " values (:v)");
    std::string value = kUtf16Le + std::string("\0\0\x41\x00", 4);
    OCIBind* bind = nullptr;
    ASSERT_EQ(OCIBindByPos(insert, &bind, s.err, 1, value.data(), static_cast<sb4>(value.size()), SQLT_STR, nullptr,
                           nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    set_nchar_utf16(s, bind, OCI_HTYPE_BIND);
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    zr_test::PgCheck check(cluster);
    EXPECT_EQ(check.value("SELECT v FROM " + table), kUtf8Two);

    struct Case {
        sb4 size;
        std::string bytes;   // the slot after the fetch
        sword status;
    };
    // A whole value and its terminator; a slot of 5 bytes holds one character,
    // never half of the second.
    for (const Case& c : {Case{8, kUtf16Le + std::string("\0\0\x7F\x7F", 4), OCI_SUCCESS},
                          Case{5, kUtf16Le.substr(0, 2) + std::string("\0\0\x7F", 3), OCI_SUCCESS_WITH_INFO}}) {
        OCIStmt* select = s.prepare("select v from " + table);
        ASSERT_EQ(OCIStmtExecute(s.svc, select, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << s.error_text();
        std::string slot(static_cast<size_t>(c.size), '\x7F');
        ub2 length = 0;
        OCIDefine* define = nullptr;
        OCIDefineByPos(select, &define, s.err, 1, slot.data(), c.size, SQLT_STR, nullptr, &length, nullptr,
                       OCI_DEFAULT);
        set_nchar_utf16(s, define, OCI_HTYPE_DEFINE);
        EXPECT_EQ(OCIStmtFetch2(select, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), c.status) << s.error_text();
        EXPECT_EQ(slot, c.bytes) << "slot of " << c.size;
        OCIHandleFree(select, OCI_HTYPE_STMT);
    }
}

}  // namespace
