// The memory array DML holds while a pipeline of its rows runs: the rows'
// parameters stay within the pipeline's bound (4 MiB), counted as the
// memory they take, whatever the rows' size, their number of parameters or
// the conversion their text went through. This binary counts every operator new, which is
// where the layer keeps the values (libpq's own buffers are not counted).
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <string>
#include <vector>

#include "oci_session.h"

namespace {

std::atomic<long long> live_bytes{0};

void* counted_alloc_or_null(size_t size) noexcept {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) live_bytes.fetch_add(static_cast<long long>(malloc_usable_size(block)));
    return block;
}

void* counted_alloc(size_t size) {
    void* block = counted_alloc_or_null(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void counted_free(void* block) {
    if (block == nullptr) return;
    live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)));
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return counted_alloc(size); }
void* operator new[](size_t size) { return counted_alloc(size); }
void operator delete(void* block) noexcept { counted_free(block); }
void operator delete[](void* block) noexcept { counted_free(block); }
void operator delete(void* block, size_t) noexcept { counted_free(block); }
void operator delete[](void* block, size_t) noexcept { counted_free(block); }
// The layer makes its handles with the nothrow forms; a sanitizer supplies
// its own of those, so they are replaced too, or a handle made by its form
// would be freed by ours.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted_alloc_or_null(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted_alloc_or_null(size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_free(block); }

namespace {

using zr_test::OciSession;
using zr_test::PgCheck;

constexpr long long kPipelineBytes = 4LL << 20;
// The rest a pipeline holds beside its values: its steps, commands and
// the parameters' pointer arrays.
constexpr long long kOverhead = 512LL << 10;

struct Case {
    const char* name;
    ub2 charset;       // the session's
    ub4 rows;
    size_t width;      // bytes of each value
    char byte;         // every byte of the values
    ub4 params = 1;    // parameters of each row, all of the same value
};

class OciArrayDmlMemory : public ::testing::TestWithParam<Case> {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// Each row waits on an advisory lock another session holds, so the first
// pipeline is sent whole and waits on the server while the values it holds
// are measured.
TEST_P(OciArrayDmlMemory, ValuesHeldWhileAPipelineRunsStayWithinItsBound) {
    const Case& c = GetParam();
    OciSession s(cluster_, c.charset);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    const std::string lock = std::to_string(s.backend_pid());
    s.exec("create table " + table + " (v text)");
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    std::vector<char> values(c.rows * c.width, c.byte);
    std::string params = ":1";
    for (ub4 p = 2; p <= c.params; ++p) params += ", :" + std::to_string(p);
    OCIStmt* stmt = s.prepare("insert into " + table + " (v) select coalesce(" + params +
                              ") from pg_advisory_xact_lock_shared(" + lock + ")");
    for (ub4 p = 1; p <= c.params; ++p) {
        OCIBind* bind = nullptr;
        ASSERT_EQ(OCIBindByPos(stmt, &bind, s.err, p, values.data(), static_cast<sb4>(c.width), SQLT_CHR, nullptr,
                               nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
    }

    PgCheck check(cluster_);
    check.exec("SELECT pg_advisory_lock(" + lock + ")");
    const long long before = live_bytes.load();
    auto running = std::async(std::launch::async, [&] {
        return OCIStmtExecute(s.svc, stmt, s.err, c.rows, 0, nullptr, nullptr, OCI_DEFAULT);
    });
    const bool waiting = zr_test::wait_for_value(
        check, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND pid = " + lock, "1");
    const long long held = live_bytes.load() - before;
    check.exec("SELECT pg_advisory_unlock(" + lock + ")");
    ASSERT_TRUE(waiting);
    ASSERT_EQ(running.get(), OCI_SUCCESS) << s.error_text();
    EXPECT_LE(held, kPipelineBytes + kOverhead) << c.name << ": bytes held while the first pipeline runs";
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check.value("SELECT count(*) || ' ' || min(length(v)) || ' ' || max(octet_length(v)) FROM " + table),
              std::to_string(c.rows) + " " + std::to_string(c.width) + " " +
                  std::to_string(c.byte < 0 ? 2 * c.width : c.width));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OciArrayDmlMemory,
    ::testing::Values(
        // Rows of 3 MiB: one a pipeline.
        Case{"large rows", 873, 3, size_t{3} << 20, 'a'},
        // ISO-8859-1 'é' is two bytes of UTF-8, converted in pieces: the
        // text's capacity is twice its length.
        Case{"converted text", 31, 1000, 4100, static_cast<char>(0xE9)},
        // Small rows: the row count bounds the pipeline first.
        Case{"small rows", 873, 2500, 100, 'b'},
        // Many short values a row: what each parameter takes beside its
        // text counts too.
        Case{"many parameters", 873, 2500, 4, 'c', 500}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

}  // namespace
