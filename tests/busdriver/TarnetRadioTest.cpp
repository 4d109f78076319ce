// The radio link through the stand-in radio library. The library is loaded here by hand after the stand-in,
// so that its start-up finds the stand-in by its bare name and sees the environment this test sets.
#include "BusReaderSim.h"
#include "Tarnet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

namespace {

struct Exports {
    decltype(&QRD_attachedRadios) attachedRadios;
    decltype(&QRD_selRadio) selRadio;
    decltype(&QRD_closeRadio) closeRadio;
    decltype(&QRD_getVersion) getVersion;
    decltype(&QRD_OnOff_UHF_carrier) carrier;
    decltype(&QRD_Reset) reset;
    decltype(&QRD_startListener) startListener;
    decltype(&QRD_stopListener) stopListener;
    decltype(&QRD_Listener) listener;
    decltype(&QRD_TagFunction) tagFunction;
};

template <typename Fn> void Bind(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    ASSERT_NE(fn, nullptr) << name;
}

void LoadWithStandIn(Exports& e) {
    ASSERT_NE(::dlopen(MOXLIB_STANDIN_PATH, RTLD_NOW | RTLD_GLOBAL), nullptr) << ::dlerror();
    void* library = ::dlopen(TARNET_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    Bind(library, "QRD_attachedRadios", e.attachedRadios);
    Bind(library, "QRD_selRadio", e.selRadio);
    Bind(library, "QRD_closeRadio", e.closeRadio);
    Bind(library, "QRD_getVersion", e.getVersion);
    Bind(library, "QRD_OnOff_UHF_carrier", e.carrier);
    Bind(library, "QRD_Reset", e.reset);
    Bind(library, "QRD_startListener", e.startListener);
    Bind(library, "QRD_stopListener", e.stopListener);
    Bind(library, "QRD_Listener", e.listener);
    Bind(library, "QRD_TagFunction", e.tagFunction);
}

} // namespace

#ifndef MOXLIB_INIT_FAILS

// A simulated reader at address 0x01 that the stand-in's two radios reach over loopback TCP, and the library
// loaded after the stand-in.
class TarnetRadio : public ::testing::Test {
protected:
    TarnetRadio() : reader(tag, Options()) {}
    static sim::BusReaderOptions Options() {
        sim::BusReaderOptions options;
        options.address = 0x01;
        options.serveTcp = true;
        return options;
    }
    void SetUp() override {
        ASSERT_TRUE(reader.Start());
        ::setenv("MOXLIB_STANDIN_PORT", std::to_string(reader.TcpPort()).c_str(), 1);
        ::setenv("MOXLIB_STANDIN_RADIOS", "2", 1);
        LoadWithStandIn(qrd);
    }

    sim::SimTag tag;
    sim::BusReaderSim reader;
    Exports qrd{};
};

TEST_F(TarnetRadio, ExchangesThroughTheSelectedRadio) {
    EXPECT_EQ(qrd.attachedRadios(), 2);
    EXPECT_EQ(qrd.selRadio(3), 0);
    EXPECT_EQ(qrd.reset(1), QRD_E_CLOSED);
    ASSERT_EQ(qrd.selRadio(1), 1);

    VersionRecord record{};
    EXPECT_EQ(qrd.getVersion(1, 0, &record), 0);
    EXPECT_EQ(record.deviceType, 3);
    ASSERT_EQ(reader.Requests().size(), 1u);
    EXPECT_EQ(reader.Requests()[0].wire,
              std::vector<uint8_t>({0xFF, 0xFF, 0xFD, 0x01, 0x11, 0x02, 0x00, 0x90, 0x13, 0xFE}));

    // Bytes waiting before a request are dropped; a silent reader gives up after the radio's 300 ms.
    reader.SendUnsolicited(0x11, {0x0D, 0x00, 0x01});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(qrd.carrier(1, 0), 0);
    EXPECT_TRUE(reader.CarrierOn());
    reader.AddFault(sim::BusFault::Silent());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qrd.carrier(1, 1), QRD_E_NOREPLY);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));

    EXPECT_EQ(qrd.closeRadio(), 1);
    EXPECT_EQ(qrd.closeRadio(), 0);
}

// A reply that misses the radio's 300 ms comes after all: before the next request a version request proves
// the line in step, the late reply is dropped ahead of the version reply and not read as the next one; the
// line is in doubt, so the read is confirmed by a second one.
TEST_F(TarnetRadio, LateReplyIsDroppedNotReadAsTheNextReply) {
    tag.WriteWord(3, 0, 0x1111);
    tag.WriteWord(3, 8, 0x8888);
    ASSERT_EQ(qrd.selRadio(1), 1);
    const uint8_t id[12] = {};
    const auto readUserWord = [&](int word, int32_t& result) {
        const uint8_t function[5] = {0x10, static_cast<uint8_t>(2 * word), 0x00, 0x03, 0x02};
        CountedBytes answer{};
        result = qrd.tagFunction(1, 5, 12, id, 5, function, answer);
        return result == 0 && answer[0] == 4 ? answer[3] << 8 | answer[4] : -1;
    };
    int32_t result = 0;
    ASSERT_EQ(readUserWord(8, result), 0x8888); // the reader has taken the radio's connection
    reader.AddFault(sim::BusFault::Late(std::chrono::milliseconds(500)));
    EXPECT_EQ(readUserWord(0, result), -1);
    EXPECT_EQ(result, QRD_E_NOREPLY);
    reader.ClearRequests();
    EXPECT_EQ(readUserWord(8, result), 0x8888);
    const auto requests = reader.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Command(), 0x02); // the version request that proves the line in step
    EXPECT_EQ(requests[1].Command(), 0x88);
    EXPECT_EQ(requests[2].body, requests[1].body);
}

TEST_F(TarnetRadio, ListenerReadsTheRadio) {
    ASSERT_EQ(qrd.selRadio(1), 1);
    ASSERT_EQ(qrd.reset(1), 0); // the reader has taken the radio's connection

    ASSERT_EQ(qrd.startListener(), 0);
    // Two messages in one piece: the second waits as pending input while the first is queued.
    sim::BusBytes both = sim::BusReaderSim::AnswerFrame(tarnet::Stuffing::On, 0x11, 0x01, {0x0D, 0x00, 0x01});
    const auto second =
        sim::BusReaderSim::AnswerFrame(tarnet::Stuffing::On, 0x11, 0x01, reader.TransponderMessage());
    both.insert(both.end(), second.begin(), second.end());
    reader.SendBytes(both);

    MessageRecord m{};
    const auto next = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int32_t result;
        while ((result = qrd.listener(&m)) == QRD_E_NOMESSAGE &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return result;
    };
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(m.kind, TARNET_MESSAGE_STATUS);
    EXPECT_EQ(m.blockData[0], 0x01);
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(m.kind, TARNET_MESSAGE_LONG);
    EXPECT_EQ(m.tagType, 5);
    EXPECT_EQ(m.idLength, tag.PcAndEpc().size() * 2);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qrd.stopListener(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(qrd.listener(&m), QRD_E_NOLISTENER);
    EXPECT_EQ(qrd.carrier(1, 0), 0);
}

#else

TEST(TarnetRadio, LibraryThatIsNotReadyLeavesEveryEntryAbsent) {
    ::setenv("MOXLIB_STANDIN_INIT", "1", 1);
    Exports qrd{};
    LoadWithStandIn(qrd);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(qrd.attachedRadios(), QRD_E_RADIOLIB);
    EXPECT_EQ(qrd.selRadio(1), 0);
    EXPECT_EQ(qrd.closeRadio(), 0);
    EXPECT_EQ(qrd.reset(1), QRD_E_CLOSED);
}

#endif
