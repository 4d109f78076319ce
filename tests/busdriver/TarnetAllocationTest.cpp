// Exchanges after open never touch the heap: every request the application sends, over serial and TCP,
// counted by a global operator new that counts the allocations of the thread that runs the exchanges.
#include "TarnetTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t size) {
    if (t_counting) {
        ++g_allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace tarnet_test;

namespace {

const uint8_t kWord[] = {0x12, 0x34};
const uint8_t kFunctionRead[] = {0x10, 0x00, 0x00, 0x02, 0x04}; // read 4 TID words

constexpr int kRequestKinds = 9;

// Each kind of request the application sends, in the order of a measurement and a whole-tag read.
void RunEveryRequestKind() {
    VersionRecord version;
    TransponderRecord transponder;
    uint8_t counted[256];
    EXPECT_EQ(QRD_getVersion(1, 0, &version), 0);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 0), 0);
    EXPECT_EQ(QRD_Trigger(1, 0, counted), 0);
    EXPECT_EQ(QRD_Inventar(1, 1, &transponder), 0);
    EXPECT_EQ(QRD_readBlock(1, 2, 5, 0x80, kZeroId.data(), 12, &transponder), 0);
    EXPECT_EQ(QRD_writeBlock(1, 1, 5, 0xC5, 2, kZeroId.data(), 12, kWord), 0);
    EXPECT_EQ(QRD_TagFunction(1, 5, 12, kZeroId.data(), 5, kFunctionRead, counted), 0);
    EXPECT_EQ(QRD_Trigger(0, -1, counted), 0);
    EXPECT_EQ(QRD_OnOff_UHF_carrier(1, 1), 0);
}

using TarnetAllocations = TarnetOnEitherLink;

TEST_P(TarnetAllocations, ExchangesAfterOpenAllocateNothing) {
    RunEveryRequestKind(); // the first exchange after open may still set things up
    g_allocations = 0;
    t_counting = true;
    for (int round = 0; round < 5; ++round) {
        RunEveryRequestKind();
    }
    t_counting = false;
    EXPECT_EQ(g_allocations.load(), 0) << "in " << 5 * kRequestKinds << " exchanges";
}

INSTANTIATE_TEST_SUITE_P(Tarnet, TarnetAllocations, ::testing::Values(Link::Serial, Link::Tcp),
                         [](const auto& info) { return info.param == Link::Serial ? "Serial" : "Tcp"; });

} // namespace
