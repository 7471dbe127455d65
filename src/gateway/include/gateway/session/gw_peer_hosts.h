/*
 * What the gateway keeps per peer host (its IPv4 address): the connections
 * that have not logged on yet, and the host's recent refused logons. A
 * host, not a connection, is the unit of both limits: more connections
 * gain a peer nothing.
 *
 *   - Pending logons: at most the pool's limit (gw_peer_hosts_set_pending_limit,
 *     from LOGON_PENDING_PER_HOST and the pool's size) of connections of one
 *     host may be waiting for their logon at once, each on a worker; one
 *     more is closed at its accept, so one host cannot hold every worker
 *     while the others wait in the listen backlog.
 *   - Refused logons: each is answered after a delay of LOGON_FAILURE_DELAY
 *     doubled for each of the host's recent refusals before it (at most
 *     GW_LOGON_DELAY_MAX_MS), and the host's answers come one after another:
 *     a refusal is due the delay after the host's previous one. A refusal
 *     is recent for GW_LOGON_FAILURE_MEMORY_MS; a logon that succeeds
 *     forgets the host's refusals.
 *
 * Memory is bounded: a fixed table of GW_PEER_HOSTS_MAX hosts; a host with
 * nothing pending gives its entry up to a new host when the table is full
 * (the one whose last refusal is oldest). Every call is thread-safe.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the connections of one host that may wait for their logon at once;
 * the pool sets it as it starts (gw_option_logon_pending_limit). Until then,
 * and for 0, there is no limit (a gateway embedded in a test). */
void gw_peer_hosts_set_pending_limit(int32_t limit);
/* Counts one more connection of `host` waiting for its logon: false, and
 * nothing counted, when the host has its limit already (or no entry is
 * free). */
bool gw_peer_host_pending_begin(uint32_t host);
/* The connection counted by gw_peer_host_pending_begin logged on or ended. */
void gw_peer_host_pending_end(uint32_t host);

/* Records a refused logon of `host` at `now_ms` (zr_sock_clock_ms) and
 * returns when its answer is due. */
int64_t gw_peer_host_logon_refused(uint32_t host, int64_t now_ms);
/* A logon of `host` succeeded: its refusals are forgotten. */
void gw_peer_host_logon_succeeded(uint32_t host);

#ifdef __cplusplus
}
#endif
