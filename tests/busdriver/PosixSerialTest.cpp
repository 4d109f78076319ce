#include "PosixSerial.h"
#include "DeviceEndpoint.h"
#include "QuietLine.h"
#include "SerialLatency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <termios.h>
#include <thread>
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

TEST(StrayQuietTest, FewCharacterTimesPlusTheAdaptersLatencyAboveAFloor) {
    struct Case {
        int baud;
        platform::SerialSettings settings;
        int latencyMs;
        int quietMs;
    };
    const platform::SerialSettings plain{};
    const platform::SerialSettings parityTwoStops{.parity = platform::SerialParity::Even, .stopBits = 2};
    const Case cases[] = {
        {115200, plain, 0, platform::kLeastStrayQuietMs}, // 0.26 ms of characters: the floor
        {460800, plain, 0, platform::kLeastStrayQuietMs},
        {115200, plain, 16, 17}, // an FTDI adapter at its default latency timer
        {115200, plain, 1, platform::kLeastStrayQuietMs},
        {9600, plain, 0, 4},           // 30 bits: 3.125 ms, rounded up
        {4800, parityTwoStops, 0, 8},  // 36 bits: 7.5 ms, rounded up
        {1200, plain, 0, 25},          // 30 bits: exactly 25 ms
        {2400, parityTwoStops, 2, 17}, // 36 bits: 15 ms, plus 2
        {115200, plain, -5, platform::kLeastStrayQuietMs},
        {0, plain, 0, platform::kStrayQuietMs}, // no line rate: the fixed drain
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::StrayQuietMs(c.baud, platform::BitsPerCharacter(c.settings), c.latencyMs),
                  c.quietMs)
            << c.baud << " baud, " << platform::BitsPerCharacter(c.settings) << " bits, " << c.latencyMs
            << " ms";
    }
    EXPECT_EQ(platform::BitsPerCharacter(plain), 10);
    EXPECT_EQ(platform::BitsPerCharacter(parityTwoStops), 12);
    EXPECT_EQ(platform::StrayQuietMs(1, INT_MAX, INT_MAX), INT_MAX);
}

// A doubt lasts its spell from the last thing that went wrong, and each one is counted.
TEST(LineDoubtTest, LastsItsSpellFromTheLastRaise) {
    platform::LineDoubt doubt(60ms);
    EXPECT_FALSE(doubt.Doubtful());
    doubt.Raise();
    EXPECT_TRUE(doubt.Doubtful());
    std::this_thread::sleep_for(40ms);
    doubt.Raise();
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(doubt.Doubtful()) << "the second raise starts the spell again";
    std::this_thread::sleep_for(40ms);
    EXPECT_FALSE(doubt.Doubtful());
    EXPECT_EQ(doubt.Raised(), 2u);
    doubt.Raise();
    doubt.Clear();
    EXPECT_FALSE(doubt.Doubtful());
    EXPECT_EQ(doubt.Raised(), 3u);
}

TEST(ReceiveLatencyTest, ReadFromTheTtysDeviceInSysfs) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("receive_latency_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto adapter = [&](const std::string& tty, const char* text) {
        // sysfs links the tty's device to the adapter's port, where latency_timer lives.
        const fs::path port = root / "devices" / tty;
        fs::create_directories(port);
        fs::create_directories(root / "class" / "tty" / tty);
        fs::create_directory_symlink(port, root / "class" / "tty" / tty / "device");
        if (text != nullptr) {
            std::ofstream(port / "latency_timer") << text;
        }
    };
    adapter("ttyUSB0", "16\n");
    adapter("ttyUSB1", "1\n");
    adapter("ttyUSB2", "fast\n");
    adapter("ttyUSB3", "");
    adapter("ttyUSB4", "4000\n");
    adapter("ttyACM0", nullptr);
    // A named link to the tty, as /dev/serial/by-id has.
    const fs::path dev = root / "dev";
    fs::create_directories(dev);
    std::ofstream(dev / "ttyUSB1").put('\0');
    fs::create_symlink(dev / "ttyUSB1", dev / "usb-FTDI_FT232R-if00-port0");

    const struct {
        std::string device;
        int latencyMs;
    } cases[] = {
        {"/dev/ttyUSB0", 16},
        {(dev / "usb-FTDI_FT232R-if00-port0").string(), 1},
        {"/dev/ttyUSB2", platform::kDefaultAdapterLatencyMs},
        {"/dev/ttyUSB3", platform::kDefaultAdapterLatencyMs},
        {"/dev/ttyUSB4", platform::kDefaultAdapterLatencyMs},
        {"/dev/ttyACM0", 0},
        {"/dev/ttyS0", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ReceiveLatencyMs(c.device, root.string()), c.latencyMs) << c.device;
    }
    fs::remove_all(root);
}

TEST_F(PosixSerialTest, APseudoTerminalHoldsNothing) {
    EXPECT_EQ(platform::ReceiveLatencyMs(endpoint->DevicePath()), 0);
}
