/*
 * The region allocator against glibc malloc on one mixed workload of small
 * blocks, in one process, followed by both throughputs and their ratio.
 *
 * Workload: a working set of kLiveSlots slots; each operation picks a slot
 * (fixed seed) and allocates a block of 8 to 512 bytes into it when it is
 * empty, otherwise frees or reallocates the slot's block. The operations are
 * generated once, so both allocators see exactly the same sequence; which of
 * the three an operation is follows from the slot's state, identical for both.
 * Each new or moved block gets one byte written, as real callers do.
 *
 * The region allocator runs as the system uses it: through the front
 * operations, with debug headers and guard zones, taking its mutex once per
 * operation.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "common/region_alloc.h"

namespace {

constexpr size_t kLiveSlots = 4096;
constexpr size_t kOpsPerPass = size_t{1} << 16;
constexpr uint32_t kSeed = 0x5eed2024;
constexpr char kRegionName[] = "region allocator";
constexpr char kMallocName[] = "glibc malloc";

struct Op {
    uint32_t slot;
    uint32_t size;
    bool free_it;  // for an occupied slot: free (else realloc)
};

const std::vector<Op>& workload_() {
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

[[noreturn]] void out_of_memory_() {
    std::fputs("alloc_bench: out of memory\n", stderr);
    std::abort();
}

struct GlibcHeap {
    void* alloc(size_t n) { return std::malloc(n); }
    void* realloc(void* p, size_t n) { return std::realloc(p, n); }
    void free(void* p) { std::free(p); }
};

struct RegionHeap {
    RegionHeap() : a(real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__)) {}
    ~RegionHeap() { a->ops->destroy(a); }
    void* alloc(size_t n) {
        return allocator_alloc_nothrow(a, static_cast<int64_t>(n), __FILE__, __LINE__);
    }
    void* realloc(void* p, size_t n) {
        return allocator_realloc_nothrow(a, p, static_cast<int64_t>(n), __FILE__, __LINE__);
    }
    void free(void* p) { allocator_free(a, p, __FILE__, __LINE__); }
    allocator_t* a;
};

template <class Heap>
void mixed_small_blocks_(benchmark::State& state) {
    const std::vector<Op>& ops = workload_();
    Heap heap;
    std::vector<void*> slots(kLiveSlots, nullptr);
    for (auto _ : state) {
        for (const Op& op : ops) {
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
            if (block == nullptr)
                out_of_memory_();
            static_cast<volatile char*>(block)[0] = 1;
        }
    }
    for (void* block : slots) {
        if (block != nullptr)
            heap.free(block);
    }
    state.counters["ops/s"] = benchmark::Counter(static_cast<double>(kOpsPerPass),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The console report, keeping each benchmark's throughput for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("ops/s");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                it != run.counters.end()) {
                ops_per_sec_[run.benchmark_name()] = it->second.value;
            }
        }
    }

    void print_ratio() const {
        auto region = ops_per_sec_.find(kRegionName);
        auto glibc = ops_per_sec_.find(kMallocName);
        if (region == ops_per_sec_.end() || glibc == ops_per_sec_.end())
            return;
        std::printf("%-20s %14.0f ops/s\n", kRegionName, region->second);
        std::printf("%-20s %14.0f ops/s\n", kMallocName, glibc->second);
        std::printf("ratio region/malloc: %.3f\n", region->second / glibc->second);
    }

  private:
    std::map<std::string, double> ops_per_sec_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark(kRegionName, mixed_small_blocks_<RegionHeap>);
    benchmark::RegisterBenchmark(kMallocName, mixed_small_blocks_<GlibcHeap>);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio();
    benchmark::Shutdown();
    return 0;
}
