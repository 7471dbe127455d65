// The dump writer: hex dumps to streams and standard error, the hex string,
// and the dump context (separator, wrapping, indentation, lazy open and
// reopen, descriptor ownership).
#include "common/text/zr_dump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/alloc/allocator.h"
#include "temp_dir.h"

namespace {

using zr_test::read_file;

// Reads back all that was written to the stream, from its start. The stream must be open for
// reading as well as writing, which std::tmpfile gives.
std::string read_stream_(FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char chunk[4096];
    size_t got;
    // A read may return less than a full chunk, so only the bytes got are appended. The explicit
    // count also keeps zero bytes in the text.
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        text.append(chunk, got);
    return text;
}

// What write_to(stream) writes to a temporary stdio stream.
std::string capture_stream_(const std::function<void(FILE*)>& write_to) {
    FILE* stream = std::tmpfile();
    write_to(stream);
    std::string text = read_stream_(stream);
    std::fclose(stream);
    return text;
}

// What run() writes to standard error.
std::string capture_stderr_(const std::function<void()>& run) {
    FILE* stream = std::tmpfile();
    // Text already waiting in stderr belongs to the real standard error and must leave before the
    // descriptor is redirected.
    std::fflush(stderr);
    // The copy is the only way back to the real standard error once dup2 has replaced descriptor
    // 2.
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(stream), STDERR_FILENO);
    run();
    // Flushed while descriptor 2 still points at the temporary file; later, the rest of run()'s
    // text would go to the real standard error.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Descriptor 2 shared its file offset with this stream, so the offset stands at the end of the
    // captured text until read_stream_ rewinds it.
    std::string text = read_stream_(stream);
    std::fclose(stream);
    return text;
}

// std::getline drops each newline, and a newline at the very end adds no extra entry. An empty
// line in the middle is kept as "", which the dump tests count on.
std::vector<std::string> lines_(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Byte i holds i modulo 256, so a dumped byte tells the low 8 bits of its own offset: the byte at
// 0x210 is 0x10.
std::vector<unsigned char> counting_bytes_(size_t count) {
    std::vector<unsigned char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

// F_GETFD changes nothing and fails on a descriptor that is not open, so it works as a plain
// probe.
bool is_open_(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// ---- Hex dumps -------------------------------------------------------------

TEST(HexDump, BlockOf1024BytesIsDumpedWholeWithoutEmptyLine) {
    // At 16 bytes a line, 1024 bytes make 64 lines, and the last one starts at 1024 - 16 = 1008 =
    // 0x3F0. This is the longest block shown without a gap.
    const auto bytes = counting_bytes_(1024);
    const auto lines =
        lines_(capture_stream_([&](FILE* f) { zr_hexdump_file(f, bytes.data(), 1024); }));
    ASSERT_EQ(lines.size(), 64u);
    for (const std::string& line : lines)
        EXPECT_FALSE(line.empty());
    EXPECT_EQ(lines.front().substr(0, 6), "0000: ");
    EXPECT_EQ(lines.back().substr(0, 6), "03F0: ");
}

TEST(HexDump, LongerBlockShowsHead512BytesEmptyLineAndTailAtItsRealOffsets) {
    struct Case {
        int64_t length;
        const char* tail_label;
        size_t tail_lines;
    };
    // The tail starts at the first multiple of 16 strictly above length - 512. For 1025 that is
    // above 513, so 528 = 0x210, which leaves 497 bytes or 32 lines. For 1040 it is above 528, so
    // 544 = 0x220, which leaves 496 bytes or 31 lines.
    const Case cases[] = {
        {1025, "0210: ", 32},  // tail of 497 bytes
        {1039, "0210: ", 32},  // 511 bytes
        {1040, "0220: ", 31},  // 496 bytes
    };
    for (const Case& c : cases) {
        const auto bytes = counting_bytes_(static_cast<size_t>(c.length));
        const auto lines =
            lines_(capture_stream_([&](FILE* f) { zr_hexdump_file(f, bytes.data(), c.length); }));
        // The head is 512 / 16 = 32 lines, at indexes 0 to 31; index 32 is the empty line and the
        // tail begins at index 33.
        ASSERT_EQ(lines.size(), 32u + 1 + c.tail_lines) << c.length;
        EXPECT_EQ(lines[31].substr(0, 6), "01F0: ") << c.length;
        EXPECT_EQ(lines[32], "") << c.length;
        EXPECT_EQ(lines[33].substr(0, 6), c.tail_label) << c.length;
        // The tail's first byte is the one at its offset: 0x10 for 0x210, 0x20 for 0x220.
        EXPECT_EQ(lines[33].substr(6, 2), std::string(c.tail_label).substr(2, 2)) << c.length;
    }
}

TEST(HexDump, LinesShowHexAndCharacterColumnsWithBlanksPastTheEnd) {
    unsigned char bytes[20] = {};
    std::memcpy(bytes, "Hello, dump!\t\x7f\x7e ", 16);
    const unsigned char tail[4] = {0x41, 0x80, 0x7A, 0x00};
    std::memcpy(bytes + 16, tail, 4);
    const std::string text = capture_stream_([&](FILE* f) { zr_hexdump_file(f, bytes, 20); });
    // Tab, 0x7F, 0x80 and 0x00 appear as dots, while 0x7E is still printed as '~'. The second line
    // has 12 bytes missing: each leaves 3 blanks in the hex column, 36 in all, and one blank in
    // the character column.
    EXPECT_EQ(text,
              "0000: 48 65 6C 6C 6F 2C 20 64 75 6D 70 21 09 7F 7E 20 Hello, dump!..~ \n"
              "0010: 41 80 7A 00 " +
                  std::string(36, ' ') + "A.z." + std::string(12, ' ') + "\n");
}

TEST(HexDump, RangeLabelsOffsetsFromBaseAndEmptyRangeWritesNothing) {
    const auto bytes = counting_bytes_(64);
    // The pointer is the base of the block and 0x20 the offset of the first byte shown, so the
    // label and the data both start at 0x20. With 14 bytes missing, the hex column is padded by 14
    // * 3 = 42 blanks.
    EXPECT_EQ(capture_stream_([&](FILE* f) { zr_hexdump_file_range(f, bytes.data(), 0x20, 2); }),
              "0020: 20 21 " + std::string(42, ' ') + " !" + std::string(14, ' ') + "\n");
    EXPECT_EQ(capture_stream_([&](FILE* f) { zr_hexdump_file(f, bytes.data(), 0); }), "");
}

TEST(HexDump, StderrDumpShowsAbsoluteAddressesAndPadsTheLastLine) {
    const auto bytes = counting_bytes_(20);
    const unsigned char* p = bytes.data();
    std::string want = "Hex Dump: ";
    char part[64];
    // The heading carries the start address, and each dump line then repeats its own address,
    // right-aligned in 18 columns.
    std::snprintf(part, sizeof part, "%p\n%18p ", static_cast<const void*>(p),
                  static_cast<const void*>(p));
    want += part;
    for (int i = 0; i < 16; ++i) {
        std::snprintf(part, sizeof part, " %02X", i);
        want += part;
    }
    want += "  ................\n";
    std::snprintf(part, sizeof part, "%18p  10 11 12 13", static_cast<const void*>(p + 16));
    // The 12 missing bytes leave 36 blanks in the hex column, but here the character column is not
    // padded, unlike in the stream dump.
    want += part + std::string(36, ' ') + "  ....\n";
    EXPECT_EQ(capture_stderr_([&] { zr_hexdump_stderr(p, 20); }), want);

    // A multiple of 16 ends with its last full line.
    const std::string full = capture_stderr_([&] { zr_hexdump_stderr(p, 16); });
    EXPECT_EQ(lines_(full).size(), 2u);
    // The last 19 characters are two blanks, 16 dots and the newline, so nothing follows the full
    // line.
    EXPECT_EQ(full.substr(full.size() - 19), "  ................\n");
}

TEST(HexDump, HexStrWritesWholeGroupsThatFitWithTheTerminator) {
    const unsigned char bytes[5] = {0x00, 0x1F, 0xA0, 0xFF, 0x7E};
    struct Case {
        int64_t size;
        int want_length;
        const char* want;  // NULL: the output is not touched
    };
    // A byte takes 3 characters and the terminator one, so (size - 1) / 3 whole groups fit: size 9
    // gives 2 groups and length 6, size 10 gives 3 and length 9. Size 1 has room for the
    // terminator alone, and a size of 0 or less writes nothing.
    const Case cases[] = {
        {9, 6, " 00 1F"}, {10, 9, " 00 1F A0"}, {64, 15, " 00 1F A0 FF 7E"},
        {1, 0, ""},       {0, 0, nullptr},      {-5, 0, nullptr},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(zr_hex_str(out, c.size, bytes, 5), c.want_length) << c.size;
        if (c.want == nullptr) {
            EXPECT_EQ(out[0], '#') << c.size;
            continue;
        }
        EXPECT_STREQ(out, c.want) << c.size;
        // The filler from index size onwards must survive, which shows that neither a group nor
        // the terminator was written beyond the given size.
        for (int64_t i = c.size; i < static_cast<int64_t>(sizeof out); ++i) {
            EXPECT_EQ(out[i], '#') << "size " << c.size << " wrote at " << i;
        }
    }
}

// ---- Dump context ----------------------------------------------------------

// A context on the system allocator whose path lies in a fresh temporary directory.
class DumpContext : public testing::Test {
  protected:
    // The context starts with descriptor -1 and only a path. The file is opened by the first
    // write, so a test can still change the path before that.
    void SetUp() override {
        dump_ = zr_dump_create(&_system_allocator, -1, 0, nullptr);
        ASSERT_NE(dump_, nullptr);
        set_path_(dir_.join("dump.txt"));
    }

    // Destroying the context leaves its descriptor open, so the fixture closes it. The number has
    // to be read before the context is gone. A test that destroys the context itself sets dump_ to
    // null, and values below 3, including -1 for no file, are left alone.
    void TearDown() override {
        if (dump_ != nullptr) {
            const int fd = dump_->fd;
            zr_dump_destroy(dump_);
            if (fd >= 3)
                close(fd);
        }
    }

    // The path is copied into an array inside the context, so its length must be strictly below
    // the array size to leave room for the terminator. Call it while no file is open, as all the
    // uses here do.
    void set_path_(const std::string& path) {
        ASSERT_LT(path.size(), sizeof dump_->path);
        std::strcpy(dump_->path, path.c_str());
    }

    // A reset context (its file closed) on a new file named by the case number.
    void start_file_(ptrdiff_t number) {
        // The reset comes first so that the old file is let go before the path names a new one;
        // the next write then opens the new path.
        zr_dump_reset(dump_, -1);
        set_path_(dir_.join("case" + std::to_string(number) + ".txt"));
    }

    // The file's contents once the line buffer is written out.
    std::string contents_() {
        // Text of an unfinished line may still sit in the context's buffer, and reading the file
        // without this flush could miss it.
        zr_dump_flush(dump_);
        return read_file(dump_->path);
    }

    zr_test::TempDir dir_{"zr_dump"};
    zr_dump_t* dump_ = nullptr;
};

TEST_F(DumpContext, SeparatorGoesBetweenFormattedWritesAndIsCutToThreeCharacters) {
    struct Case {
        const char* separator;
        const char* want;
    };
    // ", ;;;;" is cut to ", ;", so the three writes give "a, ;b, ;c". A null separator stands for
    // none.
    const Case cases[] = {
        {", ", "a, b, c"},
        {", ;;;;", "a, ;b, ;c"},
        {nullptr, "abc"},
    };
    for (const Case& c : cases) {
        // c is a reference into the array, so the subtraction gives the case number, which names
        // the file.
        start_file_(&c - cases);
        zr_dump_set_separator(dump_, c.separator);
        EXPECT_LE(std::strlen(dump_->separator), 3u);
        zr_dump_printf(dump_, "%s", "a");
        zr_dump_printf(dump_, "%s", "b");
        zr_dump_printf(dump_, "%s", "c");
        EXPECT_EQ(contents_(), c.want) << (c.separator != nullptr ? c.separator : "(none)");
    }
}

TEST_F(DumpContext, FormattedTextThatWouldPassTheWidthStartsANewIndentedLine) {
    struct Case {
        const char* name;
        int already;  // characters on the line after the 4 blanks of indentation
        int text_length;
        int32_t flags;
        bool wraps;
    };
    // The limit is column 78, indentation included: 4 + 66 + 20 = 90 wraps, 4 + 46 + 20 = 70 does
    // not. In the last case 4 + 90 is too wide as well, but a new line would offer no more room,
    // so the text stays where it is.
    const Case cases[] = {
        {"column 70 + 20 > 78", 66, 20, 0, true},
        {"column 50 + 20 fits", 46, 20, 0, false},
        {"no-wrap flag", 66, 20, ZR_DUMP_NO_WRAP, false},
        {"line holds only its indentation", 0, 90, 0, false},
    };
    for (const Case& c : cases) {
        start_file_(&c - cases);
        // The indentation is changed by a relative amount, so each case depends on the reset
        // having brought it back to 0.
        zr_dump_indent(dump_, 4);
        zr_dump_puts(dump_, std::string(static_cast<size_t>(c.already), 'x').c_str());
        dump_->flags = c.flags;
        const std::string text(static_cast<size_t>(c.text_length), 'y');
        zr_dump_printf(dump_, "%s", text.c_str());
        const std::string line = "    " + std::string(static_cast<size_t>(c.already), 'x');
        // A wrapped text goes to a new line that repeats the 4 blanks; otherwise it follows the
        // earlier characters directly.
        EXPECT_EQ(contents_(), c.wraps ? line + "\n    " + text : line + text) << c.name;
    }
}

TEST_F(DumpContext, IndentAfterANewlineShiftsTheNextLineAndNeverGoesBelowZero) {
    zr_dump_indent(dump_, 2);
    zr_dump_printf(dump_, "a\n");
    zr_dump_indent(dump_, 2);
    zr_dump_printf(dump_, "b\n");
    EXPECT_EQ(dump_->indent, 4);
    // 4 - 10 would be -6; the indentation stops at 0 instead, so "c" starts at the left edge.
    zr_dump_indent(dump_, -10);
    EXPECT_EQ(dump_->indent, 0);
    zr_dump_printf(dump_, "c\n");
    EXPECT_EQ(contents_(), "  a\n    b\nc\n");
}

TEST_F(DumpContext, IndentInTheMiddleOfALineEndsItFirst) {
    zr_dump_printf(dump_, "abc");
    // The line "abc" is still open, so the change of indentation writes a newline before it takes
    // effect. At the start of a line no such newline is added, as the test above shows.
    zr_dump_indent(dump_, 2);
    zr_dump_printf(dump_, "d\n");
    zr_dump_printf(dump_, "e");
    EXPECT_EQ(contents_(), "abc\n  d\n  e");
}

TEST_F(DumpContext, FirstFormattedWriteOpensThePathAndTruncatesIt) {
    {
        // The old text is longer than the new one, so without truncation its last 6 characters
        // would remain after "hello 1\n".
        std::ofstream old(dump_->path);
        old << "stale contents";
    }
    EXPECT_EQ(dump_->fd, -1);
    zr_dump_printf(dump_, "hello %d\n", 1);
    EXPECT_GE(dump_->fd, 3);
    EXPECT_EQ(contents_(), "hello 1\n");
}

TEST_F(DumpContext, FileDeletedWhileOpenIsCreatedAgainOnTheNextWrite) {
    zr_dump_printf(dump_, "one\n");
    // The open descriptor still works after unlink, but it leads to a file without a name. The
    // next write has to notice that the path is gone and make a new file, which holds "two" alone.
    ASSERT_EQ(unlink(dump_->path), 0);
    zr_dump_printf(dump_, "two\n");
    EXPECT_EQ(contents_(), "two\n");
}

TEST_F(DumpContext, MissingDirectoriesOfThePathAreCreatedOnTheFirstWrite) {
    // Two directory levels are missing, so creating only the last one would not be enough.
    set_path_(dir_.join("new/deeper/dump.txt"));
    zr_dump_printf(dump_, "found\n");
    EXPECT_GE(dump_->fd, 3);
    EXPECT_EQ(contents_(), "found\n");
}

TEST_F(DumpContext, PathThatCannotBeOpenedMakesPrintfWriteNothing) {
    // A regular file in place of a directory: no directory creation can help.
    const std::string blocker = dir_.join("plain");
    // The temporary stream closes at the end of this statement, so the plain file exists before
    // the path is built on it.
    std::ofstream(blocker) << "x";
    set_path_(blocker + "/dump.txt");
    zr_dump_printf(dump_, "lost\n");
    EXPECT_EQ(dump_->fd, -1);
    // The text is dropped rather than kept in the buffer, so it cannot turn up later in another
    // file.
    EXPECT_EQ(dump_->buffered, 0);
}

TEST_F(DumpContext, FormattedTextLongerThanTheLineBufferReachesTheFileWhole) {
    // The text is followed by brackets and a newline, 2003 bytes in all, so a cut at either end
    // would show.
    const std::string text(2000, 'L');
    zr_dump_printf(dump_, "[%s]\n", text.c_str());
    EXPECT_EQ(contents_(), "[" + text + "]\n");
}

TEST_F(DumpContext, DestroyWritesTheBufferedLineAndLeavesTheDescriptorOpen) {
    zr_dump_printf(dump_, "x");
    zr_dump_puts(dump_, "tail");
    // The path and the descriptor are copied out first, because the context cannot be read once it
    // is destroyed.
    const std::string path = dump_->path;
    const int fd = dump_->fd;
    zr_dump_destroy(dump_);
    // Keeps TearDown from destroying the context a second time; the descriptor is therefore closed
    // here.
    dump_ = nullptr;
    EXPECT_EQ(read_file(path), "xtail");
    EXPECT_TRUE(is_open_(fd));
    close(fd);
}

TEST_F(DumpContext, DumpStartWritesTheLocalTimeLine) {
    zr_dump_start(dump_);
    // '9' stands for any digit.
    const std::string shape = "\n**Dump start at 9999-99-99 99:99:99\n";
    const std::string text = contents_();
    // Equal lengths are required before the loop, which indexes text by positions in shape.
    ASSERT_EQ(text.size(), shape.size()) << text;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '9') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
        } else {
            EXPECT_EQ(text[i], shape[i]) << text;
        }
    }
}

TEST_F(DumpContext, HexDumpSuspendsTheSeparatorAndRestoresIt) {
    const auto bytes = counting_bytes_(20);
    zr_dump_set_separator(dump_, ", ");
    zr_dump_printf(dump_, "head");
    // The dump follows "head" directly, without separator or newline. The ", " comes back only
    // between "x" and "y", because "x" counts as a first write.
    EXPECT_EQ(zr_dump_hexdump(dump_, bytes.data(), 20), 0);
    zr_dump_printf(dump_, "x");
    zr_dump_printf(dump_, "y");
    const std::string lines =
        capture_stream_([&](FILE* f) { zr_hexdump_file_range(f, bytes.data(), 0, 20); });
    // No separator before or between the dump lines; the next write after
    // them is a first write again.
    EXPECT_EQ(contents_(), "head" + lines + "x, y");
}

TEST_F(DumpContext, HexIntoAContextMatchesTheStreamDump) {
    // 1025 bytes is one more than the whole-dump limit, so the comparison also covers the
    // shortened form with its empty line.
    const auto bytes = counting_bytes_(1025);
    zr_dump_hex(dump_, bytes.data(), 1025);
    EXPECT_EQ(contents_(),
              capture_stream_([&](FILE* f) { zr_hexdump_file(f, bytes.data(), 1025); }));
}

TEST(DumpReset, ClosesOnlyItsOwnDescriptorsNeverTheStandardStreams) {
    zr_dump_t* dump = zr_dump_create(nullptr, -1, 0, nullptr);
    ASSERT_NE(dump, nullptr);

    // Kept so that a wrongly closed stdout can be put back for the test report.
    const int saved_stdout = dup(STDOUT_FILENO);
    zr_dump_reset(dump, STDOUT_FILENO);
    // A reset normally closes the descriptor the context held before, but standard output must
    // stay open.
    zr_dump_reset(dump, -1);
    EXPECT_TRUE(is_open_(STDOUT_FILENO));
    if (!is_open_(STDOUT_FILENO))
        dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);

    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 3);
    zr_dump_reset(dump, fd);
    // Closing the old descriptor without comparing it with the new one would leave the context
    // holding a closed file here.
    zr_dump_reset(dump, fd);  // the same descriptor again stays usable
    EXPECT_TRUE(is_open_(fd));
    // With -1 the context holds nothing afterwards, and the descriptor it was given is closed.
    zr_dump_reset(dump, -1);
    EXPECT_FALSE(is_open_(fd));

    zr_dump_destroy(dump);
}

}  // namespace
