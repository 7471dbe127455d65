/*
 * Directory creation and path operations. Paths use "/" as their separator;
 * "\\" is accepted as one too where paths are read. Paths handled here are
 * shorter than ZR_PATH_LENGTH_SIZE characters.
 *
 * Directory creation reports its failures through the system message report
 * and returns a code; nothing here raises.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ZR_PATH_LENGTH_SIZE = 256 };

/* Creates the directory and every missing parent. 0 when the directory exists
 * afterwards (also when it existed before), -1 on failure. */
int zr_mkdir_recursive(const char* path);

/* Creates every directory named before a separator of the path, from the root
 * (the last component is not created). 0, or ERROR_SYSCALL_MKDIR. */
int zr_mkdir_parents(const char* path);

#ifdef __cplusplus
}
#endif
