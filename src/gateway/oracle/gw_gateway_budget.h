/*
 * The gateway's memory budget (MAX_GATEWAY_MEMORY): what the fetch and bind
 * tables and the deferred values in progress (what is held of them,
 * gw_held_value) of every session hold together.
 *
 * Unlike a session's budget, which sums its own cursors when it needs to,
 * the gateway's is one process-wide count: each holder takes its bytes
 * before it makes them, keeps the number it took beside what it made, and
 * gives exactly that back when it frees it (gw_tab_free, gw_rset_free, the
 * end of a deferred value). Internal to the Oracle backend.
 */
#pragma once

#include <stdint.h>

// Takes `bytes` from the budget and adds them to *taken: false, nothing
// taken, when they would pass it. Lock-free; any thread.
bool gw_gateway_budget_take(uint64_t bytes, uint64_t* taken);

// Whether `bytes` more would fit now; nothing is taken.
bool gw_gateway_budget_fits(uint64_t bytes);

// Gives *taken back to the budget and sets it to 0.
void gw_gateway_budget_give(uint64_t* taken);

// Gives `bytes` of *taken (at most all of it) back to the budget.
void gw_gateway_budget_give_part(uint64_t bytes, uint64_t* taken);

// The bytes every holder has taken.
uint64_t gw_gateway_budget_held();
