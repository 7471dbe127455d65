/*
 * Last words: the one line a process writes as it ends from a signal handler
 * or from a thread that cannot trust the heap or stdio any more (a fault may
 * have hit inside malloc, or under a stdio lock).
 *
 * Everything here is async-signal-safe: the line is built in a fixed buffer
 * on the caller's stack (zr_line_t), and zr_last_words writes it with write()
 * alone to standard error and, appended, to the fatal error file named at
 * start-up. The file's line carries the fatal error file's time stamp,
 * "%Y-%m-%d %H:%M:%S.%06ld ", in the local time of the zone's offset taken at
 * start-up (the zone rules cannot be read in a handler).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ZR_LINE_SIZE = 512 };

/* A line being built; text that does not fit is cut. Start it zeroed. */
typedef struct zr_line {
    char text[ZR_LINE_SIZE];
    size_t used;
} zr_line_t;

void zr_line_add(zr_line_t* line, const char* text);
void zr_line_add_int(zr_line_t* line, int64_t value);
/* "0x" and lower-case hex digits; "(nil)" for 0, as printf's %p. */
void zr_line_add_ptr(zr_line_t* line, const void* pointer);

/* Names the fatal error file (copied; a longer path than the buffer is not
 * used) and takes the zone's offset from UTC. Call at start-up, before any
 * handler may run. */
void zr_last_words_set_file(const char* path);

/* Opens the fatal error file at `path` for appending, created 0644 when
 * missing: the descriptor, or -1. The file lies in a shared directory by
 * default, where another user may plant something in its place: a symlink
 * is never followed, the open never waits (a FIFO with no reader would
 * hold it for ever) and anything but a regular file is refused.
 * Async-signal-safe. */
int zr_fatal_file_open(const char* path);

/* Writes the line and a line feed to standard error and appends it, time
 * stamped, to the fatal error file. Async-signal-safe; does not end the
 * process. */
void zr_last_words(const zr_line_t* line);

#ifdef __cplusplus
}
#endif
