/*
 * Reading zrgw.cfg; see gateway/gw_option.h.
 *
 * Lines are read whole with a bounded buffer: a line longer than
 * GW_OPTION_LINE_MAX characters is discarded to its end, so its tail never
 * reads as a line of its own. Numbers are parsed with strtoll and held to the
 * int32 range where the setting is 32 bits wide; sizes multiply in 64 bits
 * and saturate, so no suffix can wrap a size into a small or negative one.
 */
#include "gateway/gw_option.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/gw_raise.h"
#include "zrstr/zrstr_charset.h"

// Holds the process-wide settings and fills them from a text file of KEY=VALUE lines.
// gw_option_load first writes the defaults, then passes each line through read_line_,
// gw_option_split and apply_, so a key missing from the file keeps its default. The port is
// checked once at the end, whether or not a file was read. The pool, the listener and the logs
// read this structure without a lock, so loading has to come before they start.
gw_option_t gw_option;

namespace {

constexpr int32_t kCharsetUtf16 = 4;
constexpr int32_t kFirstRefusedCharset = 30;

bool is_blank_(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Parsing stops at the first character that is not a digit, which lets gw_option_size pass "64M"
// and get 64. Text without a leading number gives 0, and values beyond 64 bits stick at the int64
// limits.
int64_t number64_(const char* text) {
    errno = 0;
    return std::strtoll(text, nullptr, 10);
}

// Clamps instead of truncating: "3000000000" becomes 2147483647, where a plain cast would turn it
// negative.
int32_t number32_(const char* text) {
    const int64_t value = number64_(text);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Only the first letter counts, so "Y" and "yes" both switch the flag on. Any other value leaves
// it as it was, which is 0 after the defaults.
void set_flag_(uint8_t* flag, const char* value) {
    if (value[0] == 'Y' || value[0] == 'y') *flag = 1;
}

// An unknown name (negative id), the UTF-16 id and ids from 30 up all end as
// GW_OPTION_CHARSET_NONE, the same value as when the key is absent.
int32_t charset_(const char* value) {
    const int32_t id = zrstr_get_charset_id(value, static_cast<int32_t>(std::strlen(value)));
    if (id < 0 || id == kCharsetUtf16 || id >= kFirstRefusedCharset) return GW_OPTION_CHARSET_NONE;
    return id;
}

// Key names match without regard to case, and a key that matches none of them is silently ignored.
void apply_(allocator_t* allocator, const char* key, const char* value) {
    auto is = [key](const char* name) { return strcasecmp(key, name) == 0; };
    if (is("LOG_DIR")) {
        // A repeated LOG_DIR replaces the earlier copy, so that one is released first. The value
        // needs its own copy because it sits in a stack buffer of gw_option_load.
        if (gw_option.log_dir != nullptr) allocator_free(allocator, gw_option.log_dir, __FILE__, __LINE__);
        gw_option.log_dir = gw_alloc_strdup(allocator, value, __FILE__, __LINE__);
    } else if (is("LOG_LVL")) {
        gw_option.log_lvl = number32_(value);
    } else if (is("LISTENER_PORT")) {
        gw_option.listener_port = number32_(value);
    } else if (is("MAX_LOG_SIZE")) {
        gw_option.max_log_size = gw_option_size(value);
    } else if (is("MAX_LOG_BACKUP_SIZE")) {
        gw_option.max_log_backup_size = gw_option_size(value);
    } else if (is("FETCH_SIZE")) {
        const int64_t size = gw_option_size(value);
        // Checked before it is stored. A value that does not parse gives 0 and is therefore fatal
        // too, while "32K" gives 32768.
        if (size <= 0 || size > GW_OPTION_FETCH_SIZE_MAX) gw_fatal(__FILE__, __LINE__, "Fetch size should be less than 64kb!");
        gw_option.fetch_size = size;
    } else if (is("IGNORE_WARNING")) {
        set_flag_(&gw_option.ignore_warning, value);
    } else if (is("SKIP_CHAR_CONV")) {
        set_flag_(&gw_option.skip_char_conv, value);
    } else if (is("MIN_POOL_SIZE")) {
        gw_option.min_pool_size = number32_(value);
    } else if (is("MAX_POOL_SIZE")) {
        gw_option.max_pool_size = number32_(value);
    } else if (is("CHARACTER_SET")) {
        gw_option.character_set = charset_(value);
    } else if (is("PREFETCH_ROWS")) {
        gw_option.prefetch_rows = number32_(value);
    } else if (is("PREFETCH_MEMORY")) {
        gw_option.prefetch_memory = gw_option_size(value);
    } else if (is("FETCH_ROWS_CNT")) {
        gw_option.fetch_rows_cnt = number32_(value);
    } else if (is("MAX_SESSION_MEMORY")) {
        const int64_t size = gw_option_size(value);
        // Zero, negative or unparsable sizes are skipped, which keeps the value already set.
        if (size > 0) gw_option.max_session_memory = size;
    }
}

// Reads one line into `line` (GW_OPTION_LINE_MAX + 1 bytes) without its line
// feed: 1 for a line that fits, 0 for one that was too long (discarded to its
// end), -1 at the end of the file.
int read_line_(std::FILE* file, char* line) {
    size_t used = 0;
    bool too_long = false;
    // An int rather than a char, so that EOF stays distinct from a 0xFF byte.
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
        if (used < GW_OPTION_LINE_MAX) {
            line[used++] = static_cast<char>(c);
        } else {
            too_long = true;
        }
    }
    line[used] = '\0';
    // A last line without a line feed is still returned as a line; the end is reported by the next
    // call. An empty line in the middle returns 1, because it stopped at a line feed and not at
    // EOF.
    if (c == EOF && used == 0 && !too_long) return -1;
    return too_long ? 0 : 1;
}

// Copies `text` cut to size - 1 characters into `out`, then trims the copy
// and moves it to the start of `out`.
void copy_trimmed_(char* out, int32_t size, const char* text) {
    std::snprintf(out, static_cast<size_t>(size), "%s", text);
    const char* kept = gw_str_trim(out);
    // The kept text lies inside the same buffer, so the ranges can overlap and memcpy would not
    // do. The extra byte moves the terminator.
    std::memmove(out, kept, std::strlen(kept) + 1);
}

void check_port_() {
    if (gw_option.listener_port < 1 || gw_option.listener_port > GW_OPTION_PORT_MAX)
        gw_fatal(__FILE__, __LINE__, "Listener port %d is out of range (1-%d)!", gw_option.listener_port,
                 GW_OPTION_PORT_MAX);
}

}  // namespace

extern "C" void gw_option_set_default(void) {
    // Zeroes every field, so the ones not set below start at 0 and log_dir at null, which tells
    // apply_ there is nothing to free.
    gw_option = {};
    gw_option.log_lvl = 2;
    gw_option.listener_port = 9999;
    gw_option.fetch_size = 32768;
    gw_option.min_pool_size = 10;
    gw_option.max_pool_size = 100;
    gw_option.character_set = GW_OPTION_CHARSET_NONE;
    gw_option.prefetch_rows = 1;
    gw_option.max_session_memory = GW_OPTION_SESSION_MEMORY_DEFAULT;
}

// Works in place: it writes a terminator into the text and returns a pointer into it, so that
// pointer must not be freed. A carriage return is dropped at the end only, which handles CRLF
// files; an all-blank text gives an empty string.
extern "C" char* gw_str_trim(char* text) {
    if (text == nullptr) return nullptr;
    while (is_blank_(*text)) ++text;
    size_t len = std::strlen(text);
    while (len > 0 && (is_blank_(text[len - 1]) || text[len - 1] == '\r')) --len;
    text[len] = '\0';
    return text;
}

// Cuts at the first equals sign and alters the line: "A = B=C" gives key "A" and value "B=C".
// Without an equals sign it returns null and leaves both output buffers untouched.
extern "C" char* gw_option_split(char* line, char* key, int32_t key_size, char* value, int32_t value_size) {
    char* trimmed = gw_str_trim(line);
    char* equals = std::strchr(trimmed, '=');
    if (equals == nullptr) return nullptr;
    *equals = '\0';
    copy_trimmed_(key, key_size, trimmed);
    copy_trimmed_(value, value_size, gw_str_trim(equals + 1));
    return value;
}

// Only the very last character can be a unit: "64K" is 64 * 1024 = 65536, but "64KB" is plain 64.
// A trailing blank would hide the unit, so the text must come trimmed, as gw_option_split delivers
// it.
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
    const int64_t number = number64_(text);
    int64_t size;
    // The multiplier is positive, so the sign of the number tells which limit was passed:
    // "9000000000G" exceeds int64 and becomes its maximum.
    if (__builtin_mul_overflow(number, multiplier, &size))
        return number < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return size;
}

// A path that was asked for must open, or startup fails; a default file that cannot be opened just
// leaves the defaults. An empty path counts as none given.
extern "C" void gw_option_load(allocator_t* allocator, const char* path, const char* default_path) {
    gw_option_set_default();
    std::FILE* file = nullptr;
    if (path != nullptr && path[0] != '\0') {
        file = std::fopen(path, "rb");
        if (file == nullptr) gw_fatal(__FILE__, __LINE__, "Configuration file '%s' does not exist!", path);
    } else if (default_path != nullptr) {
        file = std::fopen(default_path, "rb");
    }
    if (file != nullptr) {
        char line[GW_OPTION_LINE_MAX + 1];
        char key[GW_OPTION_KEY_MAX + 1];
        char value[GW_OPTION_LINE_MAX + 1];
        int got;
        while ((got = read_line_(file, line)) >= 0) {
            // A comment needs its # in the first column. An indented one goes on to the split and,
            // if it has an equals sign, ends as an unknown key.
            if (got == 0 || line[0] == '#') continue;
            if (gw_option_split(line, key, sizeof key, value, sizeof value) == nullptr) continue;
            apply_(allocator, key, value);
        }
        std::fclose(file);
    }
    check_port_();
}
