/*
 * Rotation of log files: the size check, the move into the backup folder and
 * the generation file that prunes old backups.
 *
 * A file that grew past its handle's max log size is closed and renamed into
 * "<folder of the file>/backup/". The generation file "<directory>/.backup.info"
 * holds three decimal lines: the bytes backed up since the last pruning
 * (total), the older stamp and the newer stamp (modification times in seconds
 * since 1970). When the total passes a third of the max backup size, every
 * backup modified at or before the older stamp is deleted (except the file
 * just moved), the older stamp takes the newer one's value and the newer stamp
 * becomes the moved file's modification time: backups go a generation at a
 * time.
 *
 * Backup names: a file keeps its name in the backup folder. Names carry a
 * per-second stamp and the process id, so a handle rotating twice in one
 * second, or two handles of one process with one prefix, would meet an
 * existing backup; the file then takes the next free name of
 * client_log_claim_free_name ("<name without .log>.<n>.log"), the same rule
 * that gives each handle a log file of its own. A backup is never overwritten.
 *
 * Locking, in this order:
 *   1. rotation_mutex_ serialises the rotations of this process. Choosing a
 *      free backup name and renaming onto it is one step under it; names of
 *      other processes differ by their process id, so no other process can
 *      take the same name.
 *   2. flock(LOCK_EX) on the generation file, waiting, serialises the
 *      read-prune-rewrite of the generation file across processes. flock
 *      belongs to the open file description, and every handle opens the file
 *      itself, so two handles of one process exclude each other as well.
 * Failures met under the locks are reported after both are released, so a
 * callback that logs cannot deadlock on them.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "client_log_internal.h"
#include "common/sys/zr_util_file.h"

namespace {

std::mutex rotation_mutex_;

// A backup folder (< 256 bytes) and a file name (< 256) with a suffix.
constexpr size_t kBackupPathSize = 2 * ZR_PATH_LENGTH_SIZE + 32;
constexpr int kGenerationLineSize = 32;

enum Failure : unsigned {
    kLockFailed = 1u << 0,
    kRenameFailed = 1u << 1,
    kUnlockFailed = 1u << 2,
};

struct Generation {
    int64_t total;
    int64_t older;
    int64_t newer;
};

bool flock_(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Missing or unreadable lines count as 0; the next write puts all three back.
Generation read_generation_(FILE* info) {
    int64_t values[3] = {0, 0, 0};
    std::rewind(info);
    char line[kGenerationLineSize];
    for (int64_t& value : values) {
        if (std::fgets(line, sizeof line, info) == nullptr) break;
        value = std::strtoll(line, nullptr, 10);
    }
    return {values[0], values[1], values[2]};
}

void write_generation_(FILE* info, const Generation& generation) {
    std::rewind(info);
    // Without the truncation a shorter text would leave digits of the old one.
    if (ftruncate(fileno(info), 0) != 0) return;
    std::fprintf(info, "%" PRId64 "\n%" PRId64 "\n%" PRId64 "\n", generation.total,
                 generation.older, generation.newer);
    std::fflush(info);
}

// Deletes the regular files of the folder modified at or before `older`,
// except `keep`.
void prune_(const char* backup_dir, const char* keep, int64_t older) {
    DIR* dir = opendir(backup_dir);
    if (dir == nullptr) return;
    const int dir_fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, keep) == 0) continue;
        struct stat st;
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_mtime <= older) unlinkat(dir_fd, entry->d_name, 0);
    }
    closedir(dir);
}

// Renames `path` to the first free name for `name` in `backup_dir` (which
// ends with "/"); `target` then holds the new path. Checking a name and
// renaming onto it is one step because the caller holds rotation_mutex_, and
// no other process makes names with this process's id.
bool move_to_free_name_(const char* path, const char* backup_dir, const char* name,
                        char (&target)[kBackupPathSize]) {
    const ClientLogClaim moved = client_log_claim_free_name(
        target, sizeof target, backup_dir, name, [path](const char* candidate) {
            struct stat st;
            // A name that cannot even be looked at is taken as free: the
            // rename then says what is wrong.
            if (lstat(candidate, &st) == 0) return ClientLogClaim::kTaken;
            return std::rename(path, candidate) == 0 ? ClientLogClaim::kClaimed
                                                     : ClientLogClaim::kFailed;
        });
    return moved == ClientLogClaim::kClaimed;
}

void close_file_(client_log_hdl_t* hdl) {
    std::fclose(hdl->file);
    hdl->file = nullptr;
}

}  // namespace

void client_log_update_backup_info(const client_log_hdl_t* hdl, const char* backup_path, int64_t size) {
    Generation generation = read_generation_(hdl->backup_info);
    generation.total += size;
    if (generation.total > hdl->max_backup_size / 3) {
        char backup_dir[ZR_PATH_LENGTH_SIZE];
        if (zr_path_dirname(backup_path, backup_dir, sizeof backup_dir) != nullptr)
            prune_(backup_dir, backup_path + std::strlen(backup_dir), generation.older);
        struct stat st;
        const int64_t moved_mtime = stat(backup_path, &st) == 0 ? st.st_mtime : 0;
        generation = {0, generation.newer, moved_mtime};
    }
    write_generation_(hdl->backup_info, generation);
}

void client_log_backup(client_log_hdl_t* hdl, int64_t size) {
    // hdl->path was built as "<directory>/<name>", so it has a folder.
    char folder[ZR_PATH_LENGTH_SIZE];
    const bool has_folder = zr_path_dirname(hdl->path, folder, sizeof folder) != nullptr;
    ZR_ASSERT(has_folder);
    const char* name = hdl->path + std::strlen(folder);
    char backup_dir[ZR_PATH_LENGTH_SIZE];
    if (!client_log_format_path(hdl, backup_dir, "%sbackup/", folder)) return;
    // A folder that cannot be made shows as a failed rename.
    (void)zr_mkdir_recursive_private(backup_dir);

    unsigned failures = 0;
    {
        std::lock_guard<std::mutex> rotation(rotation_mutex_);
        const int info_fd = hdl->backup_info != nullptr ? fileno(hdl->backup_info) : -1;
        const bool locked = info_fd >= 0 && flock_(info_fd, LOCK_EX);
        if (info_fd >= 0 && !locked) failures |= kLockFailed;

        char target[kBackupPathSize];
        if (!move_to_free_name_(hdl->path, backup_dir, name, target)) {
            failures |= kRenameFailed;
        } else if (info_fd >= 0) {
            client_log_update_backup_info(hdl, target, size);
        }
        if (locked && !flock_(info_fd, LOCK_UN)) failures |= kUnlockFailed;
    }
    if (failures & kLockFailed) client_log_report(hdl, __FILE__, __LINE__, "Cannot lock log backup info file");
    if (failures & kRenameFailed) client_log_report(hdl, __FILE__, __LINE__, "Cannot backup log file");
    if (failures & kUnlockFailed) client_log_report(hdl, __FILE__, __LINE__, "Cannot unlock log file");
}

void client_log_check_size(client_log_hdl_t* hdl, bool forced) {
    ZR_ASSERT(hdl->file != NULL);
    // The stream appends, so its position is the size, lines still in its
    // buffer included.
    const int64_t size = ftello(hdl->file);
    if (!forced) {
        if (size <= hdl->max_log_size) return;
        close_file_(hdl);
        client_log_backup(hdl, size);
        client_log_new_file_name(hdl);
        return;
    }
    close_file_(hdl);
    if (size == 0) {
        // Nothing was written: no backup to keep and nothing to account for.
        unlink(hdl->path);
        return;
    }
    client_log_backup(hdl, size > 0 ? size : 0);
}

void client_log_open_backup_info(client_log_hdl_t* hdl) {
    char path[ZR_PATH_LENGTH_SIZE];
    if (!client_log_format_path(hdl, path, "%s/.backup.info", hdl->directory)) return;
    // Opened without truncation and filled under the lock, so that a handle
    // starting next to a running one neither wipes its total nor reads a
    // half-written file.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    FILE* info = fd >= 0 ? fdopen(fd, "r+") : nullptr;
    if (info == nullptr) {
        if (fd >= 0) close(fd);
        client_log_report(hdl, __FILE__, __LINE__, "Cannot open log backup info file \"%s\"", path);
        return;
    }
    if (flock_(fd, LOCK_EX)) {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size == 0) write_generation_(info, {0, 0, 0});
        flock_(fd, LOCK_UN);
    }
    hdl->backup_info = info;
}
