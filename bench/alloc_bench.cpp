/*
 * The region allocator against glibc malloc, in one process, on three
 * workloads. Each pass runs every variant of a workload once, in an order that
 * rotates from pass to pass, timed by CPU time; printed per variant are its
 * median time per pass and the median and range of the per-pass ratios
 * malloc time / variant time (above 1: faster than malloc).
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
 * shared between threads, taking its mutex once per operation; "owned" one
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
#include "common/allocator.h"
#include "common/region_alloc.h"

namespace {

constexpr size_t kLiveSlots = 4096;
constexpr size_t kOpsPerPass = size_t{1} << 16;
constexpr size_t kRequestBlocks = 64;
constexpr size_t kRequestsPerPass = 2048;
constexpr int kThreads = 4;
constexpr int kPasses = 15;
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
        std::vector<Op> v(kOpsPerPass);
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
        std::vector<uint32_t> v(kRequestBlocks * kRequestsPerPass);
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

void touch_(void* block) {
    if (block == nullptr)
        out_of_memory_();
    static_cast<volatile char*>(block)[0] = 1;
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

// One pass of the mixed workload over `slots`, which it leaves empty.
template <class Heap>
void mixed_pass_(Heap& heap, std::vector<void*>& slots) {
    for (const Op& op : mixed_ops_()) {
        void*& block = slots[op.slot];
        if (block == nullptr) {
            block = heap.alloc(op.size);
        } else if (op.free_it) {
            heap.free(block);
            block = nullptr;
            continue;
        } else {
            block = heap.realloc(block, op.size);
        }
        touch_(block);
    }
    for (void*& block : slots) {
        if (block != nullptr)
            heap.free(block);
        block = nullptr;
    }
}

void mixed_glibc_() {
    GlibcHeap heap;
    std::vector<void*> slots(kLiveSlots);
    mixed_pass_(heap, slots);
}

void mixed_region_(bool thread_owned) {
    RegionHeap heap{new_region_(thread_owned)};
    std::vector<void*> slots(kLiveSlots);
    mixed_pass_(heap, slots);
    region_alloc_delete(heap.a);
}

void request_glibc_() {
    const std::vector<uint32_t>& sizes = request_sizes_();
    std::vector<void*> blocks(kRequestBlocks);
    for (size_t r = 0; r < kRequestsPerPass; ++r) {
        for (size_t i = 0; i < kRequestBlocks; ++i) {
            blocks[i] = std::malloc(sizes[r * kRequestBlocks + i]);
            touch_(blocks[i]);
        }
        for (void* block : blocks)
            std::free(block);
    }
}

// A request's allocator is reset after each request, or deleted and created anew.
void request_region_(bool reset) {
    const std::vector<uint32_t>& sizes = request_sizes_();
    allocator_t* a = new_region_(true);
    for (size_t r = 0; r < kRequestsPerPass; ++r) {
        for (size_t i = 0; i < kRequestBlocks; ++i) {
            touch_(allocator_alloc_nothrow(a, sizes[r * kRequestBlocks + i], __FILE__, __LINE__));
        }
        if (reset) {
            region_alloc_reset(a);
        } else {
            region_alloc_delete(a);
            a = new_region_(true);
        }
    }
    region_alloc_delete(a);
}

void threads_glibc_() {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(mixed_glibc_);
    for (std::thread& t : threads)
        t.join();
}

void threads_shared_region_() {
    RegionHeap shared{new_region_(false)};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([shared]() mutable {
            std::vector<void*> slots(kLiveSlots);
            mixed_pass_(shared, slots);
        });
    }
    for (std::thread& t : threads)
        t.join();
    region_alloc_delete(shared.a);
}

void threads_owned_region_() {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] { mixed_region_(true); });
    for (std::thread& t : threads)
        t.join();
}

double cpu_seconds_(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Variant {
    std::string name;
    std::function<void()> run;
};

// Runs the variants interleaved, the first being malloc, and prints the
// median time and the median and range of malloc time / variant time.
void compare_(const char* workload, clockid_t clock, const std::vector<Variant>& variants) {
    size_t n = variants.size();
    std::vector<std::vector<double>> times(n);
    for (const Variant& v : variants)
        v.run();  // warm-up: fills the workload tables and the heaps
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t k = 0; k < n; ++k) {
            size_t v = (k + static_cast<size_t>(pass)) % n;
            double start = cpu_seconds_(clock);
            variants[v].run();
            times[v].push_back(cpu_seconds_(clock) - start);
        }
    }
    std::printf("%s (%d passes, CPU time):\n", workload, kPasses);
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
                  {"region locked", [] { mixed_region_(false); }},
                  {"region owned", [] { mixed_region_(true); }}});
    if (wanted("request"))
        compare_("request, 64 blocks of 16-1024 bytes", CLOCK_THREAD_CPUTIME_ID,
                 {{"glibc malloc, free each", request_glibc_},
                  {"region owned, reset", [] { request_region_(true); }},
                  {"region owned, delete", [] { request_region_(false); }}});
    if (wanted("threads"))
        compare_("threads, 4 x mixed", CLOCK_PROCESS_CPUTIME_ID,
                 {{"glibc malloc", threads_glibc_},
                  {"region shared, locked", threads_shared_region_},
                  {"region one per thread", threads_owned_region_}});
    return 0;
}
