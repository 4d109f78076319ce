#include "PosixSerial.h"
#include "DeviceEndpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::PosixSerial;

namespace {

class Silent : public sim::DeviceHandler {
    void OnBytes(std::span<const uint8_t>, sim::DeviceOutput&) override {}
};

class PosixSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        endpoint = sim::DeviceEndpoint::OpenPty(device);
        ASSERT_NE(endpoint, nullptr);
    }
    termios SettingsOfPath() {
        termios tio{};
        const int fd = ::open(endpoint->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::tcgetattr(fd, &tio), 0);
        ::close(fd);
        return tio;
    }
    Silent device;
    std::unique_ptr<sim::DeviceEndpoint> endpoint;
};

} // namespace

TEST_F(PosixSerialTest, OpenAppliesLineSettingsAndCloseRestoresThem) {
    // Give the terminal settings that open must change: cooked mode with echo and XON/XOFF, 9600 baud.
    // (A pseudo-terminal keeps 8 data bits without parity whatever it is told.)
    termios before = SettingsOfPath();
    {
        const int fd = ::open(endpoint->DevicePath().c_str(), O_RDWR | O_NOCTTY);
        before.c_lflag |= ICANON | ECHO;
        before.c_iflag |= IXON;
        cfsetispeed(&before, B9600);
        cfsetospeed(&before, B9600);
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
        ::close(fd);
    }
    PosixSerial port;
    ASSERT_GE(port.Open(endpoint->DevicePath(), {115200}), 0);
    termios during{};
    ASSERT_EQ(::tcgetattr(port.Descriptor(), &during), 0);
    EXPECT_EQ(cfgetospeed(&during), B115200);
    EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(during.c_cflag & CLOCAL);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(during.c_iflag & (IXON | IXOFF));

    ASSERT_TRUE(port.SetBaud(19200));
    ASSERT_EQ(::tcgetattr(port.Descriptor(), &during), 0);
    EXPECT_EQ(cfgetospeed(&during), B19200);

    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    const termios after = SettingsOfPath();
    EXPECT_EQ(cfgetospeed(&after), B9600);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_iflag & IXON);
    EXPECT_FALSE(port.Close());
}

TEST_F(PosixSerialTest, OpenResults) {
    PosixSerial port;
    EXPECT_EQ(port.Open("/nonexistent/tty", {115200}), PosixSerial::kOpenFailed);
    EXPECT_EQ(port.Open("", {115200}), PosixSerial::kOpenFailed);
    EXPECT_EQ(port.Open("/dev/null", {115200}), PosixSerial::kSettingsFailed);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Open(endpoint->DevicePath(), {12345}), PosixSerial::kSettingsFailed);
    EXPECT_FALSE(port.IsOpen());

    ASSERT_GE(port.Open(endpoint->DevicePath(), {115200}), 0);
    EXPECT_EQ(port.Open(endpoint->DevicePath(), {115200}), PosixSerial::kAlreadyOpen);
    PosixSerial second;
    EXPECT_EQ(second.Open(endpoint->DevicePath(), {115200}), PosixSerial::kInUse);
    port.Close();
    EXPECT_GE(second.Open(endpoint->DevicePath(), {115200}), 0);
}

TEST_F(PosixSerialTest, ReadsWaitAtMostTheirTimeOutAndClosedPortsFail) {
    PosixSerial port;
    uint8_t buffer[8];
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), -1);
    EXPECT_EQ(port.Write(buffer, 1, 100), -1);
    EXPECT_FALSE(port.SetBaud(115200));
    EXPECT_FALSE(port.Drain());

    ASSERT_GE(port.Open(endpoint->DevicePath(), {115200}), 0);
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), 0);
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 50), 0);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 45ms);
    EXPECT_LT(took, 500ms);
    EXPECT_TRUE(port.Drain());
}
