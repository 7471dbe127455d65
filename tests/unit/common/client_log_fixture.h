// What the log tests share: an error callback that records its calls (the
// gateway's own ends the process), a temporary log directory, file helpers,
// and a fixture that gives the test thread its own log handle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/alloc/allocator.h"
#include "common/log/client_log.h"
#include "temp_dir.h"

namespace zr_test {

struct LogReport {
    std::string file;
    int line;
    std::string message;
};

inline std::mutex log_reports_mutex;
inline std::vector<LogReport> log_reports;

// The error callback of the tests: records and returns.
inline void record_log_report(const char* file, int line, const char* format, ...) {
    char text[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> guard(log_reports_mutex);
    log_reports.push_back({file, line, text});
}

inline std::vector<LogReport> take_log_reports() {
    std::lock_guard<std::mutex> guard(log_reports_mutex);
    std::vector<LogReport> taken;
    taken.swap(log_reports);
    return taken;
}

inline std::vector<std::string> report_messages(const std::vector<LogReport>& reports) {
    std::vector<std::string> messages;
    for (const LogReport& report : reports) messages.push_back(report.message);
    return messages;
}

inline std::vector<std::string> read_lines(const std::string& path) {
    std::istringstream text(read_file(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Names of the regular files in `dir`, sorted; none when it does not exist.
inline std::vector<std::string> list_files(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The test thread's own handle over a fresh directory; freed at the end when
// the test has not freed it.
class ClientLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        take_log_reports();
        hdl_ = client_log_hdl_new(&_system_allocator, 1);
    }
    void TearDown() override {
        if (client_log_hdl_current() != nullptr) client_log_hdl_free(&_system_allocator);
        take_log_reports();
    }

    int set_attr(int64_t max_log_size, int64_t max_backup_size, int32_t level = CLIENT_LOG_INFO) {
        return client_log_hdl_set_log_attr("GW", level, dir_.path().c_str(), "GW", max_log_size,
                                           max_backup_size, record_log_report);
    }
    std::string backup_dir() const { return dir_.path() + "/backup"; }
    std::string info_path() const { return dir_.path() + "/.backup.info"; }

    TempDir dir_{"zrgw_log"};
    client_log_hdl_t* hdl_ = nullptr;
};

}  // namespace zr_test
