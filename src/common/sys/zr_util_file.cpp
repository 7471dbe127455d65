/*
 * Directory creation and path operations.
 *
 * zr_mkdir_recursive tries the directory first and climbs to its parent only
 * when the kernel says a parent is missing (ENOENT), so an existing tree costs
 * one system call. "Exists" means exists as a directory: a file in the way is
 * a failure. A failure deep down is reported where it happened (errno and its
 * text), and every level above it adds a "cascade" line naming its own path.
 *
 * Paths are copied into std::string for the walk: the copies are local and
 * short (under ZR_PATH_LENGTH_SIZE), and the caller's text is never changed.
 */
#include "common/sys/zr_util_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_product.h"
#include "common/sys/zr_sysmsg.h"

namespace {

constexpr mode_t kDirMode = 0777;  // narrowed by the process umask, as mkdir(1) does
constexpr mode_t kPrivateDirMode = 0700;

bool is_separator_(char c) { return c == '/' || c == '\\'; }

bool is_device_path_(const char* path) { return path[0] == '\\' && path[1] == '\\'; }

// Absolute and short enough; what directory creation accepts.
bool within_limits_(const char* path) {
    return path != nullptr && path[0] == '/' &&
           strnlen(path, ZR_PATH_LENGTH_SIZE) < ZR_PATH_LENGTH_SIZE;
}

bool is_directory_(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// 0 when the directory exists afterwards, else the errno of the failure.
int make_dir_(const char* path, mode_t mode) {
    if (mkdir(path, mode) == 0) return 0;
    const int err = errno;
    return err == EEXIST && is_directory_(path) ? 0 : err;
}

void report_failure_(const char* path, int err) {
    char buffer[128];
    const char* text = strerror_r(err, buffer, sizeof buffer);
    zr_sysmsg_report(ZR_SYSMSG_TYPE_ERROR, ZR_SYSMSG_EVENT_ID, STDOUT_COMMON_PRINT_STRING_2, path,
                     err, text);
}

// The path (not empty) with a final separator.
std::string with_slash_(std::string_view path) {
    std::string result(path);
    if (!is_separator_(result.back())) result += '/';
    return result;
}

// The path without trailing separators; the root keeps its one "/".
std::string without_trailing_slashes_(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

// `path` is absolute and has no trailing separator (but may be "/").
int mkdir_recursive_(const std::string& path, mode_t mode) {
    int err = make_dir_(path.c_str(), mode);
    if (err == ENOENT) {
        const std::string parent = without_trailing_slashes_(
            std::string_view(path).substr(0, std::max<size_t>(path.rfind('/'), 1)));
        const int rc = mkdir_recursive_(parent, mode);
        if (rc != 0) {
            zr_sysmsg_report(ZR_SYSMSG_TYPE_ERROR, ZR_SYSMSG_EVENT_ID, STDOUT_COMMON_PRINT_STRING_1,
                             path.c_str());
            return rc;
        }
        err = make_dir_(path.c_str(), mode);
    }
    if (err == 0) return 0;
    report_failure_(path.c_str(), err);
    return -1;
}

template <typename T>
bool parse_decimal_(const char* text, T* out) {
    const char* end = text + std::strlen(text);
    if (text == end) {
        *out = 0;
        return true;
    }
    // Digits only: from_chars would stop quietly at the first other character.
    for (const char* p = text; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    T value{};
    const auto [stop, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || stop != end) return false;
    *out = value;
    return true;
}

}  // namespace

extern "C" {

int zr_mkdir_recursive(const char* path) {
    if (!within_limits_(path)) return -1;
    return mkdir_recursive_(without_trailing_slashes_(path), kDirMode);
}

int zr_mkdir_recursive_private(const char* path) {
    if (!within_limits_(path)) return -1;
    return mkdir_recursive_(without_trailing_slashes_(path), kPrivateDirMode);
}

int zr_mkdir_parents(const char* path) {
    if (!within_limits_(path)) return ERROR_SYSCALL_MKDIR;
    const std::string copy(path);
    // Each run of separators after the root ends a directory name; the
    // directory is the path cut at the run's last separator.
    for (size_t i = 1; i < copy.size(); ++i) {
        if (copy[i] != '/' || (i + 1 < copy.size() && copy[i + 1] == '/')) continue;
        const std::string dir = copy.substr(0, i);
        const int err = make_dir_(dir.c_str(), kDirMode);
        if (err != 0) {
            report_failure_(dir.c_str(), err);
            return ERROR_SYSCALL_MKDIR;
        }
    }
    return 0;
}

int zr_path_append_slash(char* path, size_t size) {
    const size_t length = std::strlen(path);
    if (length == 0 || is_separator_(path[length - 1])) return 1;
    if (length + 2 > size) return -1;
    path[length] = '/';
    path[length + 1] = '\0';
    return 0;
}

char* zr_path_dirname(const char* path, char* out, size_t out_size) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    const std::string_view text(path);
    const size_t last = is_device_path_(path) ? text.rfind('\\') : text.find_last_of("/\\");
    if (last == std::string_view::npos || last + 2 > out_size) return nullptr;
    std::memcpy(out, path, last + 1);
    out[last + 1] = '\0';
    return out;
}

void zr_path_normalize(char* path) {
    if (is_device_path_(path)) return;
    char* write = path;
    for (const char* read = path; *read != '\0'; ++read) {
        if (!is_separator_(*read)) {
            *write++ = *read;
        } else if (write == path || write[-1] != '/') {
            *write++ = '/';
        }
    }
    *write = '\0';
}

int zr_get_instance_path(const char* given, char* out, size_t out_size, int32_t kind) {
    std::string result;
    if (given != nullptr && given[0] != '\0') {
        result = with_slash_(given);
    } else {
        // Without a home directory the result would be a relative path that
        // silently depends on the working directory.
        const char* home = zr_get_home(kind);
        if (home[0] == '\0') return -1;
        result = with_slash_(home) + "instance/" + zr_get_sid(kind) + "/path/";
    }
    if (result.size() + 1 > out_size) return -1;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

const char* zr_path_strip_home(const char* path, int32_t kind) {
    const char* home = zr_get_home(kind);
    const size_t length = std::strlen(home);
    if (length == 0 || std::strncmp(path, home, length) != 0 || path[length] == '\0') return path;
    // Only a whole directory name matches: "/opt/zr" is not the home of "/opt/zr2/x".
    if (is_separator_(home[length - 1])) return path + length;
    if (is_separator_(path[length])) return path + length + 1;
    return path;
}

bool zr_str_to_u16(const char* text, uint16_t* out) { return parse_decimal_(text, out); }

bool zr_str_to_u32(const char* text, uint32_t* out) { return parse_decimal_(text, out); }

}  // extern "C"
