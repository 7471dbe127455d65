/*
 * Steps shared by the two halves of the log: client_log.cpp (handles, lines,
 * file names) and client_log_backup.cpp (size check, rotation, generation
 * file). Everything here acts on a handle the caller already holds.
 */
#pragma once

#include <cstdint>

#include "common/client_log.h"
#include "common/zr_assert.h"

/* Reports a failure of the log through the handle's callback with the log's
 * own source file name and line; a handle without a callback stays silent. */
template <typename... Args>
void client_log_report(const client_log_hdl_t* hdl, const char* file, int line,
                       const char* format, Args... args) {
    if (hdl->err_cb != nullptr) hdl->err_cb(zr_path_basename(file), line, format, args...);
}

/* Formats a path into one of the handle's CLIENT_LOG_PATH_SIZE-byte fields
 * (or a buffer of that size). A path that does not fit is reported with
 * "Log path too long: \"%s\"", `out` becomes "" and the answer is false. */
bool client_log_format_path(const client_log_hdl_t* hdl, char* out, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/* Opens hdl->path for appending, positioned at its end. 0, or -1 after
 * reporting "Cannot open log file \"%s\"". */
int client_log_open_file(client_log_hdl_t* hdl);

/* Chooses the next file name from the local time and the process id; the
 * handle then has no open file. false when the name does not fit. */
bool client_log_new_file_name(client_log_hdl_t* hdl);

/* Not forced: rotates the open file out and chooses a new name when it is
 * longer than the max log size. Forced (at close): rotates any non-empty file
 * out; an empty one is closed and deleted. The file is closed afterwards
 * whenever it was rotated or deleted. */
void client_log_check_size(client_log_hdl_t* hdl, bool forced);

/* Opens (or creates with three "0" lines) the generation file of the handle's
 * directory into hdl->backup_info; reports and leaves it NULL on failure. */
void client_log_open_backup_info(client_log_hdl_t* hdl);
