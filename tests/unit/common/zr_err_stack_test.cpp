// Error records, the error stack with its reserve record, zr_err_set and
// zr_err_clear, and the dump of a stack.
#include "common/err/zr_err_stack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/alloc/allocator.h"
#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "common/text/zr_dump.h"
#include "session_stack.h"
#include "test_allocator.h"

namespace {

using zr_test::TestAllocator;

// A stack on its own test allocator, destroyed at the end of the test.
struct StackFixture {
    // The destructor body runs before the members are destroyed, so the allocator is still there
    // when zr_err_stack_destroy gives the records and the reserve back to it.
    TestAllocator allocator;
    zr_err_stack_t stack;
    StackFixture() { zr_err_stack_init(&stack, allocator.get()); }
    ~StackFixture() { zr_err_stack_destroy(&stack); }
    zr_err_stack_t* get() { return &stack; }
};

// Defaults suit tests that only care about the code: default position, both exception numbers 0,
// and a fixed file, line and function that later checks compare against.
zr_err_src_t source(int32_t code, const zr_err_pos_t* pos = &zr_err_default_pos,
                    int32_t exc_no1 = 0, int32_t exc_no2 = 0) {
    // The struct holds exc_no2 ahead of exc_no1, so the two parameters are swapped here on
    // purpose. Keep this order, or every test with distinct exception numbers, such as 7 and 9,
    // breaks.
    return {code, exc_no2, exc_no1, pos, "/src/gateway/session.cpp", 41, "session_loop"};
}

// Whether every byte of a field behind its text is zero.
bool tail_is_zero(const char* field, size_t size) {
    // strnlen stops at size, so a field filled to its last byte without a terminator gives an
    // empty loop and counts as true; nothing beyond the field is read.
    for (size_t i = strnlen(field, size); i < size; ++i)
        if (field[i] != '\0')
            return false;
    return true;
}

// Runs body under client_try and hands back the code its handler received. The result stays 0 when
// the handler is not called, so 0 stands for "nothing was raised".
int32_t raised_by(const std::function<void()>& body) {
    int32_t raised = 0;
    client_try(body, [&](int32_t code) { raised = code; });
    return raised;
}

// Both texts are longer than their fields: of 900 message characters 711 are kept, of 200 name
// characters 79. Comparing through std::string also depends on the terminator standing right
// behind the cut.
TEST(ErrInst, NewCutsTextsToTheirFieldsWithZeroTails) {
    TestAllocator allocator;
    const zr_err_pos_t pos = {{3, 4, 5, 6, 7, 8}};
    const std::string long_name(200, 'n');
    const std::string long_msg(900, 'm');
    zr_err_src_t src = {ERROR_DT_INVALID_DATE, 22, 11, &pos, long_name.c_str(), 1234,
                        long_name.c_str()};
    zr_err_inst_t* errinst = zr_err_inst_new(
        allocator.get(), &src, zr_get_err_info(ERROR_DT_INVALID_DATE), long_msg.c_str());

    EXPECT_EQ(errinst->next, nullptr);
    // A new record belongs to no stack yet. The sequence number stays -1 until a push assigns one.
    EXPECT_EQ(errinst->seq, -1);
    EXPECT_EQ(errinst->code, ERROR_DT_INVALID_DATE);
    EXPECT_EQ(errinst->exc_no1, 11);
    EXPECT_EQ(errinst->exc_no2, 22);
    EXPECT_EQ(errinst->is_usrerr, 1);
    EXPECT_STREQ(errinst->sqlstate, "22007");
    EXPECT_EQ(std::string(errinst->msg), long_msg.substr(0, 711));
    EXPECT_EQ(errinst->reserved_neg1, -1);
    EXPECT_EQ(std::memcmp(&errinst->pos, &pos, sizeof pos), 0);
    EXPECT_EQ(std::string(errinst->file), long_name.substr(0, 79));
    EXPECT_EQ(errinst->line, 1234);
    EXPECT_EQ(std::string(errinst->function), long_name.substr(0, 79));

    zr_err_inst_t* short_inst =
        zr_err_inst_new(allocator.get(), &src, zr_get_err_info(ERROR_DT_INVALID_DATE), "short");
    EXPECT_TRUE(tail_is_zero(short_inst->msg, ZR_ERR_MSG_SIZE));
    EXPECT_TRUE(tail_is_zero(short_inst->sqlstate, ZR_ERR_SQLSTATE_SIZE));
    zr_err_src_t short_src = source(ERROR_DT_INVALID_DATE);
    // This record was first filled with 79-character names. Filling it again with short ones must
    // wipe what is left of them, otherwise the tail checks below would find old 'n' bytes.
    zr_err_inst_fill(short_inst, &short_src, nullptr, "x");
    EXPECT_TRUE(tail_is_zero(short_inst->file, ZR_ERR_NAME_SIZE));
    EXPECT_TRUE(tail_is_zero(short_inst->function, ZR_ERR_NAME_SIZE));

    zr_err_inst_free(errinst, allocator.get());
    zr_err_inst_free(short_inst, allocator.get());
    EXPECT_EQ(allocator.live, 0);
}

// A record names its source file by the part behind the last separator, so
// a deep build path neither reaches the peer nor pushes the name out of the
// 79 characters.
TEST(ErrInst, FileIsTheSourcePathsBaseName) {
    const std::string deep = "/" + std::string(100, 'd') + "/src/gateway/oracle/gw_ora_fetch.cpp";
    // Either kind of slash separates, and in a mixed path the last one of whichever kind decides.
    // A path that ends in a separator leaves an empty name.
    const struct {
        std::string path;
        const char* file;
    } cases[] = {
        {deep, "gw_ora_fetch.cpp"},
        {"C:\\build\\src\\zr_sock.cpp", "zr_sock.cpp"},
        {"mixed\\dir/name.cpp", "name.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"/src/trailing/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        zr_err_src_t src = source(ERROR_IO);
        src.file = c.path.c_str();
        // The record is left uninitialised, so the zero tail checked below has to come from
        // zr_err_inst_fill itself and not from a cleared allocation.
        zr_err_inst_t errinst;
        zr_err_inst_fill(&errinst, &src, zr_get_err_info(ERROR_IO), "m");
        EXPECT_STREQ(errinst.file, c.file);
        EXPECT_TRUE(tail_is_zero(errinst.file, ZR_ERR_NAME_SIZE));
    }
}

// A user code keeps its own number although its row is -15116's; without a
// row the source's code and no SQLSTATE are taken.
TEST(ErrInst, CodeComesFromTheRowWhenOneIsGiven) {
    zr_err_inst_t errinst;
    zr_err_info_t usr_row;
    // The source carries a different code than the row looked up for -20500, which shows that the
    // row's code wins when both are present.
    zr_err_src_t src = source(ERROR_PSM_USER_RAISE_APPLICATION);
    zr_err_inst_fill(&errinst, &src, zr_get_usr_err_info(-20500, &usr_row), "m");
    EXPECT_EQ(errinst.code, -20500);
    EXPECT_STREQ(errinst.sqlstate, "ERRPS");

    src = source(ERROR_NETWORK_SOCKET);
    zr_err_inst_fill(&errinst, &src, nullptr, "m");
    EXPECT_EQ(errinst.code, ERROR_NETWORK_SOCKET);
    EXPECT_STREQ(errinst.sqlstate, "");
}

// The boundary lies between -499999, the last code flagged as a user error, and -500000, the first
// that is not. The flag depends on the code alone: no row is passed here.
TEST(ErrInst, UserErrorFlagFollowsTheCodeBoundary) {
    const struct {
        int32_t code;
        uint8_t is_usrerr;
    } cases[] = {{-1, 1}, {ERROR_IO, 1}, {-499999, 1}, {-500000, 0}, {ERROR_NETWORK_SOCKET, 0}};
    for (const auto& c : cases) {
        zr_err_inst_t errinst;
        zr_err_src_t src = source(c.code);
        zr_err_inst_fill(&errinst, &src, nullptr, "");
        EXPECT_EQ(errinst.is_usrerr, c.is_usrerr) << c.code;
    }
}

TEST(ErrInst, CopyKeepsEveryFieldButTheLink) {
    StackFixture fx;
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    // A second record gives the top a non-null link. With one record the copy's null link would
    // prove nothing.
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_DT_INVALID_DATE);
    const zr_err_inst_t* top = zr_err_stack_top(fx.get());
    ASSERT_NE(top->next, nullptr);

    zr_err_inst_t* copy = zr_err_inst_copy(fx.allocator.get(), top);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->seq, 1);
    // Everything from seq to the end of the struct is compared in one go, padding included. This
    // relies on next lying in front of seq and on the copy carrying over all bytes behind the
    // link.
    const size_t after_link = offsetof(zr_err_inst_t, seq);
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<const char*>(copy) + after_link,
                    reinterpret_cast<const char*>(top) + after_link, sizeof *copy - after_link),
        0);
    // The copy was never pushed, so destroying the stack would not reach it; the caller has to
    // free it.
    zr_err_inst_free(copy, fx.allocator.get());
}

// Only ERROR_PSM_USER_DEFINED tells records apart by their exception numbers.
TEST(ErrInst, MatchComparesExceptionNumbersOnlyForUserDefinedExceptions) {
    const struct {
        int32_t record_code, exc_no1, exc_no2;
        int32_t code, want_no1, want_no2;
        bool match;
    } cases[] = {
        {ERROR_PSM_USER_DEFINED, 7, 9, ERROR_PSM_USER_DEFINED, 7, 9, true},
        {ERROR_PSM_USER_DEFINED, 7, 9, ERROR_PSM_USER_DEFINED, 7, 8, false},
        {ERROR_PSM_USER_DEFINED, 7, 9, ERROR_PSM_USER_DEFINED, 6, 9, false},
        {ERROR_IO, 7, 9, ERROR_IO, 0, 0, true},
        {ERROR_IO, 0, 0, ERROR_DT_INVALID_DATE, 0, 0, false},
    };
    // For the user-defined code a difference in either number is enough to fail: a record with 7
    // and 9 is matched by neither (7, 8) nor (6, 9). For ERROR_IO the wanted 0 and 0 are ignored
    // although the record holds 7 and 9.
    for (const auto& c : cases) {
        zr_err_inst_t errinst;
        zr_err_src_t src = source(c.record_code, &zr_err_default_pos, c.exc_no1, c.exc_no2);
        zr_err_inst_fill(&errinst, &src, nullptr, "");
        EXPECT_EQ(zr_err_inst_match(&errinst, c.code, c.want_no1, c.want_no2), c.match)
            << c.record_code << " vs " << c.code << " (" << c.want_no1 << ", " << c.want_no2 << ")";
    }
}

TEST(ErrInst, CopyMsgStopsAtNAndTerminatesTheLastByte) {
    zr_err_inst_t errinst;
    zr_err_src_t src = source(ERROR_IO);
    zr_err_inst_fill(&errinst, &src, nullptr, "disk full");
    // Five bytes take four characters and the terminator, so "disk full" becomes "disk".
    char small[5];
    zr_err_inst_copy_msg(small, &errinst, sizeof small);
    EXPECT_STREQ(small, "disk");
    // A buffer larger than the message field: nothing is read beyond it.
    char large[1000];
    // Filling the buffer with 'x' first makes sure that the zero in its last byte was written by
    // the copy.
    std::memset(large, 'x', sizeof large);
    zr_err_inst_copy_msg(large, &errinst, sizeof large);
    EXPECT_STREQ(large, "disk full");
    EXPECT_EQ(large[sizeof large - 1], '\0');
    EXPECT_STREQ(zr_err_inst_get_msg(&errinst), "disk full");
}

TEST(ErrInst, NewOnAnExhaustedAllocatorRaisesOutOfMemory) {
    zr_test::ScopedSessionStack session;
    TestAllocator allocator;
    allocator.failing = true;
    zr_err_src_t src = source(ERROR_IO);
    // An allocation failure arrives as a raise and not as a null return, which is why callers of
    // zr_err_inst_new, such as the tests here, use the result unchecked.
    EXPECT_EQ(raised_by([&] { zr_err_inst_new(allocator.get(), &src, nullptr, "m"); }),
              ERROR_OUT_OF_PHYSICAL_MEM);
}

TEST(ErrStack, PushNumbersRecordsAndClearKeepsTheNextSequence) {
    StackFixture fx;
    for (int i = 0; i < 3; ++i)
        zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    EXPECT_EQ(zr_err_stack_count(fx.get()), 3u);
    EXPECT_EQ(fx.stack.usrcount, 3u);
    EXPECT_EQ(fx.stack.next_seq, 3u);
    // Position 0 is the top, so positions run against the sequence numbers: with three records, n
    // = 0 gives seq 2 and n = 2 gives seq 0.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(zr_err_stack_nth(fx.get(), n)->seq, 2 - n);

    zr_err_stack_clear(fx.get());
    EXPECT_EQ(zr_err_stack_count(fx.get()), 0u);
    EXPECT_EQ(fx.stack.usrcount, 0u);
    EXPECT_EQ(zr_err_stack_top(fx.get()), nullptr);
    EXPECT_EQ(fx.allocator.live, 1);  // the reserve only

    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    // Clearing resets both counts but not next_seq. The first record after it continues with 3, so
    // sequence numbers are not reused after a clear.
    EXPECT_EQ(zr_err_stack_top(fx.get())->seq, 3);
}

TEST(ErrStack, TruncateFreesTheRecordsFromTheMarkUp) {
    StackFixture fx;
    for (int i = 0; i < 3; ++i)
        zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    // With mark 1 the records numbered 2 and 1 are freed and number 0 stays. The result is the new
    // top, or null once nothing is left, as with mark 0 below.
    zr_err_inst_t* top = zr_err_stack_truncate(fx.get(), 1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->seq, 0);
    EXPECT_EQ(zr_err_stack_top(fx.get()), top);
    EXPECT_EQ(zr_err_stack_count(fx.get()), 1u);
    EXPECT_EQ(fx.stack.usrcount, 1u);
    EXPECT_EQ(fx.allocator.live, 2);  // one record and the reserve
    EXPECT_EQ(zr_err_stack_truncate(fx.get(), 0), nullptr);
    EXPECT_EQ(zr_err_stack_count(fx.get()), 0u);
}

TEST(ErrStack, NthAnswersNoneOutsideTheStack) {
    StackFixture fx;
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_NETWORK_SOCKET, 5);
    EXPECT_EQ(zr_err_stack_nth(fx.get(), 0)->code, ERROR_NETWORK_SOCKET);
    EXPECT_EQ(zr_err_stack_nth(fx.get(), 1)->code, ERROR_IO);
    // Two records make 0 and 1 the valid positions. Anything outside, negative values included,
    // gives null, so callers must check before they dereference.
    EXPECT_EQ(zr_err_stack_nth(fx.get(), 2), nullptr);
    EXPECT_EQ(zr_err_stack_nth(fx.get(), -1), nullptr);
}

TEST(ErrStack, PopUnlinksTheTopAndLowersTheCounts) {
    StackFixture fx;
    EXPECT_EQ(zr_err_stack_pop(fx.get()), nullptr);
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_NETWORK_SOCKET, 5);
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    // The popped record leaves the stack's ownership with its link cut. The caller has to free it
    // with the allocator it came from, as the end of this test does.
    zr_err_inst_t* popped = zr_err_stack_pop(fx.get());
    EXPECT_EQ(popped->code, ERROR_IO);
    EXPECT_EQ(popped->next, nullptr);
    EXPECT_EQ(zr_err_stack_count(fx.get()), 1u);
    // Only ERROR_IO had counted as a user error. The socket error still on the stack is in count
    // but not in usrcount.
    EXPECT_EQ(fx.stack.usrcount, 0u);
    EXPECT_EQ(zr_err_stack_top_code(fx.get()), ERROR_NETWORK_SOCKET);
    zr_err_inst_free(popped, fx.allocator.get());
}

TEST(ErrStack, TopMatchOnEmptyStackMatchesOnlyCodeZero) {
    StackFixture fx;
    // An empty stack reports code 0, and that is what lets a match against 0 succeed. As soon as
    // any record is on top, as at the end of this test, 0 no longer matches.
    EXPECT_EQ(zr_err_stack_top_code(fx.get()), 0);
    EXPECT_TRUE(zr_err_stack_top_match(fx.get(), 0, 0, 0));
    EXPECT_FALSE(zr_err_stack_top_match(fx.get(), ERROR_IO, 0, 0));

    zr_err_src_t src = source(ERROR_PSM_USER_DEFINED, &zr_err_default_pos, 7, 9);
    // The record is built with the stack's own allocator because pushing hands it over: the stack
    // frees it when it is destroyed.
    zr_err_stack_push(fx.get(), zr_err_inst_new(fx.allocator.get(), &src, nullptr, "m"));
    EXPECT_TRUE(zr_err_stack_top_match(fx.get(), ERROR_PSM_USER_DEFINED, 7, 9));
    EXPECT_FALSE(zr_err_stack_top_match(fx.get(), ERROR_PSM_USER_DEFINED, 9, 7));
    EXPECT_FALSE(zr_err_stack_top_match(fx.get(), 0, 0, 0));
}

TEST(ErrStack, MoveTopRebuildsTheRecordOnTheDestinationWithTheDefaultPosition) {
    // Each fixture has its own allocator, so the record cannot simply be relinked. It is built
    // anew on the destination's allocator and the original goes back to its own.
    StackFixture from, to;
    zr_err_set(to.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    const zr_err_pos_t pos = {{3, 4, 5, 6, 7, 8}};
    zr_err_src_t src = source(ERROR_PSM_USER_DEFINED, &pos, 7, 9);
    zr_err_stack_push(from.get(),
                      zr_err_inst_new(from.allocator.get(), &src,
                                      zr_get_err_info(ERROR_PSM_USER_DEFINED), "raised"));

    zr_err_stack_move_top(to.get(), from.get());
    EXPECT_EQ(zr_err_stack_count(from.get()), 0u);
    EXPECT_EQ(from.allocator.live, 1);  // the record went back; the reserve stays
    // Two records and the destination's reserve.
    EXPECT_EQ(to.allocator.live, 3);
    const zr_err_inst_t* moved = zr_err_stack_top(to.get());
    // The number comes from the destination's counter, where ERROR_IO already took 0; the record
    // had 0 on its old stack as well.
    EXPECT_EQ(moved->seq, 1);
    EXPECT_TRUE(zr_err_inst_match(moved, ERROR_PSM_USER_DEFINED, 7, 9));
    EXPECT_STREQ(moved->sqlstate, "ERRPS");
    EXPECT_STREQ(moved->msg, "raised");
    EXPECT_STREQ(moved->file, "session.cpp");
    EXPECT_EQ(moved->line, 41);
    EXPECT_STREQ(moved->function, src.function);
    // The position 3 to 8 given at the raise is not carried along, unlike code, exception numbers,
    // texts and line.
    EXPECT_EQ(std::memcmp(&moved->pos, &zr_err_default_pos, sizeof pos), 0);
    EXPECT_EQ(to.stack.usrcount, 2u);
}

// The reserve lets a raise record out-of-memory when the allocator is
// exhausted; once used it is replaced at the next clear.
TEST(ErrStack, ReserveIsTakenAtInitAndReplacedByTheNextClear) {
    StackFixture fx;
    zr_err_inst_t* reserve = zr_err_stack_take_reserve(fx.get());
    ASSERT_NE(reserve, nullptr);
    // Taking the reserve passes it to the caller and empties the slot, so a second take before the
    // next clear gets null and must be handled.
    EXPECT_EQ(zr_err_stack_take_reserve(fx.get()), nullptr);
    zr_err_src_t src = source(ERROR_OUT_OF_PHYSICAL_MEM);
    zr_err_inst_fill(reserve, &src, zr_get_err_info(ERROR_OUT_OF_PHYSICAL_MEM), "oom");
    zr_err_stack_push(fx.get(), reserve);

    zr_err_stack_clear(fx.get());
    // One live allocation together with a filled slot means that the used record has not been left
    // behind beside the new reserve.
    EXPECT_EQ(fx.allocator.live, 1);
    EXPECT_NE(fx.stack.reserve, nullptr);
}

TEST(ErrStack, ReserveMissingAtInitIsTakenAtTheNextClear) {
    TestAllocator allocator;
    allocator.failing = true;
    zr_err_stack_t stack;
    // Initialising does not raise when the reserve cannot be allocated. The stack is usable, only
    // without a reserve, and the clear below makes up for it even though there are no records to
    // drop.
    zr_err_stack_init(&stack, allocator.get());
    EXPECT_EQ(stack.reserve, nullptr);
    allocator.failing = false;
    zr_err_stack_clear(&stack);
    EXPECT_NE(stack.reserve, nullptr);
    zr_err_set(&stack, __FILE__, __LINE__, __func__, ERROR_IO);
    // Destroyed by hand instead of through the fixture, so that the live count can be checked
    // afterwards.
    zr_err_stack_destroy(&stack);
    EXPECT_EQ(allocator.live, 0);
}

TEST(ErrSet, UserCodeKeepsItsCodeAndTakesTheApplicationMessage) {
    StackFixture fx;
    EXPECT_EQ(zr_err_set(fx.get(), "/src/gw.cpp", 12, "run", -20500, "stock is empty"), -20500);
    const zr_err_inst_t* top = zr_err_stack_top(fx.get());
    EXPECT_EQ(top->code, -20500);
    EXPECT_EQ(top->is_usrerr, 1);
    EXPECT_STREQ(top->sqlstate, "ERRPS");
    // The argument is set into the message text of the row, which adds a leading space and, behind
    // it, a full stop and three spaces.
    EXPECT_STREQ(top->msg, " stock is empty.   ");
    EXPECT_TRUE(tail_is_zero(top->msg, ZR_ERR_MSG_SIZE));
    EXPECT_STREQ(top->file, "gw.cpp");
    EXPECT_EQ(top->line, 12);
    EXPECT_STREQ(top->function, "run");
    // zr_err_set takes no position argument, so its records carry the default one.
    EXPECT_EQ(std::memcmp(&top->pos, &zr_err_default_pos, sizeof top->pos), 0);
}

TEST(ErrSet, MessageArgumentsAreFormattedAndCutToTheField) {
    StackFixture fx;
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_NETWORK_SOCKET, 98);
    EXPECT_STREQ(zr_err_stack_top(fx.get())->msg, " Fuction socket() failed. (98)\n");
    const std::string huge(2000, 'h');
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, -20001, huge.c_str());
    // The leading space of the message text uses one of the 711 characters, which leaves 710 for
    // the argument. The full stop and spaces that would follow are cut off.
    EXPECT_EQ(std::string(zr_err_stack_top(fx.get())->msg), " " + huge.substr(0, 710));
}

TEST(ErrSet, CodeZeroClearsAStackWithoutUserErrors) {
    StackFixture fx;
    // A socket error does not raise usrcount, so the stack may be cleared. Setting code 0 pushes
    // no record and returns 0; it has the same effect as the zr_err_clear call further down.
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_NETWORK_SOCKET, 5);
    EXPECT_EQ(zr_err_set(fx.get(), __FILE__, __LINE__, __func__, 0), 0);
    EXPECT_EQ(zr_err_stack_count(fx.get()), 0u);
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_NETWORK_SOCKET, 5);
    zr_err_clear(fx.get());
    EXPECT_EQ(zr_err_stack_count(fx.get()), 0u);
}

// A user error must reach the client: only the session itself may drop it.
TEST(ErrSetDeathTest, ClearWithAUserErrorOnTheStackIsAnAssertionFailure) {
    // The threadsafe style runs the test binary again for the dying child instead of going on from
    // a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StackFixture fx;
    zr_err_set(fx.get(), __FILE__, __LINE__, __func__, ERROR_IO);
    // The one ERROR_IO makes usrcount 1, which breaks the asserted condition; its text must appear
    // in the child's error output. zr_err_stack_clear has no such check: tests above empty stacks
    // of user errors with it.
    EXPECT_DEATH(zr_err_clear(fx.get()), "errstack->usrcount == 0");
}

// A code unknown to the catalogue (as the wire may bring) is named, not fatal.
TEST(ErrStack, DumpWritesEveryRecordFromTheTop) {
    StackFixture fx;
    const zr_err_pos_t pos = {{3, 4, 5, 6, 7, 8}};
    // -123456 lies above the -500000 boundary, so this record counts as a user error even without
    // a row. That is why the dump shows usrcount = 2.
    const zr_err_src_t unknown = {-123456, 0, 0, &pos, "/src/a.cpp", 7, "fa"};
    zr_err_stack_push(fx.get(), zr_err_inst_new(fx.allocator.get(), &unknown, nullptr, "far away"));
    zr_err_set(fx.get(), "/src/b.cpp", 8, "fb", -20500, "no stock");

    // mkstemp writes the final name into this array, so it must be writable; the same name later
    // serves to read the file and to remove it.
    char path[] = "/tmp/zr_err_dump_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    zr_dump_t* dump = zr_dump_create(nullptr, fd, 0, nullptr);
    ASSERT_NE(dump, nullptr);
    dump->flags = ZR_DUMP_NO_WRAP;
    zr_err_stack_dump(dump, fx.get());
    zr_dump_destroy(dump);
    close(fd);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file is removed before the comparison, so a mismatch leaves nothing behind in /tmp.
    unlink(path);

    // The record pushed last comes first. Of the position 3 to 8 the dump prints the first,
    // second, fourth and fifth numbers; 5 and 8 do not appear. The user code -20500 is shown under
    // the name of the row it shares.
    EXPECT_EQ(text.str(),
              "error stack dump ===================\n"
              "count = 2\n"
              "usrcount = 2\n"
              "code = -20500 (ERROR_PSM_USER_RAISE_APPLICATION)\n"
              "is_usrerr = 1\n"
              "(desc = \" no stock.   \")\n"
              "first line = 0, first col = 0\n"
              "last line = 0, last col = 0\n"
              "file = <b.cpp>\n"
              "line = 8\n"
              "func = <fb>\n"
              "-------------------------------\n"
              "code = -123456 (UNKNOWN)\n"
              "is_usrerr = 1\n"
              "(desc = \"far away\")\n"
              "first line = 3, first col = 4\n"
              "last line = 6, last col = 7\n"
              "file = <a.cpp>\n"
              "line = 7\n"
              "func = <fa>\n"
              "-------------------------------\n"
              "====================================\n");
}

}  // namespace
