/*
 * A small key/value store standing in for the Windows registry, read the way
 * the registry is read: open a key by its path, query string values by name,
 * close the key.
 *
 * The backend is "none" by default: every key is missing, so every open
 * fails with ZR_REG_NOT_FOUND. A test installs the in-memory backend and
 * fills it with zr_registry_memory_set. Key paths and value names compare
 * exactly; key paths use "/" between their parts.
 *
 * Every call is thread-safe. A key handle is taken from the heap by
 * zr_registry_open_key and given back by zr_registry_close_key; it reads
 * whatever backend is installed when it is queried.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes keep the numbers of the system calls they stand for. */
enum {
    ZR_REG_OK = 0,
    ZR_REG_NOT_FOUND = 2,   /* no such key or value */
    ZR_REG_MORE_DATA = 234, /* the value does not fit in the buffer */
};

typedef struct zr_reg_key zr_reg_key_t;

/* Installs an empty in-memory backend, replacing what was installed. */
void zr_registry_install_memory(void);
/* Back to no backend: every key missing. */
void zr_registry_uninstall(void);
/* Sets a string value under a key of the in-memory backend (creating the
 * key); ZR_REG_NOT_FOUND when no in-memory backend is installed. */
int32_t zr_registry_memory_set(const char* key, const char* name, const char* value);

/* Opens a key for queries; on success *out is the handle. */
int32_t zr_registry_open_key(const char* key, zr_reg_key_t** out);
/* Copies the value with its terminating NUL into buffer. *size holds the
 * buffer's size and receives the value's size (terminator included). When it
 * does not fit: ZR_REG_MORE_DATA with the needed size and the buffer left
 * unchanged. */
int32_t zr_registry_query_value(zr_reg_key_t* key, const char* name, char* buffer,
                                uint32_t* size);
/* Releases a handle; NULL is ignored. */
void zr_registry_close_key(zr_reg_key_t* key);

/* A short text for a result code. */
const char* zr_registry_strerror(int32_t code);

#ifdef __cplusplus
}
#endif
