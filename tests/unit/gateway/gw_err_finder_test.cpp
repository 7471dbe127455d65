// The chain of error-stack finders: a finder installed while other threads
// raise is published only with its predecessor stored, so a raising thread
// always reaches its own stack through the chain.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "common/err/gw_raise.h"
#include "session_stack.h"

namespace {

// A finder that knows no thread of its own and asks its predecessor; one
// per index, since a finder is a plain function with no context.
template <int I>
struct PassThrough {
    static inline gw_err_stack_finder_t previous = nullptr;
    static zr_err_stack_t* find() { return gw_find_err_stack_with(&previous); }
};

template <int... I>
void install_pass_throughs(std::integer_sequence<int, I...>) {
    (gw_install_err_stack_finder(&PassThrough<I>::find, &PassThrough<I>::previous), ...);
}

TEST(GwErrStackFinder, InstalledFinderStoresTheOneItReplaces) {
    zr_test::ScopedSessionStack stack;
    const gw_err_stack_finder_t before = gw_get_err_stack_finder();
    gw_install_err_stack_finder(&PassThrough<1000>::find, &PassThrough<1000>::previous);
    EXPECT_EQ(PassThrough<1000>::previous, before);
    EXPECT_EQ(gw_get_err_stack_finder(), &PassThrough<1000>::find);
    EXPECT_EQ(gw_get_thread_err_stack(), stack.get());
}

// Threads that raise all the time while finders go in front of theirs: not
// one lookup may come back without the thread's stack.
TEST(GwErrStackFinder, ThreadsRaisingWhileFindersAreInstalledAlwaysFindTheirStack) {
    zr_test::ScopedSessionStack main_stack;  // installs the test finder first
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::atomic<long> misses{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            zr_test::ScopedSessionStack mine;
            ready.fetch_add(1);
            while (!stop.load(std::memory_order_relaxed)) {
                if (gw_get_thread_err_stack() != mine.get()) misses.fetch_add(1);
            }
        });
    }
    while (ready.load() < 3) std::this_thread::yield();
    install_pass_throughs(std::make_integer_sequence<int, 64>{});
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(gw_get_thread_err_stack(), main_stack.get());
}

}  // namespace
