/*
 * The session environment: everything a pool thread keeps for the session it
 * serves besides the Oracle side, and the set-up and end of a session.
 *
 * A worker session (gw_wthr_init) builds the environment, attaches the socket
 * and sends the CONNECT greeting; a special-connection session
 * (gw_worker_init) does the same without the greeting. gw_close ends either:
 * it closes the socket, releases the Oracle side and frees the environment.
 *
 * Ownership: the environment is taken from the slot's allocator and owns a
 * session allocator, from which the connection and the dblink record come;
 * gw_env_free releases all of it and clears the slot's pointer. Only the
 * slot's own thread touches its environment, except a cancel from another
 * session, which reads it under a reference (gateway/session/gw_session_ref.h).
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "common/alloc/allocator.h"
#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_dblink.h"
#include "gateway/session/gw_thread.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The program name: log file base name and the sessions' program name. */
#define GW_PROGNAME "vandrel"

enum {
    GW_PROGNAME_SIZE = 32,
    GW_SID_SIZE = 64,
    GW_ENV_MODE_BOOT = 1,   /* the BOOT greeting goes before the CONNECT reply */
    GW_ENV_MODE_WORKER = 2, /* the CONNECT reply alone */
};

/* The settings a session reads; set before the sessions start. */
typedef struct gw_session_conf {
    int32_t character_set;  /* CHARACTER_SET: a character-set row, 32 when not configured */
    uint8_t skip_char_conv; /* SKIP_CHAR_CONV */
} gw_session_conf_t;

extern gw_session_conf_t gw_session_conf;

typedef struct gw_env {
    gw_zrconn_t* conn;
    gw_dblink_t* dblink;
    int32_t charset_id;
    char progname[GW_PROGNAME_SIZE];
    int32_t pid;
    int32_t thread_id;
    char sid[GW_SID_SIZE]; /* the Oracle session id, written at logon */
    allocator_t* allocator; /* the session allocator */
    uint32_t refs; /* other threads' references (gw_session_ref.h), under the session lock */
} gw_env_t;

/* The character set of a session: the configured row when there is one
 * (below 32), else the first row whose name equals `nls_lang` without regard
 * to case, else 2 (MSWIN949). */
int32_t gw_session_charset_id(int32_t configured, const char* nls_lang);

/* Builds the session environment of `slot` and, once it is complete,
 * publishes it there. Raises (out of memory) with nothing left behind; call
 * it inside a try block. */
void gw_env_init(gw_thr_t* slot, const char* progname);
/* Frees the slot's session environment, if any. */
void gw_env_free(gw_thr_t* slot);
/* Greets the server on the attached socket (mode GW_ENV_MODE_*): 0, or the
 * code of the failed greeting. */
int32_t gw_env_attach(gw_env_t* env, int32_t mode);
/* Writes "BOOT SUCCESS" with its terminating zero: 0 or the raised code. */
int32_t gw_boot(gw_zrconn_t* conn);
/* Sends the CONNECT reply and marks the connection connected: 0 or the
 * raised code. */
int32_t gw_connect(gw_env_t* env);

/* Sets up a worker session on `fd`. False when the environment could not be
 * built, the peer's host has LOGON_PENDING_PER_HOST connections waiting for
 * their logon already, or the greeting failed; the socket is then closed and
 * nothing of the session is left. */
bool gw_wthr_init(gw_thr_t* slot, int32_t fd, int32_t mode, const char* progname);
/* Sets up a special-connection session on `fd`: no greeting. False, with
 * the socket closed, when the environment could not be built. */
bool gw_worker_init(gw_thr_t* slot, int32_t fd, int32_t mode, const char* progname);
/* Sets up on a worker the session of a second-port connection that the
 * special thread handed on (gateway/pool: the hand-off queue): as
 * gw_worker_init, counted among its host's pending logons as
 * gw_wthr_init's are, and the `length` bytes it had sent (at most
 * GW_READ_AHEAD) are the start of what the session reads. False, with the
 * socket closed, when it could not be set up or its host has no room. */
bool gw_special_takeover(gw_thr_t* slot, int32_t fd, const uint8_t* arrived, uint32_t length, const char* progname);
/* The connection no longer waits for its logon (it logged on, or its
 * session ends): its host's pending count goes down, once. */
void gw_env_logon_settled(gw_env_t* env);
/* Logs the connections closed for their host's pending logons that no line
 * counted yet, once the tally's interval has passed (gw_log_tally.h): the
 * worker waiting for connections calls it between its waits, so the last
 * of a flood is logged too. */
void gw_env_log_refusals(void);
/* Ends the slot's session: socket, Oracle side, environment; the last
 * session's end also gives malloc's free memory back to the system. */
void gw_close(gw_thr_t* slot);

#ifdef __cplusplus
}
#endif
