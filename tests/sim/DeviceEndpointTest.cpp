/*
 * Drives simulated device endpoints from the host's side: a handler is attached to a
 * pseudo-terminal or a loopback TCP port, a client sends bytes, and the answers are read back
 * against a deadline. The endpoint hands received bytes to the handler, which replies through the
 * output object passed with them. The handler's flag and counter are atomic because the test
 * thread reads them while the endpoint is still running. Each handler is declared before its
 * endpoint, so it is destroyed after it.
 */
#include "DeviceEndpoint.h"
#include "PosixSerial.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Answers every byte with the byte plus one; after a 0x00 it waits 5 s before answering.
class EchoPlusOne : public sim::DeviceHandler {
public:
    void OnBytes(std::span<const uint8_t> bytes, sim::DeviceOutput& out) override {
        for (uint8_t b : bytes) {
            if (b == 0x00) {
                pauseStarted = true;
                // A false result means the pause was broken off, so the rest of this chunk goes
                // unanswered.
                if (!out.Pause(5s)) {
                    return;
                }
            }
            // The cast wraps, so 0xFF is answered with 0x00.
            const uint8_t answer = static_cast<uint8_t>(b + 1);
            out.Write(std::span(&answer, 1));
        }
    }
    void OnPeerChanged() override { ++peerChanges; }
    std::atomic<bool> pauseStarted{false};
    std::atomic<int> peerChanges{0};
};

// Returns at most count bytes, and fewer when the deadline passes or a read fails, so callers
// compare the result instead of trusting its length. The 50 ms slices let the loop look at the
// deadline while the line is silent.
std::vector<uint8_t> ReadExactly(platform::PosixSerial& port, size_t count, int timeoutMs) {
    std::vector<uint8_t> got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[256];
    while (got.size() < count && Clock::now() < deadline) {
        const long n = port.Read(buffer, std::min(sizeof buffer, count - got.size()), 50);
        if (n < 0) {
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int ConnectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// May return more than count bytes, since each recv asks for a full buffer; an unexpected extra
// byte in the same chunk therefore fails the comparison.
std::vector<uint8_t> Receive(int fd, size_t count) {
    std::vector<uint8_t> got;
    const auto deadline = Clock::now() + 2s;
    while (got.size() < count && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            uint8_t buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is the peer's orderly close, a negative value an error; both end the wait with
            // what has arrived so far.
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
    }
    return got;
}

} // namespace

TEST(PtyEndpoint, AnswersThroughTheSlaveAndSurvivesReopening) {
    EchoPlusOne handler;
    auto endpoint = sim::DeviceEndpoint::OpenPty(handler);
    ASSERT_NE(endpoint, nullptr);
    ASSERT_FALSE(endpoint->DevicePath().empty());
    EXPECT_EQ(endpoint->Port(), 0);

    for (int round = 0; round < 2; ++round) {
        platform::PosixSerial port;
        ASSERT_GE(port.Open(endpoint->DevicePath(), {115200}), 0);
        // Binary bytes pass unchanged in both directions (raw mode, no echo, no CR/LF mapping).
        const std::vector<uint8_t> request = {0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F, 0xFE};
        // A terminal that is not raw could take 0x03 as interrupt, 0x11 and 0x13 as flow control
        // and 0x7F as erase. The request holds no 0x00, which would start the handler's 5 s pause.
        ASSERT_EQ(port.Write(request.data(), request.size(), 1000), static_cast<long>(request.size()));
        EXPECT_EQ(ReadExactly(port, request.size(), 2000),
                  std::vector<uint8_t>({0x0E, 0x0B, 0x04, 0x12, 0x14, 0x80, 0xFF}));
        EXPECT_TRUE(port.Close());
    }
}

TEST(PtyEndpoint, PacesAnswersAtTheBaudRate) {
    // 100 bytes at 9600 baud take about 104 ms on the line.
    class Burst : public sim::DeviceHandler {
        void OnBytes(std::span<const uint8_t>, sim::DeviceOutput& out) override {
            const std::vector<uint8_t> burst(100, 0x55);
            out.Write(burst);
        }
    } handler;
    auto endpoint = sim::DeviceEndpoint::OpenPty(handler, {9600});
    ASSERT_NE(endpoint, nullptr);
    platform::PosixSerial port;
    ASSERT_GE(port.Open(endpoint->DevicePath(), {9600}), 0);
    const uint8_t go = 1;
    // Taken before the write, so time spent sending the request can only lengthen the measurement,
    // not hide answers that come too fast.
    const auto start = Clock::now();
    ASSERT_EQ(port.Write(&go, 1, 1000), 1);
    EXPECT_EQ(ReadExactly(port, 100, 2000).size(), 100u);
    const auto took = Clock::now() - start;
    // With start and stop bits a byte takes 10 bits: 100 * 10 / 9600 s is about 104 ms. The lower
    // bound leaves some slack for timing.
    EXPECT_GE(took, 95ms);
    EXPECT_LT(took, 1000ms);
}

TEST(PtyEndpoint, StopEndsAPauseAtOnce) {
    EchoPlusOne handler;
    auto endpoint = sim::DeviceEndpoint::OpenPty(handler);
    ASSERT_NE(endpoint, nullptr);
    platform::PosixSerial port;
    ASSERT_GE(port.Open(endpoint->DevicePath(), {115200}), 0);
    const uint8_t zero = 0;
    ASSERT_EQ(port.Write(&zero, 1, 1000), 1);
    const auto waitStart = Clock::now();
    // Stop must meet the handler at its pause; called sooner, it could return quickly without
    // having had a pause to end.
    while (!handler.pauseStarted && Clock::now() - waitStart < 2s) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(handler.pauseStarted);
    const auto start = Clock::now();
    endpoint->Stop();
    EXPECT_LT(Clock::now() - start, 1s);
    // Stopping an endpoint that is already stopped must be harmless.
    endpoint->Stop();
}

TEST(TcpEndpoint, ServesOneClientAtATimeOnAFreePort) {
    EchoPlusOne handler;
    // Port 0 asks the system for a free port; Port() then gives the one actually bound.
    auto endpoint = sim::DeviceEndpoint::ListenTcp(handler, 0);
    ASSERT_NE(endpoint, nullptr);
    ASSERT_NE(endpoint->Port(), 0);
    EXPECT_TRUE(endpoint->DevicePath().empty());

    const int first = ConnectLoopback(endpoint->Port());
    ASSERT_GE(first, 0);
    const uint8_t a[] = {0x10, 0x20};
    ASSERT_EQ(::send(first, a, sizeof a, 0), 2);
    EXPECT_EQ(Receive(first, 2), std::vector<uint8_t>({0x11, 0x21}));

    // A second client takes over; the first one is closed by the device.
    const int second = ConnectLoopback(endpoint->Port());
    ASSERT_GE(second, 0);
    const uint8_t b[] = {0x30};
    ASSERT_EQ(::send(second, b, sizeof b, 0), 1);
    EXPECT_EQ(Receive(second, 1), std::vector<uint8_t>({0x31}));
    uint8_t scratch;
    // Zero is an orderly close. The second client's answer has already come, so the takeover is
    // done by now.
    EXPECT_EQ(::recv(first, &scratch, 1, 0), 0);
    EXPECT_GE(handler.peerChanges.load(), 2);
    ::close(first);
    ::close(second);

    // A port in use cannot be taken twice.
    EchoPlusOne other;
    EXPECT_EQ(sim::DeviceEndpoint::ListenTcp(other, endpoint->Port()), nullptr);
}
