/*
 * The raise function and the fatal error report.
 *
 * gw_throw_err is the one way any library of zrgw fails: it turns a code and
 * the message arguments into an error record on the calling thread's session
 * stack and raises the code to the innermost try block. The session stack is
 * reached through a finder function, because the libraries that raise know
 * nothing of sessions; the gateway installs one that reads its thread table.
 * Finders form a chain: each new finder asks the one it replaced for the
 * threads it does not know. The replaced finder is stored where the new one
 * reads it before the new one is published (compare-and-swap), and both
 * sides use release/acquire, so a thread that raises while a finder is
 * installed sees either the old chain or the whole new one.
 *
 * Running out of memory while the record is made must not raise through the
 * allocator again (that raise would need a record too): the record is taken
 * without raising, and when none can be had the stack's reserve record carries
 * an out-of-memory error instead. With the reserve already in use the raise
 * goes on without a new record.
 */
#include "common/err/gw_raise.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <memory>
#include <new>

#include "common/alloc/allocator.h"
#include "common/err/client_try.h"
#include "common/err/zr_err_stack.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "platform/last_words.h"

namespace {

// Finds the error stack of the session the calling thread serves; see the
// file note.
std::atomic<gw_err_stack_finder_t> err_stack_finder_{nullptr};

constexpr const char* kDefaultErrFile = "/var/tmp/gateway.err";


// The record of a raise, taken without raising; the reserve record with an
// out-of-memory error when the allocator is exhausted, NULL when even that is
// gone.
zr_err_inst_t* make_record_(zr_err_stack_t* stack, const zr_err_src_t* src,
                            const zr_err_info_t* info, const char* msg) {
    void* block = allocator_alloc_nothrow(stack->allocator, sizeof(zr_err_inst_t), __FILE__, __LINE__);
    if (block != nullptr) {
        auto* inst = static_cast<zr_err_inst_t*>(block);
        zr_err_inst_fill(inst, src, info, msg);
        return inst;
    }
    zr_err_inst_t* reserve = zr_err_stack_take_reserve(stack);
    if (reserve == nullptr) return nullptr;
    const zr_err_info_t* oom = zr_get_err_info(ERROR_OUT_OF_PHYSICAL_MEM);
    zr_err_src_t oom_src = *src;
    oom_src.code = ERROR_OUT_OF_PHYSICAL_MEM;
    zr_err_inst_fill(reserve, &oom_src, oom, oom->msg);
    return reserve;
}

// An exhausted allocator raises like any other failure. The allocators sit
// below this layer, so it hands them the raise when the program is loaded.
void raise_out_of_memory_(const char* file, uint32_t line, const char* function) {
    gw_throw_err(file, line, function, nullptr, 0, ERROR_OUT_OF_PHYSICAL_MEM);
}

[[maybe_unused]] const bool out_of_memory_raises_ =
    (allocator_set_out_of_memory_handler(raise_out_of_memory_), true);

}  // namespace

extern "C" void gw_install_err_stack_finder(gw_err_stack_finder_t finder, gw_err_stack_finder_t* previous) {
    ZR_ASSERT(finder != NULL && previous != NULL);
    std::atomic_ref<gw_err_stack_finder_t> slot(*previous);
    gw_err_stack_finder_t current = err_stack_finder_.load(std::memory_order_acquire);
    // The slot is written before each attempt to publish: a failed attempt
    // means another finder came first, and the slot must name that one.
    do {
        slot.store(current, std::memory_order_release);
    } while (!err_stack_finder_.compare_exchange_weak(current, finder, std::memory_order_acq_rel,
                                                      std::memory_order_acquire));
}

extern "C" zr_err_stack_t* gw_find_err_stack_with(gw_err_stack_finder_t* previous) {
    const gw_err_stack_finder_t finder =
        std::atomic_ref<gw_err_stack_finder_t>(*previous).load(std::memory_order_acquire);
    return finder != nullptr ? finder() : nullptr;
}

extern "C" gw_err_stack_finder_t gw_get_err_stack_finder(void) {
    return err_stack_finder_.load(std::memory_order_acquire);
}

extern "C" zr_err_stack_t* gw_get_thread_err_stack(void) {
    gw_err_stack_finder_t finder = gw_get_err_stack_finder();
    return finder != nullptr ? finder() : nullptr;
}

extern "C" void gw_throw_err(const char* file, uint32_t line, const char* function, void*, char,
                             int32_t code, ...) {
    zr_err_stack_t* stack = gw_get_thread_err_stack();
    if (code == 0) {
        // Clearing is allowed with user errors on the stack: the session
        // empties its stack this way before each request.
        if (stack != nullptr) zr_err_stack_clear(stack);
        return;
    }
    if (stack == nullptr) {
        const zr_err_info_t* info = zr_err_info_find(code);
        gw_fatal(file, static_cast<int>(line), "%s:%u: %s raised %d (%s) on a thread without a session",
                 zr_path_basename(file), line, function, code,
                 info != nullptr ? info->name : "unknown code");
    }

    zr_err_info_t usr_info;
    char msg[ZR_ERR_MSG_SIZE];
    va_list ap;
    va_start(ap, code);
    const zr_err_info_t* info = zr_err_format_msg(code, &usr_info, msg, ap);
    va_end(ap);

    const zr_err_src_t src = {code, 0, 0, &zr_err_default_pos, file, line, function};
    zr_err_inst_t* inst = make_record_(stack, &src, info, msg);
    if (inst != nullptr) {
        zr_err_stack_push(stack, inst);
        code = inst->code;
    } else {
        code = ERROR_OUT_OF_PHYSICAL_MEM;
    }
    client_throw(code);
}

extern "C" const char* gw_fatal_err_file(void) {
    const char* path = std::getenv("ZRGW_ERR_FILE");
    return (path != nullptr && path[0] != '\0') ? path : kDefaultErrFile;
}

extern "C" void gw_fatal(const char*, int, const char* format, ...) {
    // Format into a buffer that grows by 1024 bytes until the text fits; a
    // formatting error keeps what was formatted so far.
    size_t size = 1024;
    std::unique_ptr<char[]> text;
    for (;;) {
        text.reset(new (std::nothrow) char[size]);
        if (text == nullptr) break;
        va_list ap;
        va_start(ap, format);
        int n = std::vsnprintf(text.get(), size, format, ap);
        va_end(ap);
        if (n < 0) {
            text[0] = '\0';
            break;
        }
        if (static_cast<size_t>(n) < size) break;
        size = (static_cast<size_t>(n) / 1024 + 1) * 1024;
    }
    const char* message = text != nullptr ? text.get() : format;

    // The default lies in a shared directory: what is planted there (a
    // symlink, a FIFO) must neither choose the file nor hold the gateway.
    const int fd = zr_fatal_file_open(gw_fatal_err_file());
    if (FILE* err_file = fd >= 0 ? ::fdopen(fd, "ab") : nullptr) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        struct tm local;
        localtime_r(&now.tv_sec, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::fprintf(err_file, "%s.%06ld %s\n", stamp, static_cast<long>(now.tv_usec), message);
        std::fclose(err_file);
    }
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    // _exit: a fatal error may come from any thread, and running static
    // destructors under the other threads' feet is not safe.
    _exit(1);
}
