/*
 * What a peer may hold of the gateway: the time limits of a session's I/O,
 * the keepalive of its socket and the sizes of the bodies it may send. Every
 * such limit is named here and nowhere else.
 *
 * Time limits (milliseconds):
 *   - a message that has started (its first header byte came) must be
 *     complete within GW_LIMIT_MESSAGE_MS;
 *   - a reply must be taken by the peer within GW_LIMIT_REPLY_MS;
 *   - on the main port, until the session has logged on, each request must
 *     start within GW_LIMIT_LOGON_IDLE_MS of the greeting or of the previous
 *     reply; a logged-on session may stay idle between requests as long as
 *     the peer keeps it (a database link idles for hours);
 *   - a connection of the second port must have sent each request whole
 *     within GW_LIMIT_SPECIAL_IDLE_MS of its accept or previous request;
 *     its one thread serves the connections side by side, so a peer that
 *     is slow holds up nobody else's cancel;
 *   - on the main port, the logon must have come within LOGON_TIMEOUT of
 *     the accept, whatever the peer sent before (a setting of zrgw.cfg),
 *     and the logon's own database connect ends by then too;
 *   - a peer host's refused logons are answered one after another, each
 *     after a delay that grows with the host's recent refusals
 *     (gateway/session/gw_peer_hosts.h).
 * A limit that passes ends the session. Keepalive finds a peer that vanished
 * while its session idles.
 *
 * The one seam for tests: the environment variable ZRGW_TEST_LIMIT_DIVISOR
 * (an integer 1..10000, read once per process) divides every time limit
 * (those of the settings too),
 * so a test runs them in milliseconds. Nothing else changes a limit.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GW_LIMIT_MESSAGE_MS = 60000,
    GW_LIMIT_REPLY_MS = 60000,
    GW_LIMIT_LOGON_IDLE_MS = 60000,
    GW_LIMIT_SPECIAL_IDLE_MS = 30000,

    /* TCP keepalive: the first probe after this many idle seconds, then one
     * every interval; the connection is dropped after the count unanswered. */
    GW_KEEPALIVE_IDLE_SEC = 60,
    GW_KEEPALIVE_INTERVAL_SEC = 10,
    GW_KEEPALIVE_COUNT = 6,

    /* Logons a connection may have refused: the last one's reply is sent,
     * then the connection is closed. Each refusal is answered only after
     * LOGON_FAILURE_DELAY (a setting of zrgw.cfg), so guessing is slow. */
    GW_LOGON_FAILURES_MAX = 4,

    /* A host's refused logon waits LOGON_FAILURE_DELAY doubled for each
     * recent refusal before it, never longer than GW_LOGON_DELAY_MAX_MS; a
     * refusal is recent for GW_LOGON_FAILURE_MEMORY_MS. */
    GW_LOGON_DELAY_MAX_MS = 60000,
    GW_LOGON_FAILURE_MEMORY_MS = 600000,
    /* Peer hosts the gateway keeps counts for at once: more than the
     * connections that can be waiting for their logon (a worker each). */
    GW_PEER_HOSTS_MAX = 2048,

    /* Second-port connections waiting for a request at once. One more
     * closes the oldest that has not yet sent a whole request; when every
     * one has, the connection idle the longest of a host holding more than
     * GW_SPECIAL_HOST_SHARE of them, and when no host does, the newcomer. */
    GW_SPECIAL_CONNECTIONS_MAX = 64,
    GW_SPECIAL_HOST_SHARE = 8,
    /* Connections the second port accepts before it serves what has
     * arrived again, so a flood of connects delays no cancel long. */
    GW_SPECIAL_ACCEPT_BATCH = 16,
    /* Second-port connections whose logon waits for a worker at once; the
     * second port's thread makes no database call itself. */
    GW_HANDOFF_MAX = 64,
    /* A flood of events of one kind (connections closed for room) is
     * logged as a count, at most one line per interval. */
    GW_LOG_TALLY_INTERVAL_MS = 5000,

    /* Body sizes. A type whose fields are all integers has one exact size
     * (from the message catalogue); a type with texts (statements, logon,
     * locators, transaction ids) at most GW_BODY_MAX_TEXT; only the types
     * that carry bind values or LOB/LONG pieces (EXECUTE, PREPARE_EXECUTE,
     * PREPARE_BATCHUPDATE, PUT_DATA) up to GW_BODY_MAX_BULK. */
    GW_BODY_MAX_TEXT = 1 << 20,
    GW_BODY_MAX_BULK = 256 << 20,
    /* Body bytes all sessions together may be reading at once. A body over
     * what is left waits for it within its message limit, else is refused. */
    GW_BODY_BUDGET = 512 << 20,
    /* Bytes of one request's bind table: room for every sound request (a
     * text slot is twice its value, every row as wide as the widest), none
     * for a table that one long value among many short ones blows up. */
    GW_BIND_TABLE_MAX = 4 * GW_BODY_MAX_BULK,
};

/* The time limits in force. */
typedef struct gw_time_limits {
    int64_t message_ms;
    int64_t reply_ms;
    int64_t logon_idle_ms;
    int64_t special_idle_ms;
} gw_time_limits_t;

/* The limits above, divided by ZRGW_TEST_LIMIT_DIVISOR when it is set. */
const gw_time_limits_t* gw_time_limits(void);

/* A time limit of the settings (zrgw.cfg), in milliseconds, divided as the
 * limits above are. */
int64_t gw_limit_scaled_ms(int64_t limit_ms);

#ifdef __cplusplus
}
#endif
