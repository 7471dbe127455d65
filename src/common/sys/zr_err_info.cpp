/*
 * The error catalogue's table and its lookups.
 *
 * The rows come from zr_err_table.inc, generated from zr_err_catalogue.tsv by
 * tools/gen_err_catalogue.py (rerun it after editing the data file; see
 * tools/README.md). They form one constexpr array: the real rows in strictly
 * descending code order, then the end row ZR_ERR_END_OF_INFO (code INT32_MIN),
 * which marks the end for scans and is never an answer to a lookup. The order
 * is checked at compile time, so the binary search below cannot silently miss.
 *
 * Lookup by code is a binary search over the whole array (at most 12 probes
 * for 3,888 entries); lookup by name is a linear scan of the real rows. The
 * table is constant, so every thread reads it without locks, and every row
 * pointer handed out lives for the whole process.
 *
 * Failure: zr_err_info_find / _exists / _lookup, zr_err_row_find and the
 * by-name lookups answer "none"; zr_get_err_info and the getters built on it
 * treat an unknown code as a broken program and end it with an assertion
 * report, so only codes the program raises itself go through them.
 */
#include "common/sys/zr_err_info.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"

namespace {

constexpr zr_err_info_t err_info_table_[] = {
#include "zr_err_table.inc"
};

constexpr int32_t row_count_ = static_cast<int32_t>(std::size(err_info_table_)) - 1;
constexpr int32_t end_row_index_ = row_count_;

constexpr bool strictly_descending_() {
    for (int32_t i = 1; i <= end_row_index_; ++i) {
        if (err_info_table_[i].code >= err_info_table_[i - 1].code) return false;
    }
    return true;
}

static_assert(strictly_descending_(), "the error catalogue must be sorted by strictly descending code");
static_assert(err_info_table_[end_row_index_].code == ZR_ERR_END_OF_INFO_CODE,
              "the error catalogue must end with the end row");
static_assert(err_info_table_[0].code == ERROR_NONE, "the error catalogue must start with ERROR_NONE");

// Binary search over the whole table, the end row included as its lowest
// entry; the end row itself is no error code, so it is not returned.
const zr_err_info_t* search_by_code_(int32_t code) {
    int32_t low = 0;
    int32_t high = end_row_index_;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        const zr_err_info_t* row = &err_info_table_[middle];
        if (code == row->code) return middle == end_row_index_ ? nullptr : row;
        if (code < row->code) {
            low = middle + 1;  // further down the descending table
        } else {
            high = middle - 1;
        }
    }
    return nullptr;
}

int32_t code_for_lookup_(int32_t code) {
    return zr_err_is_usr_code(code) ? ERROR_PSM_USER_RAISE_APPLICATION : code;
}

}  // namespace

extern "C" const zr_err_info_t* zr_err_info_table(int32_t* count) {
    if (count != nullptr) *count = row_count_;
    return err_info_table_;
}

extern "C" const zr_err_info_t* zr_err_info_find(int32_t code) { return search_by_code_(code); }

extern "C" bool zr_err_info_exists(int32_t code) { return search_by_code_(code) != nullptr; }

extern "C" const zr_err_info_t* zr_err_info_lookup(int32_t code) { return search_by_code_(code); }

extern "C" const zr_err_info_t* zr_get_err_info(int32_t code) {
    int32_t ec = code_for_lookup_(code);
    const zr_err_info_t* row = search_by_code_(ec);
    if (row == nullptr) {
        // Every code the system raises is in the table; one that is not is a
        // programming error, not a condition to report to the client.
        assert_report_args("false", 1, "zr_err_info", __LINE__, "zr_get_err_info", "ec", 4, ec);
        assert_abort();
    }
    return row;
}

extern "C" zr_err_info_t* zr_get_usr_err_info(int32_t code, zr_err_info_t* usr_errinfo) {
    ZR_ASSERT(usr_errinfo != NULL);
    *usr_errinfo = *zr_get_err_info(code);
    usr_errinfo->code = code;
    return usr_errinfo;
}

extern "C" const zr_err_info_t* zr_err_row_of(int32_t code, zr_err_info_t* usr_storage) {
    return zr_err_is_usr_code(code) ? zr_get_usr_err_info(code, usr_storage) : zr_get_err_info(code);
}

extern "C" const zr_err_info_t* zr_err_row_find(int32_t code, zr_err_info_t* usr_storage) {
    if (!zr_err_is_usr_code(code) && search_by_code_(code) == nullptr) return nullptr;
    return zr_err_row_of(code, usr_storage);
}

extern "C" const char* zr_err_info_get_msg(int32_t code) { return zr_get_err_info(code)->msg; }

extern "C" const char* zr_err_info_get_sqlstate(int32_t code) { return zr_get_err_info(code)->sqlstate; }

extern "C" int32_t zr_err_info_get_compat(int32_t code) { return zr_get_err_info(code)->compat; }

extern "C" int32_t zr_err_info_index_by_name(const char* name) {
    if (name == nullptr) return -1;
    const std::string_view wanted(name);
    for (int32_t i = 0; i < row_count_; ++i) {
        if (wanted == err_info_table_[i].name) return i;
    }
    return -1;
}

extern "C" int32_t zr_err_info_code_by_name(const char* name) {
    int32_t index = zr_err_info_index_by_name(name);
    return index < 0 ? ZR_ERR_END_OF_INFO_CODE : err_info_table_[index].code;
}

extern "C" const zr_err_info_t* zr_err_info_by_name(const char* name) {
    int32_t index = zr_err_info_index_by_name(name);
    return index < 0 ? nullptr : &err_info_table_[index];
}
