// Round trips to the database per call, counted by the link: the calls the
// gateway's common requests make (PREPARE_EXECUTE, FETCH and CLOSE_CSR of a
// query; a DML with binds and COMMIT; EXECUTE of a pooled statement) each
// wait for at most one, once the session has described their statements.
// The counts are pinned so that added trips show; what the calls answer is
// checked too, so a trip saved by doing less fails here.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "oci/oci_internal.h"
#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciRoundTrips : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

ub8 trips_(OciSession& s) { return oci::link_of(s.svc)->round_trips(); }

// Tests beside this one run DDL on the same database, and any DDL makes the
// session's kept descriptions stale: a request then runs again, described
// anew (more trips), and while another session's DDL is under way nothing
// is kept. So a count holds over a span that began with the session's
// descriptions kept under the current DDL serial and no DDL under way, and
// saw no DDL start (the serial the same at its end).
class QuietSpan {
public:
    QuietSpan(zr_test::PgCheck& check, OciSession& s)
        : check_(check), start_(state_()), kept_(oci::link_of(s.svc)->descriptions_serial()) {}
    bool quiet() const { return start_ == std::to_string(kept_) + "/0" && state_() == start_; }

private:
    // "<serial>/<sessions holding the DDL lock>".
    std::string state_() const {
        return check_.value(
            "select (select last_value from oracompat.ddl_serial) || '/' ||"
            " (select count(*) from pg_locks where locktype = 'advisory' and classid = 0 and objid = 727170"
            "  and granted and pid <> pg_backend_pid())");
    }
    zr_test::PgCheck& check_;
    std::string start_;
    ub8 kept_;
};

// Runs `pass` until it ran in a quiet span (at most 20 times); whether one did.
template <class Pass>
bool in_a_quiet_span(zr_test::PgCheck& check, OciSession& s, Pass&& pass) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QuietSpan span(check, s);
        pass();
        if (span.quiet()) return true;
    }
    return false;
}

struct Request {
    const char* name;
    ub8 trips;   // round trips the call waits for
    std::function<void()> call;
};

TEST_F(OciRoundTrips, CommonRequestsTakeOneRoundTripEach) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer primary key, name varchar(20) not null)");
    s.exec("insert into " + table + " values (1, 'one')");
    s.exec("commit");

    OCIStmt* query = nullptr;
    int32_t id = 0;
    char name[21] = {};
    OCIDefine* defines[2] = {};
    OCIStmt* insert = nullptr;
    int32_t next_id = 100;
    OCIBind* bind = nullptr;
    auto execute = [&](OCIStmt* stmt, ub4 iters) {
        ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, iters, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << s.error_text();
    };
    auto prepare_query = [&] {
        query = s.prepare("select id, name from " + table + " where id = 1");
        execute(query, 0);
    };
    auto fetch_last = [&] {
        OCIDefineByPos(query, &defines[0], s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
        OCIDefineByPos(query, &defines[1], s.err, 2, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
        ASSERT_EQ(OCIStmtFetch2(query, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA) << s.error_text();
        ub4 fetched = 0;
        OCIAttrGet(query, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
        ASSERT_EQ(fetched, 1u);
        EXPECT_EQ(id, 1);
        EXPECT_STREQ(name, "one");
    };
    auto close_query = [&] { ASSERT_EQ(OCIHandleFree(query, OCI_HTYPE_STMT), OCI_SUCCESS); };
    auto prepare_insert = [&] {
        insert = s.prepare("insert into " + table + " values (:1, 'new')");
        ASSERT_EQ(OCIBindByPos(insert, &bind, s.err, 1, &next_id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                               OCI_DEFAULT),
                  OCI_SUCCESS);
        ++next_id;
        execute(insert, 1);
    };
    auto execute_insert_again = [&] {
        ++next_id;
        execute(insert, 1);
    };
    auto commit = [&] { ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text(); };
    auto fetch_in_block = [&] {
        OCIDefineByPos(query, &defines[0], s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
        ASSERT_EQ(OCIStmtFetch2(query, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA) << s.error_text();
        EXPECT_EQ(id, 1);
    };

    const std::vector<Request> requests{
        {"query: execute", 1, prepare_query},
        {"query: fetch of its last rows", 0, fetch_last},
        {"query: close", 0, close_query},
        {"query again, new handle: execute", 1, prepare_query},
        {"query again: fetch", 0, fetch_last},
        {"query again: close", 0, close_query},
        {"query: execute", 1, prepare_query},
        {"query: executed again before its end (pooled)", 1, [&] { execute(query, 0); }},
        {"query: fetch after executing again", 0, fetch_last},
        {"query: close after executing again", 0, close_query},
        {"insert with a bind", 1, prepare_insert},
        {"insert's commit", 1, commit},
        {"insert: execute again (pooled)", 1, execute_insert_again},
        {"pooled insert in the open block", 1, execute_insert_again},
        {"query in the open block: execute", 1, prepare_query},
        {"query in the open block: fetch", 1, fetch_in_block},
        {"query in the open block: close", 0, close_query},
        {"commit after the query", 1, commit},
    };
    // The first pass describes the statements; a later one is the steady state.
    zr_test::PgCheck check(cluster_);
    auto pass = [&](std::vector<ub8>& trips) {
        trips.clear();
        for (const Request& request : requests) {
            SCOPED_TRACE(request.name);
            const ub8 before = trips_(s);
            request.call();
            trips.push_back(trips_(s) - before);
        }
    };
    std::vector<ub8> trips;
    pass(trips);
    int passes = 1;
    ASSERT_TRUE(in_a_quiet_span(check, s, [&] {
        pass(trips);
        ++passes;
    }));
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(trips[i], requests[i].trips) << requests[i].name;
    // One row, and three inserts a pass.
    EXPECT_EQ(check.value("select count(*) from " + table), std::to_string(1 + 3 * passes));
    // Nothing is left open on the server (the COMMIT that ends a block of
    // reads is not waited for: wait for it here).
    const std::string pid = std::to_string(s.backend_pid());
    EXPECT_TRUE(zr_test::wait_for_value(check, "select state from pg_stat_activity where pid = " + pid, "idle"));
}

// A query whose first rows fail, read with its execute, answers the failure
// at its first fetch, as when the fetch reads them; the session goes on,
// with no transaction left open.
TEST_F(OciRoundTrips, QueryFailingInItsFirstRowsFailsItsFirstFetch) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select 1 / (g - 1) from generate_series(1, 3) g");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t value = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1476) << s.error_text();
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1002) << s.error_text();
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    EXPECT_EQ(s.int_value("select 7 from dual"), 7);
    // The COMMIT that ends a block of reads is not waited for: wait for it here.
    const std::string pid = std::to_string(s.backend_pid());
    zr_test::PgCheck check(cluster_);
    EXPECT_TRUE(zr_test::wait_for_value(check, "select state from pg_stat_activity where pid = " + pid, "idle"));
}

// A column's description kept for the session is described anew after DDL
// changed the column.
TEST_F(OciRoundTrips, DescriptionKeptIsRenewedAfterDdl) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer, note varchar(10))");
    auto described = [&] {
        OCIStmt* stmt = s.prepare("select note from " + table);
        EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
        void* param = nullptr;
        EXPECT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, s.err, &param, 1), OCI_SUCCESS);
        ub1 nullable = 0, form = 0;
        OCIAttrGet(param, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, s.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &form, nullptr, OCI_ATTR_CHARSET_FORM, s.err);
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
        return std::to_string(nullable) + "/" + std::to_string(form);
    };
    // Nullable, of the database character set; then NOT NULL; then NVARCHAR2.
    EXPECT_EQ(described(), "1/1");
    EXPECT_EQ(described(), "1/1");
    s.exec("alter table " + table + " alter column note set not null");
    EXPECT_EQ(described(), "0/1");
    s.exec("alter table " + table + " alter column note type nvarchar2");
    EXPECT_EQ(described(), "0/2");
}

// Making an anonymous block's temporary procedure is no DDL that kept
// descriptions depend on: a pooled insert after a new block still takes one
// round trip, its kept description checked and found current.
TEST_F(OciRoundTrips, NewBlockLeavesKeptDescriptionsCurrent) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer)");
    OCIStmt* insert = s.prepare("insert into " + table + " values (:1)");
    int32_t id = 1;
    OCIBind* bind = nullptr;
    ASSERT_EQ(OCIBindByPos(insert, &bind, s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    zr_test::PgCheck check(cluster_);
    for (const char* block : {"begin null; end;", "begin perform 1; end;"}) {
        SCOPED_TRACE(block);
        ub8 trips = 0;
        ASSERT_TRUE(in_a_quiet_span(check, s, [&] {
            s.exec(block);
            ++id;
            const ub8 before = trips_(s);
            ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
                << s.error_text();
            trips = trips_(s) - before;
        }));
        EXPECT_EQ(trips, 1u);
    }
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check.value("select count(*) = max(id) and max(id) = " + std::to_string(id) + " from " + table), "t");
}

}  // namespace
