/*
 * The dump context: a buffered, indenting, line-wrapping writer to a file
 * descriptor, formatted by the dump writer's own printf engine (zr_fmt.cpp).
 *
 * The context keeps the current line in its 512-byte buffer and writes it out
 * at each newline, when 511 bytes are held, on zr_dump_flush, on an
 * indentation change and on zr_dump_destroy. Every new line starts with
 * `indent` blanks, which stay in the buffer until the line is written, so an
 * indentation change can take them back. `column` counts the characters of
 * the current line, indentation included.
 *
 * Descriptors: a context opens `path` lazily on its first formatted write and
 * reopens it when the file was deleted while open. It never closes a
 * descriptor on destroy, and never closes the standard streams (0 to 2) at
 * all, even when they were handed to it with zr_dump_reset.
 *
 * Nothing here raises or reports errors: a file that cannot be opened makes
 * zr_dump_printf write nothing, a short write is not retried.
 */
#include "common/text/zr_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/alloc/allocator.h"
#include "common/sys/zr_util_file.h"

namespace {

constexpr int32_t kDefaultWidth = 78;
// The buffer keeps one byte spare, as the engine's buffers do.
constexpr int32_t kLineLimit = ZR_DUMP_BUF_SIZE - 1;
// Descriptors below this one are the standard streams, which are not ours to close.
constexpr int kFirstOwnedFd = 3;
// Flags whose low byte exceeds this are stale and are cleared after a write.
constexpr int32_t kMaxFlags = 15;

void close_owned_fd_(int fd) {
    if (fd >= kFirstOwnedFd)
        close(fd);
}

bool last_is_newline_(const zr_dump_t* dump) {
    return dump->buffered > 0 && dump->buffer[dump->buffered - 1] == '\n';
}

// Puts the formatted text at the context's position, wrapping first when it
// would run past the width.
void put_formatted_(zr_dump_t* dump, const char* text, int64_t length) {
    if ((dump->flags & ZR_DUMP_NO_WRAP) == 0 && dump->column + length > dump->width &&
        !last_is_newline_(dump) && dump->column != dump->indent) {
        zr_dump_putc(dump, '\n');
    }
    for (int64_t i = 0; i < length; ++i)
        zr_dump_putc(dump, text[i]);
}

// Makes sure the context has a live descriptor; false when it cannot have one.
bool ensure_open_(zr_dump_t* dump) {
    if (dump->fd < 0)
        return zr_dump_open(dump, 0) == 0;
    struct stat status;
    if (fstat(dump->fd, &status) == 0 && status.st_nlink < 1) {
        // The file was deleted while open: write to a new one at path.
        close_owned_fd_(dump->fd);
        dump->fd = -1;
        return zr_dump_open(dump, 0) == 0;
    }
    return true;
}

void vprintf_(zr_dump_t* dump, const char* format, va_list ap) {
    if (!ensure_open_(dump))
        return;
    if ((dump->flags & ZR_DUMP_NO_SEPARATOR) == 0 && dump->first == 0) {
        zr_dump_puts(dump, dump->separator);
    }
    dump->first = 0;

    char local[ZR_DUMP_BUF_SIZE];
    char* grown = nullptr;
    const int64_t length = zr_fmt_vprintf(dump->ext_count, dump->ext, dump->allocator, local,
                                          sizeof local, &grown, format, ap);
    put_formatted_(dump, grown != nullptr ? grown : local, length);
    if (grown != nullptr)
        zr_dump_free(dump->allocator, grown);

    if ((dump->flags & 0xFF) > kMaxFlags)
        dump->flags = 0;
}

}  // namespace

extern "C" {

zr_dump_t* zr_dump_create(allocator_t* allocator, int fd, uint32_t ext_count,
                          const zr_fmt_ext_t* ext) {
    void* block = allocator != nullptr
                      ? allocator_alloc_nothrow(allocator, sizeof(zr_dump_t), __FILE__, __LINE__)
                      : std::malloc(sizeof(zr_dump_t));
    if (block == nullptr)
        return nullptr;
    auto* dump = static_cast<zr_dump_t*>(block);
    zr_dump_init(dump, allocator, ext_count, ext);
    dump->fd = fd;
    return dump;
}

void zr_dump_init(zr_dump_t* dump, allocator_t* allocator, uint32_t ext_count,
                  const zr_fmt_ext_t* ext) {
    if (dump == nullptr)
        return;
    dump->fd = -1;  // the memory is not a context yet: nothing to close
    zr_dump_reset(dump, -1);
    dump->ext_count = ext_count;
    dump->ext = ext;
    dump->allocator = allocator;
}

void zr_dump_reset(zr_dump_t* dump, int fd) {
    if (dump->fd != fd)
        close_owned_fd_(dump->fd);
    dump->fd = fd;
    dump->indent = 0;
    dump->width = kDefaultWidth;
    dump->column = 0;
    dump->first = 1;
    dump->buffered = 0;
    dump->flags = 0;
    std::memset(dump->separator, 0, sizeof dump->separator);
    std::memset(dump->buffer, 0, sizeof dump->buffer);
    std::memset(dump->path, 0, sizeof dump->path);
}

void zr_dump_destroy(zr_dump_t* dump) {
    if (dump == nullptr)
        return;
    zr_dump_flush(dump);
    zr_dump_free(dump->allocator, dump);
}

void zr_dump_set_width(zr_dump_t* dump, int width) {
    dump->width = width;
}

void zr_dump_set_separator(zr_dump_t* dump, const char* separator) {
    std::memset(dump->separator, 0, sizeof dump->separator);
    if (separator != nullptr) {
        const size_t keep = strnlen(separator, sizeof dump->separator - 1);
        std::memcpy(dump->separator, separator, keep);
    }
    dump->first = 1;
}

void zr_dump_indent(zr_dump_t* dump, int delta) {
    const int32_t old_indent = dump->indent;
    if (dump->buffered > 0) {
        const bool held_text = dump->column != dump->indent && !last_is_newline_(dump);
        if (dump->column == dump->indent && dump->buffered >= dump->indent) {
            // The line holds only its indentation: take the blanks back.
            dump->buffered -= dump->indent;
            dump->column = 0;
        }
        dump->indent = 0;
        zr_dump_flush(dump);
        if (held_text)
            zr_dump_putc(dump, '\n');
    }
    dump->indent = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(old_indent) + delta, 0, INT32_MAX));
    while (dump->column < dump->indent)
        zr_dump_putc(dump, ' ');
}

void zr_dump_putc(zr_dump_t* dump, char c) {
    if (dump->buffered >= kLineLimit)
        zr_dump_flush(dump);
    dump->buffer[dump->buffered++] = c;
    if (c != '\n') {
        ++dump->column;
        return;
    }
    zr_dump_flush(dump);
    dump->column = 0;
    for (int32_t i = 0; i < dump->indent; ++i)
        zr_dump_putc(dump, ' ');
}

void zr_dump_puts(zr_dump_t* dump, const char* text) {
    for (; *text != '\0'; ++text)
        zr_dump_putc(dump, *text);
}

void zr_dump_flush(zr_dump_t* dump) {
    if (dump->buffered > 0 && dump->fd >= 0) {
        // A short or failed write is not retried: dumps are best effort.
        const ssize_t written = write(dump->fd, dump->buffer, static_cast<size_t>(dump->buffered));
        (void)written;
    }
    dump->buffered = 0;
}

void zr_dump_printf(zr_dump_t* dump, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vprintf_(dump, format, ap);
    va_end(ap);
}

void zr_dump_start(zr_dump_t* dump) {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    zr_dump_printf(dump, "\n**Dump start at %04d-%02d-%02d %02d:%02d:%02d\n", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

int zr_dump_open(zr_dump_t* dump, int append) {
    if (std::memchr(dump->path, '\0', sizeof dump->path) == nullptr)
        return 1;  // unterminated path
    const int flags =
        O_CLOEXEC | (append != 0 ? O_WRONLY | O_APPEND | O_CREAT : O_RDWR | O_CREAT | O_TRUNC);
    int fd = open(dump->path, flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        // The file's directory is missing: create it with its parents, try again.
        char dir[ZR_DUMP_PATH_SIZE];
        if (zr_path_dirname(dump->path, dir, sizeof dir) == nullptr || zr_mkdir_recursive(dir) != 0)
            return 1;
        fd = open(dump->path, flags, 0644);
    }
    if (fd < 0)
        return 1;
    dump->fd = fd;
    return 0;
}

void zr_dump_free(allocator_t* allocator, void* block) {
    if (block == nullptr)
        return;
    if (allocator != nullptr) {
        allocator_free(allocator, block, __FILE__, __LINE__);
    } else {
        std::free(block);
    }
}

}  // extern "C"
