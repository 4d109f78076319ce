// A simulated bus reader on a pseudo-terminal, opened through the library as COM port 1.
#pragma once

#include "BusReaderSim.h"
#include "FrameCodec.h"
#include "SimTag.h"
#include "Tarnet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

namespace tarnet_test {

using Bytes = std::vector<uint8_t>;

inline const Bytes kZeroId(12, 0x00);

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Reads USER word `word` of the tag at reader 1 through a tag function; the word, or -1 when the call failed.
inline int32_t ReadUserWord(int word, int32_t& result) {
    const uint8_t function[5] = {0x10, static_cast<uint8_t>(2 * word), 0x00, 0x03, 0x02};
    CountedBytes answer{};
    result = QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, function, answer);
    // The tag's answer: a header byte, the byte count, the two bytes.
    return result == 0 && answer[0] == 4 ? answer[3] << 8 | answer[4] : -1;
}

// A record buffer with guard bytes on both sides, so that writes outside the record show. Aligned like a
// record the caller allocates, so that the library's 32-bit fields are stored aligned.
template <size_t Size> struct Guarded {
    static constexpr uint8_t kFill = 0xA5;
    alignas(std::max_align_t) uint8_t bytes[Size + 64];
    Guarded() { std::memset(bytes, kFill, sizeof bytes); }
    uint8_t* Record() { return bytes + 32; }
    uint8_t At(size_t offset) const { return bytes[32 + offset]; }
    int32_t Int(size_t offset) const {
        int32_t v;
        std::memcpy(&v, bytes + 32 + offset, 4);
        return v;
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < 32; ++i) {
            if (bytes[i] != kFill || bytes[32 + Size + i] != kFill) {
                return false;
            }
        }
        return true;
    }
    bool Untouched(size_t from, size_t to) const {
        for (size_t i = from; i < to; ++i) {
            if (At(i) != kFill) {
                return false;
            }
        }
        return true;
    }
};

// A simulated bus reader at address 1 that also serves loopback TCP.
inline sim::BusReaderOptions ReaderAt1WithTcp() {
    sim::BusReaderOptions options;
    options.address = 0x01;
    options.serveTcp = true;
    return options;
}

// Per-byte reply wait in these tests.
constexpr int32_t kReplyTimeoutMs = 400;

class TarnetOnPty : public ::testing::Test {
protected:
    explicit TarnetOnPty(sim::BusReaderOptions options = {0x01}) : sim(tag, options) {}

    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        ::setenv("TAGMETER_COM_PORTS", sim.DevicePath().c_str(), 1);
        ASSERT_EQ(QRD_Open(1, 115200), 1);
        ASSERT_EQ(QRD_IsOpen(), 1);
        // Short per-byte waits keep the failure cases fast, yet leave room for a simulator thread that a
        // loaded machine schedules late.
        QRD_setTimeout(kReplyTimeoutMs);
    }
    void TearDown() override {
        QRD_stopListener();
        QRD_Close();
        QRD_RoutingOFF();
        QRD_setSourceAddress(0x11);
        QRD_setTimeout(1000);
        sim.Stop();
    }

    // Request bodies [destination, source, command, data...] the reader has taken.
    std::vector<Bytes> Bodies() {
        std::vector<Bytes> bodies;
        for (const auto& r : sim.Requests()) {
            bodies.push_back(r.body);
        }
        return bodies;
    }

    sim::SimTag tag;
    sim::BusReaderSim sim;
};

enum class Link { Serial, Tcp };
inline void PrintTo(Link link, std::ostream* os) {
    *os << (link == Link::Serial ? "serial" : "TCP");
}

// A simulated bus reader at address 1, reached through the library over a pseudo-terminal or loopback TCP.
class TarnetOnEitherLink : public ::testing::TestWithParam<Link> {
protected:
    TarnetOnEitherLink() : sim(tag, ReaderAt1WithTcp()) {}

    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        ::setenv("TAGMETER_COM_PORTS", sim.DevicePath().c_str(), 1);
        ASSERT_EQ(OpenLink(), 1);
        QRD_setTimeout(kReplyTimeoutMs);
    }
    // Opens the link of the test's kind to the simulated reader; the result of the open.
    int32_t OpenLink() {
        return GetParam() == Link::Serial ? QRD_Open(1, 115200) : QRD_OpenNetwork("127.0.0.1", sim.TcpPort());
    }
    int32_t CloseLink() { return GetParam() == Link::Serial ? QRD_Close() : QRD_CloseNetwork(); }
    void TearDown() override {
        QRD_stopListener();
        QRD_Close();
        QRD_CloseNetwork();
        QRD_setTimeout(1000);
        sim.Stop();
    }

    sim::SimTag tag;
    sim::BusReaderSim sim;
};

} // namespace tarnet_test
