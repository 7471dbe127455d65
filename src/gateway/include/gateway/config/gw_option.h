/*
 * The config/ folder: the settings of the configuration file. The lowest
 * folder of the frame: session/, pool/ and process/ read it; it uses only
 * common/ and zrstr/.
 *
 * The gateway's configuration: zrgw.cfg, KEY=VALUE lines read once at
 * start-up into process-wide settings that never change afterwards.
 *
 * Missing keys keep their defaults; unknown keys are ignored; keys compare
 * without regard to case; a line whose first character is "#" is a comment.
 * Value forms: numbers are decimal digits with an optional sign and nothing
 * else; sizes are numbers with an optional K, M or G suffix (either case),
 * computed in 64 bits and held to the int64 range (an empty size is 0);
 * Y/N flags switch on for a value starting with Y or y and otherwise stay as
 * they were; CHARACTER_SET names a row of the character-set table by its
 * name, its Oracle name or its IANA name ("_" matching "-").
 *
 * Refusals, each a fatal start-up error (gw_fatal) that names the key and
 * the value: a number or size with anything else in it; LOG_LVL outside
 * 0..5; MIN_POOL_SIZE outside 1..1024, MAX_POOL_SIZE outside 1..1024; a negative
 * MAX_LOG_SIZE, MAX_LOG_BACKUP_SIZE or PREFETCH_MEMORY; a negative
 * PREFETCH_ROWS or FETCH_ROWS_CNT; LOGON_TIMEOUT outside 1..3600 (seconds),
 * LOGON_PENDING_PER_HOST outside 1..1024, LOGON_FAILURE_DELAY outside 0..60000 (milliseconds), CURSOR_IDLE_TIME
 * outside 1..3600 (seconds); a LOGON_PENDING_PER_HOST above MAX_POOL_SIZE - 2
 * (the message names both keys); a LISTENER_ADDRESS
 * that is not a dotted IPv4 address; a CHARACTER_SET that names no row, or
 * UTF16 or a row from 30 on. Also fatal: a named file that cannot be
 * opened, a default file that exists but cannot be read; FETCH_SIZE of 0 or
 * less, or above 64 KiB; LISTENER_PORT outside 1..65534 (the
 * special-connection port is LISTENER_PORT + 1). A MAX_SESSION_MEMORY or
 * MAX_GATEWAY_MEMORY of 0 keeps the default; a negative one is refused.
 *
 * Ownership: LOG_DIR is a copy on the root allocator given to
 * gw_option_load; the settings are written only by the loading thread,
 * before any other gateway thread starts.
 */
#pragma once

#include <stdint.h>

#include "common/alloc/allocator.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GW_OPTION_LINE_MAX = 1023,   /* longer lines are discarded whole */
    GW_OPTION_KEY_MAX = 31,
    GW_OPTION_FETCH_SIZE_MAX = 65536,
    GW_OPTION_PORT_MAX = 65534,
    GW_OPTION_CHARSET_NONE = 32,
    GW_OPTION_LOG_LVL_MAX = 5,
    GW_OPTION_POOL_MAX = 1024,
    GW_OPTION_LOGON_TIMEOUT_MAX = 3600,          /* seconds */
    GW_OPTION_LOGON_FAILURE_DELAY_MAX = 60000,   /* milliseconds */
    GW_OPTION_CURSOR_IDLE_TIME_MAX = 3600,       /* seconds */
};

/* Bytes the tables of one session's cursors (fetch tables and bind tables)
 * may hold together, unless MAX_SESSION_MEMORY says otherwise: one fetch
 * table of the widest row a select list may have (GW_FETCH_TABLE_MAX) and
 * as much again, while the default pool of 100 sessions stays well within
 * a machine's memory. */
#define GW_OPTION_SESSION_MEMORY_DEFAULT (INT64_C(128) << 20)

/* Bytes the tables and gathered deferred values of every session may hold
 * together, unless MAX_GATEWAY_MEMORY says otherwise: half of the machine's
 * physical memory (gw_option_gateway_memory_default), so that sessions at
 * their own budgets cannot together take the machine. */
int64_t gw_option_gateway_memory_default(void);

typedef struct gw_option {
    char* log_dir;               /* NULL: the default under the gateway home */
    int32_t log_lvl;             /* 2 */
    int32_t listener_port;       /* 9999 */
    int64_t max_log_size;        /* 0: no limit */
    int64_t max_log_backup_size; /* 0: no limit */
    int64_t fetch_size;          /* 32768; 1..65536 */
    uint8_t ignore_warning;      /* off */
    uint8_t skip_char_conv;      /* off */
    int32_t min_pool_size;       /* 10 */
    int32_t max_pool_size;       /* 100 */
    int32_t character_set;       /* GW_OPTION_CHARSET_NONE */
    int32_t prefetch_rows;       /* 1 */
    int64_t prefetch_memory;     /* 0 */
    int32_t fetch_rows_cnt;      /* 0 */
    int64_t max_session_memory;  /* GW_OPTION_SESSION_MEMORY_DEFAULT; above 0 */
    int64_t max_gateway_memory;  /* gw_option_gateway_memory_default(); above 0 */
    uint32_t listener_address;   /* IPv4, network order; INADDR_ANY: every address */
    uint8_t cancel_from_any_host; /* off: a cancel must come from its session's host */
    int32_t logon_timeout_sec;   /* 60; from accept to logon, 1..3600 */
    int32_t logon_pending_per_host; /* 0: not set, derived from the pool
                                       (gw_option_logon_pending_limit); else
                                       1..MAX_POOL_SIZE - 2 */
    int32_t logon_failure_delay_ms; /* 1000; the first refused logon of a host is answered
                                       after it, 0..60000 (gateway/session/gw_peer_hosts.h) */
    int32_t cursor_idle_time_sec;   /* 10; an idle session's open queries alone may hold a
                                       database transaction this long, 1..3600 */
} gw_option_t;

extern gw_option_t gw_option;

/* Every setting to its default (LOG_DIR to NULL, without freeing it). */
void gw_option_set_default(void);

/* The defaults, then the file: `path` when it is neither NULL nor empty (a
 * missing one is fatal), else `default_path`, which may be missing. LOG_DIR
 * copies come from `allocator`. */
void gw_option_load(allocator_t* allocator, const char* path, const char* default_path);

/* Splits a line at its first "=": the key (cut to key_size - 1 characters,
 * trimmed) into key, the value (trimmed, cut to value_size - 1 characters,
 * trimmed again) into value; returns value, or NULL when the line has no
 * "=". The line is trimmed in place. */
char* gw_option_split(char* line, char* key, int32_t key_size, char* value, int32_t value_size);

/* Removes leading blanks, tabs and line feeds and trailing blanks, tabs, line
 * feeds and carriage returns in place; returns the first kept character (NULL
 * for NULL). */
char* gw_str_trim(char* text);

/* Connections of one peer host that may wait for their logon at once in a
 * pool of `workers` workers (its threads but the special-connection one):
 * LOGON_PENDING_PER_HOST when set, else one worker less than the pool, so
 * that one host never holds every worker whatever the pool's size; never
 * more than workers - 1, never less than 1 (a pool that the descriptor limit
 * keeps to one worker cannot keep hosts apart). */
int32_t gw_option_logon_pending_limit(uint32_t workers);

/* A size value as described above; 0 for an empty text. */
int64_t gw_option_size(const char* text);

#ifdef __cplusplus
}
#endif
