// The listener under load: the reader sends bursts of messages while one host thread takes them (restarting
// the listener whenever a command has stopped it) and another sends commands. Built for ThreadSanitizer too.
#include "TarnetTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarnet_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class ListenerUnderLoad : public TarnetOnEitherLink {
protected:
    void SetUp() override {
        TarnetOnEitherLink::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(QRD_Polling(1, nullptr), 0);
    }
};

INSTANTIATE_TEST_SUITE_P(Tarnet, ListenerUnderLoad, ::testing::Values(Link::Serial, Link::Tcp),
                         [](const auto& info) { return info.param == Link::Serial ? "Serial" : "Tcp"; });

} // namespace

TEST_P(ListenerUnderLoad, MessagesStayWholeAndInOrderWhileCommandsRun) {
    std::atomic<bool> done{false};

    // Status messages numbered 1, 2, 3... in bursts of five.
    std::thread reader([&] {
        uint16_t number = 0;
        while (!done) {
            for (int i = 0; i < 5; ++i) {
                ++number;
                sim.SendUnsolicited(
                    0x11, {0x0D, 0x00, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)});
            }
            std::this_thread::sleep_for(30ms);
        }
    });

    std::vector<int32_t> takerFailures;
    std::vector<uint16_t> taken;
    std::thread taker([&] {
        MessageRecord m{};
        while (!done) {
            const int32_t started = QRD_startListener();
            if (started != 0 && started != QRD_E_LISTENING) {
                takerFailures.push_back(started);
            }
            const int32_t result = QRD_Listener(&m);
            if (result == 0 && m.kind == TARNET_MESSAGE_STATUS && m.blockSize == 2) {
                taken.push_back(static_cast<uint16_t>(m.blockData[0] << 8 | m.blockData[1]));
            } else if (result == 0) {
                takerFailures.push_back(1000 + m.kind); // a message that the reader never sent
            } else if (result != QRD_E_NOMESSAGE && result != QRD_E_NOLISTENER) {
                takerFailures.push_back(result);
            } else {
                std::this_thread::sleep_for(2ms);
            }
        }
    });

    // A poll answered by a message that crossed it is still a poll answer; the line may also be busy. A
    // listener started during a poll sleeps its idle time first, so polls leave it room to read.
    std::vector<int32_t> commandResults;
    std::thread commander([&] {
        MessageRecord m{};
        while (!done) {
            commandResults.push_back(QRD_Polling(1, &m));
            std::this_thread::sleep_for(250ms);
        }
    });

    std::this_thread::sleep_for(2s);
    done = true;
    reader.join();
    taker.join();
    commander.join();

    EXPECT_TRUE(takerFailures.empty()) << takerFailures.front();

    EXPECT_GE(taken.size(), 20u);
    for (size_t i = 1; i < taken.size(); ++i) {
        ASSERT_LT(taken[i - 1], taken[i]) << "message " << i;
    }
    EXPECT_GE(commandResults.size(), 5u);
    size_t answered = 0;
    for (int32_t result : commandResults) {
        EXPECT_TRUE(result == 0 || result == QRD_E_NOREPLY) << result;
        answered += result == 0 ? 1 : 0;
    }
    EXPECT_GE(answered, commandResults.size() / 2);
}

TEST_P(ListenerUnderLoad, StartAndStopFromManyThreads) {
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    std::atomic<int> unexpected{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            MessageRecord m{};
            while (!done) {
                int32_t r = 0;
                switch (t) {
                case 0:
                    r = QRD_startListener();
                    unexpected += r != 0 && r != QRD_E_LISTENING;
                    break;
                case 1:
                    r = QRD_stopListener();
                    unexpected += r != 0;
                    std::this_thread::sleep_for(5ms);
                    break;
                case 2:
                    r = QRD_Listener(&m);
                    unexpected += r != 0 && r != QRD_E_NOMESSAGE && r != QRD_E_NOLISTENER;
                    break;
                default:
                    sim.SendUnsolicited(0x11, {0x0D, 0x00, 0x01});
                    std::this_thread::sleep_for(3ms);
                }
            }
        });
    }
    std::this_thread::sleep_for(800ms);
    done = true;
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(unexpected, 0);
    // The library is still in one piece: a command works and stops whatever listener is left.
    EXPECT_EQ(QRD_Polling(1, nullptr), 0);
    MessageRecord m{};
    EXPECT_EQ(QRD_Listener(&m), QRD_E_NOLISTENER);
}
