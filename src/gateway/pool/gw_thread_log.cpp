/*
 * The gateway threads' logs: one per thread, "<program>_<id>" in listener
 * mode, "<program>" otherwise, with the configured level, directory and
 * sizes.
 *
 * A log's own failures (a file that cannot be opened when descriptors run
 * out, a backup that cannot be moved) never end the process: the report goes
 * to standard error, the log writes the line there instead, and it tries its
 * file again at the next line. Only the main thread's log, opened at
 * start-up, checks the configured attributes with gw_fatal: a log that is
 * misconfigured (negative sizes, a path too long) ends the start-up, as any
 * configuration error does, and the pool threads' logs have the same
 * attributes.
 */
#include <cstdarg>
#include <cstdio>

#include "common/log/client_log.h"
#include "common/err/gw_raise.h"
#include "gateway/session/gw_env.h"
#include "gateway/config/gw_option.h"
#include "gateway/pool/gw_pool.h"
#include "gw_pool_internal.h"

namespace {

// The log's error callback: the report on standard error, in one write.
void report_log_failure_(const char*, int, const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", text);
}

// A new log with the configured attributes, checked through `on_attr_error`;
// its later failures go to report_log_failure_.
client_log_hdl_t* open_log_(allocator_t* allocator, const char* name, client_log_err_cb_t on_attr_error) {
    client_log_hdl_t* log = client_log_hdl_new(allocator, 1);
    (void)client_log_hdl_set_log_attr("GW", gw_option.log_lvl, gw_option.log_dir, name, gw_option.max_log_size,
                                      gw_option.max_log_backup_size, on_attr_error);
    log->err_cb = report_log_failure_;
    return log;
}

}  // namespace

client_log_hdl_t* gw_log_open_as(allocator_t* allocator, const char* name) {
    return open_log_(allocator, name, report_log_failure_);
}

client_log_hdl_t* gw_log_open_at_start(allocator_t* allocator, const char* name) {
    return open_log_(allocator, name, gw_fatal);
}

extern "C" void gw_log_open(gw_thr_t* slot) {
    char name[GW_PROGNAME_SIZE + 16];
    if (gw_listener_mode()) {
        std::snprintf(name, sizeof name, "%s_%u", GW_PROGNAME, slot->id);
    } else {
        std::snprintf(name, sizeof name, "%s", GW_PROGNAME);
    }
    slot->log = gw_log_open_as(slot->allocator, name);
}

void gw_thr_close_log(gw_thr_t* slot, bool rotate) {
    if (slot->log == nullptr) return;
    if (rotate) client_log_hdl_close();
    client_log_hdl_free(slot->allocator);
    slot->log = nullptr;
}
