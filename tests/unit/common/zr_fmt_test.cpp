// The dump writer's printf engine: conversion layout, sizes, extensions,
// buffer growth and the bounds that keep it inside its buffer.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/alloc/allocator.h"
#include "common/text/zr_dump.h"

namespace {

// The longest result is "A:" plus the 20 digits of the largest 64-bit value, 22 characters, so the
// limit of 56 never cuts it.
int handler_a_(char* scratch, uint64_t value) {
    return std::snprintf(scratch, 56, "A:%llu", static_cast<unsigned long long>(value));
}
int handler_b_(char* scratch, uint64_t value) {
    return std::snprintf(scratch, 56, "B:%llu", static_cast<unsigned long long>(value));
}

// The second field picks the handler: %@k with 1 uses the first and gives "A:5", %@m with 0 uses
// the second and gives "B:7". Calls that pass this table state its entry count, 2, by hand.
const zr_fmt_ext_t kExtensions[] = {
    {'k', 1, handler_a_, handler_b_},
    {'m', 0, handler_a_, handler_b_},
};

// Arguments travel through C varargs, so the type written at the call must match what the engine
// reads; an extension value has to be a uint64_t, not a plain int.
template <typename... Args>
std::string format_(const char* format, Args... args) {
    char buf[256];
    const int64_t length = zr_fmt_printf(2, kExtensions, nullptr, buf, sizeof buf, format, args...);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(buf)) << format;
    return std::string(buf, static_cast<size_t>(length));
}

// zr_fmt_vprintf with a growth slot, called the way zr_dump_printf calls it.
int64_t format_grown_(allocator_t* allocator, char* buf, int64_t size, char** grown,
                      const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int64_t length = zr_fmt_vprintf(2, kExtensions, allocator, buf, size, grown, format, ap);
    va_end(ap);
    return length;
}

struct FmtCase {
    const char* format;
    std::string got;
    const char* want;
};

// The expected text comes first because the argument pack must be last. Formatting happens here,
// while the case table is being built, not in the comparing loop.
template <typename... Args>
FmtCase case_(const char* want, const char* format, Args... args) {
    return {format, format_(format, args...), want};
}

TEST(FmtEngine, ConversionsFollowTheirLayout) {
    const char* no_string = nullptr;
    // Some results need working out. 70000 under %hd keeps its low 16 bits: 70000 - 65536 = 4464.
    // A pointer is zero-filled to 16 hex digits, but an explicit width replaces that, so %10p pads
    // 1234 with blanks. The unknown %5q is echoed without its width and takes no argument, so the
    // following %d still gets 1. A lone % at the end is kept, while an unfinished %@ vanishes.
    const FmtCase cases[] = {
        case_("   42", "%5d", 42),
        case_("42   |", "%-5d|", 42),
        case_("-0042", "%05d", -42),
        case_("42   |", "%-05d|", 42),  // left-justify cancels zero fill
        case_("+5| 5|-5", "%+d|% d|%+d", 5, 5, -5),
        case_("0xff|0XFF", "%#x|%#X", 255, 255),
        case_("010", "%#o", 8),
        case_("007|  007", "%.3d|%5.3d", 7, 7),
        case_("0", "%.0d", 0),  // at least one digit
        case_("4294967295|abcdef|ABCDEF", "%u|%x|%X", -1, 0xABCDEF, 0xABCDEF),
        case_("-2147483648", "%d", INT_MIN),
        case_("4464|65535", "%hd|%hu", 70000, -1),
        case_("-9223372036854775808", "%I64d", INT64_MIN),
        case_("1099511627776", "%lld", 1LL << 40),
        case_("-1|18446744073709551615", "%ld|%lu", -1L, ULONG_MAX),
        case_("1777777777777777777777", "%Lo", UINT64_MAX),
        case_("ffffffffffffffff|ffffffffffffffff", "%zx|%Zx", SIZE_MAX, SIZE_MAX),
        case_("0000000000001234", "%p", reinterpret_cast<void*>(0x1234)),
        case_("0000000000000000", "%p", static_cast<void*>(nullptr)),
        case_("      1234", "%10p", reinterpret_cast<void*>(0x1234)),
        case_("<NULL>|  <NULL>", "%s|%8s", no_string, no_string),
        case_("ab|abc", "%.2s|%.9s", "abc", "abc"),
        case_("   ab|ab   |", "%5s|%-5s|", "ab", "ab"),
        case_("A|  x|x  |", "%c|%3c|%-3c|", 'A', 'x', 'x'),
        case_("7   |", "%*d|", -4, 7),
        case_("005|5", "%.*d|%.*d", 3, 5, -3, 5),  // a negative precision is 0
        case_("100%", "%d%%", 100),
        case_("%q|%q1", "%q|%5q%d", 1),
        case_("abc%", "abc%"),
        case_("A:5|B:7", "%@k|%@m", uint64_t{5}, uint64_t{7}),
        case_("q9", "%@q%d", 9),  // unknown key: the key alone, no argument taken
        case_("x", "x%@"),
    };
    for (const FmtCase& c : cases)
        EXPECT_EQ(c.got, c.want) << "format " << c.format;
}

TEST(FmtEngine, PercentNStoresCountInTheNamedSize) {
    int32_t count32 = -1;
    int64_t count64 = -1;
    // The second element is a sentinel: a 32-bit store of 4 through the first would overwrite its
    // -1 as well.
    int16_t count16[2] = {-1, -1};
    // The count covers the characters written so far: 2 after "ab", and 4 at both %lln and %hn
    // because nothing is printed between them.
    EXPECT_EQ(format_("ab%ncd%lln%hnef", &count32, &count64, &count16[0]), "abcdef");
    EXPECT_EQ(count32, 2);
    EXPECT_EQ(count64, 4);
    EXPECT_EQ(count16[0], 4);
    EXPECT_EQ(count16[1], -1) << "%hn wrote past its 16-bit target";
}

TEST(FmtEngine, StringAtAddressWithZeroLowBitsIsPrintedNotTakenForNull) {
    // An address whose low 32 bits are 0 is a valid pointer on a 64-bit system.
    void* page = MAP_FAILED;
    for (uintptr_t candidate :
         {uintptr_t{0x500000000000}, uintptr_t{0x400000000000}, uintptr_t{0x300000000000}}) {
        void* wanted = reinterpret_cast<void*>(candidate);
        // MAP_FIXED_NOREPLACE fails rather than replace an existing mapping. A kernel that does
        // not know the flag takes the address as a hint and may map elsewhere, hence the
        // comparison with the wanted address and the munmap of a misplaced page.
        page = mmap(wanted, 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (page == wanted)
            break;
        if (page != MAP_FAILED)
            munmap(page, 4096);
        // Without this reset, a misplaced last candidate would pass the check below and the test
        // would write to an unmapped page.
        page = MAP_FAILED;
    }
    if (page == MAP_FAILED)
        GTEST_SKIP() << "no address with zero low bits available";
    std::strcpy(static_cast<char*>(page), "low bits zero");
    EXPECT_EQ(format_("%s", static_cast<const char*>(page)), "low bits zero");
    munmap(page, 4096);
}

// An allocator whose blocks come from the heap until its budget of
// allocations and resizes is spent; then it reports exhaustion with NULL.
int g_alloc_budget = 0;

// The post-decrement lets through exactly the budgeted number of requests: with a budget of 1 the
// first call sees 1 and succeeds, the second sees 0 and gets null.
void* budget_alloc_(allocator_t*, int64_t size, const char*, uint32_t) {
    return g_alloc_budget-- > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
}
// Draws on the same budget as the allocations. A refusal leaves the old block valid, so text
// already in it survives.
void* budget_realloc_(allocator_t*, void* block, int64_t size, const char*, uint32_t) {
    return g_alloc_budget-- > 0 ? std::realloc(block, static_cast<size_t>(size)) : nullptr;
}
void budget_free_(allocator_t*, void* block, const char*, uint32_t) {
    std::free(block);
}

const allocator_ops_t kBudgetOps = {budget_alloc_, budget_alloc_, budget_alloc_, budget_realloc_,
                                    budget_free_,  nullptr,       nullptr,       nullptr};

// The budget is a global, not part of the returned object, so a new allocator resets it for the
// earlier ones too; finish with one before making the next.
allocator_t make_budget_allocator_(int budget) {
    g_alloc_budget = budget;
    allocator_t allocator{};
    allocator.ops = &kBudgetOps;
    return allocator;
}

class FmtGrowthAllocator : public testing::TestWithParam<allocator_t*> {};

// The full length is 13 + 7 + 1 + 600 + 1 + 3 = 625. The buffer holds 15 characters and a NUL, so
// its end falls after the digits "12".
TEST_P(FmtGrowthAllocator, LongTextComesOutWholeThroughTheGrowthSlot) {
    const std::string long_text(600, 'x');
    // 13 characters, then a number that crosses the end of the 16-byte buffer.
    const std::string want = "thirteen-char1234567|" + long_text + "|-99";
    char buf[16];
    char* grown = nullptr;
    const int64_t length = format_grown_(GetParam(), buf, sizeof buf, &grown,
                                         "thirteen-char%d|%s|%d", 1234567, long_text.c_str(), -99);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(length, static_cast<int64_t>(want.size()));
    EXPECT_EQ(std::string(grown), want);
    zr_dump_free(GetParam(), grown);
}

// After "x" the buffer has room for 4 more characters, too few for the 7 of "A:12345"; the grown
// block takes all 1 + 7 = 8.
TEST_P(FmtGrowthAllocator, ExtensionTextMovesToTheGrownBlockWhole) {
    char buf[6];
    char* grown = nullptr;
    EXPECT_EQ(format_grown_(GetParam(), buf, sizeof buf, &grown, "x%@k", uint64_t{12345}), 8);
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "xA:12345");
    zr_dump_free(GetParam(), grown);
}

INSTANTIATE_TEST_SUITE_P(FmtHeapAndSystem, FmtGrowthAllocator, testing::Values(nullptr, &_system_allocator),
                         [](const testing::TestParamInfo<allocator_t*>& info) {
                             return std::string(info.param == nullptr ? "Heap" : "SystemAllocator");
                         });

TEST(FmtGrowth, TextThatFitsStaysInTheCallerBufferAndClearsTheSlot) {
    char buf[32];
    char* grown = buf;  // stale value: the engine must reset the slot
    EXPECT_EQ(format_grown_(nullptr, buf, sizeof buf, &grown, "%d-%s", 12, "ab"), 5);
    // If the stale pointer stayed, a caller that frees a non-null slot would free its own stack
    // buffer.
    EXPECT_EQ(grown, nullptr);
    EXPECT_STREQ(buf, "12-ab");
}

// A buffer of 16 bytes inside a larger area whose tail must stay untouched.
struct GuardedBuffer {
    static constexpr int64_t kSize = 16;
    char area[64];
    // The fill byte is below 0x80, so the comparison in tail_untouched holds whether char is
    // signed or not.
    GuardedBuffer() { std::memset(area, 0x5A, sizeof area); }
    bool tail_untouched() const {
        for (size_t i = kSize; i < sizeof area; ++i) {
            if (area[i] != 0x5A)
                return false;
        }
        return true;
    }
};

TEST(FmtGrowth, WithoutGrowthSlotTextStopsAtTheBufferEndTerminated) {
    // Static, so the lambdas can use it without a capture; with one they would not convert to the
    // plain function pointer in Case.
    static const std::string long_text(600, 'y');
    struct Case {
        const char* name;
        int64_t (*run)(char* buf, int64_t size);
    };
    const Case cases[] = {
        {"long string",
         [](char* buf, int64_t size) {
             return zr_fmt_printf(0, nullptr, nullptr, buf, size, "%s", long_text.c_str());
         }},
        {"huge width",
         [](char* buf, int64_t size) {
             return zr_fmt_printf(0, nullptr, nullptr, buf, size, "%1000000000d", 7);
         }},
        {"width from *",
         [](char* buf, int64_t size) {
             return zr_fmt_printf(0, nullptr, nullptr, buf, size, "%*d", INT_MAX, 7);
         }},
        {"precision from *",
         [](char* buf, int64_t size) {
             return zr_fmt_printf(0, nullptr, nullptr, buf, size, "ab%.*d", INT_MAX, 7);
         }},
    };
    for (const Case& c : cases) {
        GuardedBuffer guard;
        // Unlike snprintf, the engine returns what it stored, here 15 characters, and not the
        // length the full text would have had.
        EXPECT_EQ(c.run(guard.area, GuardedBuffer::kSize), GuardedBuffer::kSize - 1) << c.name;
        EXPECT_EQ(guard.area[GuardedBuffer::kSize - 1], '\0') << c.name;
        EXPECT_TRUE(guard.tail_untouched()) << c.name;
    }
}

// The limit is 1 << 20 = 1048576 characters, and in the width cases that total includes the digit
// 7. INT_MIN is a special edge because its negation does not fit in an int. The number in the last
// format exceeds even 64 bits.
TEST(FmtGrowth, HugeWidthOrPrecisionIsClampedToOneMebibyte) {
    struct Case {
        const char* format;
        int star;
        char first;
    };
    const Case cases[] = {
        {"%*d", INT_MAX, ' '},
        {"%*d", INT_MIN, '7'},  // negative width: left-justified
        {"%.*d", INT_MAX, '0'},
        {"%99999999999999999999d", 0, ' '},
    };
    for (const Case& c : cases) {
        char buf[16];
        char* grown = nullptr;
        // A star of 0 marks a format without *. Passing it anyway would make the last format print
        // 0 in place of the 7.
        const int64_t length =
            c.star != 0 ? format_grown_(nullptr, buf, sizeof buf, &grown, c.format, c.star, 7)
                        : format_grown_(nullptr, buf, sizeof buf, &grown, c.format, 7);
        EXPECT_EQ(length, int64_t{1} << 20) << c.format;
        ASSERT_NE(grown, nullptr) << c.format;
        EXPECT_EQ(grown[0], c.first) << c.format;
        EXPECT_EQ(grown[length], '\0') << c.format;
        zr_dump_free(nullptr, grown);
    }
}

TEST(FmtGrowth, ExhaustedAllocatorEndsTheTextWhereItStopped) {
    const std::string long_text(100, 'z');
    char buf[16];

    // No block at all: the text stops at the end of the caller's buffer.
    allocator_t none = make_budget_allocator_(0);
    char* grown = nullptr;
    EXPECT_EQ(format_grown_(&none, buf, sizeof buf, &grown, "%s", long_text.c_str()), 15);
    EXPECT_EQ(grown, nullptr);
    EXPECT_EQ(std::string(buf), long_text.substr(0, 15));

    // One block, no resize: the slot keeps the 32-byte block with 31 characters.
    allocator_t one = make_budget_allocator_(1);
    // The first growth spends the single unit and the next one is refused. The slot still hands
    // over the block, which the caller has to free; freeing costs no budget.
    EXPECT_EQ(format_grown_(&one, buf, sizeof buf, &grown, "%s", long_text.c_str()), 31);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown), long_text.substr(0, 31));
    zr_dump_free(&one, grown);
}

// "x" leaves room for 4 characters and "A:12345" needs 7. The trailing y would still fit, so its
// absence shows that formatting ended there.
TEST(FmtEngine, ExtensionTextThatDoesNotFitIsDroppedWholeAndEndsFormatting) {
    char buf[6];
    EXPECT_EQ(zr_fmt_printf(2, kExtensions, nullptr, buf, sizeof buf, "x%@ky", uint64_t{12345}), 1);
    EXPECT_STREQ(buf, "x");
}

// With size 0 there is no room even for the NUL, so the first # must survive. With size 1 the NUL
// replaces it, and the second # shows that nothing was written beyond.
TEST(FmtEngine, BufferOfOneByteHoldsOnlyTheTerminatorAndSizeZeroNothing) {
    char buf[2] = {'#', '#'};
    EXPECT_EQ(zr_fmt_printf(0, nullptr, nullptr, buf, 0, "abc"), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(zr_fmt_printf(0, nullptr, nullptr, buf, 1, "abc"), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '#');
}

}  // namespace
