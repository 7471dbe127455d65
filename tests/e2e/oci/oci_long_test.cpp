// Piecewise LONG through the OCI layer: an INSERT whose value is bound
// OCI_DATA_AT_EXEC and sent in pieces, and a dynamic fetch that reads LONG
// values in pieces, NULL, and skipped; cross-checked with libpq. A value
// whose statement is left before its last piece leaves no large object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciLong : public ::testing::Test {
protected:
    // The OCI sessions and the libpq checks are both opened from this one value, so what a test
    // writes through one is read back through the other.
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// The statement's piece as OCIStmtGetPieceInfo reports it.
struct PieceInfo {
    // The bind or define handle that waits for a piece; the tests compare it with the handle they
    // made.
    void* handle = nullptr;
    ub4 type = 0, iteration = 0, index = 0;
    ub1 direction = 0, piece = 0;
};

// A failed call is recorded without stopping the test, since a function that returns a value
// cannot use ASSERT; the defaults then come back, and a null handle fails the caller's own
// comparison.
PieceInfo piece_info(OciSession& s, OCIStmt* stmt) {
    PieceInfo info;
    EXPECT_EQ(OCIStmtGetPieceInfo(stmt, s.err, &info.handle, &info.type, &info.direction, &info.iteration, &info.index,
                                  &info.piece),
              OCI_SUCCESS)
        << s.error_text();
    return info;
}

// A LONG table made anew and an INSERT into it whose value is bound
// OCI_DATA_AT_EXEC, executed once: waiting for its first piece.
struct PiecewiseInsert {
    PiecewiseInsert(OciSession& s, const std::string& table) {
        s.exec("drop table if exists " + table);
        s.exec("create table " + table + " (id integer, l long)");
        stmt = s.prepare("insert into " + table + " (id, l) values (1, :1)");
        // No buffer is given here: the null pointer goes with the largest sb4 as upper bound, and
        // the data comes later through OCIStmtSetPieceInfo.
        EXPECT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, nullptr, 0x7FFFFFFF, SQLT_LNG, nullptr, nullptr, nullptr, 0,
                               nullptr, OCI_DATA_AT_EXEC),
                  OCI_SUCCESS)
            << s.error_text();
        // With no piece supplied yet, the execute can only stop and ask, so the table still lacks
        // the row when the constructor ends.
        EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_NEED_DATA)
            << s.error_text();
    }
    // Nothing here frees the handle, so a test may free it or prepare it again itself.
    OCIStmt* stmt = nullptr;
    OCIBind* bind = nullptr;
};

TEST_F(OciLong, ValueWrittenInPiecesAndReadBackInPieces) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    const PiecewiseInsert piecewise(s, table);
    OCIStmt* insert = piecewise.stmt;
    OCIBind* bind = piecewise.bind;
    // The empty string at the end is the last piece: the three before it carry all the data, and
    // each of them must leave the statement still asking.
    const std::vector<std::string> pieces = {"the first piece, ", "the second piece, ", "the third piece", ""};
    std::vector<ub1> asked;
    for (const std::string& data : pieces) {
        PieceInfo info = piece_info(s, insert);
        ASSERT_EQ(info.handle, bind);
        ASSERT_EQ(info.type, static_cast<ub4>(OCI_HTYPE_BIND));
        asked.push_back(info.piece);
        ub4 length = static_cast<ub4>(data.size());
        // The layer cannot know which piece ends the value, so the caller says so: in the fourth
        // round it asks for OCI_NEXT_PIECE, gets OCI_LAST_PIECE with length 0, and the execute
        // below returns OCI_SUCCESS instead of OCI_NEED_DATA.
        ASSERT_EQ(OCIStmtSetPieceInfo(info.handle, info.type, s.err, data.data(), &length,
                                      data.empty() ? OCI_LAST_PIECE : info.piece, nullptr, nullptr),
                  OCI_SUCCESS);
        sword status = OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        ASSERT_EQ(status, data.empty() ? OCI_SUCCESS : OCI_NEED_DATA) << s.error_text();
    }
    EXPECT_EQ(asked, (std::vector<ub1>{OCI_FIRST_PIECE, OCI_NEXT_PIECE, OCI_NEXT_PIECE, OCI_NEXT_PIECE}));
    s.exec("insert into " + table + " values (2, NULL), (3, 'skipped'), (4, 'four')");
    // The check reads over a connection of its own and sees the rows only once they are committed.
    s.exec("commit");
    zr_test::PgCheck check(cluster_);
    const std::string whole = pieces[0] + pieces[1] + pieces[2];
    EXPECT_EQ(check.value("select l from " + table + " where id = 1"), whole);

    OCIStmt* query = s.prepare("select id, l from " + table + " order by id");
    // Zero iterations run the query without fetching, which leaves room to set the defines first.
    ASSERT_EQ(OCIStmtExecute(s.svc, query, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t id = 0;
    // Only 7 of these 8 bytes are used by the text and its terminator. The define below claims a
    // far larger size, so a dynamic fetch must leave this address alone; the text is compared
    // again after the reads.
    char untouched[8] = "sentry";
    sb2 indicator = 0;
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    OCIDefineByPos(query, &d1, s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIDefineByPos(query, &d2, s.err, 2, untouched, 0x7FFFFFFF, SQLT_LNG, &indicator, nullptr, nullptr,
                             OCI_DYNAMIC_FETCH),
              OCI_SUCCESS)
        << s.error_text();

    // Row 1 in pieces of 7 bytes.
    ASSERT_EQ(OCIStmtFetch2(query, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NEED_DATA) << s.error_text();
    EXPECT_EQ(id, 1);
    std::string read;
    sword status = OCI_NEED_DATA;
    // Each round names a buffer and fetches again, which continues the same row until OCI_SUCCESS
    // ends it. The value has 17 + 18 + 15 = 50 bytes, so buffers of 7 need at least eight rounds.
    while (status == OCI_NEED_DATA) {
        PieceInfo info = piece_info(s, query);
        ASSERT_EQ(info.handle, d2);
        ASSERT_EQ(info.piece, read.empty() ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
        char buffer[7];
        // Goes in as the room in the buffer and comes back from the fetch as the bytes written,
        // which is why it is read only after that call.
        ub4 length = sizeof buffer;
        // Neither 0 nor -1, so the 0 expected below proves that the fetch wrote it.
        sb2 piece_indicator = 5;
        OCIStmtSetPieceInfo(info.handle, info.type, s.err, buffer, &length, info.piece, &piece_indicator, nullptr);
        status = OCIStmtFetch2(query, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        ASSERT_TRUE(status == OCI_NEED_DATA || status == OCI_SUCCESS) << s.error_text();
        ASSERT_LE(length, 7u);
        EXPECT_EQ(piece_indicator, 0);
        read.append(buffer, length);
    }
    EXPECT_EQ(read, whole);
    EXPECT_EQ(piece_info(s, query).piece, OCI_LAST_PIECE);
    EXPECT_STREQ(untouched, "sentry");

    // Row 2: NULL.
    ASSERT_EQ(OCIStmtFetch2(query, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NEED_DATA);
    EXPECT_EQ(id, 2);
    // The define's own indicator already tells of the NULL while the row still waits for its
    // piece.
    EXPECT_EQ(indicator, -1);
    PieceInfo info = piece_info(s, query);
    char buffer[7];
    ub4 length = sizeof buffer;
    sb2 piece_indicator = 0;
    // A NULL takes a piece round too: it ends the row with length 0 and the piece's indicator at
    // -1.
    OCIStmtSetPieceInfo(info.handle, info.type, s.err, buffer, &length, info.piece, &piece_indicator, nullptr);
    EXPECT_EQ(OCIStmtFetch2(query, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(piece_indicator, -1);

    // Row 3 is skipped: the next fetch without a piece buffer moves on to row 4.
    ASSERT_EQ(OCIStmtFetch2(query, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NEED_DATA);
    EXPECT_EQ(id, 3);
    ASSERT_EQ(OCIStmtFetch2(query, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NEED_DATA);
    EXPECT_EQ(id, 4);
    // Row 4 is left unread in the same way, so this fetch passes it and finds the end.
    EXPECT_EQ(OCIStmtFetch2(query, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
    EXPECT_STREQ(untouched, "sentry");
    s.exec("drop table " + table);
}

// A value past its first MiB goes on to the server in a large object of the
// transaction as its pieces come; a statement left before its last piece,
// freed, prepared again or its bind made anew, takes that object with it,
// and the transaction keeps nothing of the value.
TEST_F(OciLong, ValueLeftBeforeItsLastPieceLeavesNoLargeObject) {
    enum class Left { freed, prepared_again, bound_again };
    for (const Left left : {Left::freed, Left::prepared_again, Left::bound_again}) {
        SCOPED_TRACE(left == Left::freed ? "freed" : left == Left::prepared_again ? "prepared again" : "bound again");
        // A new session for each case, so that each starts with its own transaction.
        OciSession s(cluster_);
        ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
        const std::string table = zr_test::test_table();
        const PiecewiseInsert piecewise(s, table);
        OCIStmt* insert = piecewise.stmt;
        // One MiB, or 1048576 bytes; three of them take the value well past the size at which it
        // moves to a large object.
        const std::string piece(size_t{1} << 20, 'x');
        for (int i = 0; i < 3; ++i) {
            ub4 length = static_cast<ub4>(piece.size());
            // No piece is ever marked as the last, so every execute in this loop goes on asking.
            ASSERT_EQ(OCIStmtSetPieceInfo(piecewise.bind, OCI_HTYPE_BIND, s.err, piece.data(), &length,
                                          i == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE, nullptr, nullptr),
                      OCI_SUCCESS);
            ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_NEED_DATA)
                << s.error_text();
        }
        // Asked in the session itself, since the object is not committed yet. The count covers the
        // whole database, so it relies on no other large objects being there.
        EXPECT_EQ(s.int_value("select count(*) from pg_largeobject_metadata"), 1);
        switch (left) {
            case Left::freed: ASSERT_EQ(OCIHandleFree(insert, OCI_HTYPE_STMT), OCI_SUCCESS); break;
            case Left::prepared_again: {
                const std::string other = "select 1 from dual";
                ASSERT_EQ(OCIStmtPrepare(insert, s.err, reinterpret_cast<const OraText*>(other.c_str()),
                                         static_cast<ub4>(other.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                          OCI_SUCCESS);
                break;
            }
            case Left::bound_again: {
                // Null, so the call makes a new bind for position 1 in place of the piecewise one.
                // The statement is not executed again, so the local value may go out of scope.
                OCIBind* bind = nullptr;
                char value[] = "short";
                ASSERT_EQ(OCIBindByPos(insert, &bind, s.err, 1, value, sizeof value - 1, SQLT_CHR, nullptr, nullptr,
                                       nullptr, 0, nullptr, OCI_DEFAULT),
                          OCI_SUCCESS)
                    << s.error_text();
                break;
            }
        }
        // Checked before the commit: leaving the statement must itself remove the object, not the
        // end of the transaction.
        EXPECT_EQ(s.int_value("select count(*) from pg_largeobject_metadata"), 0);
        // A rollback would hide a leftover object; a commit would keep it for the check below to
        // find.
        s.exec("commit");
        zr_test::PgCheck check(cluster_);
        EXPECT_EQ(check.value("select count(*) from pg_largeobject_metadata"), "0");
        EXPECT_EQ(check.value("select count(*) from " + table), "0");
        s.exec("drop table " + table);
    }
}

}  // namespace
