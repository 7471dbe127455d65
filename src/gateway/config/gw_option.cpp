/*
 * Reading zrgw.cfg; see gateway/config/gw_option.h.
 *
 * Lines are read whole with a bounded buffer: a line longer than
 * GW_OPTION_LINE_MAX characters is discarded to its end, so its tail never
 * reads as a line of its own. Numbers are parsed with strtoll and held to the
 * int32 range where the setting is 32 bits wide; sizes multiply in 64 bits
 * and saturate, so no suffix can wrap a size into a small or negative one.
 */
#include "gateway/config/gw_option.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "zrstr/zrstr_charset.h"

gw_option_t gw_option;

namespace {

constexpr int32_t kCharsetUtf16 = 4;
constexpr int32_t kFirstRefusedCharset = 30;

bool is_blank_(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Settings are refused, not guessed: a value with anything past its number,
// or outside its range, ends the start-up naming the key and the value.
[[noreturn]] void refuse_(const char* key, const char* value) {
    gw_fatal(__FILE__, __LINE__, "Invalid value of %s: '%s'", key, value);
}

// The decimal number (with an optional sign) at the start of `text`; false
// when there is none or it overflows. *rest points past its digits.
bool leading_number_(const char* text, int64_t* number, const char** rest) {
    errno = 0;
    char* end = nullptr;
    *number = std::strtoll(text, &end, 10);
    *rest = end;
    return end != text && errno == 0;
}

int32_t number_in_(const char* key, const char* value, int32_t min, int32_t max) {
    int64_t number = 0;
    const char* rest = nullptr;
    if (!leading_number_(value, &number, &rest) || *rest != '\0' || number < min || number > max) refuse_(key, value);
    return static_cast<int32_t>(number);
}

// A size: a number, then at most one of the suffixes K, M, G (either case).
// Sign and range are the caller's.
int64_t size_of_(const char* key, const char* value) {
    if (value[0] == '\0') return 0;
    int64_t number = 0;
    const char* rest = nullptr;
    if (!leading_number_(value, &number, &rest)) refuse_(key, value);
    if (rest[0] != '\0' && (rest[1] != '\0' || std::strchr("KkMmGg", rest[0]) == nullptr)) refuse_(key, value);
    return gw_option_size(value);
}

int64_t size_in_(const char* key, const char* value) {
    const int64_t size = size_of_(key, value);
    if (size < 0) refuse_(key, value);
    return size;
}

void set_flag_(uint8_t* flag, const char* value) {
    if (value[0] == 'Y' || value[0] == 'y') *flag = 1;
}

int32_t charset_(const char* value) {
    const auto len = static_cast<int32_t>(std::strlen(value));
    auto unnamed = [](int32_t id) { return id < 0 || id >= ZRSTR_CS_NONE; };
    int32_t id = zrstr_get_charset_id(value, len);
    if (unnamed(id)) id = zrstr_get_charset_id_by_alias(value, len);
    if (unnamed(id)) {
        // IANA spells some names with "_" where the table's aliases have "-"
        // (Shift_JIS).
        char dashed[GW_OPTION_LINE_MAX + 1];
        std::snprintf(dashed, sizeof dashed, "%s", value);
        std::replace(dashed, dashed + std::strlen(dashed), '_', '-');
        id = zrstr_get_charset_id_by_alias(dashed, len);
    }
    if (unnamed(id) || id == kCharsetUtf16 || id >= kFirstRefusedCharset) refuse_("CHARACTER_SET", value);
    return id;
}

void apply_(allocator_t* allocator, const char* key, const char* value) {
    auto is = [key](const char* name) { return strcasecmp(key, name) == 0; };
    if (is("LOG_DIR")) {
        if (gw_option.log_dir != nullptr) allocator_free(allocator, gw_option.log_dir, __FILE__, __LINE__);
        gw_option.log_dir = gw_alloc_strdup(allocator, value, __FILE__, __LINE__);
    } else if (is("LOG_LVL")) {
        gw_option.log_lvl = number_in_(key, value, 0, GW_OPTION_LOG_LVL_MAX);
    } else if (is("LISTENER_PORT")) {
        // Its range is checked after the file, with its own message.
        gw_option.listener_port = number_in_(key, value, INT32_MIN, INT32_MAX);
    } else if (is("MAX_LOG_SIZE")) {
        gw_option.max_log_size = size_in_(key, value);
    } else if (is("MAX_LOG_BACKUP_SIZE")) {
        gw_option.max_log_backup_size = size_in_(key, value);
    } else if (is("FETCH_SIZE")) {
        const int64_t size = size_of_(key, value);
        if (size <= 0 || size > GW_OPTION_FETCH_SIZE_MAX)
            gw_fatal(__FILE__, __LINE__,
                     "Fetch size should be less than 64kb! FETCH_SIZE=%s is outside 1..64K (%d bytes)", value,
                     GW_OPTION_FETCH_SIZE_MAX);
        gw_option.fetch_size = size;
    } else if (is("IGNORE_WARNING")) {
        set_flag_(&gw_option.ignore_warning, value);
    } else if (is("SKIP_CHAR_CONV")) {
        set_flag_(&gw_option.skip_char_conv, value);
    } else if (is("MIN_POOL_SIZE")) {
        gw_option.min_pool_size = number_in_(key, value, 1, GW_OPTION_POOL_MAX);
    } else if (is("MAX_POOL_SIZE")) {
        gw_option.max_pool_size = number_in_(key, value, 1, GW_OPTION_POOL_MAX);
    } else if (is("CHARACTER_SET")) {
        gw_option.character_set = charset_(value);
    } else if (is("PREFETCH_ROWS")) {
        gw_option.prefetch_rows = number_in_(key, value, 0, INT32_MAX);
    } else if (is("PREFETCH_MEMORY")) {
        gw_option.prefetch_memory = size_in_(key, value);
    } else if (is("FETCH_ROWS_CNT")) {
        gw_option.fetch_rows_cnt = number_in_(key, value, 0, INT32_MAX);
    } else if (is("LISTENER_ADDRESS")) {
        if (inet_pton(AF_INET, value, &gw_option.listener_address) != 1) refuse_(key, value);
    } else if (is("CANCEL_FROM_ANY_HOST")) {
        set_flag_(&gw_option.cancel_from_any_host, value);
    } else if (is("LOGON_TIMEOUT")) {
        gw_option.logon_timeout_sec = number_in_(key, value, 1, GW_OPTION_LOGON_TIMEOUT_MAX);
    } else if (is("LOGON_PENDING_PER_HOST")) {
        gw_option.logon_pending_per_host = number_in_(key, value, 1, GW_OPTION_POOL_MAX);
    } else if (is("LOGON_FAILURE_DELAY")) {
        gw_option.logon_failure_delay_ms = number_in_(key, value, 0, GW_OPTION_LOGON_FAILURE_DELAY_MAX);
    } else if (is("CURSOR_IDLE_TIME")) {
        gw_option.cursor_idle_time_sec = number_in_(key, value, 1, GW_OPTION_CURSOR_IDLE_TIME_MAX);
    } else if (is("MAX_SESSION_MEMORY")) {
        const int64_t size = size_in_(key, value);
        if (size > 0) gw_option.max_session_memory = size;
    } else if (is("MAX_GATEWAY_MEMORY")) {
        const int64_t size = size_in_(key, value);
        if (size > 0) gw_option.max_gateway_memory = size;
    }
}

// Reads one line into `line` (GW_OPTION_LINE_MAX + 1 bytes) without its line
// feed: 1 for a line that fits, 0 for one that was too long (discarded to its
// end), -1 at the end of the file.
int read_line_(std::FILE* file, char* line) {
    size_t used = 0;
    bool too_long = false;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
        if (used < GW_OPTION_LINE_MAX) {
            line[used++] = static_cast<char>(c);
        } else {
            too_long = true;
        }
    }
    line[used] = '\0';
    if (c == EOF && used == 0 && !too_long) return -1;
    return too_long ? 0 : 1;
}

// Copies `text` cut to size - 1 characters into `out`, then trims the copy
// and moves it to the start of `out`.
void copy_trimmed_(char* out, int32_t size, const char* text) {
    std::snprintf(out, static_cast<size_t>(size), "%s", text);
    const char* kept = gw_str_trim(out);
    std::memmove(out, kept, std::strlen(kept) + 1);
}

void check_port_() {
    if (gw_option.listener_port < 1 || gw_option.listener_port > GW_OPTION_PORT_MAX)
        gw_fatal(__FILE__, __LINE__, "Listener port %d is out of range (1-%d)!", gw_option.listener_port,
                 GW_OPTION_PORT_MAX);
}

// The log would raise a smaller size without a word: MAX_LOG_SIZE to 1M, and
// MAX_LOG_BACKUP_SIZE to three times MAX_LOG_SIZE, so the backups hold three
// files. Either is refused instead, whatever order the file gives them in.
void check_log_sizes_() {
    const long long size = gw_option.max_log_size, backup = gw_option.max_log_backup_size;
    if (size != 0 && size < CLIENT_LOG_MIN_FILE_SIZE)
        gw_fatal(__FILE__, __LINE__,
                 "MAX_LOG_SIZE=%lld (bytes) is below the 1M a log file may hold: 0 (no limit) or 1M and more", size);
    if (size != 0 && backup != 0 && backup / 3 < size)
        gw_fatal(__FILE__, __LINE__,
                 "MAX_LOG_BACKUP_SIZE=%lld (bytes) is below three times MAX_LOG_SIZE=%lld: "
                 "0 (no limit) or %lld and more",
                 backup, size, size > INT64_MAX / 3 ? INT64_MAX : 3 * size);
}

// One host's connections waiting for their logon each hold a worker: the
// pool's threads less the special-connection thread and one worker left to
// every other host. A pool of one worker (or none) cannot keep hosts apart:
// its one worker is all a host may hold.
void check_logon_pending_() {
    const int32_t most = std::max(gw_option.max_pool_size - 2, 1);
    if (gw_option.logon_pending_per_host > most)
        gw_fatal(__FILE__, __LINE__,
                 "LOGON_PENDING_PER_HOST=%d would let one host hold every worker of MAX_POOL_SIZE=%d: at most %d "
                 "(MAX_POOL_SIZE - 2), or leave it out to take that from the pool",
                 gw_option.logon_pending_per_host, gw_option.max_pool_size, most);
}

}  // namespace

extern "C" int32_t gw_option_logon_pending_limit(uint32_t workers) {
    const int64_t most = std::max<int64_t>(int64_t{workers} - 1, 1);
    const int32_t set = gw_option.logon_pending_per_host;
    return static_cast<int32_t>(set > 0 ? std::min<int64_t>(set, most) : most);
}

extern "C" int64_t gw_option_gateway_memory_default(void) {
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    // A system that cannot tell leaves the sessions' own budgets the bound.
    if (pages <= 0 || page_size <= 0) return INT64_MAX;
    return static_cast<int64_t>(pages) / 2 * page_size;
}

extern "C" void gw_option_set_default(void) {
    gw_option = {};
    gw_option.log_lvl = 2;
    gw_option.listener_port = 9999;
    gw_option.fetch_size = 32768;
    gw_option.min_pool_size = 10;
    gw_option.max_pool_size = 100;
    gw_option.character_set = GW_OPTION_CHARSET_NONE;
    gw_option.prefetch_rows = 1;
    gw_option.max_session_memory = GW_OPTION_SESSION_MEMORY_DEFAULT;
    gw_option.max_gateway_memory = gw_option_gateway_memory_default();
    gw_option.listener_address = htonl(INADDR_ANY);
    gw_option.logon_timeout_sec = 60;
    gw_option.logon_failure_delay_ms = 1000;
    gw_option.cursor_idle_time_sec = 10;
}

extern "C" char* gw_str_trim(char* text) {
    if (text == nullptr) return nullptr;
    while (is_blank_(*text)) ++text;
    size_t len = std::strlen(text);
    while (len > 0 && (is_blank_(text[len - 1]) || text[len - 1] == '\r')) --len;
    text[len] = '\0';
    return text;
}

extern "C" char* gw_option_split(char* line, char* key, int32_t key_size, char* value, int32_t value_size) {
    char* trimmed = gw_str_trim(line);
    char* equals = std::strchr(trimmed, '=');
    if (equals == nullptr) return nullptr;
    *equals = '\0';
    copy_trimmed_(key, key_size, trimmed);
    copy_trimmed_(value, value_size, gw_str_trim(equals + 1));
    return value;
}

extern "C" int64_t gw_option_size(const char* text) {
    const size_t len = std::strlen(text);
    if (len == 0) return 0;
    int64_t multiplier = 1;
    switch (text[len - 1]) {
        case 'K': case 'k': multiplier = int64_t{1} << 10; break;
        case 'M': case 'm': multiplier = int64_t{1} << 20; break;
        case 'G': case 'g': multiplier = int64_t{1} << 30; break;
        default: break;
    }
    const int64_t number = std::strtoll(text, nullptr, 10);
    int64_t size;
    if (__builtin_mul_overflow(number, multiplier, &size))
        return number < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return size;
}

extern "C" void gw_option_load(allocator_t* allocator, const char* path, const char* default_path) {
    gw_option_set_default();
    std::FILE* file = nullptr;
    if (path != nullptr && path[0] != '\0') {
        file = std::fopen(path, "rb");
        if (file == nullptr) gw_fatal(__FILE__, __LINE__, "Configuration file '%s' does not exist!", path);
    } else if (default_path != nullptr) {
        file = std::fopen(default_path, "rb");
        // Only a missing default file leaves the defaults: one that is there
        // but cannot be read would silently run a gateway its operator did
        // not configure.
        if (file == nullptr && errno != ENOENT)
            gw_fatal(__FILE__, __LINE__, "Configuration file '%s' cannot be read [%d]", default_path, errno);
    }
    if (file != nullptr) {
        char line[GW_OPTION_LINE_MAX + 1];
        char key[GW_OPTION_KEY_MAX + 1];
        char value[GW_OPTION_LINE_MAX + 1];
        int got;
        while ((got = read_line_(file, line)) >= 0) {
            if (got == 0 || line[0] == '#') continue;
            if (gw_option_split(line, key, sizeof key, value, sizeof value) == nullptr) continue;
            apply_(allocator, key, value);
        }
        // A directory opens, and fails at its first read.
        if (std::ferror(file) != 0)
            gw_fatal(__FILE__, __LINE__, "Configuration file '%s' cannot be read [%d]",
                     path != nullptr && path[0] != '\0' ? path : default_path, errno);
        std::fclose(file);
    }
    check_port_();
    check_log_sizes_();
    check_logon_pending_();
}
