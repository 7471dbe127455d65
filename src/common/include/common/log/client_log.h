/*
 * The log/ folder: the client log: levelled lines, rotation and backups,
 * escaping. It uses sys/, alloc/ and region/.
 *
 * The log: text lines written to files that rotate by size.
 *
 * A program makes one log handle per thread (or one for the whole process),
 * sets its attributes once and then writes lines with a level, the calling
 * source file and line and a printf-style message:
 *
 *   "MM-DD hh:mm:ss.uuuuuu [pid][TAG] file______:lll<gap>message\n"
 *
 * When a file grows past the handle's max log size it is moved into the
 * folder "backup" next to it, and the next line starts a new file
 * "<directory>/<prefix>_<YYYYmmddHHMMSS>_<pid>.log". Every handle has a file
 * of its own: when that name is taken (a handle of the same prefix made it in
 * the same second) the file is "<...>_<pid>.<n>.log" with the smallest free n
 * from 1, and a backup that would meet an existing one is renamed the same
 * way. All handles of one directory share the generation file
 * "<directory>/.backup.info" (three decimal lines: total bytes backed up
 * since the last pruning, older stamp, newer stamp), which deletes old
 * backups a generation at a time; a max backup size of 0 keeps every backup
 * and has no generation file.
 *
 * Current handle: the process-wide handle when one is set, else the calling
 * thread's own (a thread_local pointer). Every operation but
 * client_log_hdl_new acts on the current handle. A per-thread handle belongs
 * to its thread; the process-wide handle is shared without a lock, and its
 * users serialise their calls.
 *
 * The log never raises: its own failures go to the error callback given with
 * the attributes, called with the log's own source file name and line. A
 * line whose file cannot be opened is written to standard error instead, and
 * the file is tried again at the next line.
 */
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "common/alloc/allocator.h"
#include "common/sys/zr_util_file.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CLIENT_LOG_FATAL = 0,
    CLIENT_LOG_ERROR = 1,
    CLIENT_LOG_WARNING = 2,
    CLIENT_LOG_INFO = 3,
    CLIENT_LOG_DEBUG = 4,
    CLIENT_LOG_TRACE = 5,
    CLIENT_LOG_INTERNAL = 6,
};

enum {
    CLIENT_LOG_FLAG_NO_FLUSH = 0x80, /* lines stay in the stream's buffer */
    CLIENT_LOG_MIN_FILE_SIZE = 1048576, /* smallest non-zero max log size */
};

/* Called as (source file name, line, printf-style format, arguments). */
typedef void (*client_log_err_cb_t)(const char* file, int line, const char* format, ...);

typedef struct client_log_hdl {
    allocator_t* allocator; /* the handle's own; message buffers come from it */
    uint32_t flags;         /* CLIENT_LOG_FLAG_* */
    int32_t level;          /* the highest level written */
    FILE* file;             /* the current log file; NULL while none is open */
    char directory[ZR_PATH_LENGTH_SIZE];
    char prefix[ZR_PATH_LENGTH_SIZE];
    char path[ZR_PATH_LENGTH_SIZE]; /* the current (or next) log file; "" when unusable */
    int64_t max_log_size;           /* bytes; 0: no limit */
    int64_t max_backup_size;        /* bytes; 0: never pruned, no generation file */
    FILE* backup_info;              /* the generation file; NULL without one */
    client_log_err_cb_t err_cb;
} client_log_hdl_t;

/* A zero-filled handle taken from `allocator`, with a new region allocator
 * under it as its own. It becomes the calling thread's handle when
 * `per_thread` is non-zero, else the process-wide one. Freed with
 * client_log_hdl_free on the same allocator. */
client_log_hdl_t* client_log_hdl_new(allocator_t* allocator, int per_thread);

/* Sets the current handle's attributes: closes its file (without backing it
 * up), creates the directory, opens the generation file when max_backup_size
 * is at least 1 and chooses the next file name. A non-zero max log size is at
 * least CLIENT_LOG_MIN_FILE_SIZE; a non-zero max backup size at least three
 * times the max log size. `tag` is accepted and not used. 0, or -1 after a
 * report through `err_cb` when the paths do not fit (the handle then writes
 * nothing until its attributes are set again). Without a current handle the
 * process ends with status 1. */
int client_log_hdl_set_log_attr(const char* tag, int32_t level, const char* directory,
                                const char* prefix, int64_t max_log_size,
                                int64_t max_backup_size, client_log_err_cb_t err_cb);

/* Write one line when `level` is at most the handle's level. `file` is the
 * caller's bare source file name. 0, or -1 when no file could be opened: the
 * line then went to standard error (and the callback was told, once until a
 * file opens again) or, without a message buffer, was dropped. Nothing
 * happens without a current handle. */
int client_log_print(int32_t level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int client_log_vprint(int32_t level, const char* file, int line, const char* format, va_list ap)
    __attribute__((format(printf, 4, 0)));
/* Writes at level 1 whatever `unused` is. */
int client_log_error(int32_t unused, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/* At the end of a thread (or the process): rotates the current file out into
 * the backup folder (an empty file is deleted instead) and closes the
 * generation file. */
void client_log_hdl_close(void);

/* Closes the current handle's files (no backup), deletes its own allocator,
 * frees it to `allocator` and clears the pointer that held it. Without a
 * current handle the process ends with status 1. */
void client_log_hdl_free(allocator_t* allocator);

/* "FAT", "ERR", "WAR", "INF", "DBG", "TRC", "ITL" for levels 0 to 6, else "---". */
const char* client_log_level_name(int32_t level);

/* The process-wide handle when one is set, else the calling thread's; NULL
 * when neither is. */
client_log_hdl_t* client_log_hdl_current(void);

#ifdef __cplusplus
}
#endif
