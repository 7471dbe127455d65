/*
 * The dump writer: hex dumps to a stdio stream or standard error, a compact
 * hex string into a caller's buffer, and the dump context, a buffered,
 * indenting, line-wrapping writer to a file descriptor with a printf engine of
 * its own (zr_fmt_vprintf).
 *
 * Nothing here raises: a file that cannot be opened makes zr_dump_printf write
 * nothing, and the engine ends its text where memory ran out.
 * A context belongs to one thread at a time and has no lock.
 */
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct allocator allocator_t;

/* One conversion extension of the printf engine: "@<key>" takes one 64-bit
 * argument and hands it with a 56-byte scratch buffer to handler_a (selector
 * not 0) or handler_b; a handler returns the number of characters written. */
typedef int (*zr_fmt_ext_fn)(char* scratch, uint64_t value);
typedef struct zr_fmt_ext {
    char key;
    uint8_t selector;
    zr_fmt_ext_fn handler_a;
    zr_fmt_ext_fn handler_b;
} zr_fmt_ext_t;

enum {
    ZR_DUMP_NO_WRAP = 1,
    ZR_DUMP_NO_SEPARATOR = 2,
    ZR_DUMP_BUF_SIZE = 512,
    ZR_DUMP_PATH_SIZE = 256,
};

typedef struct zr_dump {
    int32_t fd; /* -1 while no file is open */
    int32_t indent;
    int32_t width;
    int32_t column;
    uint8_t first; /* 1: no separator before the next formatted write */
    int32_t buffered;
    int32_t flags; /* ZR_DUMP_NO_WRAP | ZR_DUMP_NO_SEPARATOR */
    char separator[4];
    char buffer[ZR_DUMP_BUF_SIZE];
    char path[ZR_DUMP_PATH_SIZE]; /* opened on the first write while fd is -1 */
    uint32_t ext_count;
    const zr_fmt_ext_t* ext;
    allocator_t* allocator; /* NULL: the C heap */
} zr_dump_t;

/* Hex dumps. */
void zr_hexdump_file(FILE* stream, const void* addr, int64_t len);
void zr_hexdump_file_range(FILE* stream, const void* base, int64_t offset, int64_t len);
void zr_dump_hex(zr_dump_t* dump, const void* addr, int64_t len);
void zr_dump_hex_range(zr_dump_t* dump, const void* base, int64_t offset, int64_t len);
int zr_dump_hexdump(zr_dump_t* dump, const void* addr, int64_t len);
void zr_hexdump_stderr(const void* addr, int64_t len);
int zr_hex_str(char* out, int64_t out_size, const void* bytes, int64_t count);

/* Dump context. */
zr_dump_t* zr_dump_create(allocator_t* allocator, int fd, uint32_t ext_count,
                          const zr_fmt_ext_t* ext);
void zr_dump_init(zr_dump_t* dump, allocator_t* allocator, uint32_t ext_count,
                  const zr_fmt_ext_t* ext);
void zr_dump_reset(zr_dump_t* dump, int fd);
void zr_dump_destroy(zr_dump_t* dump);
void zr_dump_set_width(zr_dump_t* dump, int width);
void zr_dump_set_separator(zr_dump_t* dump, const char* separator);
void zr_dump_indent(zr_dump_t* dump, int delta);
void zr_dump_putc(zr_dump_t* dump, char c);
void zr_dump_puts(zr_dump_t* dump, const char* text);
void zr_dump_flush(zr_dump_t* dump);
void zr_dump_printf(zr_dump_t* dump, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void zr_dump_start(zr_dump_t* dump);
int zr_dump_open(zr_dump_t* dump, int append);
void zr_dump_free(allocator_t* allocator, void* block);

/* printf engine. The text is always terminated. With a growth slot the output
 * may move to a larger block stored in *grown (the caller frees it with
 * zr_dump_free on the same allocator); without one it stops at the end of buf.
 * Returns the length of the text. */
int64_t zr_fmt_vprintf(uint32_t ext_count, const zr_fmt_ext_t* ext, allocator_t* allocator,
                       char* buf, int64_t buf_size, char** grown, const char* format, va_list ap);
int64_t zr_fmt_printf(uint32_t ext_count, const zr_fmt_ext_t* ext, allocator_t* allocator,
                      char* buf, int64_t buf_size, const char* format, ...);

#ifdef __cplusplus
}
#endif
