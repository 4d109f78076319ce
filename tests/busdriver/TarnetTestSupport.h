// A simulated bus reader on a pseudo-terminal, opened through the library as COM port 1.
#pragma once

#include "BusReaderSim.h"
#include "FrameCodec.h"
#include "SimTag.h"
#include "Tarnet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tarnet_test {

using Bytes = std::vector<uint8_t>;

inline const Bytes kZeroId(12, 0x00);

class TarnetOnPty : public ::testing::Test {
protected:
    explicit TarnetOnPty(sim::BusReaderOptions options = {0x01}) : sim(tag, options) {}

    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        ::setenv("TAGMETER_COM_PORTS", sim.DevicePath().c_str(), 1);
        ASSERT_EQ(QRD_Open(1, 115200), 1);
        ASSERT_EQ(QRD_IsOpen(), 1);
        // Short per-byte waits keep the failure cases fast.
        QRD_setTimeout(150);
    }
    void TearDown() override {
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

} // namespace tarnet_test
