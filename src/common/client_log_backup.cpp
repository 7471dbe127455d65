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
 * existing backup; the file then becomes "<name without .log>.<n>.log" with
 * the smallest n from 1 that is free. A backup is never overwritten.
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
#include <string_view>

#include "client_log_internal.h"
#include "common/zr_util_file.h"

namespace {

std::mutex rotation_mutex_;

// A backup folder (< 256 bytes) and a file name (< 256) with a suffix.
constexpr size_t kBackupPathSize = 2 * CLIENT_LOG_PATH_SIZE + 32;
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

// Adds a backed-up file (`backup_path`, whose name starts at `name`) to the
// generation file and prunes when the total passes a third of the budget.
// The caller holds the generation file's lock.
void update_backup_info_(const client_log_hdl_t* hdl, const char* backup_dir,
                         const char* backup_path, const char* name, int64_t size) {
    Generation generation = read_generation_(hdl->backup_info);
    generation.total += size;
    if (generation.total > hdl->max_backup_size / 3) {
        prune_(backup_dir, name, generation.older);
        struct stat st;
        const int64_t moved_mtime = stat(backup_path, &st) == 0 ? st.st_mtime : 0;
        generation = {0, generation.newer, moved_mtime};
    }
    write_generation_(hdl->backup_info, generation);
}

// Renames `path` to the first free name for `name` in `backup_dir`; on
// success `target` holds the new path and `target_name` points at its name.
// The caller holds rotation_mutex_.
bool move_to_free_name_(const char* path, const char* backup_dir, std::string_view name,
                        char (&target)[kBackupPathSize], const char** target_name) {
    const std::string_view stem = name.ends_with(".log") ? name.substr(0, name.size() - 4) : name;
    const int dir_length = static_cast<int>(std::strlen(backup_dir));
    struct stat st;
    for (unsigned suffix = 0;; suffix++) {
        const int length =
            suffix == 0
                ? std::snprintf(target, sizeof target, "%s/%.*s", backup_dir,
                                static_cast<int>(name.size()), name.data())
                : std::snprintf(target, sizeof target, "%s/%.*s.%u.log", backup_dir,
                                static_cast<int>(stem.size()), stem.data(), suffix);
        ZR_ASSERT(length > 0 && static_cast<size_t>(length) < sizeof target);
        if (lstat(target, &st) != 0) break;  // free (or unusable: rename says which)
    }
    *target_name = target + dir_length + 1;
    return std::rename(path, target) == 0;
}

// Moves the closed current file into the backup folder and accounts for it.
void backup_(client_log_hdl_t* hdl, int64_t size) {
    const std::string_view path = hdl->path;
    const size_t slash = path.rfind('/');
    ZR_ASSERT(slash != std::string_view::npos);
    const std::string_view name = path.substr(slash + 1);
    char backup_dir[CLIENT_LOG_PATH_SIZE];
    if (!client_log_format_path(hdl, backup_dir, "%.*s/backup", static_cast<int>(slash), path.data())) {
        return;
    }
    // A folder that cannot be made shows as a failed rename.
    (void)zr_mkdir_recursive(backup_dir);

    unsigned failures = 0;
    {
        std::lock_guard<std::mutex> rotation(rotation_mutex_);
        const int info_fd = hdl->backup_info != nullptr ? fileno(hdl->backup_info) : -1;
        const bool locked = info_fd >= 0 && flock_(info_fd, LOCK_EX);
        if (info_fd >= 0 && !locked) failures |= kLockFailed;

        char target[kBackupPathSize];
        const char* target_name = nullptr;
        if (!move_to_free_name_(hdl->path, backup_dir, name, target, &target_name)) {
            failures |= kRenameFailed;
        } else if (info_fd >= 0) {
            update_backup_info_(hdl, backup_dir, target, target_name, size);
        }
        if (locked && !flock_(info_fd, LOCK_UN)) failures |= kUnlockFailed;
    }
    if (failures & kLockFailed) client_log_report(hdl, __FILE__, __LINE__, "Cannot lock log backup info file");
    if (failures & kRenameFailed) client_log_report(hdl, __FILE__, __LINE__, "Cannot backup log file");
    if (failures & kUnlockFailed) client_log_report(hdl, __FILE__, __LINE__, "Cannot unlock log file");
}

void close_file_(client_log_hdl_t* hdl) {
    std::fclose(hdl->file);
    hdl->file = nullptr;
}

}  // namespace

void client_log_check_size(client_log_hdl_t* hdl, bool forced) {
    ZR_ASSERT(hdl->file != NULL);
    // The stream appends, so its position is the size, lines still in its
    // buffer included.
    const int64_t size = ftello(hdl->file);
    if (!forced) {
        if (size <= hdl->max_log_size) return;
        close_file_(hdl);
        backup_(hdl, size);
        client_log_new_file_name(hdl);
        return;
    }
    close_file_(hdl);
    if (size == 0) {
        // Nothing was written: no backup to keep and nothing to account for.
        unlink(hdl->path);
        return;
    }
    backup_(hdl, size > 0 ? size : 0);
}

void client_log_open_backup_info(client_log_hdl_t* hdl) {
    char path[CLIENT_LOG_PATH_SIZE];
    if (!client_log_format_path(hdl, path, "%s/.backup.info", hdl->directory)) return;
    // Opened without truncation and filled under the lock, so that a handle
    // starting next to a running one neither wipes its total nor reads a
    // half-written file.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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
