// LOB locators and ROWIDs through the OCI layer, cross-checked with libpq:
// CLOB lengths and reads in UTF-16 code units, BLOBs written by appends and
// read in pieces, NULL and empty LOBs, and the INSERT of empty locators
// completed through its ROWID, as the gateway completes a deferred LOB insert.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciLob : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// A query of one LOB column whose rows come into one locator, one per fetch.
struct LobQuery {
    // The statement keeps the addresses of this object's locator, indicator and rowid_slot, so a
    // LobQuery must stay where it was built while its statement is in use. When a rowid is given,
    // the SQL must have one placeholder for it.
    LobQuery(OciSession& s, const std::string& sql, ub2 dty, OCIRowid* rowid = nullptr) : s_(s) {
        OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB, 0, nullptr);
        stmt = s.prepare(sql);
        if (rowid != nullptr) {
            OCIBind* bind = nullptr;
            EXPECT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, &rowid_slot, sizeof rowid_slot, SQLT_RDD, nullptr, nullptr,
                                   nullptr, 0, nullptr, OCI_DEFAULT),
                      OCI_SUCCESS);
            // The bind holds the address of the slot, not its content, so filling it now is in
            // time for the execution below.
            rowid_slot = rowid;
        }
        EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
        OCIDefine* define = nullptr;
        EXPECT_EQ(OCIDefineByPos(stmt, &define, s.err, 1, &locator, sizeof locator, dty, &indicator, nullptr, nullptr,
                                 OCI_DEFAULT),
                  OCI_SUCCESS)
            << s.error_text();
    }
    // Each fetch reuses the same locator, so a row's LOB must be measured and read before moving
    // to the next row.
    sword next() { return OCIStmtFetch2(stmt, s_.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT); }
    // A failure is recorded in the test and gives 0. Where an error is expected, as for a NULL
    // LOB, call OCILobGetLength2 directly.
    oraub8 length() {
        oraub8 length = 0;
        EXPECT_EQ(OCILobGetLength2(s_.svc, s_.err, locator, &length), OCI_SUCCESS) << s_.error_text();
        return length;
    }
    // Reads from `offset` (from 1) up to `chars` code units (0: by bytes) in `csid`.
    sword read(oraub8 offset, oraub8 chars, ub2 csid, std::string& out, oraub8 bytes = 0, size_t buffer = 4096) {
        std::vector<char> data(buffer);
        // Both amounts go in as limits and come back as what was read. A character amount of 0
        // leaves the byte amount to bound the read.
        oraub8 byte_amount = bytes, char_amount = chars;
        sword status = OCILobRead2(s_.svc, s_.err, locator, &byte_amount, &char_amount, offset, data.data(), buffer,
                                   OCI_ONE_PIECE, nullptr, nullptr, csid, SQLCS_IMPLICIT);
        // The output is cut to the returned byte count, so the unused rest of the buffer never
        // reaches a comparison.
        out.assign(data.data(), byte_amount);
        last_chars = char_amount;
        return status;
    }

    // Held by reference: the session must outlive the query.
    OciSession& s_;
    OCIStmt* stmt = nullptr;
    OCILobLocator* locator = nullptr;
    OCIRowid* rowid_slot = nullptr;
    sb2 indicator = 0;
    oraub8 last_chars = 0;
};

// Writes each code unit high byte first, so 'd' becomes 00 64. A character beyond the 16-bit range
// is already two units in the input: U+1F600 is D83D DE00 and gives four bytes.
std::string utf16be(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
    }
    return out;
}

TEST_F(OciLob, ClobCountsUtf16UnitsAndReadsAtOffsets) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    zr_test::PgCheck check(cluster_);
    check.exec("drop table if exists " + table);
    check.exec("create table " + table + " (id integer, c clob)");
    // The four rows cover plain ASCII, a character of four UTF-8 bytes, NULL, and an empty value
    // that has to stay distinct from NULL.
    check.exec("insert into " + table + " values (1, 'abcdefghij'), (2, 'abcdefghi\xF0\x9F\x98\x80'), (3, NULL), (4, '')");
    LobQuery q(s, "select c from " + table + " order by id", SQLT_CLOB);

    ASSERT_EQ(q.next(), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(q.length(), 10u);
    ub2 csid = 0;
    EXPECT_EQ(OCILobCharSetId(s.env, s.err, q.locator, &csid), OCI_SUCCESS);
    EXPECT_EQ(csid, 873);
    std::string out;
    struct Case {
        oraub8 offset, chars;
        sword status;
        std::string expected;
    };
    // Offsets count from 1. Asking for five units at offset 9 of 10 succeeds with the two that are
    // left, while offset 11 lies past the end and gives OCI_NO_DATA.
    const Case cases[] = {
        {1, 10, OCI_SUCCESS, utf16be(u"abcdefghij")},
        {4, 3, OCI_SUCCESS, utf16be(u"def")},
        {9, 5, OCI_SUCCESS, utf16be(u"ij")},
        {11, 1, OCI_NO_DATA, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(q.read(c.offset, c.chars, 2000, out), c.status) << c.offset;
        EXPECT_EQ(out, c.expected) << c.offset;
    }
    // The byte amount bounds a read when no character amount is given.
    EXPECT_EQ(q.read(1, 0, 2000, out, 6), OCI_SUCCESS);
    EXPECT_EQ(out, utf16be(u"abc"));
    // Six bytes at two bytes per unit make three characters, which the call reports through the
    // character amount.
    EXPECT_EQ(q.last_chars, 3u);

    ASSERT_EQ(q.next(), OCI_SUCCESS);
    // Nine letters and one surrogate pair make 11 units, although the value has ten characters and
    // 13 bytes in UTF-8.
    EXPECT_EQ(q.length(), 11u);
    EXPECT_EQ(q.read(1, 11, 2000, out), OCI_SUCCESS);
    EXPECT_EQ(out, utf16be(u"abcdefghi\U0001F600"));
    // Offset and amount still count UTF-16 units although the output is UTF-8: units 10 and 11 are
    // the surrogate pair, which comes back as one character of four bytes.
    EXPECT_EQ(q.read(10, 2, 873, out), OCI_SUCCESS);   // the LOB's own set: the stored text
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");

    ASSERT_EQ(q.next(), OCI_SUCCESS);
    // Fetching a NULL LOB succeeds and says so through the indicator. The locator then refers to
    // no value, so asking for its length fails with error 22275.
    EXPECT_EQ(q.indicator, -1);
    oraub8 length = 0;
    EXPECT_EQ(OCILobGetLength2(s.svc, s.err, q.locator, &length), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 22275);

    ASSERT_EQ(q.next(), OCI_SUCCESS);
    // An empty LOB has a usable locator: its length is 0, and a read at offset 1 is already past
    // the end.
    EXPECT_EQ(q.indicator, 0);
    EXPECT_EQ(q.length(), 0u);
    EXPECT_EQ(q.read(1, 1, 2000, out), OCI_NO_DATA);
    s.exec("drop table " + table);   // the session's own open cursor would hold off another's DROP
}

TEST_F(OciLob, EmptyLocatorsInsertedThenAppendedThroughTheirRowid) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("drop table if exists " + table);
    s.exec("create table " + table + " (id integer, c clob, b blob)");

    OCIStmt* insert = s.prepare("insert into " + table + " (id, c, b) values (:1, :2, :3)");
    int32_t id = 1;
    OCILobLocator* empty[2] = {};
    OCIBind* binds[3] = {};
    // The reference makes the allocation store each descriptor in the array itself, whose element
    // addresses are bound below.
    for (auto*& locator : empty) {
        ASSERT_EQ(OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
        ub4 zero = 0;
        // This attribute turns a newly allocated locator into an empty LOB value, so the insert
        // stores an empty value and not NULL.
        ASSERT_EQ(OCIAttrSet(locator, OCI_DTYPE_LOB, &zero, 0, OCI_ATTR_LOBEMPTY, s.err), OCI_SUCCESS) << s.error_text();
    }
    OCIBindByPos(insert, &binds[0], s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIBindByPos(insert, &binds[1], s.err, 2, &empty[0], 8, SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_SUCCESS)
        << s.error_text();
    OCIBindByPos(insert, &binds[2], s.err, 3, &empty[1], 8, SQLT_BLOB, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    OCIRowid* rowid = nullptr;
    ASSERT_EQ(OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&rowid), OCI_DTYPE_ROWID, 0, nullptr), OCI_SUCCESS);
    // A rowid is returned into a descriptor allocated beforehand, so the descriptor itself is
    // passed and not its address.
    ASSERT_EQ(OCIAttrGet(insert, OCI_HTYPE_STMT, rowid, nullptr, OCI_ATTR_ROWID, s.err), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(s.int_value("select count(*) from " + table + " where c = '' and b = ''::bytea"), 1);

    // Each LOB is appended through a locator selected by the ROWID taken
    // before the first append moved the row.
    const std::string text = "hello w\xC3\xB6rld";
    std::string bytes;
    // The pattern repeats every 251 bytes, which does not divide the piece size, so swapped or
    // repeated pieces would change the result.
    for (int i = 0; i < (1 << 20); ++i) bytes.push_back(static_cast<char>((i * 7) % 251));
    for (const char* column : {"c", "b"}) {
        // FOR UPDATE locks the row. Appending through a locator whose row is not locked is
        // refused, as the last test shows.
        LobQuery q(s, std::string("select ") + column + " from " + table + " where rowid = :1 for update",
                   column[0] == 'c' ? SQLT_CLOB : SQLT_BLOB, rowid);
        ASSERT_EQ(q.next(), OCI_SUCCESS) << column << ": " << s.error_text();
        ASSERT_EQ(OCILobOpen(s.svc, s.err, q.locator, OCI_LOB_READWRITE), OCI_SUCCESS) << s.error_text();
        const std::string& data = column[0] == 'c' ? text : bytes;
        // The text goes in one piece of 12 bytes, its 11 characters including one of two bytes.
        // The BLOB goes in 16 pieces of 65536 bytes, which divide it exactly, so no shorter last
        // piece is needed.
        const size_t piece = column[0] == 'c' ? data.size() : 65536;
        for (size_t at = 0; at < data.size(); at += piece) {
            ub4 amount = static_cast<ub4>(piece);
            ASSERT_EQ(OCILobWriteAppend(s.svc, s.err, q.locator, &amount, const_cast<char*>(data.data() + at),
                                        amount, OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT),
                      OCI_SUCCESS)
                << s.error_text();
            EXPECT_EQ(amount, piece);
        }
        ASSERT_EQ(OCILobClose(s.svc, s.err, q.locator), OCI_SUCCESS);
    }
    // The separate connection below sees the appended data only after this commit.
    s.exec("commit");

    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("select c from " + table), text);
    EXPECT_EQ(check.value("select length(b) from " + table), "1048576");
    // The BLOB read back in pieces through a locator equals what was written.
    LobQuery q(s, "select b from " + table, SQLT_BLOB);
    ASSERT_EQ(q.next(), OCI_SUCCESS);
    ASSERT_EQ(q.length(), bytes.size());
    std::string read, piece;
    for (oraub8 offset = 1; offset <= bytes.size(); offset += 100000) {
        // These reads are bounded by bytes, and their 100000-byte steps do not line up with the
        // pieces written. The eleventh read starts at 1000001 and succeeds with the remaining
        // 48576 bytes.
        ASSERT_EQ(q.read(offset, 0, 0, piece, 100000, 100000), OCI_SUCCESS);
        read += piece;
    }
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing a megabyte of binary data.
    EXPECT_TRUE(read == bytes);
    EXPECT_EQ(q.read(bytes.size() + 1, 0, 0, piece, 10), OCI_NO_DATA);
    s.exec("drop table " + table);
}

// An append in pieces past its first MiB goes on to the server as its
// pieces come and writes the row once: the locator then reads the whole
// value back from its row, and no large object stays.
TEST_F(OciLob, AppendInPiecesPastAMiBIsReadBackThroughItsLocator) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("drop table if exists " + table);
    s.exec("create table " + table + " (id integer, b blob)");
    // The existing content shows that the pieces are added after it and do not replace it.
    s.exec("insert into " + table + " values (1, 'head'::bytea)");
    std::string bytes;
    for (int i = 0; i < 3 * (1 << 20) + 5; ++i) bytes.push_back(static_cast<char>((i * 7) % 251));
    LobQuery q(s, "select b from " + table + " for update", SQLT_BLOB);
    ASSERT_EQ(q.next(), OCI_SUCCESS) << s.error_text();
    // One byte over a MiB, so the first piece alone passes that mark. The 3145733 bytes then go as
    // three pieces of 1048577 and a last one of 2.
    const size_t piece = (size_t{1} << 20) + 1;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        // The piece that reaches the end must be marked as last. Here that happens at offset
        // 3145731, since adding the piece size passes the total.
        const ub1 which = at == 0 ? OCI_FIRST_PIECE : at + piece >= bytes.size() ? OCI_LAST_PIECE : OCI_NEXT_PIECE;
        ub4 amount = static_cast<ub4>(std::min(piece, bytes.size() - at));
        // Until the last piece the call answers OCI_NEED_DATA, which here means that the piece was
        // taken and more are expected. Only the last piece returns OCI_SUCCESS.
        ASSERT_EQ(OCILobWriteAppend(s.svc, s.err, q.locator, &amount, bytes.data() + at, amount, which, nullptr,
                                    nullptr, 0, SQLCS_IMPLICIT),
                  which == OCI_LAST_PIECE ? OCI_SUCCESS : OCI_NEED_DATA)
            << s.error_text();
    }
    const std::string whole = "head" + bytes;
    // The same locator is used without selecting the row again, so it has to reflect the append
    // made through it.
    ASSERT_EQ(q.length(), whole.size());
    std::string read;
    ASSERT_EQ(q.read(1, 0, 0, read, whole.size(), whole.size()), OCI_SUCCESS) << s.error_text();
    EXPECT_TRUE(read == whole);
    s.exec("commit");
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("select length(b) from " + table), std::to_string(whole.size()));
    // This counts the large objects of the whole database, so it also relies on nothing else
    // having left one there.
    EXPECT_EQ(check.value("select count(*) from pg_largeobject_metadata"), "0");
    s.exec("drop table " + table);
}

TEST_F(OciLob, AppendWithoutTheRowLockedIsRefused) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // The value is a constant selected without FOR UPDATE, so there is no locked row behind the
    // locator. Reading it would be allowed, but the append fails with error 22920.
    LobQuery q(s, "select 'abc'::clob from dual", SQLT_CLOB);
    ASSERT_EQ(q.next(), OCI_SUCCESS) << s.error_text();
    char data[] = "x";
    ub4 amount = 1;
    EXPECT_EQ(OCILobWriteAppend(s.svc, s.err, q.locator, &amount, data, 1, OCI_ONE_PIECE, nullptr, nullptr, 0,
                                SQLCS_IMPLICIT),
              OCI_ERROR);
    EXPECT_EQ(s.error_code(), 22920);
}

}  // namespace
