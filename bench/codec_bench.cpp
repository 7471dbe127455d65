/*
 * The wire codec against memcpy of the same bytes, the floor any codec sits
 * on. Two messages the gateway handles on every statement:
 *   - an EXECUTE request with 20 bind values (variable bytes of 1 to 40
 *     bytes), which the gateway decodes;
 *   - a PREPARE reply with 20 column descriptions, which it encodes.
 * Each is encoded (measure, then serialize into a buffer of that size, as a
 * sender does) and decoded (deserialize the body, then free, with the bind
 * array taken from a region allocator as the gateway takes it). The floor is
 * one memcpy of the message's wire bytes. Printed: messages per second of
 * each run and codec/memcpy ratios of the throughputs.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "common/region_alloc.h"
#include "zrmsg/zrmsg.h"

namespace {

constexpr int kItems = 20;

struct Sample {
    alignas(8) uint8_t record[256];
    std::vector<uint8_t> wire;
    zrmsg_t* msg() { return reinterpret_cast<zrmsg_t*>(record); }
};

void encode_into_(Sample& s) {
    const int64_t size = zrmsg_get_msg_raw_size(s.msg());
    s.wire.resize(static_cast<size_t>(size));
    zrmsg_serialize(nullptr, s.msg(), s.wire.data(), size);
}

Sample& execute_sample_() {
    static Sample s = [] {
        Sample s;
        static uint8_t data[kItems][40];
        static zrmsg_struct3_t binds[kItems];
        for (int i = 0; i < kItems; ++i) {
            std::memset(data[i], 'a' + i, sizeof data[i]);
            zrmsg_set_struct3(&binds[i], (2 << 8) | 1, 1 + (i * 7) % 40, data[i]);
        }
        const uint8_t ppid[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        zrmsg_set_execute(s.msg(), ppid, 1, 0, kItems, binds);
        encode_into_(s);
        return s;
    }();
    return s;
}

Sample& prepare_reply_sample_() {
    static Sample s = [] {
        Sample s;
        static std::string names[kItems];
        static zrmsg_struct1_t columns[kItems];
        for (int i = 0; i < kItems; ++i) {
            names[i] = "COLUMN_NAME_" + std::to_string(i);
            zrmsg_set_struct1(&columns[i], names[i].c_str(), 12, 0, 0, 1, 40);
        }
        const uint8_t ppid[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        zrmsg_set_prepare_reply(s.msg(), ppid, 1, kItems, 0, 0, "", kItems, columns, 0, nullptr);
        encode_into_(s);
        return s;
    }();
    return s;
}

void messages_per_second_(benchmark::State& state) {
    state.counters["msg/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

template <Sample& (*Make)()>
void encode_(benchmark::State& state) {
    Sample& s = Make();
    std::vector<uint8_t> out(s.wire.size());
    for (auto _ : state) {
        const int64_t size = zrmsg_get_msg_raw_size(s.msg());
        benchmark::DoNotOptimize(zrmsg_serialize(nullptr, s.msg(), out.data(), size));
        benchmark::ClobberMemory();
    }
    messages_per_second_(state);
}

template <Sample& (*Make)()>
void decode_(benchmark::State& state) {
    Sample& s = Make();
    allocator_t* region = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    alignas(8) uint8_t record[256];
    auto* msg = reinterpret_cast<zrmsg_t*>(record);
    const uint8_t* body = s.wire.data() + ZRMSG_HEADER_SIZE;
    for (auto _ : state) {
        const zrmsg_header_t header = zrmsg_read_header(s.wire.data());
        msg->type = header.type;
        msg->body_size = header.body_size;
        msg->tsn = header.tsn;
        if (!zrmsg_deserialize_body(region, msg, body)) std::abort();
        benchmark::DoNotOptimize(record);
        zrmsg_free(region, msg);
    }
    region->ops->destroy(region);
    messages_per_second_(state);
}

template <Sample& (*Make)()>
void memcpy_(benchmark::State& state) {
    Sample& s = Make();
    std::vector<uint8_t> out(s.wire.size());
    for (auto _ : state) {
        std::memcpy(out.data(), s.wire.data(), s.wire.size());
        benchmark::ClobberMemory();
    }
    messages_per_second_(state);
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("msg/s");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end())
                rate_[run.benchmark_name()] = it->second.value;
        }
    }

    void print_ratios() const {
        for (const char* message : {"EXECUTE 20 binds", "PREPARE reply 20 columns"}) {
            const std::string floor = std::string(message) + "/memcpy";
            if (!rate_.count(floor)) continue;
            for (const char* op : {"encode", "decode"}) {
                const std::string name = std::string(message) + "/" + op;
                if (!rate_.count(name)) continue;
                std::printf("%-34s %14.0f msg/s   memcpy %14.0f msg/s   ratio codec/memcpy %.3f\n",
                            name.c_str(), rate_.at(name), rate_.at(floor),
                            rate_.at(name) / rate_.at(floor));
            }
        }
    }

  private:
    std::map<std::string, double> rate_;
};

}  // namespace

int main(int argc, char** argv) {
    std::printf("EXECUTE 20 binds: %zu wire bytes; PREPARE reply 20 columns: %zu wire bytes\n",
                execute_sample_().wire.size(), prepare_reply_sample_().wire.size());
    benchmark::RegisterBenchmark("EXECUTE 20 binds/encode", encode_<execute_sample_>);
    benchmark::RegisterBenchmark("EXECUTE 20 binds/decode", decode_<execute_sample_>);
    benchmark::RegisterBenchmark("EXECUTE 20 binds/memcpy", memcpy_<execute_sample_>);
    benchmark::RegisterBenchmark("PREPARE reply 20 columns/encode", encode_<prepare_reply_sample_>);
    benchmark::RegisterBenchmark("PREPARE reply 20 columns/decode", decode_<prepare_reply_sample_>);
    benchmark::RegisterBenchmark("PREPARE reply 20 columns/memcpy", memcpy_<prepare_reply_sample_>);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
