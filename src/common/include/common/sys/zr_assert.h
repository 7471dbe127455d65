/*
 * The sys/ folder: the process's base services: assertions, the message
 * catalogue (every code with its message and SQLSTATE) and the system message
 * report, environment variables, time, signals, files and paths, product and
 * build information. It uses the platform layer only. The catalogue sits here
 * because every layer names its codes, this one included: directory creation
 * reports its failures with catalogue messages.
 *
 * Assertions of zrgw. A failed assertion writes one report to standard error
 * and ends the process at once: assert_abort restores the default action of
 * SIGSEGV and raises it (the access violation the system was built around), so
 * nothing after a failed assertion runs and no handler can swallow it.
 *
 * Reports:
 *   "%s:%d: Assertion fail with condition '%s' (PID=%d, pthread id=%u)\n"
 *   "%s:%d:%s: Assert failed: %s (%d args)" + one "\n\t%s = <value>" per value + "\n"
 * The file is always the last component of the caller's path (zr_path_basename).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* The headers of zrgw's libraries stay readable by C compilers. */
#ifdef __cplusplus
#define ZR_NORETURN [[noreturn]]
#else
#define ZR_NORETURN _Noreturn
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the plain report; returns. */
void assert_report(const char* condition, const char* file, int line);

/* Prints the report with values. Each value is three variadic arguments: its
 * name (const char*), its size in bytes (int: 1, 2, 4 or 8) and the value
 * itself (promoted as C passes it: int for sizes 1 to 4, a 64-bit integer for
 * 8). A size other than those four ends the list. Returns. */
void assert_report_args(const char* condition, int nargs, const char* file, int line,
                        const char* function, ...);

/* Ends the process with SIGSEGV; never returns. */
ZR_NORETURN void assert_abort(void);

/* The part of a path behind its last '/' or '\\'; the whole path when it has
 * neither. Points into the argument. */
const char* zr_path_basename(const char* path);

#ifdef __cplusplus
}
#endif

/* The condition text and the caller's file and line are what the language
 * cannot give a function, hence a macro. */
#define ZR_ASSERT(cond)                                                  \
    do {                                                                 \
        if (!(cond)) {                                                   \
            assert_report(#cond, zr_path_basename(__FILE__), __LINE__);  \
            assert_abort();                                              \
        }                                                                \
    } while (0)
