/*
 * Steps shared by the two halves of the log: client_log.cpp (handles, lines,
 * file names) and client_log_backup.cpp (size check, rotation, generation
 * file). Everything here acts on a handle the caller already holds.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/log/client_log.h"
#include "common/sys/zr_assert.h"

/* Reports a failure of the log through the handle's callback with the log's
 * own source file name and line; a handle without a callback stays silent. */
template <typename... Args>
void client_log_report(const client_log_hdl_t* hdl, const char* file, int line,
                       const char* format, Args... args) {
    if (hdl->err_cb != nullptr) hdl->err_cb(zr_path_basename(file), line, format, args...);
}

/* Formats a path into one of the handle's ZR_PATH_LENGTH_SIZE-byte fields
 * (or a buffer of that size). A path that does not fit is reported with
 * "Log path too long: \"%s\"", `out` becomes "" and the answer is false. */
bool client_log_format_path(const client_log_hdl_t* hdl, char* out, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/* Set in hdl->flags while the handle's file cannot be opened: the failure
 * has been reported and is not reported again until a file opens. */
enum { CLIENT_LOG_FLAG_OPEN_FAILED = 0x100 };

/* Creates the file hdl->path names, or the first free name after it (see
 * client_log_claim_free_name), for this handle alone, and opens it for
 * appending; hdl->path then names the file made. 0, or -1 after reporting
 * "Cannot open log file \"%s\"" with hdl->path (once per run of failures). */
int client_log_open_file(client_log_hdl_t* hdl);

/* Chooses the next file name from the local time and the process id; the
 * handle then has no open file. false when the name does not fit. */
bool client_log_new_file_name(client_log_hdl_t* hdl);

/* Not forced: rotates the open file out and chooses a new name when it is
 * longer than the max log size. Forced (at close): rotates any non-empty file
 * out; an empty one is closed and deleted. The file is closed afterwards
 * whenever it was rotated or deleted. */
void client_log_check_size(client_log_hdl_t* hdl, bool forced);

/* Moves the closed current file, `size` bytes long, into the backup folder
 * next to it under a free name and, with a generation file, accounts for it
 * (client_log_update_backup_info) under the generation file's lock. A lock,
 * rename or unlock that fails is reported ("Cannot lock log backup info
 * file", "Cannot backup log file", "Cannot unlock log file") and the rest
 * goes on. */
void client_log_backup(client_log_hdl_t* hdl, int64_t size);

/* Adds the file just moved to `backup_path`, `size` bytes, to the generation
 * file's total; when the total passes a third of the max backup size, the
 * backups of that folder modified at or before the older stamp are deleted
 * (the moved file excepted), the older stamp takes the newer one and the
 * newer becomes the moved file's modification time, and the total restarts
 * at 0. The file is then rewritten. The caller holds the generation file's
 * lock, and the handle has a generation file. */
void client_log_update_backup_info(const client_log_hdl_t* hdl, const char* backup_path, int64_t size);

/* Opens (or creates with three "0" lines) the generation file of the handle's
 * directory into hdl->backup_info; reports and leaves it NULL on failure. */
void client_log_open_backup_info(client_log_hdl_t* hdl);

/* Whether `length` bytes of `text` hold a byte that a log line must not
 * carry as it is: a control character other than the tab, a backslash, or a byte outside a
 * well-formed UTF-8 character. */
bool client_log_needs_escape(const char* text, size_t length);

/* Writes `text` into `out` (4 * length + 1 bytes) with each such byte as
 * \xHH and a backslash as two; returns the length written, without the
 * terminating NUL. */
size_t client_log_escape(const char* text, size_t length, char* out);

/* Masks the password literal of each role statement in the `length` bytes
 * of `text` in place (client_log_mask.cpp says what counts) and
 * returns the new length, never more than `length`; a shorter text is
 * terminated there. */
size_t client_log_mask_secrets(char* text, size_t length);

/* What an attempt to take a file name for oneself found. */
enum class ClientLogClaim { kClaimed, kTaken, kFailed };

/* The n-th name a file called `name` may take in `folder` (which ends with
 * its separator, as zr_path_dirname gives it): "<folder><name>" for n = 0,
 * else "<folder><stem>.<n>.log", the stem being `name` without ".log".
 * false when it does not fit in `size` bytes. */
bool client_log_candidate_path(char* out, size_t size, const char* folder, std::string_view name,
                               unsigned n);

/* Offers the names of client_log_candidate_path, n = 0, 1, 2, ..., to `claim`
 * (called with the path, answering a ClientLogClaim) until it answers other
 * than kTaken; `out` then holds the last name offered. File names carry only a
 * per-second stamp and the process id, so two handles of one process with one
 * prefix, or one handle rotating twice in a second, meet names in use: this is
 * how a log file or a backup gets a name no other file has. kFailed also when
 * the next name does not fit. */
template <typename Claim>
ClientLogClaim client_log_claim_free_name(char* out, size_t size, const char* folder,
                                          std::string_view name, Claim claim) {
    for (unsigned n = 0;; n++) {
        if (!client_log_candidate_path(out, size, folder, name, n)) return ClientLogClaim::kFailed;
        const ClientLogClaim result = claim(static_cast<const char*>(out));
        if (result != ClientLogClaim::kTaken) return result;
    }
}
