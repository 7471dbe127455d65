/*
 * Directory creation, path operations and decimal parsing of port-like
 * numbers.
 *
 * Directory creation follows the kernel: paths are absolute (they begin with
 * "/"), only "/" separates their parts, and they are shorter than
 * ZR_PATH_LENGTH_SIZE characters; anything else is refused without touching
 * the file system. Failures are reported through the system message report
 * (common/sys/zr_sysmsg.h) and returned as codes; nothing here raises.
 *
 * The path operations read "\\" as a separator too (paths may come from
 * configuration written for other systems) and write "/". Functions that
 * write into a caller's buffer take its size and never write past it.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ZR_PATH_LENGTH_SIZE = 256 };

/* Creates the directory and every missing parent. 0 when the directory exists
 * afterwards (also when it existed before), -1 on failure. */
int zr_mkdir_recursive(const char* path);
/* The same, each directory it creates readable by the owner only (0700):
 * for directories of files that hold what peers sent (logs). */
int zr_mkdir_recursive_private(const char* path);

/* Creates every directory named before a separator of the path, from the root
 * (the last component is not created). 0, or ERROR_SYSCALL_MKDIR. */
int zr_mkdir_parents(const char* path);

/* Appends "/" unless the path is empty or already ends with "/" or "\\".
 * 0 when it appended, 1 when nothing was needed, -1 when `size` bytes leave
 * no room. */
int zr_path_append_slash(char* path, size_t size);

/* Copies the path up to and including its last separator into out and
 * returns out. A path that begins with two backslashes (a device path) counts
 * only "\\" as separator. NULL, and out untouched, for a NULL or empty path,
 * a path without separator, or an out of fewer than the needed bytes. */
char* zr_path_dirname(const char* path, char* out, size_t out_size);

/* In place: every run of separators becomes one "/". A device path is left
 * as it is. */
void zr_path_normalize(char* path);

/* The instance directory: `given` with a final "/" when it is not empty,
 * else "<home>/instance/<instance name>/path/" of the product kind's registry
 * environment (common/sys/zr_product.h). 0, or -1 when the home directory is
 * unknown or the result does not fit in out_size bytes. */
int zr_get_instance_path(const char* given, char* out, size_t out_size, int32_t kind);

/* The part of `path` below the kind's home directory (points into path), or
 * path itself when it does not lie below the home directory or equals it. */
const char* zr_path_strip_home(const char* path, int32_t kind);

/* Decimal text of digits only into *out; false, and *out unchanged, for any
 * other character or a value out of range. Empty text gives true and 0. */
bool zr_str_to_u16(const char* text, uint16_t* out);
bool zr_str_to_u32(const char* text, uint32_t* out);

#ifdef __cplusplus
}
#endif
