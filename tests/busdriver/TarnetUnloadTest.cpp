// A host that unloads the library while its listener runs: the thread ends with the library, not in freed
// code.
#include "BusReaderSim.h"
#include "Tarnet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <dlfcn.h>

TEST(TarnetUnload, WhileListening) {
    sim::SimTag tag;
    sim::BusReaderOptions options;
    options.address = 0x01;
    options.serveTcp = true;
    sim::BusReaderSim reader(tag, options);
    ASSERT_TRUE(reader.Start());

    void* library = ::dlopen(TARNET_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto openNetwork =
        reinterpret_cast<decltype(&QRD_OpenNetwork)>(::dlsym(library, "QRD_OpenNetwork"));
    const auto startListener =
        reinterpret_cast<decltype(&QRD_startListener)>(::dlsym(library, "QRD_startListener"));
    ASSERT_NE(openNetwork, nullptr);
    ASSERT_NE(startListener, nullptr);
    ASSERT_EQ(openNetwork("127.0.0.1", reader.TcpPort()), 1);
    ASSERT_EQ(startListener(), 0);
    reader.SendUnsolicited(0x11, {0x0D, 0x00, 0x01});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    ASSERT_EQ(::dlclose(library), 0);
    EXPECT_EQ(::dlopen(TARNET_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr); // really gone
    // Messages keep coming; a thread left behind would now run unmapped code.
    reader.SendUnsolicited(0x11, {0x0D, 0x00, 0x02});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SUCCEED();
}
