// Last words: the line built without the heap (numbers, pointers as %p
// prints them, text cut at the buffer) and its time-stamped copy in the
// fatal error file.
#include "platform/last_words.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The expected text comes from snprintf, so the hand-made digits and pointers must match the C
// library's, including its spelling of a null pointer.
TEST(LastWords, LineShowsNumbersAndPointersAsPrintfWould) {
    struct Case {
        int64_t number;
        const void* pointer;
    };
    // INT64_MIN has no positive counterpart in int64_t, so code that negates first and then prints
    // would overflow on it.
    const Case cases[] = {{0, nullptr}, {-42, reinterpret_cast<void*>(0x10)}, {INT64_MIN, &cases}};
    for (const Case& c : cases) {
        zr_line_t line{};
        zr_line_add(&line, "n=");
        zr_line_add_int(&line, c.number);
        zr_line_add(&line, " p=");
        zr_line_add_ptr(&line, c.pointer);
        char expected[128];
        std::snprintf(expected, sizeof expected, "n=%lld p=%p", static_cast<long long>(c.number), c.pointer);
        EXPECT_STREQ(line.text, expected);
    }
}

TEST(LastWords, LongTextIsCutToTheBuffer) {
    zr_line_t line{};
    const std::string long_text(2 * ZR_LINE_SIZE, 'x');
    zr_line_add(&line, long_text.c_str());
    // The line is already full, so the digit must be dropped without moving `used` or the
    // terminator, which takes the last byte of the buffer.
    zr_line_add_int(&line, 7);
    EXPECT_EQ(line.used, size_t{ZR_LINE_SIZE - 1});
    EXPECT_EQ(std::string(line.text), long_text.substr(0, ZR_LINE_SIZE - 1));
}

TEST(LastWords, FileGetsTheLineAfterALocalTimeStamp) {
    // mkdtemp writes the real name over the X's, so this must be a writable array.
    char dir[] = "/tmp/last_words_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/gateway.err";
    zr_last_words_set_file(path.c_str());
    zr_line_t line{};
    zr_line_add(&line, "THE END");
    // The stamp is the local time of the second written, read from the same clock.
    timespec before{};
    // The second may change while the line is written, so the clock is read on both sides and
    // either stamp is accepted.
    clock_gettime(CLOCK_REALTIME, &before);
    zr_last_words(&line);
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto stamp = [](time_t seconds) {
        tm local{};
        localtime_r(&seconds, &local);
        char out[32];
        std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S.", &local);
        return std::string(out);
    };
    const std::string written = text.str();
    // 26 characters of stamp and 9 of text make 35. This is an ASSERT because substr(26) below
    // throws on a shorter string.
    ASSERT_EQ(written.size(), std::string("YYYY-mm-dd HH:MM:SS.uuuuuu THE END\n").size()) << written;
    EXPECT_TRUE(written.rfind(stamp(before.tv_sec), 0) == 0 || written.rfind(stamp(after.tv_sec), 0) == 0)
        << written;
    EXPECT_EQ(written.substr(26), " THE END\n");
    zr_last_words_set_file("");
    // The file goes first, as rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
