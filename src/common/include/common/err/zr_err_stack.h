/*
 * Error records and the error stack.
 *
 * An error record (zr_err_inst_t) is what a raise leaves behind: the code, the
 * catalogue row's SQLSTATE, the formatted message, a statement position and
 * the raising source location. Records are pushed on a stack (zr_err_stack_t),
 * newest on top; each gateway session owns one, and its error reply carries
 * the whole stack in the wire form below.
 *
 * Ownership: a record belongs to the allocator it was taken from; the stack
 * frees its records to its own allocator when they are cleared or truncated.
 * A stack and its records are used by one thread only; nothing here locks.
 *
 * Wire form (integers big-endian): a 16-byte header (next sequence, count,
 * usrcount, 4 reserved bytes) and then count records of 936 bytes, newest
 * first; see zr_err_stack_serialize.
 */
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct allocator allocator_t;
typedef struct zr_dump zr_dump_t;
typedef struct zr_err_info zr_err_info_t;

enum {
    ZR_ERR_MSG_SIZE = 712, /* message text of at most 711 characters + NUL */
    ZR_ERR_NAME_SIZE = 80, /* file and function names: at most 79 + NUL */
    ZR_ERR_SQLSTATE_SIZE = 6,
    ZR_ERR_WIRE_HEADER_SIZE = 16,
    ZR_ERR_WIRE_RECORD_SIZE = 936,
};

/* Statement position: first line, first column, first third number, last
 * line, last column, last third number. */
typedef struct zr_err_pos {
    int32_t v[6];
} zr_err_pos_t;

/* The position every raise passes: {0, 0, -1, 0, 0, -1}. */
extern const zr_err_pos_t zr_err_default_pos;

/* What a raise hands to record creation. */
typedef struct zr_err_src {
    int32_t code;
    int32_t exc_no2;
    int32_t exc_no1;
    const zr_err_pos_t* pos;
    const char* file;
    uint32_t line;
    const char* function;
} zr_err_src_t;

typedef struct zr_err_inst {
    struct zr_err_inst* next; /* the record below on its stack */
    int32_t seq;              /* -1 until pushed */
    int32_t code;
    int32_t exc_no1;
    int32_t exc_no2;
    uint8_t is_usrerr; /* 1 for codes -499999..-1 */
    char sqlstate[ZR_ERR_SQLSTATE_SIZE];
    char msg[ZR_ERR_MSG_SIZE]; /* terminated, zero tail */
    int32_t reserved_neg1;     /* -1 in every record this system creates */
    zr_err_pos_t pos;
    char file[ZR_ERR_NAME_SIZE];
    int32_t line;
    char function[ZR_ERR_NAME_SIZE];
} zr_err_inst_t;

typedef struct zr_err_stack {
    allocator_t* allocator; /* records are taken from and freed to it */
    uint32_t count;
    uint32_t usrcount;
    uint32_t next_seq; /* only grows; clearing keeps it */
    zr_err_inst_t* top;
    /* A record taken in advance, so that running out of memory while a raise
     * builds its record can still leave an out-of-memory record on the stack. */
    zr_err_inst_t* reserve;
} zr_err_stack_t;

/* Whether a code is a user-level error: -499999..-1. */
static inline bool zr_err_code_is_usrerr(int32_t code) { return code < 0 && code > -500000; }

/* Records. zr_err_inst_new raises ERROR_OUT_OF_PHYSICAL_MEM when the
 * allocator is exhausted. */
zr_err_inst_t* zr_err_inst_new(allocator_t* allocator, const zr_err_src_t* src,
                               const zr_err_info_t* info, const char* msg);
/* Builds the record in caller storage; the same fields as zr_err_inst_new. */
void zr_err_inst_fill(zr_err_inst_t* inst, const zr_err_src_t* src, const zr_err_info_t* info,
                      const char* msg);
void zr_err_inst_free(zr_err_inst_t* inst, allocator_t* allocator);
zr_err_inst_t* zr_err_inst_copy(allocator_t* allocator, const zr_err_inst_t* inst);
void zr_err_inst_assign(zr_err_inst_t* dst, const zr_err_inst_t* src);
bool zr_err_inst_match(const zr_err_inst_t* inst, int32_t code, int32_t exc_no1, int32_t exc_no2);
const char* zr_err_inst_get_msg(const zr_err_inst_t* inst);
void zr_err_inst_copy_msg(char* buf, const zr_err_inst_t* inst, int32_t n);
void zr_err_inst_dump(zr_dump_t* dump, const zr_err_inst_t* inst);

/* Stack. */
void zr_err_stack_init(zr_err_stack_t* stack, allocator_t* allocator);
void zr_err_stack_push(zr_err_stack_t* stack, zr_err_inst_t* inst);
zr_err_inst_t* zr_err_stack_pop(zr_err_stack_t* stack);
zr_err_inst_t* zr_err_stack_top(zr_err_stack_t* stack);
uint32_t zr_err_stack_count(const zr_err_stack_t* stack);
zr_err_inst_t* zr_err_stack_nth(zr_err_stack_t* stack, int32_t n);
int32_t zr_err_stack_top_code(const zr_err_stack_t* stack);
bool zr_err_stack_top_match(const zr_err_stack_t* stack, int32_t code, int32_t exc_no1,
                            int32_t exc_no2);
void zr_err_stack_clear(zr_err_stack_t* stack);
zr_err_inst_t* zr_err_stack_truncate(zr_err_stack_t* stack, int32_t mark);
void zr_err_stack_move_top(zr_err_stack_t* dst, zr_err_stack_t* src);
/* Takes the reserve record out of the stack (NULL when it is in use); the
 * stack takes a new one the next time it is cleared. */
zr_err_inst_t* zr_err_stack_take_reserve(zr_err_stack_t* stack);
/* Frees the stack's records and its reserve; the stack must be initialised
 * again before further use. */
void zr_err_stack_destroy(zr_err_stack_t* stack);

/* Wire form. serialize takes 16 + count * 936 bytes from `allocator` (raises
 * when exhausted); *out belongs to that allocator. */
void zr_err_stack_serialize(const zr_err_stack_t* stack, bool usr_only, allocator_t* allocator,
                            char** out, int32_t* out_len);
/* Rebuilds a stack from received bytes; initialises `stack` with `allocator`,
 * so it must hold nothing yet (never initialised, or destroyed). Returns 0, or
 * ERROR_GW_INVALID_PROTOCOL when the buffer is shorter than the records it
 * announces, usrcount exceeds count, or in user-only mode a record is not
 * flagged "1"; on failure the stack is left empty. Unterminated texts are cut
 * inside their fields and terminated. The rebuilt records are numbered from
 * the header's next sequence, bottom up. */
int32_t zr_err_stack_deserialize(const char* buf, int32_t len, allocator_t* allocator,
                                 bool usr_only, zr_err_stack_t* stack);
void zr_err_stack_dump(zr_dump_t* dump, const zr_err_stack_t* stack);

/* Set and clear. */
int32_t zr_err_set(zr_err_stack_t* stack, const char* file, uint32_t line, const char* function,
                   int32_t code, ...);
int32_t zr_err_vset(zr_err_stack_t* stack, const char* file, uint32_t line, const char* function,
                    int32_t code, va_list ap);
void zr_err_set_va(zr_err_stack_t* stack, const zr_err_src_t* src, va_list ap);
/* Formats the catalogue message of `code` with the arguments into msg
 * (ZR_ERR_MSG_SIZE bytes) and returns the row used: for user codes a copy in
 * *usr_storage that keeps the code. */
const zr_err_info_t* zr_err_format_msg(int32_t code, zr_err_info_t* usr_storage, char* msg,
                                       va_list ap);
void zr_err_clear(zr_err_stack_t* stack);

#ifdef __cplusplus
}
#endif
