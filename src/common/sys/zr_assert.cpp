/*
 * Assertion reports. Both report forms go to standard error, which is flushed
 * before assert_abort ends the process. Values of size 8 are printed with
 * PRId64 and friends, the portable spelling of the 64-bit conversions.
 */
#include "common/sys/zr_assert.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned current_thread_id_() { return static_cast<unsigned>(syscall(SYS_gettid)); }

// Prints one value of a report with values; false when its size is unknown
// and the listing must stop.
bool print_value_(const char* name, int size, va_list* ap, int saved_errno) {
    std::fprintf(stderr, "\n\t%s = ", name);
    switch (size) {
        case 1: {
            auto c = static_cast<signed char>(va_arg(*ap, int));
            // The byte as a signed character, twice: 0x80 shows as 0xffffff80.
            std::fprintf(stderr, "'%c' = 0x%x", c, static_cast<unsigned>(static_cast<int>(c)));
            return true;
        }
        case 2: {
            auto v = static_cast<short>(va_arg(*ap, int));
            std::fprintf(stderr, "%hd = %hu = 0x%hx", v, static_cast<unsigned short>(v),
                         static_cast<unsigned short>(v));
            return true;
        }
        case 4: {
            int v = va_arg(*ap, int);
            std::fprintf(stderr, "%d = %u = 0x%x", v, static_cast<unsigned>(v), static_cast<unsigned>(v));
            if (std::strcmp(name, "errno") == 0) std::fprintf(stderr, " %s", std::strerror(saved_errno));
            return true;
        }
        case 8: {
            int64_t v = va_arg(*ap, int64_t);
            std::fprintf(stderr, "%" PRId64 " = %" PRIu64 " = 0x%" PRIx64, v, static_cast<uint64_t>(v),
                         static_cast<uint64_t>(v));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

extern "C" const char* zr_path_basename(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last != nullptr ? last + 1 : path;
}

extern "C" void assert_report(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: Assertion fail with condition '%s' (PID=%d, pthread id=%u)\n", file,
                 line, condition, static_cast<int>(getpid()), current_thread_id_());
    std::fflush(stderr);
}

extern "C" void assert_report_args(const char* condition, int nargs, const char* file, int line,
                                   const char* function, ...) {
    int saved_errno = errno;
    std::fprintf(stderr, "%s:%d:%s: Assert failed: %s (%d args)", file, line, function, condition,
                 nargs);
    va_list ap;
    va_start(ap, function);
    for (int i = 0; i < nargs; ++i) {
        const char* name = va_arg(ap, const char*);
        int size = va_arg(ap, int);
        if (!print_value_(name, size, &ap, saved_errno)) break;
    }
    va_end(ap);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

extern "C" void assert_abort(void) {
    // The default action of SIGSEGV, whatever a program installed: an
    // assertion must end the process, not be recovered from.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    std::abort();
}
