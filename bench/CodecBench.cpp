// Throughput of the bus frame codec: the per-exchange cost that the library and the HARTING backend pay,
// beside a plain table-driven encoder and decoder written here as the yardstick (Reference*).
#include <benchmark/benchmark.h>

#include "FrameCodec.h"

#include <array>
#include <numeric>

namespace {

// The yardstick: a 256-entry CRC-16/KERMIT table, a switch for the reserved bytes, caller buffers.
namespace reference {

std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}
const std::array<uint16_t, 256> kTable = MakeTable();

uint16_t Update(uint16_t crc, uint8_t b) {
    return static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ b) & 0xFF]);
}

size_t Put(uint8_t* out, size_t n, uint8_t b) {
    switch (b) {
    case 0xF8:
    case 0xFB:
    case 0xFD:
    case 0xFE:
        out[n] = 0xF8;
        out[n + 1] = b == 0xF8 ? 0 : b == 0xFB ? 1 : b == 0xFD ? 2 : 3;
        return n + 2;
    default:
        out[n] = b;
        return n + 1;
    }
}

// FF FF FD, stuffed body and checksum, FE; 0 when it does not fit 255 bytes.
size_t Encode(const uint8_t* body, size_t size, uint8_t* out) {
    size_t n = 0;
    out[n++] = 0xFF;
    out[n++] = 0xFF;
    out[n++] = 0xFD;
    uint16_t crc = Update(0, 0xFD);
    for (size_t i = 0; i < size; ++i) {
        crc = Update(crc, body[i]);
        n = Put(out, n, body[i]);
        if (n + 1 > 255) {
            return 0;
        }
    }
    n = Put(out, n, static_cast<uint8_t>(crc));
    n = Put(out, n, static_cast<uint8_t>(crc >> 8));
    if (n + 1 > 255) {
        return 0;
    }
    out[n++] = 0xFE;
    return n;
}

// Reply bytes [start, body...] without checksum and end byte; 0 when it is not a checked frame.
size_t Decode(const uint8_t* in, size_t size, uint8_t* out) {
    size_t i = 0;
    while (i < size && i < 2 && in[i] == 0xFF) {
        ++i;
    }
    if (i >= size || (in[i] != 0xFD && in[i] != 0xFB) || in[size - 1] != 0xFE) {
        return 0;
    }
    size_t n = 0;
    out[n++] = in[i++];
    for (; i + 1 < size; ++i) {
        if (in[i] != 0xF8) {
            out[n++] = in[i];
        } else if (i + 2 < size) {
            static const uint8_t kRestored[] = {0xF8, 0xFB, 0xFD, 0xFE};
            const uint8_t code = in[++i];
            if (code < 4) {
                out[n++] = kRestored[code];
            }
        }
    }
    if (n < 3) {
        return 0;
    }
    uint16_t crc = 0;
    for (size_t k = 0; k < n - 2; ++k) {
        crc = Update(crc, out[k]);
    }
    if (static_cast<uint8_t>(crc) != out[n - 2] || static_cast<uint8_t>(crc >> 8) != out[n - 1]) {
        return 0;
    }
    return n - 2;
}

} // namespace reference

// A block write of 61 two-byte blocks: the largest request the application sends, with bytes that need
// stuffing.
tarnet::Bytes LargeBody() {
    tarnet::Bytes body{0x3F, 0x11, 0x84};
    for (int i = 0; i < 122; ++i) {
        body.push_back(static_cast<uint8_t>(0xF0 + i % 16));
    }
    return body;
}

tarnet::Bytes LargeReplyFrame() {
    auto reply = LargeBody();
    reply.insert(reply.begin() + 3, 0x00); // status byte
    return tarnet::EncodeFrame(reply);
}

// The encoder the exchange uses: into the request's own room.
void EncodeLargeRequest(benchmark::State& state) {
    const auto body = LargeBody();
    std::array<uint8_t, tarnet::kMaxFrameLength> frame;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnet::EncodeFrameInto(body, frame));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void ReferenceEncodeLargeRequest(benchmark::State& state) {
    const auto body = LargeBody();
    std::array<uint8_t, tarnet::kMaxFrameLength> frame;
    if (reference::Encode(body.data(), body.size(), frame.data()) != tarnet::EncodeFrame(body).size()) {
        state.SkipWithError("the reference encodes differently");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference::Encode(body.data(), body.size(), frame.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// The decoder the exchange uses: into the reply's own room.
void DecodeLargeReply(benchmark::State& state) {
    const auto frame = LargeReplyFrame();
    std::array<uint8_t, tarnet::kMaxFrameLength> reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnet::DecodeFrameInto(frame, reply));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void ReferenceDecodeLargeReply(benchmark::State& state) {
    const auto frame = LargeReplyFrame();
    std::array<uint8_t, tarnet::kMaxFrameLength> reply;
    if (reference::Decode(frame.data(), frame.size(), reply.data()) !=
        tarnet::DecodeFrame(frame).reply.size()) {
        state.SkipWithError("the reference decodes differently");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference::Decode(frame.data(), frame.size(), reply.data()));
        benchmark::ClobberMemory();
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
BENCHMARK(ReferenceEncodeLargeRequest);
BENCHMARK(DecodeLargeReply);
BENCHMARK(ReferenceDecodeLargeReply);
BENCHMARK(CollectFromSerialLine);
BENCHMARK(ChecksumOf255Bytes);
BENCHMARK_MAIN();
