/*
 * The log: handles, the current-handle rule, attributes and the writing of
 * lines. Rotation and the generation file live in client_log_backup.cpp.
 *
 * A line is one formatted write of header, gap and message (escaped by
 * client_log_escape.cpp, so that bytes from peers never break it):
 *   "%02d-%02d %02d:%02d:%02d.%06ld [%d][%s] %-10.10s:%03d" + gap + message + "\n"
 * (month, day, hour, minute, second, microseconds, process id, level tag,
 * source file cut or padded to ten characters, source line); the gap is three
 * blanks at level 4, five at level 5, seven at level 6 and one otherwise.
 *
 * Invariants of a handle:
 *   - hdl->file is open only between the first line after a new name was
 *     chosen and the next rotation (or attribute change, or close);
 *   - the file is the handle's own: it is created exclusively (O_EXCL), never
 *     appended to when it exists, so no other handle writes to it or rotates
 *     it away; a name in use gives the next free ".<n>.log" name;
 *   - hdl->directory, hdl->prefix and hdl->path always hold whole values: a
 *     value that does not fit its 256 bytes is reported and leaves "" behind,
 *     never a shortened name that could be another file's;
 *   - message buffers come from the handle's own allocator and go back to it
 *     before the call returns.
 *
 * A file that cannot be opened (descriptors exhausted, a directory gone)
 * loses no line and stops nothing: the line goes to standard error instead,
 * the failure is reported once until a file opens again, and every later
 * line tries the file again.
 */
#include "common/log/client_log.h"
#include "common/sys/zr_assert.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "client_log_internal.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_time.h"
#include "common/sys/zr_util_file.h"

namespace {

// The process-wide handle. Any thread may set or read the pointer, so it is
// atomic; the users of the handle itself serialise their calls.
std::atomic<client_log_hdl_t*> process_log_{nullptr};
// The calling thread's own handle: a plain thread_local, because nothing but
// this file reaches it and a pool thread keeps one handle for its whole life.
thread_local client_log_hdl_t* thread_log_ = nullptr;

constexpr int64_t kMessageChunk = 1024;
constexpr size_t kHeaderSize = 189;
constexpr const char* kLevelNames[] = {"FAT", "ERR", "WAR", "INF", "DBG", "TRC", "ITL"};

const char* gap_(int32_t level) {
    switch (level) {
        case CLIENT_LOG_DEBUG: return "   ";
        case CLIENT_LOG_TRACE: return "     ";
        case CLIENT_LOG_INTERNAL: return "       ";
        default: return " ";
    }
}

// Misuse by the program (no handle made on this thread): nothing sensible
// can follow. _exit, because other threads may still be running.
[[noreturn]] void die_without_handle_(const char* message) {
    std::fputs(message, stderr);
    std::fflush(stderr);
    _exit(1);
}

void close_files_(client_log_hdl_t* hdl) {
    if (hdl->file != nullptr) {
        std::fclose(hdl->file);
        hdl->file = nullptr;
    }
    if (hdl->backup_info != nullptr) {
        std::fclose(hdl->backup_info);
        hdl->backup_info = nullptr;
    }
}

// The formatted message of one line, in a block of the handle's allocator
// that grows by 1024 bytes until the text fits; given back on destruction.
class MessageBuffer {
public:
    explicit MessageBuffer(allocator_t* allocator) : allocator_(allocator) {}
    ~MessageBuffer() { release_(); }
    MessageBuffer(const MessageBuffer&) = delete;
    MessageBuffer& operator=(const MessageBuffer&) = delete;

    // The text, or NULL when the allocator has no block. A format the C
    // library cannot convert gives the format itself: growing the buffer
    // would never help it.
    const char* format(const char* fmt, va_list ap) {
        for (int64_t size = kMessageChunk;;) {
            release_();
            block_ = static_cast<char*>(allocator_alloc_nothrow(allocator_, size, __FILE__, __LINE__));
            if (block_ == nullptr) return nullptr;
            va_list args;
            va_copy(args, ap);  // ap is consumed by every attempt
            const int length = std::vsnprintf(block_, static_cast<size_t>(size), fmt, args);
            va_end(args);
            if (length < 0) return fmt;
            if (length < size) return block_;
            size = (length / kMessageChunk + 1) * kMessageChunk;
        }
    }

    // The formatted text when it is the buffer's own (not the format given
    // back), so it may be changed in place; else NULL.
    char* own_text() const { return block_; }

    // A block of `size` bytes, or NULL when the allocator has none.
    char* reserve(int64_t size) {
        release_();
        block_ = static_cast<char*>(allocator_alloc_nothrow(allocator_, size, __FILE__, __LINE__));
        return block_;
    }

private:
    void release_() {
        if (block_ != nullptr) allocator_free(allocator_, block_, __FILE__, __LINE__);
        block_ = nullptr;
    }

    allocator_t* allocator_;
    char* block_ = nullptr;
};

struct LocalTime {
    uint32_t year, month, day, hour, minute, second, usec;
};

LocalTime local_time_now_() {
    LocalTime t;
    zr_get_local_time(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &t.usec);
    return t;
}

void format_header_(char (&header)[kHeaderSize], const LocalTime& now, int32_t level,
                    const char* file, int line) {
    std::snprintf(header, sizeof header, "%02u-%02u %02u:%02u:%02u.%06u [%d][%s] %-10.10s:%03d",
                  now.month, now.day, now.hour, now.minute, now.second, now.usec,
                  static_cast<int>(getpid()), client_log_level_name(level), file, line);
}

// Creates `path` for the calling handle alone. A name that exists belongs to
// another file (a sibling handle's live one, or one left behind) and is never
// opened: appending to it would mix two handles' lines, and the first of them
// to rotate would move the other's file away under it.
ClientLogClaim create_own_file_(const char* path, FILE** out) {
    const int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? ClientLogClaim::kTaken : ClientLogClaim::kFailed;
    FILE* file = fdopen(fd, "a+b");
    if (file == nullptr) {
        close(fd);
        unlink(path);  // made here and empty: nobody else's
        return ClientLogClaim::kFailed;
    }
    *out = file;
    return ClientLogClaim::kClaimed;
}

int64_t at_least_three_times_(int64_t backup_size, int64_t log_size) {
    const int64_t triple = log_size > INT64_MAX / 3 ? INT64_MAX : 3 * log_size;
    return std::max(backup_size, triple);
}

}  // namespace

bool client_log_format_path(const client_log_hdl_t* hdl, char* out, const char* format, ...) {
    // Wide enough for a directory and a prefix of a whole field each, so the
    // report shows the path that was meant.
    char wide[4 * ZR_PATH_LENGTH_SIZE];
    va_list ap;
    va_start(ap, format);
    const int length = std::vsnprintf(wide, sizeof wide, format, ap);
    va_end(ap);
    if (length >= 0 && length < ZR_PATH_LENGTH_SIZE) {
        std::memcpy(out, wide, static_cast<size_t>(length) + 1);
        return true;
    }
    out[0] = '\0';
    client_log_report(hdl, __FILE__, __LINE__, "Log path too long: \"%s\"", wide);
    return false;
}

bool client_log_candidate_path(char* out, size_t size, const char* folder, std::string_view name,
                               unsigned n) {
    const std::string_view stem = name.ends_with(".log") ? name.substr(0, name.size() - 4) : name;
    const int length =
        n == 0 ? std::snprintf(out, size, "%s%.*s", folder, static_cast<int>(name.size()), name.data())
               : std::snprintf(out, size, "%s%.*s.%u.log", folder, static_cast<int>(stem.size()),
                               stem.data(), n);
    return length >= 0 && static_cast<size_t>(length) < size;
}

int client_log_open_file(client_log_hdl_t* hdl) {
    char folder[ZR_PATH_LENGTH_SIZE];
    char path[ZR_PATH_LENGTH_SIZE];
    FILE* file = nullptr;
    // A path without a folder is the "" of a name that did not fit.
    const ClientLogClaim claim =
        zr_path_dirname(hdl->path, folder, sizeof folder) == nullptr
            ? ClientLogClaim::kFailed
            : client_log_claim_free_name(path, sizeof path, folder, hdl->path + std::strlen(folder),
                                         [&](const char* candidate) {
                                             return create_own_file_(candidate, &file);
                                         });
    if (claim != ClientLogClaim::kClaimed) {
        if ((hdl->flags & CLIENT_LOG_FLAG_OPEN_FAILED) == 0)
            client_log_report(hdl, __FILE__, __LINE__, "Cannot open log file \"%s\"", hdl->path);
        hdl->flags |= CLIENT_LOG_FLAG_OPEN_FAILED;
        return -1;
    }
    hdl->flags &= ~CLIENT_LOG_FLAG_OPEN_FAILED;
    // The file is new and empty, so its position, which the size check reads
    // as its size, is right from the start.
    std::memcpy(hdl->path, path, std::strlen(path) + 1);
    hdl->file = file;
    return 0;
}

bool client_log_new_file_name(client_log_hdl_t* hdl) {
    ZR_ASSERT(hdl->file == NULL);
    const LocalTime now = local_time_now_();
    return client_log_format_path(hdl, hdl->path, "%s/%s_%04u%02u%02u%02u%02u%02u_%d.log",
                                  hdl->directory, hdl->prefix, now.year, now.month, now.day,
                                  now.hour, now.minute, now.second, static_cast<int>(getpid()));
}

extern "C" {

client_log_hdl_t* client_log_hdl_current(void) {
    client_log_hdl_t* shared = process_log_.load(std::memory_order_acquire);
    return shared != nullptr ? shared : thread_log_;
}

const char* client_log_level_name(int32_t level) {
    constexpr int32_t count = static_cast<int32_t>(std::size(kLevelNames));
    return level >= 0 && level < count ? kLevelNames[level] : "---";
}

client_log_hdl_t* client_log_hdl_new(allocator_t* allocator, int per_thread) {
    auto* hdl = static_cast<client_log_hdl_t*>(
        allocator_calloc(allocator, sizeof(client_log_hdl_t), __FILE__, __LINE__));
    hdl->allocator = real_sys_region_allocator_new_clnt(allocator, __FILE__, __LINE__);
    if (per_thread != 0) {
        thread_log_ = hdl;
    } else {
        process_log_.store(hdl, std::memory_order_release);
    }
    return hdl;
}

int client_log_hdl_set_log_attr(const char*, int32_t level, const char* directory,
                                const char* prefix, int64_t max_log_size,
                                int64_t max_backup_size, client_log_err_cb_t err_cb) {
    client_log_hdl_t* hdl = client_log_hdl_current();
    if (hdl == nullptr) die_without_handle_("client_log_hdl_set_log_attr: log handle uninitialized.\n");
    ZR_ASSERT(directory != NULL);
    ZR_ASSERT(prefix != NULL);

    close_files_(hdl);
    hdl->flags &= ~CLIENT_LOG_FLAG_OPEN_FAILED;
    hdl->level = level;
    hdl->err_cb = err_cb;
    hdl->path[0] = '\0';
    if (!client_log_format_path(hdl, hdl->directory, "%s", directory) ||
        !client_log_format_path(hdl, hdl->prefix, "%s", prefix)) {
        return -1;
    }

    if (max_log_size < 0 || max_backup_size < 0) {
        client_log_report(hdl, __FILE__, __LINE__,
                          "MAX_LOG_SIZE or MAX_LOG_BACKUP_SIZE are inappropriate ");
    }
    if (max_log_size != 0 && max_log_size < CLIENT_LOG_MIN_FILE_SIZE) {
        max_log_size = CLIENT_LOG_MIN_FILE_SIZE;
    }
    if (max_backup_size != 0) max_backup_size = at_least_three_times_(max_backup_size, max_log_size);
    hdl->max_log_size = max_log_size;
    hdl->max_backup_size = max_backup_size;

    // A directory that cannot be made shows at the first line, whose file
    // then cannot be opened.
    (void)zr_mkdir_recursive_private(hdl->directory);
    if (hdl->max_backup_size >= 1) client_log_open_backup_info(hdl);
    return client_log_new_file_name(hdl) ? 0 : -1;
}

int client_log_vprint(int32_t level, const char* file, int line, const char* format, va_list ap) {
    client_log_hdl_t* hdl = client_log_hdl_current();
    if (hdl == nullptr || level > hdl->level) return 0;
    // Checked before the line is written: a file may pass its maximum by one line.
    if (hdl->max_log_size >= 1 && hdl->file != nullptr) client_log_check_size(hdl, false);
    const bool to_file = hdl->file != nullptr || client_log_open_file(hdl) == 0;

    const LocalTime now = local_time_now_();

    MessageBuffer message(hdl->allocator);
    const char* text = message.format(format, ap);
    if (text == nullptr) {
        client_log_report(hdl, __FILE__, __LINE__, "Cannot allocate log line buffer");
        return -1;
    }
    // A format's own final line feed is the line's end, which follows anyway.
    size_t length = std::strlen(text);
    const size_t format_length = std::strlen(format);
    if (format_length > 0 && format[format_length - 1] == '\n' && length > 0 && text[length - 1] == '\n') --length;
    // Statements reach the log with their text: no secret of theirs does.
    if (text == message.own_text()) length = client_log_mask_secrets(message.own_text(), length);
    MessageBuffer escaped(hdl->allocator);
    if (length < std::strlen(text) || client_log_needs_escape(text, length)) {
        char* out = escaped.reserve(static_cast<int64_t>(4 * length + 1));
        if (out == nullptr) {
            client_log_report(hdl, __FILE__, __LINE__, "Cannot allocate log line buffer");
            return -1;
        }
        client_log_escape(text, length, out);
        text = out;
    }
    char header[kHeaderSize];
    // The column shows the file's own name, whoever passed its whole path.
    format_header_(header, now, level, zr_path_basename(file), line);
    // One formatted write: a whole line, also on the shared standard error.
    std::fprintf(to_file ? hdl->file : stderr, "%s%s%s\n", header, gap_(level), text);
    if (to_file && (hdl->flags & CLIENT_LOG_FLAG_NO_FLUSH) == 0) std::fflush(hdl->file);
    return to_file ? 0 : -1;
}

int client_log_print(int32_t level, const char* file, int line, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = client_log_vprint(level, file, line, format, ap);
    va_end(ap);
    return rc;
}

int client_log_error(int32_t, const char* file, int line, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = client_log_vprint(CLIENT_LOG_ERROR, file, line, format, ap);
    va_end(ap);
    return rc;
}

void client_log_hdl_close(void) {
    client_log_hdl_t* hdl = client_log_hdl_current();
    if (hdl == nullptr) return;
    if (hdl->file != nullptr) client_log_check_size(hdl, true);
    // Closed also when no line was ever written, so a quiet thread leaks no stream.
    if (hdl->backup_info != nullptr) {
        std::fclose(hdl->backup_info);
        hdl->backup_info = nullptr;
    }
}

void client_log_hdl_free(allocator_t* allocator) {
    client_log_hdl_t* hdl = client_log_hdl_current();
    if (hdl == nullptr) die_without_handle_("client_log_hdl_free: log handle uninitialized.\n");
    close_files_(hdl);
    region_alloc_delete(hdl->allocator);
    // Whichever pointer held the handle must not lead to freed memory.
    client_log_hdl_t* expected = hdl;
    process_log_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    if (thread_log_ == hdl) thread_log_ = nullptr;
    allocator_free(allocator, hdl, __FILE__, __LINE__);
}

}  // extern "C"
