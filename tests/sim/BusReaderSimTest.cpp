// The simulated bus reader as the application's HARTING backend meets it: unstuffed frames at 115200 baud,
// replies read at fixed positions of the bytes as received.
#include "BusReaderSim.h"
#include "FrameCodec.h"
#include "PosixSerial.h"

#include <gtest/gtest.h>

#include <chrono>

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

class HartingLink : public ::testing::Test {
protected:
    void SetUp() override {
        sim::BusReaderOptions options;
        options.framing = sim::BusFraming::Harting;
        options.baud = 115200;
        reader = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(reader->Start());
        ASSERT_GE(port.Open(reader->DevicePath(), {115200}), 0);
    }

    // The application's exchange: body after the two addresses, frame without stuffing, read until a read
    // ends on 0xFE or a second passes.
    Bytes Exchange(const Bytes& command) {
        Bytes body = {0x3F, 0x11};
        body.insert(body.end(), command.begin(), command.end());
        const Bytes frame = tarnet::EncodeFrame(body, {}, tarnet::Stuffing::Off);
        EXPECT_EQ(port.Write(frame.data(), frame.size(), 1000), static_cast<long>(frame.size()));
        Bytes reply;
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        uint8_t buffer[512];
        while (Clock::now() < deadline) {
            const long n = port.Read(buffer, sizeof buffer, 20);
            if (n > 0) {
                reply.insert(reply.end(), buffer, buffer + n);
                if (reply.back() == 0xFE) {
                    break;
                }
            }
        }
        return reply;
    }

    sim::SimTag tag;
    std::unique_ptr<sim::BusReaderSim> reader;
    platform::PosixSerial port;
};

Bytes Id12() {
    return Bytes(12, 0x00);
}

} // namespace

TEST_F(HartingLink, VersionReplyCarriesTheDeviceTypeAtBytes11And12) {
    const Bytes reply = Exchange({0x02});
    ASSERT_GE(reply.size(), 20u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), Bytes({0xFF, 0xFF, 0xFD}));
    EXPECT_EQ(reply[3], 0x11);
    EXPECT_EQ(reply[4], 0x3F);
    EXPECT_EQ(reply[5], 0x02);
    EXPECT_EQ(reply[6], 0x00);
    EXPECT_EQ(reply[11], 'r');
    EXPECT_EQ(reply[12], ' ');
    // The reader heard exactly the application's frame.
    EXPECT_EQ(reader->Requests().at(0).wire, Bytes({0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x02, 0x96, 0x9F, 0xFE}));
}

TEST_F(HartingLink, CarrierTriggerAndResetAreAccepted) {
    for (const Bytes& command : {Bytes{0x81, 0xFF}, Bytes{0x85, 0xFF}, Bytes{0x85, 0x00}, Bytes{0x01}}) {
        const Bytes reply = Exchange(command);
        ASSERT_GE(reply.size(), 10u);
        EXPECT_EQ(reply[5], command[0]);
        EXPECT_LE(reply[6], 0x10);
    }
    EXPECT_EQ(reader->Requests().at(0).wire,
              Bytes({0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x81, 0xFF, 0xFC, 0x58, 0xFE}));
    EXPECT_EQ(reader->Requests().at(2).wire,
              Bytes({0xFF, 0xFF, 0xFD, 0x3F, 0x11, 0x85, 0x00, 0xE4, 0x30, 0xFE}));
    EXPECT_TRUE(reader->CarrierOn());
}

TEST_F(HartingLink, InventoryAndEpcReadAtTheirFixedPositions) {
    Bytes inventory = {0x83, 0x06, 0x10, 0x42};
    const Bytes id = Id12();
    inventory.insert(inventory.end(), id.begin(), id.end());
    const Bytes reply = Exchange(inventory);
    ASSERT_GT(reply.size(), 14u);
    EXPECT_EQ(reply[5], 0x41);
    const auto pcEpc = tag.PcAndEpc();
    ASSERT_EQ(reply[13], pcEpc.size() * 2);
    EXPECT_EQ(reply[14], pcEpc[0] >> 8);

    Bytes readEpc = {0x83, 0x08, 0x10, 0x40};
    readEpc.insert(readEpc.end(), id.begin(), id.end());
    const Bytes epc = Exchange(readEpc);
    ASSERT_GE(epc.size(), 49u);
    EXPECT_EQ(epc[5], 0x41);
    for (int word = 0; word < 8; ++word) {
        const uint16_t expected = tag.Word(sim::BankEpc, word);
        EXPECT_EQ(epc[33 + 2 * word] << 8 | epc[34 + 2 * word], expected) << word;
    }
}

TEST_F(HartingLink, TagFunctionsReadAndWriteWords) {
    // Read 4 bytes of the TID bank from byte address 0, transponder ID 0x35.
    const Bytes tid = Exchange({0x88, 0x10, 0x01, 0x35, 0x10, 0x00, 0x00, 0x02, 0x04});
    ASSERT_GE(tid.size(), 16u);
    EXPECT_LE(tid[6], 0x10);
    ASSERT_EQ(tid[8], 4);
    EXPECT_EQ(tid[9] << 8 | tid[10], tag.Word(sim::BankTid, 0));
    EXPECT_EQ(tid[11] << 8 | tid[12], tag.Word(sim::BankTid, 1));

    // Write 2 bytes to USER word 7 (byte address 14).
    const Bytes write = Exchange({0x88, 0x10, 0x01, 0x35, 0x11, 0x0E, 0x00, 0x03, 0x02, 0x12, 0x34});
    ASSERT_GE(write.size(), 10u);
    EXPECT_LE(write[6], 0x10);
    EXPECT_EQ(tag.Word(sim::BankUser, 7), 0x1234);
}

TEST_F(HartingLink, FramesWhoseChecksumHoldsReservedBytesAreStillTaken) {
    // Without stuffing the checksum may contain 0xFE or 0xFD; find such write requests and send them.
    int found = 0;
    for (int value = 0; value < 0x10000 && found < 4; ++value) {
        const Bytes command = {0x88,
                               0x10,
                               0x01,
                               0x35,
                               0x11,
                               0x10,
                               0x00,
                               0x03,
                               0x02,
                               static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value)};
        Bytes body = {0x3F, 0x11};
        body.insert(body.end(), command.begin(), command.end());
        const Bytes frame = tarnet::EncodeFrame(body, {}, tarnet::Stuffing::Off);
        const uint8_t lo = frame[frame.size() - 3];
        const uint8_t hi = frame[frame.size() - 2];
        if (lo != 0xFE && hi != 0xFE && lo != 0xFD && hi != 0xFD) {
            continue;
        }
        ++found;
        const Bytes reply = Exchange(command);
        ASSERT_GE(reply.size(), 10u) << value;
        EXPECT_LE(reply[6], 0x10);
        EXPECT_EQ(tag.Word(sim::BankUser, 8), value);
    }
    EXPECT_EQ(found, 4);
}

TEST_F(HartingLink, NoTagGivesAnErrorStatus) {
    tag.SetPresent(false);
    const Bytes tid = Exchange({0x88, 0x10, 0x01, 0x35, 0x10, 0x00, 0x00, 0x02, 0x04});
    ASSERT_GE(tid.size(), 10u);
    EXPECT_GT(tid[6], 0x10);
    Bytes inventory = {0x83, 0x06, 0x10, 0x42};
    const Bytes id = Id12();
    inventory.insert(inventory.end(), id.begin(), id.end());
    const Bytes reply = Exchange(inventory);
    ASSERT_GE(reply.size(), 10u);
    EXPECT_NE(reply[5], 0x41);
}
