// The simulated bus reader as the application's HARTING backend meets it at 115200 baud: requests without
// byte stuffing, replies stuffed as the bus frame format prescribes unless the reader is told otherwise.
#include "BusReaderSim.h"
#include "FrameCodec.h"
#include "PosixSerial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

class HartingLink : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    void Start(sim::BusReaderOptions options) {
        options.framing = sim::BusFraming::Harting;
        options.baud = 115200;
        port.Close();
        reader = std::make_unique<sim::BusReaderSim>(tag, options);
        ASSERT_TRUE(reader->Start());
        ASSERT_GE(port.Open(reader->DevicePath(), {115200}), 0);
    }

    // The application's exchange: body after the two addresses, frame without stuffing, read until a read
    // ends on 0xFE or a second passes (a reply without stuffing that holds 0xFE in its data can end early).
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

TEST_F(HartingLink, RepliesAreStuffedUnlessTheReaderIsToldOtherwise) {
    // USER words 2 and 3 are F8 FD and F8 FE: read as one 4-byte tag function answer.
    tag.WriteWord(sim::BankUser, 2, 0xF8FD);
    tag.WriteWord(sim::BankUser, 3, 0xF8FE);
    const Bytes read = {0x88, 0x10, 0x01, 0x35, 0x10, 0x04, 0x00, 0x03, 0x04};
    const Bytes data = {0x04, 0xF8, 0xFD, 0xF8, 0xFE}; // the byte count, then the bytes
    const auto dataOf = [](const tarnet::DecodedReply& decoded) {
        return decoded.status == tarnet::DecodeStatus::Ok && decoded.reply.size() > 6
                   ? Bytes(decoded.reply.begin() + 6, decoded.reply.end())
                   : Bytes{};
    };

    // On the wire the reserved bytes travel as F8 00, F8 02, F8 03.
    const Bytes stuffed = Exchange(read);
    EXPECT_EQ(std::search(stuffed.begin(), stuffed.end(), data.begin(), data.end()), stuffed.end());
    EXPECT_EQ(dataOf(tarnet::DecodeFrame(stuffed)), data);

    sim::BusReaderOptions unstuffed;
    unstuffed.unstuffedReplies = true;
    Start(unstuffed);
    Bytes plain = Exchange(read);
    // Read on until the whole frame is in: its data hold a 0xFE.
    uint8_t rest[64];
    const long more = port.Read(rest, sizeof rest, 200);
    plain.insert(plain.end(), rest, rest + std::max(0L, more));
    EXPECT_EQ(Bytes(plain.begin() + 8, plain.begin() + 13), data);
    EXPECT_EQ(dataOf(tarnet::DecodeFrame(plain, {2, false, tarnet::Stuffing::Off})), data);
}
