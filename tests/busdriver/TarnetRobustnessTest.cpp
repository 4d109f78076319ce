// Whatever a device sends and whatever a host passes: results are codes, records stay within their bounds.
#include "TarnetTestSupport.h"

#include <cstring>
#include <random>

using namespace tarnet_test;
using sim::BusBytes;
using sim::BusFault;

namespace {

constexpr uint8_t kFill = 0x5C;
constexpr size_t kGuard = 64;

// Room for one record of each kind, with guard bytes around each; kGuard keeps each record aligned.
struct Records {
    alignas(std::max_align_t) uint8_t transponder[kGuard + sizeof(TransponderRecord) + kGuard];
    alignas(std::max_align_t) uint8_t counted[kGuard + TARNET_COUNTED_BYTES_SIZE + kGuard];
    alignas(std::max_align_t) uint8_t version[kGuard + sizeof(VersionRecord) + kGuard];
    Records() {
        std::memset(transponder, kFill, sizeof transponder);
        std::memset(counted, kFill, sizeof counted);
        std::memset(version, kFill, sizeof version);
    }
    TransponderRecord* Transponder() { return reinterpret_cast<TransponderRecord*>(transponder + kGuard); }
    uint8_t* Counted() { return counted + kGuard; }
    VersionRecord* Version() { return reinterpret_cast<VersionRecord*>(version + kGuard); }
    static bool Intact(const uint8_t* area, size_t size) {
        for (size_t i = 0; i < kGuard; ++i) {
            if (area[i] != kFill || area[kGuard + size + i] != kFill) {
                return false;
            }
        }
        return true;
    }
    bool GuardsIntact() const {
        return Intact(transponder, sizeof(TransponderRecord)) && Intact(counted, TARNET_COUNTED_BYTES_SIZE) &&
               Intact(version, sizeof(VersionRecord));
    }
};

bool KnownResult(int32_t r) {
    return r == 0 || r == QRD_E_NOREPLY || r == QRD_E_TAG || r == QRD_E_TAG_ARGUMENT || r == QRD_E_ARGUMENT ||
           (r <= -3032 && r >= -3255);
}

int32_t CallExport(int which, Records& records) {
    static const Bytes id(12, 0x00);
    static const uint8_t function[] = {0x10, 0x00, 0x00, 0x02, 0x10};
    static const uint8_t word[] = {0x10, 0x00};
    switch (which % 8) {
    case 0:
        return QRD_getVersion(1, which % 5, records.Version());
    case 1:
        return QRD_Inventar(1, 0, records.Transponder());
    case 2:
        return QRD_readBlock(1, 8, 5, 0x40, id.data(), 12, records.Transponder());
    case 3:
        return QRD_TagFunction(1, 5, 12, id.data(), 5, function, records.Counted());
    case 4:
        return QRD_Trigger(1, 0, records.Counted());
    case 5:
        return QRD_writeBlock(1, 1, 5, 0x8E, 2, id.data(), 12, word);
    case 6:
        return QRD_OnOff_UHF_carrier(1, 0);
    default:
        return QRD_Reset(1);
    }
}

using TarnetRobustness = TarnetOnPty;

} // namespace

TEST_F(TarnetRobustness, RandomRepliesGiveCodesAndStayInsideTheRecords) {
    std::mt19937 random(20261213);
    const uint8_t commands[] = {0x02, 0x41, 0x40, 0x0D, 0x81, 0x84, 0x85, 0x88, 0x01, 0x00, 0xFF};
    BusBytes answer;
    // After a refused reply the link asks for the version with selector 0 to prove the line in step: the
    // reader answers that itself, so that each round starts in step.
    sim.SetScript([&](const sim::BusRequest& r) {
        const bool marker = r.body == Bytes({0x01, 0x11, 0x02, 0x00});
        return marker ? std::nullopt : std::optional<BusBytes>(answer);
    });
    for (int round = 0; round < 250; ++round) {
        answer.clear();
        answer.push_back(commands[random() % sizeof commands]);
        answer.push_back(random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0x00);
        const size_t length = random() % 140;
        for (size_t i = 0; i < length; ++i) {
            // Small values often, so that lengths and counts inside the data look plausible.
            answer.push_back(static_cast<uint8_t>(random() % 2 ? random() % 16 : random()));
        }
        Records records;
        const int32_t result = CallExport(round, records);
        EXPECT_TRUE(KnownResult(result)) << "round " << round << " result " << result;
        ASSERT_TRUE(records.GuardsIntact()) << "round " << round;
    }
}

TEST_F(TarnetRobustness, RandomLineNoiseGivesCodesWithinTheWaits) {
    QRD_setTimeout(20);
    std::mt19937 random(1213);
    for (int round = 0; round < 120; ++round) {
        BusBytes noise(random() % 300);
        for (auto& b : noise) {
            const uint32_t pick = random() % 8;
            b = pick == 0 ? 0xFE : pick == 1 ? 0xFD : pick == 2 ? 0xF8 : static_cast<uint8_t>(random());
        }
        sim.AddFault(BusFault::ReplaceWith(noise, 3));
        Records records;
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = CallExport(round, records);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << round;
        EXPECT_TRUE(KnownResult(result)) << "round " << round << " result " << result;
        ASSERT_TRUE(records.GuardsIntact()) << "round " << round;
        sim.ClearFaults();
    }
}

TEST_F(TarnetRobustness, RandomArgumentsNeverReachOutside) {
    QRD_setTimeout(30); // requests to other addresses stay unanswered
    std::mt19937 random(77);
    const Bytes bytes(64, 0x00);
    auto anyInt = [&] {
        switch (random() % 4) {
        case 0:
            return static_cast<int32_t>(random());
        case 1:
            return -static_cast<int32_t>(random() % 5);
        default:
            return static_cast<int32_t>(random() % 300);
        }
    };
    // Lengths never claim more than the 64 bytes given, or are negative.
    auto length = [&] {
        return random() % 5 == 0 ? -static_cast<int32_t>(random() % 3) : int32_t(random() % 65);
    };
    for (int round = 0; round < 300; ++round) {
        Records records;
        int32_t result = 0;
        switch (round % 7) {
        case 0:
            result = QRD_getVersion(anyInt(), anyInt(), records.Version());
            break;
        case 1:
            result = QRD_Trigger(anyInt(), anyInt(), records.Counted());
            break;
        case 2:
            result = QRD_Inventar(anyInt(), anyInt(), records.Transponder());
            break;
        case 3:
            result = QRD_readBlock(anyInt(), anyInt(), anyInt(), anyInt(), bytes.data(), length(),
                                   records.Transponder());
            break;
        case 4: {
            // Block data: count x size must stay within the 64 bytes.
            const int32_t count = random() % 9;
            const int32_t size = random() % 9;
            result = QRD_writeBlock(anyInt(), count, anyInt(), anyInt(), size, bytes.data(), length(),
                                    bytes.data());
            break;
        }
        case 5:
            result = QRD_TagFunction(anyInt(), anyInt(), length(), bytes.data(), length(), bytes.data(),
                                     records.Counted());
            break;
        default:
            result = QRD_OnOff_UHF_carrier(anyInt(), anyInt());
        }
        EXPECT_TRUE(KnownResult(result)) << "round " << round << " result " << result;
        ASSERT_TRUE(records.GuardsIntact()) << "round " << round;
    }
}
