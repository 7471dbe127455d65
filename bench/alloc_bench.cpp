/*
 * The region allocator against glibc malloc, in one process, on three
 * workloads. Each pass runs every variant of a workload kRunsPerPass times,
 * the variants alternating in an order that rotates from run to run, timed by
 * CPU time; printed per variant are its
 * median time per run and the median and range of the per-pass ratios
 * malloc time / variant time (above 1: faster than malloc). Every variant
 * returns a checksum of the bytes it wrote into its blocks, read back before
 * each block is freed and after each is reallocated (the byte must have
 * moved with it); a variant whose sum differs from malloc's did other work
 * (or lost a block's contents) and stops the run.
 *
 * mixed: a working set of kLiveSlots slots; each operation picks a slot (fixed
 *   seed) and allocates a block of 8 to 512 bytes into it when it is empty,
 *   otherwise frees or reallocates the slot's block. The operations are
 *   generated once, so every heap sees exactly the same sequence. Each new or
 *   moved block gets one byte written, as real callers do.
 * request: a request's blocks (kRequestBlocks of 16 to 1024 bytes, each
 *   written once), then all of them go at once: malloc frees them one by one,
 *   the region allocator resets its allocator or deletes it and creates a new
 *   one, as a session does with a request's allocator.
 * threads: kThreads threads each run the mixed workload on slots of their
 *   own, either all in one shared allocator or each in its own thread-owned
 *   one; timed by the process's CPU time.
 *
 * The region allocator runs as the system uses it: through the front
 * operations, with debug headers and guard zones. "locked" is an allocator
 * shared between threads, taking its block lock once per operation; "owned" one
 * that its thread declared thread-owned, taking no lock.
 */
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_passes.h"
#include "common/alloc/allocator.h"
#include "common/region/region_alloc.h"

namespace {

constexpr size_t kLiveSlots = 4096;
constexpr size_t kMixedOps = size_t{1} << 16;
constexpr size_t kRequestBlocks = 64;
constexpr size_t kRequests = 2048;
constexpr int kThreads = 4;
constexpr int kPasses = 21;
// Runs of each variant in one pass, alternating with the others': a pass
// lasts ~0.1 s, and every variant of a pass sees the same machine state.
constexpr int kRunsPerPass = 16;
constexpr uint32_t kSeed = 0x5eed2024;

struct Op {
    uint32_t slot;
    uint32_t size;
    bool free_it;  // for an occupied slot: free (else realloc)
};

const std::vector<Op>& mixed_ops_() {
    static const std::vector<Op> ops = [] {
        std::mt19937 rng(kSeed);
        std::uniform_int_distribution<uint32_t> slot(0, kLiveSlots - 1);
        std::uniform_int_distribution<uint32_t> size(8, 512);
        std::bernoulli_distribution free_it(0.6);
        std::vector<Op> v(kMixedOps);
        for (Op& op : v)
            op = {slot(rng), size(rng), free_it(rng)};
        return v;
    }();
    return ops;
}

const std::vector<uint32_t>& request_sizes_() {
    static const std::vector<uint32_t> sizes = [] {
        std::mt19937 rng(kSeed + 1);
        std::uniform_int_distribution<uint32_t> size(16, 1024);
        std::vector<uint32_t> v(kRequestBlocks * kRequests);
        for (uint32_t& s : v)
            s = size(rng);
        return v;
    }();
    return sizes;
}

[[noreturn]] void out_of_memory_() {
    std::fputs("alloc_bench: out of memory\n", stderr);
    std::abort();
}

// Writes the block's first byte from its size, as a caller fills its blocks.
void touch_(void* block, uint32_t size) {
    if (block == nullptr)
        out_of_memory_();
    static_cast<volatile unsigned char*>(block)[0] = static_cast<unsigned char>(size);
}

// The byte touch_ wrote, read back before the block is released or moved.
uint64_t first_byte_(const void* block) {
    return static_cast<const volatile unsigned char*>(block)[0];
}

struct GlibcHeap {
    void* alloc(size_t n) { return std::malloc(n); }
    void* realloc(void* p, size_t n) { return std::realloc(p, n); }
    void free(void* p) { std::free(p); }
};

// Block operations on a region allocator the caller owns.
struct RegionHeap {
    void* alloc(size_t n) {
        return allocator_alloc_nothrow(a, static_cast<int64_t>(n), __FILE__, __LINE__);
    }
    void* realloc(void* p, size_t n) {
        return allocator_realloc_nothrow(a, p, static_cast<int64_t>(n), __FILE__, __LINE__);
    }
    void free(void* p) { allocator_free(a, p, __FILE__, __LINE__); }
    allocator_t* a;
};

allocator_t* new_region_(bool thread_owned) {
    allocator_t* a = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    if (thread_owned)
        region_alloc_set_thread_owned(a);
    return a;
}

// One pass of the mixed workload over `slots`, which it leaves empty; the
// checksum of the bytes read back.
template <class Heap>
uint64_t mixed_pass_(Heap& heap, std::vector<void*>& slots) {
    uint64_t sum = 0;
    for (const Op& op : mixed_ops_()) {
        void*& block = slots[op.slot];
        if (block == nullptr) {
            block = heap.alloc(op.size);
        } else if (op.free_it) {
            sum += first_byte_(block);
            heap.free(block);
            block = nullptr;
            continue;
        } else {
            block = heap.realloc(block, op.size);
            sum += first_byte_(block);  // the contents moved with the block
        }
        touch_(block, op.size);
    }
    for (void*& block : slots) {
        if (block != nullptr) {
            sum += first_byte_(block);
            heap.free(block);
        }
        block = nullptr;
    }
    return sum;
}

uint64_t mixed_glibc_() {
    GlibcHeap heap;
    std::vector<void*> slots(kLiveSlots);
    return mixed_pass_(heap, slots);
}

uint64_t mixed_region_(bool thread_owned) {
    RegionHeap heap{new_region_(thread_owned)};
    std::vector<void*> slots(kLiveSlots);
    uint64_t sum = mixed_pass_(heap, slots);
    region_alloc_delete(heap.a);
    return sum;
}

// Runs every request of a pass: `take` allocates a block, `end` releases the
// request's blocks after their bytes were read back. The checksum of those bytes.
template <class Take, class End>
uint64_t request_pass_(Take take, End end) {
    const std::vector<uint32_t>& sizes = request_sizes_();
    std::vector<void*> blocks(kRequestBlocks);
    uint64_t sum = 0;
    for (size_t r = 0; r < kRequests; ++r) {
        for (size_t i = 0; i < kRequestBlocks; ++i) {
            uint32_t size = sizes[r * kRequestBlocks + i];
            blocks[i] = take(size);
            touch_(blocks[i], size);
        }
        for (void* block : blocks)
            sum += first_byte_(block);
        end(blocks);
    }
    return sum;
}

uint64_t request_glibc_() {
    return request_pass_([](uint32_t size) { return std::malloc(size); },
                         [](const std::vector<void*>& blocks) {
                             for (void* block : blocks)
                                 std::free(block);
                         });
}

// A request's allocator is reset after each request, or deleted and created anew.
uint64_t request_region_(bool reset) {
    allocator_t* a = new_region_(true);
    uint64_t sum = request_pass_(
        [&a](uint32_t size) { return allocator_alloc_nothrow(a, size, __FILE__, __LINE__); },
        [&a, reset](const std::vector<void*>&) {
            if (reset) {
                region_alloc_reset(a);
            } else {
                region_alloc_delete(a);
                a = new_region_(true);
            }
        });
    region_alloc_delete(a);
    return sum;
}

// Runs `work` on kThreads threads; the sum of their checksums.
template <class Work>
uint64_t on_threads_(Work work) {
    std::vector<uint64_t> sums(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&work, &sums, t] { sums[static_cast<size_t>(t)] = work(); });
    for (std::thread& t : threads)
        t.join();
    uint64_t sum = 0;
    for (uint64_t s : sums)
        sum += s;
    return sum;
}

uint64_t threads_glibc_() {
    return on_threads_(mixed_glibc_);
}

uint64_t threads_shared_region_() {
    RegionHeap shared{new_region_(false)};
    uint64_t sum = on_threads_([shared]() mutable {
        std::vector<void*> slots(kLiveSlots);
        return mixed_pass_(shared, slots);
    });
    region_alloc_delete(shared.a);
    return sum;
}

uint64_t threads_owned_region_() {
    return on_threads_([] { return mixed_region_(true); });
}

struct Variant {
    std::string name;
    std::function<uint64_t()> run;  // one run; returns its checksum
};

// Runs the variants interleaved, the first being malloc, and prints the
// median time and the median and range of malloc time / variant time. A
// variant's time in a pass is the median of its runs there, so one run that a
// neighbour's burst or a page fault slowed does not make the pass's ratio.
// Stops the benchmark when a variant's checksum differs from malloc's.
void compare_(const char* workload, clockid_t clock, const std::vector<Variant>& variants) {
    size_t n = variants.size();
    std::vector<std::vector<double>> times(n);  // per pass
    std::vector<std::vector<double>> runs(n);   // of the current pass
    // Warm-up: fills the workload tables and the heaps.
    const uint64_t expected = variants[0].run();
    for (size_t v = 1; v < n; ++v)
        variants[v].run();
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t k = 0; k < n * kRunsPerPass; ++k) {
            size_t v = (k + k / n + static_cast<size_t>(pass)) % n;
            double start = zr_bench::cpu_seconds(clock);
            uint64_t sum = variants[v].run();
            runs[v].push_back(zr_bench::cpu_seconds(clock) - start);
            if (sum != expected) {
                std::fprintf(stderr, "alloc_bench: %s, %s: checksum %llu, malloc's %llu\n", workload,
                             variants[v].name.c_str(), static_cast<unsigned long long>(sum),
                             static_cast<unsigned long long>(expected));
                std::exit(1);
            }
        }
        for (size_t v = 0; v < n; ++v) {
            times[v].push_back(zr_bench::median(runs[v]));
            runs[v].clear();
        }
    }
    std::printf("%s (%d passes of %d runs, CPU time):\n", workload, kPasses, kRunsPerPass);
    for (size_t v = 0; v < n; ++v) {
        std::printf("  %-24s %9.3f ms", variants[v].name.c_str(), zr_bench::median(times[v]) * 1e3);
        if (v != 0) {
            std::vector<double> ratio(static_cast<size_t>(kPasses));
            for (size_t p = 0; p < ratio.size(); ++p)
                ratio[p] = times[0][p] / times[v][p];
            auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
            std::printf("   x malloc %.2f (%.2f-%.2f)", zr_bench::median(ratio), *lo, *hi);
        }
        std::printf("\n");
    }
}

}  // namespace

// With an argument, runs only the workloads whose name begins with it (to
// profile one of them).
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    auto wanted = [&only](const char* workload) { return std::string(workload).starts_with(only); };
    if (wanted("mixed"))
        compare_("mixed, 8-512 bytes", CLOCK_THREAD_CPUTIME_ID,
                 {{"glibc malloc", mixed_glibc_},
                  {"region locked", [] { return mixed_region_(false); }},
                  {"region owned", [] { return mixed_region_(true); }}});
    if (wanted("request"))
        compare_("request, 64 blocks of 16-1024 bytes", CLOCK_THREAD_CPUTIME_ID,
                 {{"glibc malloc, free each", request_glibc_},
                  {"region owned, reset", [] { return request_region_(true); }},
                  {"region owned, delete", [] { return request_region_(false); }}});
    if (wanted("threads"))
        compare_("threads, 4 x mixed", CLOCK_PROCESS_CPUTIME_ID,
                 {{"glibc malloc", threads_glibc_},
                  {"region shared, locked", threads_shared_region_},
                  {"region one per thread", threads_owned_region_}});
    return 0;
}
