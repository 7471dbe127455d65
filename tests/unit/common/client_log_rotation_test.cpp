// Rotation of log files: the size limit and its boundary, close, empty files,
// backup names that would collide, the generation file's pruning sequence and
// rotations of several threads or processes in one directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client_log_fixture.h"
#include "common/log/client_log_internal.h"

namespace {

using zr_test::ClientLogTest;
using zr_test::list_files;
using zr_test::read_file;
using zr_test::read_lines;
using zr_test::record_log_report;
using zr_test::report_messages;
using zr_test::take_log_reports;

constexpr int64_t kMiB = CLIENT_LOG_MIN_FILE_SIZE;

int64_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

void set_mtime(const std::string& path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string generation(int64_t total, int64_t older, int64_t newer) {
    char text[96];
    std::snprintf(text, sizeof text, "%" PRId64 "\n%" PRId64 "\n%" PRId64 "\n", total, older, newer);
    return text;
}

void write_line(const std::string& message) {
    ASSERT_EQ(client_log_print(CLIENT_LOG_INFO, "rotate.cpp", 100, "%s", message.c_str()), 0);
}

class ClientLogRotationTest : public ClientLogTest {
protected:
    // Bytes a line adds beyond its message, measured on the first line.
    int64_t write_first_line() {
        write_line("first");
        return file_size(hdl_->path) - 5;
    }
    // Mtime of every backup, keyed by mtime so that names chosen within one
    // second do not matter.
    std::multiset<time_t> backup_mtimes() const {
        std::multiset<time_t> mtimes;
        for (const std::string& name : list_files(backup_dir())) {
            struct stat st;
            if (stat((backup_dir() + "/" + name).c_str(), &st) == 0) mtimes.insert(st.st_mtime);
        }
        return mtimes;
    }
};

// The size is checked before each line: a file of exactly the max size keeps
// the next line, one byte more is moved out first.
TEST_F(ClientLogRotationTest, FileIsBackedUpOnlyWhenLongerThanTheMaxSize) {
    for (int64_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        ASSERT_EQ(set_attr(1, 0), 0);  // raised to 1 MiB
        const std::string path = hdl_->path;
        const int64_t overhead = write_first_line();
        write_line(std::string(kMiB + extra - file_size(path) - overhead, 'f'));
        ASSERT_EQ(file_size(path), kMiB + extra);

        write_line("next");
        const std::vector<std::string> backups = list_files(backup_dir());
        if (extra == 0) {
            EXPECT_TRUE(backups.empty());
            EXPECT_EQ(read_lines(path).size(), 3u);
        } else {
            const std::string name = path.substr(path.rfind('/') + 1);
            ASSERT_EQ(backups, std::vector<std::string>{name});
            EXPECT_EQ(file_size(backup_dir() + "/" + name), kMiB + 1);
            // The next line opened a new file under a new name (the same one
            // within one second, now free again).
            ASSERT_EQ(read_lines(hdl_->path).size(), 1u);
            EXPECT_NE(read_lines(hdl_->path)[0].find("next"), std::string::npos);
        }
        // Without a backup budget there is no generation file.
        EXPECT_FALSE(std::filesystem::exists(info_path()));
        EXPECT_TRUE(take_log_reports().empty());
        std::filesystem::remove_all(backup_dir());
        std::filesystem::remove(hdl_->path);
    }
}

TEST_F(ClientLogRotationTest, MaxLogSizeZeroNeverRotates) {
    ASSERT_EQ(set_attr(0, 0), 0);
    const std::string path = hdl_->path;
    const std::string chunk(kMiB / 2, 'z');
    for (int i = 0; i < 6; i++) write_line(chunk);
    EXPECT_GT(file_size(path), 3 * kMiB);
    EXPECT_EQ(read_lines(path).size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(backup_dir()));
}

TEST_F(ClientLogRotationTest, CloseRotatesTheFileOutAndAddsItToTheTotal) {
    ASSERT_EQ(set_attr(kMiB, 100 * kMiB), 0);
    const std::string path = hdl_->path;
    const std::string name = path.substr(path.rfind('/') + 1);
    write_line("only line");
    const std::string written = read_file(path);

    client_log_hdl_close();
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(list_files(backup_dir()), std::vector<std::string>{name});
    EXPECT_EQ(read_file(backup_dir() + "/" + name), written);
    EXPECT_EQ(read_file(info_path()), generation(static_cast<int64_t>(written.size()), 0, 0));
    EXPECT_EQ(hdl_->file, nullptr);
    EXPECT_EQ(hdl_->backup_info, nullptr);
    EXPECT_TRUE(take_log_reports().empty());
}

// An empty file is deleted at close; nothing is moved, counted or reported.
TEST_F(ClientLogRotationTest, EmptyFileAtCloseIsDeletedAndNotBackedUp) {
    ASSERT_EQ(set_attr(kMiB, 100 * kMiB), 0);
    ASSERT_EQ(client_log_open_file(hdl_), 0);
    ASSERT_TRUE(std::filesystem::exists(hdl_->path));

    client_log_hdl_close();
    EXPECT_FALSE(std::filesystem::exists(hdl_->path));
    EXPECT_TRUE(list_files(backup_dir()).empty());
    EXPECT_EQ(read_file(info_path()), generation(0, 0, 0));
    EXPECT_TRUE(take_log_reports().empty());
}

// Names carry a per-second stamp: a backup of the same name (an earlier
// rotation within the same second) is never overwritten.
TEST_F(ClientLogRotationTest, BackupNameTakenInTheSameSecondGetsTheNextFreeSuffix) {
    ASSERT_EQ(set_attr(kMiB, 0), 0);
    const std::string path = hdl_->path;
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string stem = name.substr(0, name.size() - 4);
    std::filesystem::create_directories(backup_dir());
    std::ofstream(backup_dir() + "/" + name) << "earlier\n";
    std::ofstream(backup_dir() + "/" + stem + ".1.log") << "earlier too\n";

    write_line("latest");
    client_log_hdl_close();
    EXPECT_EQ(read_file(backup_dir() + "/" + name), "earlier\n");
    EXPECT_EQ(read_file(backup_dir() + "/" + stem + ".1.log"), "earlier too\n");
    const std::vector<std::string> latest = read_lines(backup_dir() + "/" + stem + ".2.log");
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_NE(latest[0].find("latest"), std::string::npos);
    EXPECT_TRUE(take_log_reports().empty());
}

// A file of the chosen name already exists (a handle of the same prefix made
// it in the same second): it is left alone, and the handle writes a file of
// its own under the next free name.
TEST_F(ClientLogRotationTest, LogFileNameInUseIsNeverAppendedToAndTheNextFreeNameIsTaken) {
    ASSERT_EQ(set_attr(kMiB, 0), 0);
    const std::string chosen = hdl_->path;
    const std::string stem = chosen.substr(0, chosen.size() - 4);
    std::ofstream(chosen) << "a sibling's line\n";
    std::ofstream(stem + ".1.log") << "another sibling's line\n";

    write_line("mine");
    EXPECT_EQ(hdl_->path, stem + ".2.log");
    const std::vector<std::string> mine = read_lines(hdl_->path);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_NE(mine[0].find("mine"), std::string::npos);
    EXPECT_EQ(read_file(chosen), "a sibling's line\n");
    EXPECT_EQ(read_file(stem + ".1.log"), "another sibling's line\n");

    // Only the handle's own file is rotated out.
    const std::string own = hdl_->path;
    client_log_hdl_close();
    const std::string own_name = own.substr(own.rfind('/') + 1);
    EXPECT_EQ(list_files(backup_dir()), std::vector<std::string>{own_name});
    EXPECT_EQ(read_lines(backup_dir() + "/" + own_name), mine);
    EXPECT_TRUE(take_log_reports().empty());
}

// Budget 3 MiB: a generation closes when more than 1 MiB was backed up since
// the last one, and then the backups of the generation before last go.
TEST_F(ClientLogRotationTest, GenerationFilePrunesOneGenerationAtATime) {
    ASSERT_EQ(set_attr(kMiB, 3 * kMiB), 0);
    const std::string big(kMiB, 'b');

    // 1. A small file closed out only adds to the total.
    write_line("small");
    const int64_t small = file_size(hdl_->path);
    set_mtime(hdl_->path, 1000);
    client_log_hdl_close();
    EXPECT_EQ(read_file(info_path()), generation(small, 0, 0));
    ASSERT_EQ(set_attr(kMiB, 3 * kMiB), 0);  // reopens the generation file

    // A file grown past 1 MiB, given `mtime`, moved out by the next line.
    auto rotate_big = [&](time_t mtime) {
        write_line(big);
        set_mtime(hdl_->path, mtime);
        write_line("tick");
    };

    // 2. The total passes a third: nothing is at or before stamp 0.
    rotate_big(2000);
    EXPECT_EQ(read_file(info_path()), generation(0, 0, 2000));
    EXPECT_EQ(backup_mtimes(), (std::multiset<time_t>{1000, 2000}));

    // 3. Again: the stamps move on, still nothing old enough.
    rotate_big(3000);
    EXPECT_EQ(read_file(info_path()), generation(0, 2000, 3000));
    EXPECT_EQ(backup_mtimes(), (std::multiset<time_t>{1000, 2000, 3000}));

    // 4. Backups at or before 2000 go, except the one just moved (also 2000).
    rotate_big(2000);
    EXPECT_EQ(read_file(info_path()), generation(0, 3000, 2000));
    EXPECT_EQ(backup_mtimes(), (std::multiset<time_t>{2000, 3000}));
    EXPECT_TRUE(take_log_reports().empty());
}

// A generation file holding fewer than three lines counts the missing ones
// as 0 and is written whole again.
TEST_F(ClientLogRotationTest, ShortGenerationFileIsReadAsZerosAndRewritten) {
    std::ofstream(info_path()) << "40\n";
    ASSERT_EQ(set_attr(kMiB, 100 * kMiB), 0);
    write_line("x");
    const int64_t size = file_size(hdl_->path);
    client_log_hdl_close();
    EXPECT_EQ(read_file(info_path()), generation(40 + size, 0, 0));
}

// One writer: its own handle on `dir` with `prefix`, `rotations` files of
// more than 1 MiB moved out, then close. Every line names its writer and
// rotation ("big 2 5 www...", "tick 2 5"). Waits on `gate` (until its write
// end is closed) so that all writers start together. Returns the callback count.
int rotate_in(const std::string& dir, const std::string& prefix, int writer, int rotations, int gate) {
    char byte;
    while (read(gate, &byte, 1) > 0) {
    }
    client_log_hdl_new(&_system_allocator, 1);
    client_log_hdl_set_log_attr("GW", 3, dir.c_str(), prefix.c_str(), kMiB, 1024 * kMiB,
                                record_log_report);
    const std::string big(kMiB, 'w');
    for (int i = 0; i < rotations; i++) {
        client_log_print(CLIENT_LOG_INFO, "worker.cpp", 1, "big %d %d %s", writer, i, big.c_str());
        client_log_print(CLIENT_LOG_INFO, "worker.cpp", 2, "tick %d %d", writer, i);
    }
    client_log_hdl_close();
    client_log_hdl_free(&_system_allocator);
    return static_cast<int>(take_log_reports().size());
}

// "big 2 5" of a line "... worker.cpp:001 big 2 5 www...", "tick 2 5" of a tick.
std::string line_key(const std::string& line) {
    const size_t at = line.find("worker.cpp:");
    if (at == std::string::npos) return "not a worker line: " + line.substr(0, 80);
    const std::string message = line.substr(at + std::string("worker.cpp:001 ").size());
    return message.substr(0, message.find(" w"));
}

// Writers of one directory share the generation file: every backup is kept,
// every line is in exactly one of them and the total is the sum of all, for
// threads of one process (where the process's own mutex serialises), for
// threads that share a prefix (so their file names, made of the prefix, the
// second and the process id, meet) and for processes (where only the file
// lock can serialise).
TEST_F(ClientLogRotationTest, ConcurrentRotationsKeepEveryBackupEveryLineAndAConsistentTotal) {
    constexpr int kWriters = 4;
    constexpr int kRotations = 8;
    struct Case {
        const char* name;
        bool processes;
        bool shared_prefix;
    };
    const Case cases[] = {
        {"threads", false, false},
        {"threads with one prefix", false, true},
        {"processes", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = dir_.join(c.processes ? "processes" : c.shared_prefix ? "shared" : "threads");
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<std::thread> threads;
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; w++) {
            const std::string prefix = c.shared_prefix ? "W" : "W" + std::to_string(w);
            if (!c.processes) {
                threads.emplace_back([&, prefix, w] {
                    EXPECT_EQ(rotate_in(dir, prefix, w, kRotations, gate[0]), 0);
                });
                continue;
            }
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(gate[1]);
                _exit(rotate_in(dir, prefix, w, kRotations, gate[0]));
            }
            children.push_back(child);
        }
        close(gate[1]);
        for (std::thread& thread : threads) thread.join();
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        close(gate[0]);

        // Each writer: kRotations files moved by size, and the last one at close.
        const std::vector<std::string> backups = list_files(dir + "/backup");
        EXPECT_EQ(backups.size(), static_cast<size_t>(kWriters * (kRotations + 1)));
        int64_t total = 0;
        std::map<std::string, int> seen;
        for (const std::string& name : backups) {
            total += file_size(dir + "/backup/" + name);
            for (const std::string& line : read_lines(dir + "/backup/" + name)) seen[line_key(line)]++;
        }
        std::map<std::string, int> expected;
        for (int w = 0; w < kWriters; w++) {
            for (int i = 0; i < kRotations; i++) {
                expected["big " + std::to_string(w) + " " + std::to_string(i)] = 1;
                expected["tick " + std::to_string(w) + " " + std::to_string(i)] = 1;
            }
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(read_file(dir + "/.backup.info"), generation(total, 0, 0));
        EXPECT_EQ(list_files(dir), std::vector<std::string>{".backup.info"});
    }
}

}  // namespace
