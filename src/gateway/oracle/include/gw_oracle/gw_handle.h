/*
 * The Oracle side of a session: the handle set of its logon, the logon
 * itself and its release.
 *
 * gw_handle_make builds the set in the session's character set, attaches to
 * the server the record's connect string names and begins the session with
 * the record's user and password; it sets the record's logged-on flag only
 * when every step succeeded, and returns the set also when a step failed, so
 * that the error handle still holds Oracle's reason. gw_handle_free ends
 * whatever the set began (session, server connection) and frees the handles;
 * it never raises, so it serves the session's teardown and a retried logon
 * alike.
 *
 * Ownership: the set's memory comes from the record's allocator; the OCI
 * handles belong to the set's environment, freed with it.
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_dblink.h"
#include "gateway/session/gw_env.h"
#include "oci/oci.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of the spare interval descriptors: INTERVAL YEAR TO MONTH,
 * INTERVAL DAY TO SECOND. */
enum { GW_DATETIME_KINDS = 2, GW_DATETIME_SPARES_MAX = 512 };

/* The interval descriptors of the session's freed result sets,
 * per kind, kept for its next result sets instead of being made and freed
 * for every cursor (gw_fetch_datetime.h); at most GW_DATETIME_SPARES_MAX of
 * a kind. `budgeted`: their bytes taken from the gateway's memory budget. */
typedef struct gw_datetime_spares {
    void* descriptors[GW_DATETIME_KINDS][GW_DATETIME_SPARES_MAX];
    uint32_t count[GW_DATETIME_KINDS];
    uint64_t budgeted;
} gw_datetime_spares_t;

/* The six handles in their order, then what the set began. */
struct gw_handle {
    OCIEnv* env;
    OCIServer* server;
    OCIError* err;
    OCISession* session;
    OCISvcCtx* svc;
    OCITrans* trans;
    uint8_t attached; /* OCIServerAttach succeeded: a detach is owed */
    uint8_t begun;    /* OCISessionBegin succeeded: an end is owed */
    uint8_t prepared; /* the session's global branch is prepared and not yet
                         committed or rolled back: its end must leave it */
    uint8_t global;   /* BEGIN_GTX opened a branch under `xid`, and no
                         decision of the coordinator has ended its global
                         transaction yet */
    XID xid;          /* the session's branch id while `global` */
    gw_datetime_spares_t datetime_spares; /* of the environment `env`, freed with the set */
};

/* The Oracle character-set id of the session's character-set row; 0 (the
 * client's default) when no CHARACTER_SET is configured and SKIP_CHAR_CONV
 * is on. */
uint32_t gw_get_ora_charset_id(const gw_env_t* env);

/* Builds the handle set and logs on (see above). Raises
 * ERROR_GW_ALLOC_ENV_FAILED when the environment cannot be made. */
gw_handle* gw_handle_make(gw_env_t* env, gw_dblink_t* dblink);

/* Ends the session and the server connection the set began and frees its
 * handles; failures are only logged. The set's memory stays with
 * `allocator`'s owner. */
void gw_handle_free(allocator_t* allocator, gw_handle* handle);

/* The session statements (date, time and timestamp formats); failures are
 * logged, never raised. */
void gw_session_init(gw_handle* handle);

/* Looks the session's SID up by its client identifier into env->sid ("0"
 * when not found); failures are logged, never raised. */
void gw_session_get_info(gw_handle* handle, gw_env_t* env);

/* Logs "%s failed [%d]" at level 5 for an OCI call that did not succeed
 * and returns its status. */
sword gw_ora_call_failed(const char* call, sword status);

/* Logs "oracle error : %d - %s" at level 4 with the first record of the
 * set's error handle, for a failure or warning that is only logged, and
 * returns that record's Oracle number (0 without one). Only for the error
 * handle of the calling thread's own session. */
int32_t gw_ora_log_error(OCIError* err);

#ifdef __cplusplus
}
#endif
