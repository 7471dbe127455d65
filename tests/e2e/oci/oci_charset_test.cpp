// Text in the environment's character set: CP949 and UTF-8 environments
// write and read the same Korean text, checked through libpq in UTF-8; NCHAR
// text in UTF-16 (host order) with two-byte terminators both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

// "한글 텍스트" in UTF-8 and in CP949.
const std::string kUtf8 = "\xED\x95\x9C\xEA\xB8\x80 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8";
// Two bytes for each Korean syllable and one for the blank, 11 in all against 16 in UTF-8. The
// first four bytes are the first two syllables, which a later test cuts out.
const std::string kCp949 = "\xC7\xD1\xB1\xDB \xC5\xD8\xBD\xBA\xC6\xAE";

// One environment to test: its character set id and the same sample text encoded in that set.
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

// Each direction is checked against libpq: row 1 is written through OCI and read in UTF-8, row 2
// is written in UTF-8 and read through OCI. A mistake made alike in both conversions would cancel
// out in a plain round trip, but not here.
TEST_P(OciCharset, TextRoundTripsInTheEnvironmentsCharacterSet) {
    const Charset& charset = GetParam();
    OciSession s(cluster_, charset.id);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table(std::to_string(charset.id));
    s.exec("create table " + table + " (id integer, v varchar(20))");

    OCIStmt* insert = s.prepare("insert into " + table + " values (1, :v)");
    // A copy, because the bind takes a writable pointer. It must stay alive and unchanged until
    // the execute, which is when the buffer is read.
    std::string value = charset.text;
    OCIBind* bind = nullptr;
    // SQLT_CHR has no terminator, so the size in bytes of the environment's set gives the end of
    // the value.
    ASSERT_EQ(OCIBindByPos(insert, &bind, s.err, 1, value.data(), static_cast<sb4>(value.size()), SQLT_CHR, nullptr,
                           nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    // The check below uses another connection, which sees the row only after the commit.
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);

    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT v FROM " + table), kUtf8);
    // The added x tells this row from the first one, so the select finds exactly one.
    check.exec("INSERT INTO " + table + " VALUES (2, '" + kUtf8 + "x')");

    // The statement text itself is in the environment's set too.
    OCIStmt* select = s.prepare("select v from " + table + " where v = '" + charset.text + "x'");
    // Zero iterations run the query without fetching, so the define can be made before the first
    // row is delivered.
    ASSERT_EQ(OCIStmtExecute(s.svc, select, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    char fetched[64] = {};
    ub2 length = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(select, &define, s.err, 1, fetched, sizeof fetched, SQLT_STR, nullptr, &length, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIStmtFetch2(select, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    // The length counts bytes in the environment's set without the terminator: 12 for CP949, 17
    // for UTF-8.
    EXPECT_EQ(std::string(fetched, length), charset.text + "x");

    sb4 max_bytes = 0;
    OCINlsNumericInfoGet(s.env, s.err, &max_bytes, OCI_NLS_CHARSET_MAXBYTESZ);
    // The environment handle answers for the client's set: at most 2 bytes a character in CP949
    // and 4 in UTF-8.
    EXPECT_EQ(max_bytes, charset.id == 846 ? 2 : 4);
    OCINlsNumericInfoGet(s.session, s.err, &max_bytes, OCI_NLS_CHARSET_MAXBYTESZ);
    // The session handle gives 4 in both environments, so its answer does not follow the client's
    // set.
    EXPECT_EQ(max_bytes, 4);
}

INSTANTIATE_TEST_SUITE_P(Environments, OciCharset,
                         ::testing::Values(Charset{846, kCp949}, Charset{873, kUtf8}),
                         [](const auto& info) { return info.param.id == 846 ? std::string("CP949") : std::string("UTF8"); });

// The environment is CP949, but this one column is asked for in UTF-16: the attributes on a define
// override the environment's set for that column alone.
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
    // Form and set id are set after the define and before the fetch, which is when the value is
    // converted into the buffer.
    ASSERT_EQ(OCIAttrSet(define, OCI_HTYPE_DEFINE, &form, 0, OCI_ATTR_CHARSET_FORM, s.err), OCI_SUCCESS);
    ASSERT_EQ(OCIAttrSet(define, OCI_HTYPE_DEFINE, &id, 0, OCI_ATTR_CHARSET_ID, s.err), OCI_SUCCESS);
    ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(std::string(fetched, length), std::string("\x5C\xD5\x00\xAE", 4));   // U+D55C U+AE00, little-endian
}

// "한글" in UTF-16, little-endian as on this host, and in UTF-8.
const std::string kUtf16Le = std::string("\x5C\xD5\x00\xAE", 4);
const std::string kUtf8Two = "\xED\x95\x9C\xEA\xB8\x80";

// Works for bind and define handles alike, as long as type names the kind of handle passed. A
// failed ASSERT leaves only this helper, and the calling test runs on.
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
    // Eight bytes: the two characters, a zero unit, then the letter A. The third byte is already
    // zero, as the low half of U+AE00, so a search for a single zero byte would keep only the
    // first character, and ignoring the terminator would store the A too.
    std::string value = kUtf16Le + std::string("\0\0\x41\x00", 4);
    OCIBind* bind = nullptr;
    ASSERT_EQ(OCIBindByPos(insert, &bind, s.err, 1, value.data(), static_cast<sb4>(value.size()), SQLT_STR, nullptr,
                           nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    // Must come before the execute: by then the layer has to know that the buffer holds two-byte
    // units.
    set_nchar_utf16(s, bind, OCI_HTYPE_BIND);
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    zr_test::PgCheck check(cluster);
    EXPECT_EQ(check.value("SELECT v FROM " + table), kUtf8Two);

    // One slot size with the exact bytes and status expected from it. In 8 bytes the value takes 4
    // and the terminator 2, so 2 stay untouched. In 5 bytes the terminator leaves 3, which is one
    // character and an odd byte, and the cut is reported by OCI_SUCCESS_WITH_INFO.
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
        // Filled with 0x7F so that bytes the fetch never wrote can be told from zeros it did
        // write.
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

namespace {

// A UTF-16 environment: CHAR blanks are U+0020 in the set's byte order, not
// two 0x20 bytes (U+2020).
TEST(OciCharsetUtf16, CharValuePadsWithTheBlankOfTheTargetSet) {
    // The same value is read in both byte orders, and statement and expected bytes are built to
    // match: low byte first for OCI_UTF16ID, high byte first for 2000.
    zr_test::PgCluster cluster = zr_test::pg_cluster_load();
    struct Case {
        ub2 charset;
        std::string expected;
    };
    const std::string le_blank("\x20\x00", 2), be_blank("\x00\x20", 2);
    // CHAR(5) comes padded to 5 characters; a slot of 7 pads two more.
    auto blanks = [](const std::string& blank) { return blank + blank + blank + blank + blank; };
    // 'ab' with three blanks from CHAR(5) and two from the slot makes 7 units, hence five blanks
    // after the letters.
    for (const Case& c : {Case{OCI_UTF16ID, std::string("a\0b\0", 4) + blanks(le_blank)},
                          Case{2000, std::string("\0a\0b", 4) + blanks(be_blank)}}) {
        SCOPED_TRACE(c.charset);
        OciSession s(cluster, c.charset);
        ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
        // The statement in the environment's own set.
        std::string sql;
        // The text is plain ASCII, so adding a zero byte to each character is a full conversion to
        // UTF-16: after it for low byte first, before it for 2000.
        for (char ch : std::string("select cast('ab' as char(5)) from dual"))
            sql += c.charset == 2000 ? std::string(1, '\0') + ch : std::string(1, ch) + '\0';
        OCIStmt* stmt = nullptr;
        OCIHandleAlloc(s.env, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
        // The length is in bytes and must be given, since every second byte of the statement is
        // zero.
        ASSERT_EQ(OCIStmtPrepare(stmt, s.err, reinterpret_cast<const OraText*>(sql.data()), static_cast<ub4>(sql.size()),
                                 OCI_NTV_SYNTAX, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
        // Room for 7 units and no terminator: SQLT_AFC is a fixed-length type and fills the slot
        // to its end with blanks.
        char slot[14];
        ub2 length = 0;
        OCIDefine* define = nullptr;
        ASSERT_EQ(OCIDefineByPos(stmt, &define, s.err, 1, slot, sizeof slot, SQLT_AFC, nullptr, &length, nullptr,
                                 OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
        EXPECT_EQ(std::string(slot, length), c.expected);
    }
}

// Error texts in UTF-16 are cut on a whole character and end with a whole
// zero unit, whatever the buffer size.
TEST(OciCharsetUtf16, ErrorTextIsCutOnACharacterAndEndsWithAZeroUnit) {
    // Reads one error message again and again with every buffer size from a single byte to more
    // than enough, so that each possible cut is met, also the one inside the surrogate pair.
    zr_test::PgCluster cluster = zr_test::pg_cluster_load();
    OciSession s(cluster, OCI_UTF16ID);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // U+1F600 (a surrogate pair in UTF-16) inside the server's message.
    OCIStmt* stmt = nullptr;
    OCIHandleAlloc(s.env, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
    // The name of a table that doesn't exist, so the server repeats it in its message. The x keeps
    // the pair from being the last character of the name.
    const std::u16string statement = u"select 1 from \"\U0001F600x\"";
    ASSERT_EQ(OCIStmtPrepare(stmt, s.err, reinterpret_cast<const OraText*>(statement.data()),
                             static_cast<ub4>(statement.size() * 2), OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
    // 256 units are the 512 bytes passed to the call. The text is then cut at its zero unit and
    // serves as the reference for the shorter reads.
    std::u16string full(256, u'\0');
    OCIErrorGet(s.err, 1, nullptr, nullptr, reinterpret_cast<OraText*>(full.data()), 512, OCI_HTYPE_ERROR);
    full.resize(full.find(u'\0'));
    // Without the pair in the message the loop would pass without ever testing a cut through it.
    ASSERT_NE(full.find(u"\U0001F600"), std::u16string::npos);
    // The whole text needs two bytes more than its own size for the zero unit, so the last rounds
    // also cover buffers with room to spare.
    for (ub4 size = 1; size <= full.size() * 2 + 4; ++size) {
        SCOPED_TRACE(size);
        // The two extra bytes are not announced to the call and show whether it writes past the
        // size it was given.
        std::string buffer(size + 2, '\x7F');
        ASSERT_EQ(OCIErrorGet(s.err, 1, nullptr, nullptr, reinterpret_cast<OraText*>(buffer.data()), size,
                              OCI_HTYPE_ERROR),
                  OCI_SUCCESS);
        EXPECT_EQ(buffer.substr(size), "\x7F\x7F");   // nothing past the buffer
        // One byte can't hold a zero unit, so only the guard bytes are checked for that size.
        if (size < 2) continue;
        std::u16string got;
        size_t at = 0;
        for (; at + 1 < size; at += 2) {
            // Puts each unit together low byte first. The casts to unsigned char keep bytes above
            // 0x7F from being sign-extended into the high half.
            char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(buffer[at]) |
                                                  static_cast<unsigned char>(buffer[at + 1]) << 8);
            if (unit == 0) break;
            got.push_back(unit);
        }
        // The loop stops early only at a zero unit. If it ran to the end of the buffer, at + 1 has
        // reached size and the terminator is missing.
        ASSERT_LT(at + 1, size) << "no whole zero unit";
        EXPECT_EQ(full.substr(0, got.size()), got);
        // A unit from D800 to DBFF opens a pair, so as the last one it would mean that its second
        // half was cut off. For the check below, a pair needs 4 bytes, so at most 3 may stay
        // unused: with 11 bytes, three units and the terminator take 8 and leave 3.
        EXPECT_FALSE(!got.empty() && got.back() >= 0xD800 && got.back() <= 0xDBFF) << "half a surrogate pair";
        // Cut only where the next character (at most a pair) did not fit.
        EXPECT_TRUE(got == full || size - (got.size() * 2 + 2) <= 3) << "cut more than a character";
    }
}

}  // namespace
