#include "ComPort.h"
#include "DeviceEndpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using platform::ComPort;

namespace {

// Answers every byte with the byte plus one.
class NextByte : public sim::DeviceHandler {
    void OnBytes(std::span<const uint8_t> bytes, sim::DeviceOutput& out) override {
        for (uint8_t b : bytes) {
            const uint8_t next = static_cast<uint8_t>(b + 1);
            out.Write({&next, 1});
        }
    }
};

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        endpoint = sim::DeviceEndpoint::OpenPty(device);
        ASSERT_NE(endpoint, nullptr);
        // COM1 has no device behind it, COM2 is the simulated one.
        ports = "/dev/tagmeter-no-such-port:" + endpoint->DevicePath();
        ::setenv("TAGMETER_COM_PORTS", ports.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TAGMETER_COM_PORTS"); }

    NextByte device;
    std::unique_ptr<sim::DeviceEndpoint> endpoint;
    std::string ports;
};

} // namespace

TEST_F(ComPortTest, NamesStandForTheirDevices) {
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"com2", endpoint->DevicePath()},
        {"COM2", endpoint->DevicePath()},
        {"com1", "/dev/tagmeter-no-such-port"},
        {"com3", ""}, // beyond the list
        {"/dev/ttyS7", "/dev/ttyS7"},
        {"com", "com"},     // no number: a path
        {"com0", "com0"},   // no port 0
        {"com2x", "com2x"}, // not a number
        {"com-2", "com-2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComPort::DevicePathOf(c.name), c.path) << c.name;
    }
    EXPECT_EQ(ComPort::DevicePathOf(nullptr), "");
}

TEST_F(ComPortTest, OpensByComNameAndExchangesBytes) {
    ComPort port;
    ASSERT_EQ(port.Open("com2", {230400}), 0);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Open("com2", {230400}), ComPort::kAlreadyOpen);

    const char request[] = {'A', 'y'};
    ASSERT_EQ(port.Write(request, sizeof request, 1000), 2);
    char reply[8] = {};
    int got = 0;
    for (int tries = 0; got < 2 && tries < 20; ++tries) {
        const int n = port.Read(reply + got, sizeof reply - got, 100);
        ASSERT_GE(n, 0);
        got += n;
    }
    ASSERT_EQ(got, 2);
    EXPECT_EQ(std::string(reply, 2), "Bz");
    EXPECT_EQ(port.Read(reply, sizeof reply, 50), 0); // nothing more: the wait runs out

    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Open(endpoint->DevicePath().c_str(), {230400}), 0);
}

TEST_F(ComPortTest, OpenFailuresKeepThePortClosed) {
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"com3", ComPort::kOpenFailed}, // no device for the number
        {"com1", ComPort::kOpenFailed}, // a device that does not exist
        {nullptr, ComPort::kOpenFailed},
        {"/dev/null", ComPort::kSettingsFailed}, // opens, but is no terminal
    };
    for (const auto& c : cases) {
        ComPort port;
        EXPECT_EQ(port.Open(c.name, {115200}), c.result) << (c.name ? c.name : "(null)");
        EXPECT_FALSE(port.IsOpen());
        char byte;
        EXPECT_LT(port.Read(&byte, 1, 0), 0);
        EXPECT_LT(port.Write(&byte, 1, 0), 0);
    }
}
