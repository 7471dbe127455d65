/*
 * Last words; see platform/last_words.h. Only write(), open(), fstat(),
 * fcntl(), close() and clock_gettime() are called, all async-signal-safe; no
 * allocation, no stdio.
 */
#include "platform/last_words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// Builds a line of text in a caller's fixed buffer and writes it to standard error, then to a file
// whose path was stored beforehand. The path and the zone offset are the only shared state:
// zr_last_words_set_file fills both, and zr_last_words later reads them to open the file and to
// work out a local time stamp by plain arithmetic. The add functions share one rule: they stop one
// byte short of the buffer's end and leave the text NUL-terminated.
constexpr size_t kPathSize = 4096;

// Written at start-up, before any handler runs; read in handlers.
char file_path_[kPathSize] = "";
std::atomic<long> utc_offset_s_{0};

// Continues after a short write; an error, an interrupted call included, drops the rest silently.
void write_all_(int fd, const char* text, size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, text, len);
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

// Digits come out lowest first, so they are stored backwards and copied in reverse. The 24 places
// hold the 20 decimal digits of the largest uint64_t.
void add_digits_(zr_line_t* line, uint64_t value, unsigned base, size_t min_width) {
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (n < min_width && n < sizeof digits) digits[n++] = '0';
    while (n > 0 && line->used + 1 < ZR_LINE_SIZE) line->text[line->used++] = digits[--n];
    line->text[line->used] = '\0';
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days_(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
    // Counts from 0000-03-01 instead, so that a leap day falls at the end of its year. Day 0
    // becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

// "YYYY-mm-dd HH:MM:SS.uuuuuu " of the local time now.
void add_stamp_(zr_line_t* line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = static_cast<int64_t>(now.tv_sec) + utc_offset_s_.load();
    // Rounds down before 1970 too: local -1 gives day -1 and second 86399, where plain division
    // would give day 0 and a negative second.
    const int64_t days = (local >= 0 ? local : local - 86399) / 86400;
    const int64_t second_of_day = local - days * 86400;
    int64_t year;
    unsigned month, day;
    civil_from_days_(days, &year, &month, &day);
    add_digits_(line, static_cast<uint64_t>(year), 10, 4);
    zr_line_add(line, "-");
    add_digits_(line, month, 10, 2);
    zr_line_add(line, "-");
    add_digits_(line, day, 10, 2);
    zr_line_add(line, " ");
    add_digits_(line, static_cast<uint64_t>(second_of_day / 3600), 10, 2);
    zr_line_add(line, ":");
    add_digits_(line, static_cast<uint64_t>(second_of_day / 60 % 60), 10, 2);
    zr_line_add(line, ":");
    add_digits_(line, static_cast<uint64_t>(second_of_day % 60), 10, 2);
    zr_line_add(line, ".");
    add_digits_(line, static_cast<uint64_t>(now.tv_nsec / 1000), 10, 6);
    zr_line_add(line, " ");
}

}  // namespace

extern "C" void zr_line_add(zr_line_t* line, const char* text) {
    while (*text != '\0' && line->used + 1 < ZR_LINE_SIZE) line->text[line->used++] = *text++;
    line->text[line->used] = '\0';
}

extern "C" void zr_line_add_int(zr_line_t* line, int64_t value) {
    if (value < 0) zr_line_add(line, "-");
    // Negating as unsigned keeps INT64_MIN from overflowing.
    add_digits_(line, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), 10, 1);
}

extern "C" void zr_line_add_ptr(zr_line_t* line, const void* pointer) {
    if (pointer == nullptr) {
        zr_line_add(line, "(nil)");
        return;
    }
    zr_line_add(line, "0x");
    add_digits_(line, reinterpret_cast<uintptr_t>(pointer), 16, 1);
}

extern "C" void zr_last_words_set_file(const char* path) {
    const size_t len = std::strlen(path);
    // A path that is too long leaves the earlier one in place.
    if (len < kPathSize) std::memcpy(file_path_, path, len + 1);
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) utc_offset_s_.store(local.tm_gmtoff);
}

extern "C" int zr_fatal_file_open(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat status{};
    // Checks the opened descriptor, not the path, so the file cannot be exchanged between check
    // and use.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Writes to a regular file never wait anyway; the flag only kept the
    // open from waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

extern "C" void zr_last_words(const zr_line_t* line) {
    // Standard error comes first, so the line is out even if the file cannot be opened.
    write_all_(STDERR_FILENO, line->text, line->used);
    write_all_(STDERR_FILENO, "\n", 1);
    if (file_path_[0] == '\0') return;
    const int fd = zr_fatal_file_open(file_path_);
    if (fd < 0) return;
    // Stamp, text and line feed share one buffer and normally go out in one appending write. The
    // stamp takes 27 characters for a four-digit year, so a full line of 511 keeps its first 483.
    zr_line_t stamped{};
    add_stamp_(&stamped);
    zr_line_add(&stamped, line->text);
    zr_line_add(&stamped, "\n");
    // A line cut to the buffer still ends the file's line.
    stamped.text[stamped.used - 1] = '\n';
    write_all_(fd, stamped.text, stamped.used);
    ::close(fd);
}
