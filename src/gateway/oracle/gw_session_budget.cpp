/*
 * The memory budgets over what sessions hold beyond their messages.
 *
 * What a request costs in proportion to its own message (its body, its
 * bind values) is bounded with the message; what a session keeps or makes
 * beyond that is the tables of its cursors: a fetch table sized by the
 * select list, not by the request that described it (with the descriptors
 * its INTERVAL columns are fetched into, and those the session keeps for
 * its next result sets), and up to 64 pooled
 * cursors holding one each. Together with the bind table of the request in
 * hand, and what the OCI layer holds of the deferred LONG or LOB value the
 * request is sending (gw_held_value: a piece or two of a value that
 * streams, a block's LONG whole, each twice), they may hold at most
 * MAX_SESSION_MEMORY bytes. Every session's tables together, with what is
 * held of every deferred value, may hold at most MAX_GATEWAY_MEMORY. A
 * table or piece that would pass a budget is refused before any of it is
 * made, and the session goes on with what it holds.
 *
 * A session's tables are summed over the pool's cursors when a table is
 * about to be made (64 at most), so there is no count to keep in step with
 * every path that frees one; the gateway's are counted as taken and given
 * back (gw_gateway_budget.h).
 */
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/config/gw_option.h"
#include "gw_fetch_datetime.h"
#include "gw_gateway_budget.h"
#include "gw_oracle/gw_csr.h"

namespace {

using ull = unsigned long long;

uint64_t table_bytes_(const gw_tab_t* tab) { return tab != nullptr ? gw_tab_bytes(tab, tab->nrows) : 0; }

uint64_t held_bytes_(const gw_cpool_t* pool) {
    uint64_t bytes = 0;
    for (const gw_csr_t* csr : pool->by_id) {
        if (csr == nullptr) continue;
        bytes += table_bytes_(csr->binds);
        if (csr->rset != nullptr)
            bytes += table_bytes_(csr->rset->tab) + gw_fetch_datetime_bytes(csr->rset, csr->rset->tab->nrows);
    }
    return bytes;
}

// Whether `bytes` more fit the session's budget beside `held` (logged when not).
bool session_fits_(const gw_csr_t* csr, uint64_t held, uint64_t bytes, const char* what) {
    const auto budget = static_cast<uint64_t>(gw_option.max_session_memory);
    if (bytes <= budget && held <= budget - bytes) return true;
    client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__,
                     "SESSION MEMORY BUDGET: %s of %llu bytes for cursor [%u] refused, the session holds "
                     "%llu of %llu bytes (MAX_SESSION_MEMORY)",
                     what, static_cast<ull>(bytes), csr->id, static_cast<ull>(held), static_cast<ull>(budget));
    return false;
}

uint64_t session_held_(const gw_csr_t* csr) {
    const uint64_t spares = csr->spares != nullptr ? gw_fetch_datetime_spare_bytes(csr->spares) : 0;
    return (csr->pool != nullptr ? held_bytes_(csr->pool) : 0) + spares;
}

// The gateway's part: takes `bytes` and adds them to *taken (NULL: only
// checks); 0 or ERROR_OUT_OF_PHYSICAL_MEM, logged with `what` and the sizes.
int32_t take_gateway_(const gw_csr_t* csr, uint64_t bytes, const char* what, uint64_t* taken) {
    const bool fits = taken != nullptr ? gw_gateway_budget_take(bytes, taken) : gw_gateway_budget_fits(bytes);
    if (fits) return 0;
    client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__,
                     "GATEWAY MEMORY BUDGET: %s of %llu bytes for cursor [%u] refused, the sessions hold "
                     "%llu of %llu bytes (MAX_GATEWAY_MEMORY)",
                     what, static_cast<ull>(bytes), csr->id, static_cast<ull>(gw_gateway_budget_held()),
                     static_cast<ull>(gw_option.max_gateway_memory));
    return ERROR_OUT_OF_PHYSICAL_MEM;
}

}  // namespace

extern "C" int32_t gw_csr_budget_take_gathered(const gw_csr_t* csr, uint64_t bytes, uint64_t* taken) {
    if (!session_fits_(csr, session_held_(csr) + *taken, bytes, "deferred value")) return ERROR_OUT_OF_PHYSICAL_MEM;
    return take_gateway_(csr, bytes, "deferred value", taken);
}

extern "C" void gw_csr_budget_table(const gw_csr_t* csr, uint64_t bytes, const char* what, uint64_t* taken) {
    if (!session_fits_(csr, session_held_(csr), bytes, what)) gw_raise_code("gw_csr_budget_table", ERROR_OUT_OF_PHYSICAL_MEM);
    if (const int32_t refused = take_gateway_(csr, bytes, what, taken); refused != 0)
        gw_raise_code("gw_csr_budget_table", refused);
}
