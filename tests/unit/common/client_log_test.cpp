// The log's handles and lines: the line format parsed back from the file,
// the size attributes, paths that do not fit, open failures, the current
// handle pointers and a missing handle.
#include "common/log/client_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client_log_fixture.h"

namespace {

using zr_test::ClientLogTest;
using zr_test::LogReport;
using zr_test::read_file;
using zr_test::read_lines;
using zr_test::record_log_report;
using zr_test::report_messages;
using zr_test::take_log_reports;

// The stamp of the clock the log reads (CLOCK_REALTIME): time() reads the
// coarse clock, which may still show the previous second.
std::string local_stamp_now() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
    return text;
}

struct ParsedLine {
    std::string stamp;  // "MM-DD hh:mm:ss"
    int pid;
    std::string tag;
    std::string file;
    std::string line;
    size_t gap;
    std::string message;
};

// `text` has the shape of `pattern` where each 'd' stands for a digit.
bool has_shape(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        const bool ok = pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                          : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

// "MM-DD hh:mm:ss.uuuuuu [pid][TAG] file______:line<gap>message"
ParsedLine parse_line(const std::string& text) {
    ParsedLine parsed{};
    const size_t pid_end = text.find(']', 23);
    EXPECT_TRUE(has_shape(std::string_view(text).substr(0, 23), "dd-dd dd:dd:dd.dddddd [")) << text;
    if (pid_end == std::string::npos || text.size() < pid_end + 18) {
        ADD_FAILURE() << "short line: " << text;
        return parsed;
    }
    parsed.stamp = text.substr(0, 14);
    parsed.pid = std::stoi(text.substr(23, pid_end - 23));
    EXPECT_EQ(text.substr(pid_end + 1, 1), "[");
    parsed.tag = text.substr(pid_end + 2, 3);
    EXPECT_EQ(text.substr(pid_end + 5, 2), "] ");
    parsed.file = text.substr(pid_end + 7, 10);
    EXPECT_EQ(text[pid_end + 17], ':');
    const size_t line_start = pid_end + 18;
    const size_t line_end = text.find_first_not_of("0123456789", line_start);
    parsed.line = text.substr(line_start, line_end - line_start);
    const size_t message_start = text.find_first_not_of(' ', line_end);
    parsed.gap = message_start - line_end;
    parsed.message = text.substr(message_start);
    return parsed;
}

using ClientLogLineTest = ClientLogTest;

TEST_F(ClientLogLineTest, EachLevelCarriesItsTagGapCutFileNameAndLine) {
    struct Case {
        int32_t level;
        const char* file;
        int line;
        const char* tag;
        const char* file_field;
        const char* line_field;
        size_t gap;
    };
    const Case cases[] = {
        {0, "gw_main.cpp", 7, "FAT", "gw_main.cp", "007", 1},
        {1, "a.c", 42, "ERR", "a.c       ", "042", 1},
        {2, "exactly10c", 999, "WAR", "exactly10c", "999", 1},
        {3, "gw_session.cpp", 1234, "INF", "gw_session", "1234", 1},
        {4, "dbg.cpp", 5, "DBG", "dbg.cpp   ", "005", 3},
        {5, "trc.cpp", 5, "TRC", "trc.cpp   ", "005", 5},
        {6, "itl.cpp", 5, "ITL", "itl.cpp   ", "005", 7},
        {7, "other.cpp", 123456, "---", "other.cpp ", "123456", 1},
    };
    ASSERT_EQ(set_attr(0, 0, 7), 0);
    const std::string before = local_stamp_now();
    for (const Case& c : cases) {
        EXPECT_EQ(client_log_print(c.level, c.file, c.line, "message %d of %s", c.level, "case"), 0);
    }
    EXPECT_EQ(client_log_print(8, "above.cpp", 1, "above the handle's level"), 0);
    const std::string after = local_stamp_now();

    const std::vector<std::string> lines = read_lines(hdl_->path);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(lines[i]);
        const ParsedLine parsed = parse_line(lines[i]);
        EXPECT_LE(before, parsed.stamp);
        EXPECT_LE(parsed.stamp, after);
        EXPECT_EQ(parsed.pid, getpid());
        EXPECT_EQ(parsed.tag, c.tag);
        EXPECT_EQ(parsed.file, c.file_field);
        EXPECT_EQ(parsed.line, c.line_field);
        EXPECT_EQ(parsed.gap, c.gap);
        EXPECT_EQ(parsed.message, "message " + std::to_string(c.level) + " of case");
    }
    EXPECT_TRUE(take_log_reports().empty());
}

// The message is formatted again after the buffer grows: the arguments after
// the long one must still be read correctly.
TEST_F(ClientLogLineTest, MessageLongerThanTheFirstBufferIsWrittenWhole) {
    ASSERT_EQ(set_attr(0, 0), 0);
    for (size_t length : {1023u, 1024u, 5000u}) {
        const std::string body(length, 'm');
        ASSERT_EQ(client_log_print(CLIENT_LOG_INFO, "long.cpp", 1, "%s|%d|%s", body.c_str(), 77, "end"), 0);
    }
    const std::vector<std::string> lines = read_lines(hdl_->path);
    ASSERT_EQ(lines.size(), 3u);
    size_t i = 0;
    for (size_t length : {1023u, 1024u, 5000u}) {
        EXPECT_EQ(parse_line(lines[i++]).message, std::string(length, 'm') + "|77|end");
    }
}

// Bytes a peer sent reach a line through %s: whatever they hold, each event
// stays one line, and what they held can be read back from the escapes.
// Well-formed UTF-8 and tabs are kept; a format's own final line feed ends
// the line it is on.
TEST_F(ClientLogLineTest, PeerBytesAreEscapedSoEachEventIsOneLine) {
    struct Case {
        std::string argument;
        const char* message;
    };
    const Case cases[] = {
        {"select 1\n12-13 02:00:00.000000 [1][FAT] forged    :001 x", "select 1\\x0A12-13 02:00:00.000000 [1][FAT] forged    :001 x"},
        {"a\r\nb", "a\\x0D\\x0Ab"},
        {"esc\x1b del\x7f bell\a", "esc\\x1B del\\x7F bell\\x07"},
        {"back\\slash", "back\\\\slash"},
        {"tab\tkept, caf\xC3\xA9 \xED\x95\x9C \xF0\x9F\x98\x80", "tab\tkept, caf\xC3\xA9 \xED\x95\x9C \xF0\x9F\x98\x80"},
        // Cut, overlong, surrogate and stray continuation bytes.
        {"\xC3 \xC0\xAF \xED\xA0\x80 \x80 \xF4\x90\x80\x80 \xE2\x82",
         "\\xC3 \\xC0\\xAF \\xED\\xA0\\x80 \\x80 \\xF4\\x90\\x80\\x80 \\xE2\\x82"},
    };
    ASSERT_EQ(set_attr(0, 0), 0);
    for (const Case& c : cases) {
        const std::string text(c.argument);
        ASSERT_EQ(client_log_print(CLIENT_LOG_INFO, "peer.cpp", 1, "SQL [%.*s]", static_cast<int>(text.size()),
                                   text.data()),
                  0);
    }
    ASSERT_EQ(client_log_print(CLIENT_LOG_INFO, "own.cpp", 2, "own line feed\n"), 0);
    const std::vector<std::string> lines = read_lines(hdl_->path);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(parse_line(lines[i]).message, std::string("SQL [") + cases[i].message + "]") << i;
    EXPECT_EQ(parse_line(lines.back()).message, "own line feed");
}

// A role statement's password literal never reaches a line, whichever form
// the literal takes and however the statement is cut or spaced; the word in
// other places, and PASSWORD NULL, stay as they are.
TEST_F(ClientLogLineTest, RoleStatementPasswordsAreMasked) {
    struct Case {
        const char* statement;
        const char* message;
    };
    const Case cases[] = {
        {"alter role scott password 'tiger'", "alter role scott password '***'"},
        {"CREATE USER u WITH ENCRYPTED PASSWORD\n\t'it''s secret' VALID UNTIL 'infinity'",
         "CREATE USER u WITH ENCRYPTED PASSWORD\\x0A\t'***' VALID UNTIL 'infinity'"},
        {"create role r login password E'a\\'b' ; alter role r password 'x'",
         "create role r login password E'***' ; alter role r password '*'"},
        {"alter role r password $q$s'e$c$q$", "alter role r password $q$***$q$"},
        {"alter role r password 'cut off", "alter role r password '***"},
        {"alter role r password null", "alter role r password null"},
        {"select 'password' || password_col, mypassword 'x' from t", "select 'password' || password_col, mypassword 'x' from t"},
    };
    ASSERT_EQ(set_attr(0, 0), 0);
    for (const Case& c : cases) ASSERT_EQ(client_log_print(CLIENT_LOG_INFO, "sql.cpp", 1, "%s", c.statement), 0);
    const std::vector<std::string> lines = read_lines(hdl_->path);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(parse_line(lines[i]).message, cases[i].message) << i;
}

TEST(ClientLogLevelName, TagsOfTheSevenLevelsAndDashesOtherwise) {
    const char* expected[] = {"---", "FAT", "ERR", "WAR", "INF", "DBG", "TRC", "ITL", "---"};
    for (int32_t level = -1; level <= 7; level++) {
        EXPECT_STREQ(client_log_level_name(level), expected[level + 1]) << level;
    }
}

using ClientLogAttrTest = ClientLogTest;

TEST_F(ClientLogAttrTest, SizesAreRaisedToTheirFloorsAndNegativesAreReported) {
    struct Case {
        int64_t max_log;
        int64_t max_backup;
        int64_t expected_log;
        int64_t expected_backup;
        bool reported;
    };
    const Case cases[] = {
        {100, 0, 1048576, 0, false},
        {2000000, 1000000, 2000000, 6000000, false},
        {0, 0, 0, 0, false},
        {0, 500, 0, 500, false},
        {3000000000, 1, 3000000000, 9000000000, false},
        {-1, 0, 1048576, 0, true},
        {0, -5, 0, 0, true},
        {-7, -7, 1048576, 3145728, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max_log << " / " << c.max_backup);
        const std::string dir = dir_.path() + "/case" + std::to_string(n++);
        ASSERT_EQ(client_log_hdl_set_log_attr("GW", 3, dir.c_str(), "GW", c.max_log, c.max_backup,
                                              record_log_report),
                  0);
        EXPECT_EQ(hdl_->max_log_size, c.expected_log);
        EXPECT_EQ(hdl_->max_backup_size, c.expected_backup);

        const std::vector<LogReport> reports = take_log_reports();
        if (c.reported) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].message, "MAX_LOG_SIZE or MAX_LOG_BACKUP_SIZE are inappropriate ");
            EXPECT_EQ(reports[0].file, "client_log.cpp");
            EXPECT_GT(reports[0].line, 0);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        // Only a backup budget brings a generation file, new ones with three zeros.
        const std::string info = dir + "/.backup.info";
        if (c.expected_backup >= 1) {
            EXPECT_EQ(read_file(info), "0\n0\n0\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(info));
        }
    }
}

TEST_F(ClientLogAttrTest, FileNameIsDirectoryPrefixLocalTimeAndPid) {
    const std::string before = local_stamp_now();
    ASSERT_EQ(set_attr(0, 0), 0);
    const std::string path = hdl_->path;
    const std::string head = dir_.path() + "/GW_";
    const std::string tail = "_" + std::to_string(getpid()) + ".log";
    ASSERT_EQ(path.size(), head.size() + 14 + tail.size()) << path;
    EXPECT_EQ(path.substr(0, head.size()), head);
    EXPECT_EQ(path.substr(head.size() + 14), tail);
    // YYYYmmddHHMMSS against "mm-dd HH:MM:SS" of the same moment.
    const std::string s = path.substr(head.size(), 14);
    ASSERT_TRUE(has_shape(s, "dddddddddddddd")) << s;
    const std::string stamp = s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) + ":" +
                              s.substr(10, 2) + ":" + s.substr(12, 2);
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, local_stamp_now());
    // A handle that never writes creates no file.
    EXPECT_FALSE(std::filesystem::exists(hdl_->path));
}

// A path that does not fit its 256 bytes is reported whole and never cut into
// a shorter name that could be another file's; the handle writes nothing.
TEST_F(ClientLogAttrTest, PathThatDoesNotFitIsReportedAndNothingIsWritten) {
    const std::string long_name(240, 'd');
    struct Case {
        std::string directory;
        std::string prefix;
        std::string reported;  // the path in the report
    };
    const std::string fitting_dir = dir_.path() + "/" + long_name.substr(0, 230 - dir_.path().size());
    const Case cases[] = {
        {dir_.path() + "/" + long_name + "/" + long_name, "GW", dir_.path() + "/" + long_name + "/" + long_name},
        {dir_.path(), std::string(256, 'p'), std::string(256, 'p')},
        // Directory and prefix fit, the file name built from them does not.
        {fitting_dir, "GWGW", fitting_dir + "/GWGW_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory.size());
        EXPECT_EQ(client_log_hdl_set_log_attr("GW", 3, c.directory.c_str(), c.prefix.c_str(), 0, 0,
                                              record_log_report),
                  -1);
        std::vector<LogReport> reports = take_log_reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message.rfind("Log path too long: \"" + c.reported, 0), 0u) << reports[0].message;
        EXPECT_STREQ(hdl_->path, "");

        EXPECT_EQ(client_log_print(CLIENT_LOG_FATAL, "x.cpp", 1, "dropped"), -1);
        EXPECT_EQ(report_messages(take_log_reports()), std::vector<std::string>{"Cannot open log file \"\""});
    }
}

// A file that cannot be opened loses no line: each goes to standard error,
// the failure is reported once, and the file is tried again at every line.
TEST_F(ClientLogAttrTest, UnopenableFileSendsLinesToStandardErrorUntilItOpens) {
    // The directory is a plain file, so neither it nor the log can be made.
    const std::string blocked = dir_.path() + "/plain";
    std::ofstream(blocked) << "x";
    ASSERT_EQ(client_log_hdl_set_log_attr("GW", 3, blocked.c_str(), "GW", 0, 0, record_log_report), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(client_log_print(CLIENT_LOG_ERROR, "x.cpp", 1, "first"), -1);
    EXPECT_EQ(client_log_print(CLIENT_LOG_ERROR, "x.cpp", 2, "second"), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    const size_t first_end = err.find('\n');
    EXPECT_EQ(parse_line(err.substr(0, first_end)).message, "first");
    EXPECT_EQ(parse_line(err.substr(first_end + 1, err.size() - first_end - 2)).message, "second");
    const std::vector<LogReport> reports = take_log_reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Cannot open log file \"" + std::string(hdl_->path) + "\"");
    EXPECT_EQ(reports[0].file, "client_log.cpp");

    // The way is clear again: the next line opens the file.
    ASSERT_EQ(std::remove(blocked.c_str()), 0);
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    EXPECT_EQ(client_log_print(CLIENT_LOG_ERROR, "x.cpp", 3, "third"), 0);
    ASSERT_NE(hdl_->file, nullptr);
    const std::vector<std::string> lines = read_lines(hdl_->path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(parse_line(lines[0]).message, "third");
    EXPECT_TRUE(take_log_reports().empty());
}

TEST(ClientLogHandle, FreeClearsThePointerThatHeldIt) {
    client_log_hdl_t* own = client_log_hdl_new(&_system_allocator, 1);
    EXPECT_EQ(client_log_hdl_current(), own);

    // The process-wide handle wins over the thread's own, on every thread.
    client_log_hdl_t* shared = client_log_hdl_new(&_system_allocator, 0);
    EXPECT_EQ(client_log_hdl_current(), shared);
    client_log_hdl_t* seen_elsewhere = nullptr;
    std::thread([&] { seen_elsewhere = client_log_hdl_current(); }).join();
    EXPECT_EQ(seen_elsewhere, shared);

    client_log_hdl_free(&_system_allocator);
    EXPECT_EQ(client_log_hdl_current(), own);
    client_log_hdl_free(&_system_allocator);
    EXPECT_EQ(client_log_hdl_current(), nullptr);
    // Without a handle, logging and closing do nothing.
    EXPECT_EQ(client_log_print(CLIENT_LOG_FATAL, "x.cpp", 1, "nowhere"), 0);
    client_log_hdl_close();
}

TEST(ClientLogHandleDeathTest, MissingHandleEndsTheProcessWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(client_log_hdl_current(), nullptr);
    EXPECT_EXIT(client_log_hdl_set_log_attr("GW", 3, "/tmp", "GW", 0, 0, record_log_report),
                ::testing::ExitedWithCode(1), "client_log_hdl_set_log_attr: log handle uninitialized.");
    EXPECT_EXIT(client_log_hdl_free(&_system_allocator), ::testing::ExitedWithCode(1),
                "client_log_hdl_free: log handle uninitialized.");
}

}  // namespace
