// Throughput of the bus frame codec: the per-exchange cost that the library and the HARTING backend pay.
#include <benchmark/benchmark.h>

#include "FrameCodec.h"

#include <numeric>

namespace {

// A block write of 61 two-byte blocks: the largest request the application sends, with bytes that need
// stuffing.
tarnet::Bytes LargeBody() {
    tarnet::Bytes body{0x3F, 0x11, 0x84};
    for (int i = 0; i < 122; ++i) {
        body.push_back(static_cast<uint8_t>(0xF0 + i % 16));
    }
    return body;
}

void EncodeLargeRequest(benchmark::State& state) {
    const auto body = LargeBody();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnet::EncodeFrame(body));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void DecodeLargeReply(benchmark::State& state) {
    auto reply = LargeBody();
    reply.insert(reply.begin() + 3, 0x00); // status byte
    const auto frame = tarnet::EncodeFrame(reply);
    for (auto _ : state) {
        auto decoded = tarnet::DecodeFrame(frame);
        benchmark::DoNotOptimize(decoded.reply.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void CollectFromSerialLine(benchmark::State& state) {
    const auto frame = tarnet::EncodeFrame(LargeBody());
    tarnet::FrameCollector collector(tarnet::FrameCollector::Mode::Restart);
    for (auto _ : state) {
        collector.Reset();
        for (uint8_t b : frame) {
            if (collector.Feed(b)) {
                break;
            }
        }
        benchmark::DoNotOptimize(collector.Frame().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void ChecksumOf255Bytes(benchmark::State& state) {
    tarnet::Bytes bytes(255);
    std::iota(bytes.begin(), bytes.end(), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnet::Crc16(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(EncodeLargeRequest);
BENCHMARK(DecodeLargeReply);
BENCHMARK(CollectFromSerialLine);
BENCHMARK(ChecksumOf255Bytes);
BENCHMARK_MAIN();
