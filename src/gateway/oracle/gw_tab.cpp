/*
 * The fetch table and the result set of gw_tab.h. All sizes are computed in
 * 64 bits, so no product of widths and rows wraps; the describe step keeps a
 * table within its cap by lowering the rows.
 */
#include "gw_oracle/gw_tab.h"

#include "common/region/region_alloc.h"
#include "common/sys/zr_assert.h"
#include "gateway/session/gw_session_alloc.h"
#include "gw_fetch_datetime.h"
#include "gw_gateway_budget.h"
#include "gw_oracle/gw_lob.h"

namespace {

// Lays out fetched rows column by column: one data block holds all values, and two more blocks
// hold a length and an indicator for each value, with per-column pointers into each. The order of
// calls matters: create the table, fill in the column widths, set the row count, then allocate the
// data, whose size depends on both. A result set puts its table, descriptions and define types on
// an allocator of its own, so deleting that allocator releases them together.
template <typename T>
T* take_(allocator_t* allocator, uint64_t count) {
    return static_cast<T*>(allocator_calloc(allocator, static_cast<int64_t>(count * sizeof(T)), __FILE__, __LINE__));
}

// Rounds a column's area up to a multiple of 8 so that the next column starts aligned: width 19
// with 3 rows is 57 bytes and takes 64.
uint64_t col_bytes_(const gw_tab_t* tab, uint32_t col) {
    return (tab->colwid[col] * tab->nrows + 7) & ~uint64_t{7};
}

}  // namespace

extern "C" gw_tab_t* gw_tab_create(allocator_t* allocator, uint32_t ncols) {
    ZR_ASSERT(allocator != NULL);
    auto* tab = take_<gw_tab_t>(allocator, 1);
    tab->ncols = ncols;
    // With no columns the arrays still get one element, so their pointers are real allocations.
    const uint64_t n = ncols == 0 ? 1 : ncols;
    tab->data = take_<uint8_t*>(allocator, n);
    tab->datlen = take_<uint16_t*>(allocator, n);
    tab->indicators = take_<int16_t*>(allocator, n);
    tab->colwid = take_<uint64_t>(allocator, n);
    tab->types = take_<uint32_t>(allocator, n);
    return tab;
}

extern "C" void gw_tab_set_nrows(gw_tab_t* tab, allocator_t* allocator, uint32_t nrows) {
    ZR_ASSERT(nrows != 0);
    tab->nrows = nrows;
    // One slot per column and row, grouped by column: with 2 columns and 3 rows there are 6, and
    // column 1 starts at slot 3.
    const uint64_t slots = uint64_t{tab->ncols} * nrows;
    tab->len_block = take_<uint16_t>(allocator, slots == 0 ? 1 : slots);
    tab->ind_block = take_<int16_t>(allocator, slots == 0 ? 1 : slots);
    for (uint32_t c = 0; c < tab->ncols; ++c) {
        tab->datlen[c] = tab->len_block + uint64_t{c} * nrows;
        tab->indicators[c] = tab->ind_block + uint64_t{c} * nrows;
    }
}

// Passing the column count as `col` gives the size of the whole data block, which
// gw_tab_alloc_data relies on.
extern "C" uint64_t gw_tab_col_offset(const gw_tab_t* tab, uint32_t col) {
    uint64_t offset = 0;
    for (uint32_t c = 0; c < col; ++c) offset += col_bytes_(tab, c);
    return offset;
}

// Must round as col_bytes_ does, or the budget would differ from what is allocated. It takes the
// rows as an argument so that it can be asked before they are set. Widths 19 and 8 with 3 rows
// give 64 + 24, plus 24 for lengths and indicators: 112.
extern "C" uint64_t gw_tab_bytes(const gw_tab_t* tab, uint32_t nrows) {
    uint64_t bytes = 0;
    for (uint32_t c = 0; c < tab->ncols; ++c) bytes += (tab->colwid[c] * nrows + 7) & ~uint64_t{7};
    return bytes + uint64_t{tab->ncols} * nrows * (sizeof(uint16_t) + sizeof(int16_t));
}

extern "C" uint64_t gw_tab_alloc_data(allocator_t* allocator, gw_tab_t* tab) {
    ZR_ASSERT(allocator != NULL);
    ZR_ASSERT(tab->ncols == 0 || tab->colwid[0] > 0);
    const uint64_t size = gw_tab_col_offset(tab, tab->ncols);
    tab->block = take_<uint8_t>(allocator, size == 0 ? 1 : size);
    uint64_t offset = 0;
    for (uint32_t c = 0; c < tab->ncols; ++c) {
        tab->data[c] = tab->block + offset;
        offset += col_bytes_(tab, c);
    }
    return size;
}

extern "C" void gw_tab_free(allocator_t* allocator, gw_tab_t* tab) {
    ZR_ASSERT(allocator != NULL);
    ZR_ASSERT(tab->datlen != NULL);
    gw_gateway_budget_give(&tab->budgeted);
    // The pointers are copied out first, so the table itself can be freed in the same loop. The
    // blocks are null if the rows were never set or the data never allocated.
    void* arrays[] = {tab->colwid, tab->len_block, tab->datlen, tab->ind_block, tab->indicators,
                      tab->block, tab->data, tab->types, tab};
    for (void* array : arrays)
        if (array != nullptr) allocator_free(allocator, array, __FILE__, __LINE__);
}

extern "C" gw_rset_t* gw_rset_create(allocator_t* parent, int32_t ncols) {
    allocator_t* allocator = gw_session_allocator_new(parent, __FILE__, __LINE__);
    auto* rset = take_<gw_rset_t>(allocator, 1);
    rset->allocator = allocator;
    rset->ncols = ncols;
    rset->tab = gw_tab_create(allocator, static_cast<uint32_t>(ncols));
    const uint64_t n = ncols == 0 ? 1 : static_cast<uint64_t>(ncols);
    rset->desc = take_<zrmsg_struct1_t>(allocator, n);
    rset->define_types = take_<uint16_t>(allocator, n);
    return rset;
}

extern "C" void gw_rset_free(allocator_t* parent, gw_rset_t* rset) {
    // The record lives on the result set's own allocator, so deleting it
    // frees the record too; the parent only held that allocator.
    (void)parent;
    // The table's budget goes back first: the descriptors the session keeps
    // take their own.
    gw_gateway_budget_give(&rset->tab->budgeted);
    // Locators and datetime descriptors are released through the result set, so this has to happen
    // before its allocator is deleted.
    gw_lob_free_locators(rset);
    gw_fetch_datetime_free(rset);
    region_alloc_delete(rset->allocator);
}

extern "C" void gw_rset_set_rows(gw_rset_t* rset, uint32_t nrows) { gw_tab_set_nrows(rset->tab, rset->allocator, nrows); }

extern "C" void gw_rset_alloc_data(gw_rset_t* rset) { gw_tab_alloc_data(rset->allocator, rset->tab); }
