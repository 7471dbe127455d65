/*
 * The LOB locators of a result set and the references that name them; see
 * gw_lob.h.
 */
#include <atomic>
#include <cstring>

#include "common/alloc/allocator.h"
#include "common/log/client_log.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_lob.h"

namespace {

// Keeps one locator per LOB column in rset->lobs and lets the column's first slot serve two uses
// in turn: the locator's address while a fetch runs, then a small reference that later requests
// send back. The order is define once, then for each batch gw_lob_before_fetch, the fetch and
// gw_lob_publish. gw_lob_ref_find resolves a reference only while its generation is the column's
// current one, so references of an earlier batch stop working when the next fetch is prepared.
constexpr uint8_t kRefTag = 'L';

// Every reference of the process gets a generation of its own; 0 is never
// given, so it can mark a column without a live reference.
std::atomic<uint32_t> next_generation_{1};

uint32_t new_generation_() {
    for (;;) {
        // The counter wraps after 2^32 values, and the loop then steps over 0. Relaxed order is
        // enough, as only the number's uniqueness matters.
        const uint32_t generation = next_generation_.fetch_add(1, std::memory_order_relaxed);
        if (generation != 0) return generation;
    }
}


void put_be_(uint8_t* out, uint32_t value, int bytes) {
    // Most significant byte first: 258 in 2 bytes is written as 1, 2. Bits above `bytes` are
    // dropped.
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
}

uint32_t get_be_(const uint8_t* in, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return value;
}

// Copies the pointer, not the descriptor; memcpy because a byte slot need not be aligned for a
// pointer.
void put_locator_(uint8_t* slot, void* locator) { std::memcpy(slot, &locator, sizeof locator); }

}  // namespace

extern "C" int32_t gw_lob_define_locator(gw_rset_t* rset, int32_t col, gw_handle* handle) {
    // Made at the first LOB column with an entry for every column; those that are not LOBs keep a
    // null locator, by which the loops below skip them.
    if (rset->lobs == nullptr)
        rset->lobs = static_cast<gw_lob_col_t*>(allocator_calloc(
            rset->allocator, static_cast<int64_t>(sizeof(gw_lob_col_t)) * rset->ncols, __FILE__, __LINE__));
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIDescriptorAlloc");
    void* locator = nullptr;
    const sword status = OCIDescriptorAlloc(handle->env, &locator, OCI_DTYPE_LOB, 0, nullptr);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIDescriptorAlloc", status);
    rset->lobs[col].locator = locator;
    rset->lobs[col].generation = 0;
    put_locator_(rset->tab->data[col], locator);
    return 0;
}

extern "C" void gw_lob_before_fetch(gw_rset_t* rset) {
    if (rset->lobs == nullptr) return;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        gw_lob_col_t& lob = rset->lobs[c];
        // Cleared ahead of the fetch, so old references are dead even if it fails or brings no
        // rows.
        lob.generation = 0;
        // gw_lob_publish wrote a reference over the address; without this, the fetch would take
        // those bytes for a locator pointer.
        if (lob.locator != nullptr) put_locator_(rset->tab->data[c], lob.locator);
    }
}

extern "C" void gw_lob_publish(gw_rset_t* rset, uint32_t csr_id) {
    if (rset->lobs == nullptr || rset->row_cnt <= 0) return;
    // One generation serves the whole batch; the column number tells its references apart.
    const uint32_t generation = new_generation_();
    gw_tab_t* tab = rset->tab;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        gw_lob_col_t& lob = rset->lobs[c];
        if (lob.locator == nullptr || tab->datlen[c][0] == 0) continue;  // NULL: no reference
        uint8_t* ref = tab->data[c];
        // Cursor 3, column 1 and generation 258 give the bytes 03 4C 00 01 00 00 01 02.
        ref[0] = static_cast<uint8_t>(csr_id);
        ref[1] = kRefTag;
        put_be_(ref + 2, static_cast<uint32_t>(c), 2);
        put_be_(ref + 4, generation, 4);
        tab->datlen[c][0] = GW_LOB_REF_SIZE;
        lob.generation = generation;
    }
}

extern "C" void gw_lob_free_locators(gw_rset_t* rset) {
    if (rset->lobs == nullptr) return;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        gw_lob_col_t& lob = rset->lobs[c];
        if (lob.locator == nullptr) continue;
        const sword status = OCIDescriptorFree(lob.locator, OCI_DTYPE_LOB);
        // A failed free does not stop the loop, and the entry is cleared either way, so a second
        // call passes over it.
        if (status != OCI_SUCCESS) gw_ora_call_failed("OCIDescriptorFree", status);
        lob.locator = nullptr;
        lob.generation = 0;
    }
}

extern "C" OCILobLocator* gw_lob_ref_find(const gw_cpool_t* pool, const uint8_t* ref, int32_t len) {
    // The length is checked before any byte is read, and the cursor id before it indexes by_id.
    if (ref == nullptr || len != GW_LOB_REF_SIZE || ref[1] != kRefTag || ref[0] >= GW_CSR_MAX) return nullptr;
    const gw_csr_t* csr = pool->by_id[ref[0]];
    if (csr == nullptr || csr->rset == nullptr || csr->rset->lobs == nullptr) return nullptr;
    const gw_rset_t* rset = csr->rset;
    const uint32_t col = get_be_(ref + 2, 2);
    if (col >= static_cast<uint32_t>(rset->ncols) || !gw_lob_is_locator_type(rset->define_types[col])) return nullptr;
    const gw_lob_col_t& lob = rset->lobs[col];
    const uint32_t generation = get_be_(ref + 4, 4);
    // The test for 0 matters: a reference carrying generation 0 would otherwise match a column
    // that has none published.
    if (lob.locator == nullptr || lob.generation == 0 || lob.generation != generation) return nullptr;
    return static_cast<OCILobLocator*>(lob.locator);
}
